#!/bin/sh
# Builds a libFuzzer target with clang (address and undefined-behaviour
# sanitizers) in build-fuzz/ and runs it for SECONDS seconds (default 60) on
# one core. FUZZ_TARGET chooses it: `source` (default; the analysis and the
# output formats) or `lsp` (the language server's framing and message
# handling; its seeds are fuzz/corpus-lsp/). New inputs go to build-fuzz/corpus/ (the seeds in fuzz/corpus/ stay
# as they are); a crashing, leaking or hanging input is written to
# build-fuzz/artifacts/ and the script exits non-zero.
#
#   [FUZZ_TARGET=lsp] fuzz/run.sh [SECONDS] [extra libFuzzer options...]
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
[ $# -gt 0 ] && shift
build=${QUARVEL_FUZZ_BUILD:-$root/build-fuzz}
cxx=${CXX_FUZZ:-clang++}

if ! command -v "$cxx" >/dev/null 2>&1; then
  echo "fuzz/run.sh: $cxx not found (Debian: apt-get install clang libclang-rt-dev)" >&2
  exit 2
fi

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags" \
  -DQUARVEL_BUILD_FUZZ=ON -DQUARVEL_BUILD_APP=OFF -DQUARVEL_BUILD_BENCH=OFF \
  -DQUARVEL_BUILD_TESTS=OFF >/dev/null
target=${FUZZ_TARGET:-source}
case $target in
  source) program=quarvel_fuzz corpus=$build/corpus ;;
  lsp) program=quarvel_lsp_fuzz corpus=$build/corpus-lsp ;;
  *) echo "fuzz/run.sh: FUZZ_TARGET is source or lsp, not $target" >&2; exit 2 ;;
esac
cmake --build "$build" -j 2 --target "$program"

mkdir -p "$corpus" "$build/artifacts"
if [ "$target" = lsp ]; then
  # Seeds: whole sessions, split and malformed input; the dictionary holds
  # the methods and fields. Frames of up to 64 KiB reach every handler;
  # -rss_limit_mb stays above what one parse needs.
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/fuzz/$program" "$corpus" "$root/fuzz/corpus-lsp" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -dict="$root/fuzz/lsp.dict" -print_final_stats=1 -artifact_prefix="$build/artifacts/lsp-" "$@"
  exit
fi
# Seeds: fuzz/corpus/ and the inputs of the command-line cases (libFuzzer
# reads seed folders recursively). -rss_limit_mb and -timeout turn unbounded
# memory or time into findings; -max_len keeps single inputs small enough to
# run thousands per second.
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$build/fuzz/quarvel_fuzz" "$build/corpus" "$root/fuzz/corpus" "$root/tests/cli/cases" \
  -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
  -dict="$root/fuzz/php.dict" -print_final_stats=1 \
  -artifact_prefix="$build/artifacts/" "$@"
