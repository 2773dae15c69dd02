#!/usr/bin/env bash
# Peak memory of quarvel-cli (tree output) against the size of the text, on
# real code, generated code and dense declarations, at 10 MB and (with
# --large) at 200 MB. With a second build, both are measured side by side.
#
#   bench/memory.sh NEW_CLI [OLD_CLI] [--large]
#
# Real code: Debian's php-tcpdf (tcpdf.php repeated: one PHP block per copy)
# and every PHP file of the corpus packages one after the other (many blocks
# with text between them). Generated code comes from quarvel-gen-php, dense
# declarations from quarvel-gen-worst (both beside NEW_CLI in ../bench/).
set -euo pipefail
new=${1:?usage: memory.sh NEW_CLI [OLD_CLI] [--large]}
old=
large=0
for arg in "${@:2}"; do
  case $arg in
    --large) large=1 ;;
    *) old=$arg ;;
  esac
done
bin=$(dirname "$new")/../bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sizes=(10000000)
[ "$large" -eq 1 ] && sizes+=(200000000)

repeat() {  # repeat SIZE FILE... : the files one after the other until SIZE bytes
  local size=$1
  shift
  # The loop ends when head has enough and the next cat meets a closed pipe.
  while cat "$@"; do :; done 2>/dev/null | head -c "$size" || true
}

corpus=()
while IFS= read -r -d '' f; do corpus+=("$f"); done < <(
  find /usr/share/php -type f -name '*.php' -print0 2>/dev/null | sort -z)

calc() { awk "BEGIN { print $1 }"; }

rss() {  # rss CLI FILE: peak resident set in KB
  /usr/bin/time -f '%M' "$1" "$2" 2>&1 > /dev/null | tail -1
}

printf '| text | size | new: peak MB | new: x text |'
[ -n "$old" ] && printf ' old: peak MB | old: x text |'
printf '\n|---|---|---|---|'
[ -n "$old" ] && printf -- '---|---|'
printf '\n'
for size in "${sizes[@]}"; do
  for kind in tcpdf corpus generated dense; do
    file=$work/$kind.php
    case $kind in
      tcpdf)
        [ -f /usr/share/php/tcpdf/tcpdf.php ] || continue
        repeat "$size" /usr/share/php/tcpdf/tcpdf.php > "$file" ;;
      corpus)
        [ ${#corpus[@]} -gt 0 ] || continue
        repeat "$size" "${corpus[@]}" > "$file" ;;
      generated) "$bin/quarvel-gen-php" "$size" > "$file" ;;
      dense) "$bin/quarvel-gen-worst" dense-declarations "$size" > "$file" ;;
    esac
    bytes=$(stat -c %s "$file")
    kb=$(rss "$new" "$file")
    printf '| %s | %d MB | %.0f | %.2f |' "$kind" $((bytes / 1000000)) \
      "$(calc "$kb / 1024")" "$(calc "$kb * 1024 / $bytes")"
    if [ -n "$old" ]; then
      kb=$(rss "$old" "$file")
      printf ' %.0f | %.2f |' "$(calc "$kb / 1024")" "$(calc "$kb * 1024 / $bytes")"
    fi
    printf '\n'
    rm -f "$file"
  done
done
