#!/usr/bin/env bash
# The language server's speed: document symbols of a 1 MB text after a
# change, the workspace index of the corpus of corpus.sh (bench/corpus_files.sh: the PHP
# files of six Debian packages, about 20 MB), member definition, hover, references and
# completion, the references of a class User where the corpus has one, and ranked
# symbol search over it, the syntax check (php -l) as diagnostics, on one core; the
# worst cases of lsp_rows.cpp (a chain of 100,000 parents, 2,000 same names, 50,000
# same-named methods, 60,000 trait uses, 1,000 nested folders, 10,000 appends) through
# the protocol; and the peak memory and CPU time of
# quarvel-lsp indexing the corpus, with its own analysis (PHP's tokens) and,
# side by side, with the patterns (initializationOptions {"analysis": "patterns"}).
#
#   bench/lsp.sh [BUILD_DIR [OLD_BUILD_DIR]]   (default BUILD_DIR: build)
#
# With OLD_BUILD_DIR (a build of another version), its index time and peak
# memory are measured in the same run, side by side (LSP_RUNS=N: N turns
# of each server, medians). LSP_CORPUS=DIR takes the PHP files under DIR as
# the corpus instead (a large application, say:
# `apt-get download mediawiki && dpkg -x mediawiki_*.deb DIR`).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build}
old=${2:-}
# shellcheck source=bench/corpus_files.sh
. "$repo/bench/corpus_files.sh"

if [ -z "${LSP_CORPUS:-}" ]; then
  "$repo/tools/install-missing.sh" "${corpus_packages[@]}"
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target lsp_bench lsp_rows quarvel-lsp >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The same files as corpus.sh.
corpus=$work/corpus
if [ -n "${LSP_CORPUS:-}" ]; then
  corpus=$(cd "$LSP_CORPUS" && pwd)
else
  copy_corpus "$corpus"
fi
find "$corpus" -type f -exec cat {} + > /dev/null  # warm the page cache

# One core: the index reads and analyses on one thread anyway; taskset keeps
# the request thread and the index on the same core as well.
echo "== this build ($build)"
taskset -c 0 "$build/bench/lsp_bench" "$corpus"
if [ -n "$old" ] && [ -x "$old/bench/lsp_bench" ]; then
  echo "== old build ($old)"
  taskset -c 0 "$old/bench/lsp_bench" "$corpus"
fi

# The worst cases of member lookup, the walk and the watch (lsp_rows.cpp),
# through the protocol, this build's server and the old one's side by side.
# LSP_ROWS chooses them; a request over LSP_ROWS_LIMIT seconds is given up.
rows=${LSP_ROWS:-chain 10000 chain 100000 same 2000 methods 50000 traits 60000 deep 1000 appends 10000}
export LSP_ROWS_LIMIT=${LSP_ROWS_LIMIT:-300}
echo "== worst cases, this build"
# shellcheck disable=SC2086
taskset -c 0 "$build/bench/lsp_rows" "$build/lsp/quarvel-lsp" $rows
if [ -n "$old" ] && [ -x "$old/lsp/quarvel-lsp" ]; then
  echo "== worst cases, old build"
  # shellcheck disable=SC2086
  taskset -c 0 "$build/bench/lsp_rows" "$old/lsp/quarvel-lsp" $rows
fi

# Peak memory and CPU time of the server process: initialize on the corpus,
# one search (answered once the index is ready), shutdown, exit. With
# LSP_RUNS=N (default 1) each build runs N times, this one and the old one
# in turn, and the medians are given: the machine's load then falls on both
# alike.
runs=${LSP_RUNS:-1}
message() { printf 'Content-Length: %d\r\n\r\n%s' "${#1}" "$1"; }
session() {  # OUT [ANALYSIS]: the server's output, read to see when the search is answered
  local options=''
  [ -n "${2:-}" ] && options=',"initializationOptions":{"analysis":"'"$2"'"}'
  message '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"rootUri":"file://'"$corpus"'","capabilities":{"workspace":{"didChangeWatchedFiles":{"dynamicRegistration":true}}}'"$options"'}}'
  message '{"jsonrpc":"2.0","method":"initialized","params":{}}'
  message '{"jsonrpc":"2.0","id":2,"method":"workspace/symbol","params":{"query":"zzzz"}}'
  # The search waits for the index; exit only after its answer.
  for _ in $(seq 1200); do grep -q '"id":2' "$1" 2>/dev/null && break; sleep 0.05; done
  message '{"jsonrpc":"2.0","id":3,"method":"shutdown"}'
  message '{"jsonrpc":"2.0","method":"exit"}'
}
measure() {  # BINARY [ANALYSIS]: one line: peak RSS (KB), CPU time (ms), wall time until the answer (s)
  local out=$work/lsp.out
  local start=$(date +%s.%N)
  : > "$out"
  session "$out" "${2:-}" | /usr/bin/time -f '%M %U %S' -o "$work/time" taskset -c 0 "$1" > "$out" &
  local pid=$!
  for _ in $(seq 1200); do grep -q '"id":2' "$out" 2>/dev/null && break; sleep 0.05; done
  local ready=$(date +%s.%N)
  wait "$pid" || true
  tail -1 "$work/time" | awk -v a="$start" -v b="$ready" '{ printf "%d %.0f %.2f\n", $1, ($2 + $3) * 1000, b - a }'
}
median() {  # FILE COLUMN
  cut -d' ' -f"$2" "$1" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}
report() {  # FILE: the medians
  awk -v kb="$(median "$1" 1)" -v cpu="$(median "$1" 2)" -v wall="$(median "$1" 3)" -v n="$runs" \
    'BEGIN { printf "peak RSS %.1f MB, %d ms CPU, index answered after %.2f s (median of %d)\n", kb / 1024, cpu, wall, n }'
}
: > "$work/this.runs"
: > "$work/patterns.runs"
: > "$work/old.runs"
for _ in $(seq "$runs"); do
  measure "$build/lsp/quarvel-lsp" >> "$work/this.runs"
  # The same build with the patterns ({"analysis": "patterns"}), side by side.
  measure "$build/lsp/quarvel-lsp" patterns >> "$work/patterns.runs"
  if [ -n "$old" ] && [ -x "$old/lsp/quarvel-lsp" ]; then
    measure "$old/lsp/quarvel-lsp" >> "$work/old.runs"
  fi
done
echo "== quarvel-lsp on the corpus: this build: $(report "$work/this.runs")"
echo "== quarvel-lsp on the corpus: this build, analysis patterns: $(report "$work/patterns.runs")"
if [ -s "$work/old.runs" ]; then
  echo "== quarvel-lsp on the corpus: old build: $(report "$work/old.runs")"
fi
