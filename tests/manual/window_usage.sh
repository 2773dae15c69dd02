#!/bin/sh
# The window's usage errors: each ends the program with 2 before the window
# shows, with a German message on standard error naming what was wrong.
#
#   window_usage.sh QUARVEL   (on any Qt platform, offscreen will do)
set -u

program=$1
failed=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# expected code | expected text on standard error | arguments
while IFS='|' read -r code text args; do
  # shellcheck disable=SC2086  # the arguments are words
  "$program" $args > "$tmp/out" 2> "$tmp/err" < /dev/null
  got=$?
  if [ "$got" -ne "$code" ] || ! grep -qF -- "$text" "$tmp/err"; then
    echo "FAIL quarvel $args: exit $got (want $code), standard error:" >&2
    cat "$tmp/err" >&2
    echo "  (want it to hold: $text)" >&2
    failed=1
  fi
done <<'CASES'
2|unbekannte Analyse „bogus“|--analysis bogus
2|unbekannte Analyse „Tokens“|--analysis Tokens
2|fehlt der Wert|--analysis
2|Unbekannte Option|--nonsense
2|höchstens eine DATEI|a.php b.php
0||--analysis compare --version
0||--analysis tokens --help
CASES
[ $failed -eq 0 ] && echo "quarvel: every usage error ends with 2 and a German message"
exit $failed
