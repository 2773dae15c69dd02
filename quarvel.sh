#!/bin/sh
# The commands of a fresh Debian machine (as root), run from anywhere:
#
#   ./quarvel.sh run [FILE]   install what the window needs, build, start it
#                             (with FILE loaded and analysed)
#   ./quarvel.sh test         install what the tests need too, build, run every
#                             test
#
# Any other arguments go to make as they are (./quarvel.sh screenshot,
# ./quarvel.sh clean). A minimal Debian has no make: this script installs it
# when it is missing; the Makefile installs everything else (RUN_DEPS for
# run, DEPS for test).
set -eu

root=$(cd "$(dirname "$0")" && pwd)
if [ $# -eq 0 ]; then
  echo "usage: ./quarvel.sh run [FILE] | test | MAKE-TARGET..." >&2
  exit 2
fi

command -v make >/dev/null 2>&1 || "$root/tools/install-missing.sh" make

if [ "${1:-}" = run ] && [ $# -ge 2 ]; then
  case $2 in /*) file=$2 ;; *) file=$PWD/$2 ;; esac
  exec make -C "$root" --no-print-directory run FILE="$file"
fi
exec make -C "$root" --no-print-directory "$@"
