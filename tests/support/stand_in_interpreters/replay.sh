#!/bin/sh
# Stand-in interpreter: replays the file it is asked to check ($2).
# Its first line is the exit code; every further line is printed, on
# standard error when it begins with "2>", else on standard output.
cr=$(printf '\r')
{
  IFS= read -r code
  while IFS= read -r line || [ -n "$line" ]; do
    line=${line%"$cr"}
    case $line in
      2\>*) printf '%s\n' "${line#2>}" >&2 ;;
      *) printf '%s\n' "$line" ;;
    esac
  done
} < "$2"
exit "${code%"$cr"}"
