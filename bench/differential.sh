#!/usr/bin/env bash
# Compares two builds of quarvel-cli byte for byte: JSON and tree output,
# standard error and exit code, in the default, --raw and --closed-blocks
# modes, over real PHP code, generated text and damaged text (truncated
# files, files without their closing braces, unclosed nested braces).
# A safety net for optimisations that must not change any result.
#
#   bench/differential.sh OLD_CLI NEW_CLI [GEN_PHP] [DIR...]
#
# GEN_PHP is quarvel-gen-php (default: beside NEW_CLI in ../bench/); DIRs
# default to the PHP directories of the corpus packages that are installed.
# The small versions (16 KB and 64 KB) of every worst-case shape come from
# GEN_WORST (default: quarvel-gen-worst beside GEN_PHP).
set -euo pipefail

old=${1:?usage: differential.sh OLD_CLI NEW_CLI [GEN_PHP] [DIR...]}
new=${2:?usage: differential.sh OLD_CLI NEW_CLI [GEN_PHP] [DIR...]}
gen=${3:-$(dirname "$new")/../bench/quarvel-gen-php}
shift $(( $# >= 3 ? 3 : $# ))
dirs=("$@")
if [ ${#dirs[@]} -eq 0 ]; then
  # shellcheck source=bench/corpus_files.sh
  . "$(dirname "$0")/corpus_files.sh"
  mapfile -t dirs < <(corpus_folders)
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

files=()
if [ ${#dirs[@]} -gt 0 ]; then
  while IFS= read -r -d '' f; do files+=("$f"); done < <(
    find "${dirs[@]}" -type f \( -name '*.php' -o -name '*.php3' -o -name '*.php4' \
      -o -name '*.php5' -o -name '*.phtml' \) -print0 | sort -z)
fi
repo=$(cd "$(dirname "$0")/.." && pwd)
while IFS= read -r -d '' f; do files+=("$f"); done < <(
  find "$repo/tests" -type f -name '*.php' -print0 2>/dev/null | sort -z)

# Generated text, and damaged text made from it and from small real files.
mkdir -p "$work/gen"
"$gen" 102400 > "$work/gen/gen-100k.php"
"$gen" 1048576 > "$work/gen/gen-1m.php"
"$gen" 40000 --unclosed-braces > "$work/gen/unclosed-40k.php"
printf '' > "$work/gen/empty.php"
printf '<?php class A { function m() { } function n() { }' > "$work/gen/unbalanced.php"
printf '<?php {{{{ class X { function f() { } } }' > "$work/gen/leading-opens.php"
printf '<?php \x00\xff class \x80B { var $x = "\x00"; }\r lone CR' > "$work/gen/bytes.php"
for i in $(seq 300); do printf "echo '<? x ?>' more;\n"; done > "$work/gen/quoted-open-tags.php"
for i in $(seq 300); do printf "<?php \$a = '?> x';\n"; done > "$work/gen/quoted-close-tags.php"
{ for i in $(seq 50); do printf "x '<?' <?php class C$i { } ?> don't\n"; done
  printf "<?php \$a = '?> <?php'; ?> <?php class B { } ?>\n"
  printf "<?php // note ?> x\r\n?>\n<?php /* ?> */ echo 1; ?>\n<a title=\"<?\">x</a>"; } \
  > "$work/gen/mixed-tags.php"
gen_worst=${GEN_WORST:-$(dirname "$gen")/quarvel-gen-worst}
if [ -x "$gen_worst" ]; then
  while read -r shape _; do
    for size in 16384 65536; do "$gen_worst" "$shape" "$size" > "$work/gen/worst-$shape-$size.php"; done
  done < <("$gen_worst" --list)
else
  echo "note: no $gen_worst, worst-case shapes left out" >&2
fi
n=0
for f in "${files[@]}"; do
  size=$(stat -c %s "$f")
  [ "$size" -gt 0 ] && [ "$size" -le 30000 ] || continue
  n=$((n + 1))
  [ $((n % 7)) -eq 0 ] || continue
  base=$(basename "$f" .php)
  head -c $((size / 2)) "$f" > "$work/gen/$n-$base-half.php"
  tr -d '}' < "$f" > "$work/gen/$n-$base-noclose.php"
  sed 's/{/{{/' "$f" > "$work/gen/$n-$base-doubleopen.php"
done
while IFS= read -r -d '' f; do files+=("$f"); done < <(find "$work/gen" -type f -print0 | sort -z)

run() {  # run CLI OUTFILE ARGS...
  local cli=$1 out=$2
  shift 2
  set +e
  "$cli" "$@" > "$out.out" 2> "$out.err"
  echo "exit $?" >> "$out.err"
  set -e
}

differ=0
checked=0
for f in "${files[@]}"; do
  for mode in "--format json" "--format json --raw" "--format json --closed-blocks" "--format tree"; do
    # shellcheck disable=SC2086
    run "$old" "$work/a" $mode "$f"
    # shellcheck disable=SC2086
    run "$new" "$work/b" $mode "$f"
    checked=$((checked + 1))
    if ! cmp -s "$work/a.out" "$work/b.out" || ! cmp -s "$work/a.err" "$work/b.err"; then
      differ=$((differ + 1))
      echo "DIFFERS: $mode $f"
      diff <(head -c 2000 "$work/a.err") <(head -c 2000 "$work/b.err") | head -5 || true
    fi
  done
done
echo "compared $checked runs over ${#files[@]} files: $differ differ"
[ "$differ" -eq 0 ]
