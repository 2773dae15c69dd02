#!/bin/sh
# Runs a Windows program under Wine on an Xvfb of its own:
#   wine_on_xvfb.sh WINEPREFIX WINE PROGRAM.exe [ARGS...]
# Wine makes top-level windows only with an X server, and a Wine server that
# began without one (for the tests that need no display) refuses them to
# every later program of its prefix. So these programs get a Wine prefix of
# their own (created on first use), whose server is ended before the X
# server goes.
set -eu
export WINEPREFIX="$1" WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
shift
command -v xvfb-run >/dev/null || { echo "wine_on_xvfb.sh: xvfb-run is missing (xvfb)" >&2; exit 1; }
exec xvfb-run -a -s "-screen 0 1024x768x24" sh -c '
  status=0
  "$@" || status=$?
  wineserver -k 2>/dev/null || true
  exit $status
' sh "$@"
