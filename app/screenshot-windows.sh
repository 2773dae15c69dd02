#!/bin/sh
# Starts quarvel.exe under Wine on a virtual X server (Xvfb), with Qt's
# Windows platform plugin, the worked example loaded and analysed, and saves
# a picture of it.
#
#   app/screenshot-windows.sh QUARVEL.EXE [OUTPUT.png] [FILE.php]
#
# OUTPUT defaults to quarvel-screenshot-windows.png, FILE to the worked
# example of tests/cli/cases. QUARVEL_ARGS holds further arguments for the
# program (e.g. "--analysis compare"). WINEPREFIX names the Wine prefix (default: a
# folder wineprefix-display beside the program's folder); it should be one
# whose Wine server never ran without a display, as Wine then makes no
# windows (see tests/windows/wine_on_xvfb.sh). Needs wine, xvfb, xauth,
# x11-utils and imagemagick. Fails unless the caption says "analysiert".
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
exe=$(realpath "${1:?usage: screenshot-windows.sh QUARVEL.EXE [OUTPUT.png] [FILE.php]}")
out=${2:-quarvel-screenshot-windows.png}
file=$(realpath "${3:-$root/tests/cli/cases/worked-example/input.php}")
export WINEPREFIX=${WINEPREFIX:-$(dirname "$(dirname "$exe")")/wineprefix-display}
export WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=

[ -f "$exe" ] || { echo "screenshot-windows.sh: no program at $exe" >&2; exit 1; }
[ -f "$file" ] || { echo "screenshot-windows.sh: no file $file" >&2; exit 1; }
wine=$(command -v wine || true)
[ -n "$wine" ] || { echo "screenshot-windows.sh: wine is missing (Debian packages wine, wine64)" >&2; exit 1; }
for tool in xvfb-run xwininfo import wineserver winepath; do
  command -v "$tool" >/dev/null || { echo "screenshot-windows.sh: $tool is missing" >&2; exit 1; }
done
case $out in /*) ;; *) out=$PWD/$out ;; esac

# -br: a black root window, trimmed away around the window afterwards.
xvfb-run -a -s "-screen 0 1024x768x24 -br" sh -c '
  wine=$1 exe=$2 file=$3 out=$4 args=$5
  # The window with the Windows platform plugin, not the offscreen one
  # (Wine hands WINEQT_X on as QT_X, and no QT_ variable of its own).
  WINEQT_QPA_PLATFORM=windows "$wine" "$exe" $args "$(winepath -w "$file")" &
  pid=$!
  # Wine needs a while to start (the first time, to set up its prefix).
  tries=0
  until xwininfo -root -tree 2>/dev/null | grep -q "ms analysiert"; do
    tries=$((tries + 1))
    if [ $tries -ge 1200 ] || ! kill -0 $pid 2>/dev/null; then
      echo "screenshot-windows.sh: the window did not show an analysis" >&2
      wineserver -k; exit 1
    fi
    sleep 0.1
  done
  sleep 2  # the check and the tree follow the caption
  xwininfo -root -tree | sed -n "s/^ *0x[0-9a-f]* \"\([^\"]*ms analysiert[^\"]*\)\".*/caption: \1/p" >&2
  import -window root -trim +repage "$out"
  wineserver -k
' sh "$wine" "$exe" "$file" "$out" "${QUARVEL_ARGS:-}"
echo "$out"
