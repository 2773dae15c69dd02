#!/usr/bin/env bash
# Corpus benchmark: quarvel-cli against Universal Ctags on real PHP code.
#
#   bench/corpus.sh [BUILD_DIR]        (default BUILD_DIR: build; RUNS=5)
#
# Installs the corpus packages of bench/corpus_files.sh (about 800 PHP files,
# 20 MB) and universal-ctags, copies the packages' PHP files into one corpus
# tree, then runs `quarvel-cli -r` and `ctags --languages=PHP -x` over the
# same files, alternating, RUNS times each; quarvel-cli once with -j 1 and once on all
# cores, and with the token analysis on one core. Prints the median wall time
# (and, for the one-core runs, CPU time), MB/s and the ratio quarvel/ctags (at
# most 1.0: quarvel-cli is at least as fast). Then the engine's MB/s on the
# generated 100 KB, 1 MB and 10 MB texts (quarvel_bench) with the time per MB
# of 10 MB against 100 KB, and the peak RSS of quarvel-cli on the 10 MB text.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build}
runs=${RUNS:-5}
# shellcheck source=bench/corpus_files.sh
. "$repo/bench/corpus_files.sh"

"$repo/tools/install-missing.sh" "${corpus_packages[@]}" universal-ctags time >&2

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target quarvel-cli quarvel_bench quarvel-gen-php >/dev/null
cli=$build/cli/quarvel-cli
bench=$build/bench/quarvel_bench
gen=$build/bench/quarvel-gen-php

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The corpus, copied with its paths so that both tools see exactly these files.
corpus=$work/corpus
copy_corpus "$corpus"
find "$corpus" -type f | LC_ALL=C sort > "$work/files.txt"
count=$(wc -l < "$work/files.txt")
bytes=$(xargs -d '\n' -a "$work/files.txt" cat | wc -c)
cores=$(nproc)

calc() { awk "BEGIN { print $* }"; }
seconds() {  # seconds COMMAND...: wall time of one run, output discarded
  local start=$EPOCHREALTIME
  "$@" > /dev/null
  calc "$EPOCHREALTIME - $start"
}
cpu() {  # cpu COMMAND...: user + system seconds of one run, output discarded
  /usr/bin/time -f '%U %S' "$@" 2>&1 > /dev/null | tail -1 | awk '{ print $1 + $2 }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
mbps() { calc "$bytes / 1048576 / $1"; }

printf 'Corpus: %d files, %.1f MB (%s); %d cores; median of %d runs\n' \
  "$count" "$(calc "$bytes / 1048576")" "${corpus_packages[*]}" "$cores" "$runs"

# Warm the page cache and check that both tools read every file.
"$cli" -r -j "$cores" "$corpus" > /dev/null
ctags --languages=PHP -x -L "$work/files.txt" > /dev/null

: > "$work/q1"; : > "$work/qn"; : > "$work/ct"; : > "$work/qt"
: > "$work/cq1"; : > "$work/cct"; : > "$work/cqt"
for ((i = 0; i < runs; i++)); do
  seconds "$cli" -r -j 1 "$corpus" >> "$work/q1"
  seconds ctags --languages=PHP -x -L "$work/files.txt" >> "$work/ct"
  seconds "$cli" -r -j "$cores" "$corpus" >> "$work/qn"
  seconds "$cli" -r -j 1 --analysis tokens "$corpus" >> "$work/qt"
  cpu "$cli" -r -j 1 "$corpus" >> "$work/cq1"
  cpu ctags --languages=PHP -x -L "$work/files.txt" >> "$work/cct"
  cpu "$cli" -r -j 1 --analysis tokens "$corpus" >> "$work/cqt"
done
ct=$(median < "$work/ct")
q1=$(median < "$work/q1")
qn=$(median < "$work/qn")
qt=$(median < "$work/qt")
cct=$(median < "$work/cct")
cq1=$(median < "$work/cq1")
cqt=$(median < "$work/cqt")
printf '%-28s %9s %9s %16s\n' "" "seconds" "MB/s" "quarvel/ctags"
printf '%-28s %9.3f %9.1f\n' "ctags --languages=PHP -x" "$ct" "$(mbps "$ct")"
printf '%-28s %9.3f %9.1f %16.2f\n' "quarvel-cli -r -j 1" "$q1" "$(mbps "$q1")" \
  "$(calc "$q1 / $ct")"
printf '%-28s %9.3f %9.1f %16.2f\n' "quarvel-cli -r -j $cores" "$qn" "$(mbps "$qn")" \
  "$(calc "$qn / $ct")"
printf '%-28s %9.3f %9.1f %16.2f\n' "  ... -j 1 --analysis tokens" "$qt" "$(mbps "$qt")" \
  "$(calc "$qt / $ct")"
echo "CPU time (user + system), one core:"
printf '%-28s %9.3f %9.1f\n' "ctags --languages=PHP -x" "$cct" "$(mbps "$cct")"
printf '%-28s %9.3f %9.1f %16.2f\n' "quarvel-cli -r -j 1" "$cq1" "$(mbps "$cq1")" \
  "$(calc "$cq1 / $cct")"
printf '%-28s %9.3f %9.1f %16.2f\n' "  ... --analysis tokens" "$cqt" "$(mbps "$cqt")" \
  "$(calc "$cqt / $cct")"

echo
echo "Generated text (engine only, quarvel_bench):"
"$bench" --benchmark_filter='BM_AnalyseGeneratedPhp' --benchmark_format=csv \
  --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null |
  awk -F, '/_median"?,/ {
      gsub(/"/, "", $1); split($1, part, "/"); size = part[2] + 0
      mbps = $6 / 1048576; s[size] = 1 / mbps
      printf "  %9d bytes %9.1f MB/s %9.1f ms per MB\n", size, mbps, 1000 / mbps
    }
    END { if (s[102400] > 0) printf "  time per MB, 10 MB against 100 KB: %.2fx\n", s[10485760] / s[102400] }'

"$gen" 10485760 > "$work/gen-10m.php"
rss=$(/usr/bin/time -f '%M' "$cli" "$work/gen-10m.php" 2>&1 > /dev/null | tail -1)
size=$(stat -c %s "$work/gen-10m.php")
printf 'Peak RSS of quarvel-cli on the 10 MB text: %.1f MB (%.1fx the text)\n' \
  "$(calc "$rss / 1024")" "$(calc "$rss * 1024 / $size")"
rss=$(/usr/bin/time -f '%M' "$cli" --analysis tokens "$work/gen-10m.php" 2>&1 > /dev/null | tail -1)
printf '  ... with --analysis tokens: %.1f MB (%.1fx the text)\n' \
  "$(calc "$rss / 1024")" "$(calc "$rss * 1024 / $size")"
