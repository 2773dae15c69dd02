#!/bin/sh
# Starts the window on a virtual X server (Xvfb) with a PHP file loaded and
# analysed, and saves a picture of it.
#
#   app/screenshot.sh [OUTPUT.png] [FILE.php]
#
# OUTPUT defaults to quarvel-screenshot.png, FILE to the worked example of
# tests/cli/cases. BUILD names the build directory (default: build), or
# QUARVEL the program itself. Needs the Debian packages xvfb, xauth and
# imagemagick (x11-utils, when present, lets it wait for the analysis instead
# of a fixed time). QUARVEL_ARGS holds further arguments for the program
# (e.g. "--analysis compare").
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out=${1:-quarvel-screenshot.png}
file=${2:-$root/tests/cli/cases/worked-example/input.php}
program=${QUARVEL:-$root/${BUILD:-build}/app/quarvel}

[ -x "$program" ] || { echo "screenshot.sh: no program at $program (build it first)" >&2; exit 1; }
[ -f "$file" ] || { echo "screenshot.sh: no file $file" >&2; exit 1; }
for tool in xvfb-run import; do
  command -v "$tool" >/dev/null || { echo "screenshot.sh: $tool is missing" >&2; exit 1; }
done
case $out in /*) ;; *) out=$PWD/$out ;; esac

# -br: a black root window, trimmed away around the window afterwards.
xvfb-run -a -s "-screen 0 1024x768x24 -br" sh -c '
  "$1" $4 "$2" &
  pid=$!
  if command -v xwininfo >/dev/null; then
    tries=0
    until xwininfo -root -tree 2>/dev/null | grep -q "ms analysiert"; do
      tries=$((tries + 1))
      [ $tries -lt 100 ] || { echo "screenshot.sh: the window did not show an analysis" >&2; kill $pid; exit 1; }
      sleep 0.1
    done
    sleep 1  # the check and the tree follow the caption
    xwininfo -root -tree | sed -n "s/^ *0x[0-9a-f]* \"\([^\"]*ms analysiert[^\"]*\)\".*/caption: \1/p" >&2
  else
    sleep 4
  fi
  import -window root -trim +repage "$3"
  kill $pid
' sh "$program" "$file" "$out" "${QUARVEL_ARGS:-}"
echo "$out"
