#!/usr/bin/env bash
# The language server's speed: document symbols of a 1 MB text after a
# change, and the workspace index of the corpus of corpus.sh (bench/corpus_files.sh:
# the PHP files of six Debian packages, about 20 MB), on one core.
#
#   bench/lsp.sh [BUILD_DIR]        (default BUILD_DIR: build)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build}
# shellcheck source=bench/corpus_files.sh
. "$repo/bench/corpus_files.sh"

"$repo/tools/install-missing.sh" "${corpus_packages[@]}"

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target lsp_bench >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The same files as corpus.sh.
corpus=$work/corpus
copy_corpus "$corpus"
find "$corpus" -type f -exec cat {} + > /dev/null  # warm the page cache

# One core: the index reads and analyses on one thread anyway; taskset keeps
# the request thread and the index on the same core as well.
taskset -c 0 "$build/bench/lsp_bench" "$corpus"
