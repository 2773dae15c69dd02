#!/usr/bin/env bash
# The language server's speed: document symbols of a 1 MB text after a
# change, and the workspace index of the corpus of corpus.sh (the PHP files
# of six Debian packages, about 20 MB), on one core.
#
#   bench/lsp.sh [BUILD_DIR]        (default BUILD_DIR: build)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build}
packages=(php-tcpdf libphp-adodb smarty3 php-getid3 libphp-phpmailer php-pear)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target lsp_bench >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The same files as corpus.sh: every file of the packages with a PHP
# extension, copied with its path.
corpus=$work/corpus
mkdir -p "$corpus"
for p in "${packages[@]}"; do dpkg -L "$p"; done |
  grep -E '\.(php|php3|php4|php5|phtml)$' | sort -u |
  while IFS= read -r f; do [ -f "$f" ] && [ ! -L "$f" ] && printf '%s\0' "$f"; done |
  xargs -0 cp --parents -t "$corpus"
find "$corpus" -type f -exec cat {} + > /dev/null  # warm the page cache

# One core: the index reads and analyses on one thread anyway; taskset keeps
# the request thread and the index on the same core as well.
taskset -c 0 "$build/bench/lsp_bench" "$corpus"
