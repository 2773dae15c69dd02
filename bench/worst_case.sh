#!/usr/bin/env bash
# Worst-case benchmark: the time of quarvel-cli per MB of each worst-case
# shape (quarvel-gen-worst --list) at 100 KB, 1 MB and 10 MB, for one build
# or for two side by side (an older build first, then the current one; each
# run alternates between them).
#
#   bench/worst_case.sh NEW_CLI [OLD_CLI]    (GEN: quarvel-gen-worst beside
#                                             NEW_CLI in ../bench/; LIMIT:
#                                             seconds before a run is given up,
#                                             default 60; SIZES in bytes;
#                                             ANALYSIS=tokens for the token
#                                             analysis)
#
# Prints per shape and size the seconds and ms per MB of each build, and for
# the current build the time per MB at 10 MB against 1 MB (target: at most
# 1.5). A run given up or failing shows as ">LIMIT" or "exit N".
set -uo pipefail

new=${1:?usage: worst_case.sh NEW_CLI [OLD_CLI]}
old=${2:-}
gen=${GEN:-$(dirname "$new")/../bench/quarvel-gen-worst}
limit=${LIMIT:-60}
read -r -a sizes <<< "${SIZES:-102400 1048576 10485760}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

calc() { awk "BEGIN { print $* }"; }
# timed CLI FLAGS FILE: prints seconds, ">LIMIT" or "exit N"
timed() {
  local cli=$1 flags=$2 file=$3 start rc
  local args=(--format tree)
  [ -n "${ANALYSIS:-}" ] && args+=(--analysis "$ANALYSIS")
  [ "$flags" != "-" ] && args+=("$flags")
  start=$EPOCHREALTIME
  timeout "$limit" "$cli" "${args[@]}" "$file" > /dev/null 2>&1
  rc=$?
  if [ $rc -eq 124 ]; then echo ">$limit"; elif [ $rc -ne 0 ]; then echo "exit$rc"; else
    calc "$EPOCHREALTIME - $start"; fi
}
permb() {  # permb SECONDS BYTES: ms per MB, or the failure as it is
  case $1 in ''|'>'*|exit*) echo "$1" ;; *) calc "$1 * 1000 * 1048576 / $2" ;; esac
}

printf '%-24s %9s %10s %10s %10s %10s %8s\n' shape bytes old_s new_s old_ms/MB new_ms/MB
worst=0
while read -r shape flags; do
  declare -A per=()
  for size in "${sizes[@]}"; do
    "$gen" "$shape" "$size" > "$work/t.php"
    bytes=$(stat -c %s "$work/t.php")
    o=-
    [ -n "$old" ] && o=$(timed "$old" "$flags" "$work/t.php")
    n=$(timed "$new" "$flags" "$work/t.php")
    per[$size]=$(permb "$n" "$bytes")
    printf '%-24s %9d %10s %10s %10s %10s\n' "$shape" "$bytes" "$o" "$n" \
      "$( [ "$o" = - ] && echo - || permb "$o" "$bytes")" "${per[$size]}"
  done
  if [ ${#sizes[@]} -ge 3 ]; then
    a=${per[${sizes[1]}]} b=${per[${sizes[2]}]}
    case "$a$b" in *'>'*|*exit*) r=fail ;; *) r=$(calc "$b / ($a > 0.001 ? $a : 0.001)") ;; esac
    printf '%-24s %9s per MB at %s against %s: %s\n' "$shape" "" "${sizes[2]}" "${sizes[1]}" "$r"
  fi
  unset per
done < <("$gen" --list)
