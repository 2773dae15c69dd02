#!/bin/sh
# Keeps a program's manual page in step with its --help, and checks that
# --help and --version answer without a file:
#
#   help_matches_manual.sh PROGRAM MANUAL.scd VERSION USAGE-WORD
#
# The options that --help lists (the first column of its option lines) must
# be exactly those of the manual's OPTIONS section (or OPTIONEN, in German);
# --version's first line must be "NAME (PHP Quarvel VERSION)" (the language
# server lists what it answers below it); a line of the help must
# begin with USAGE-WORD ("Usage:", "Aufruf:"): it speaks the program's language.
set -eu

program=$1 manual=$2 version=$3 usage_word=$4
case $program in /*) ;; *) program=$PWD/$program ;; esac
case $manual in /*) ;; *) manual=$PWD/$manual ;; esac
name=$(basename "$program")
failed=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
fail() { echo "FAIL $name: $*" >&2; failed=1; }

help=$("$program" --help) || fail "--help exited with $?"
printf '%s\n' "$help" | grep -q "^$usage_word" || fail "no line of --help begins with '$usage_word':
$help"

# Option lines are indented and begin with a dash; their first column ends at
# the first run of two blanks.
printf '%s\n' "$help" | sed -n 's/^ \{1,\}\(-[^ ].*\)$/\1/p' | sed 's/  .*//' |
  grep -o -- '--*[A-Za-z][A-Za-z0-9-]*' | sort -u > help.options
# In the manual, an option item is a line of the OPTIONS section that begins
# with a bold option name: *--format* _FORMAT_, *-r*, *--recursive*.
sed -n '/^# OPTION/,/^# /p' "$manual" | sed -n 's/^\*\(-.*\)$/\1/p' |
  grep -o -- '--*[A-Za-z][A-Za-z0-9-]*' | sort -u > manual.options
[ -s help.options ] || fail "no options found in --help"
if ! diff -u help.options manual.options > options.diff; then
  fail "--help (-) and $(basename "$manual") (+) list different options:
$(sed -n '3,$p' options.diff)"
fi

out=$("$program" --version) || fail "--version exited with $?"
out=$(printf '%s\n' "$out" | head -n 1)
[ "$out" = "$name (PHP Quarvel $version)" ] ||
  fail "--version printed '$out', not '$name (PHP Quarvel $version)'"

[ $failed -eq 0 ] && echo "$name: --help and $(basename "$manual") list the same options"
exit $failed
