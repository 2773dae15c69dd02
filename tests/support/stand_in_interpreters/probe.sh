#!/bin/sh
# Stand-in interpreter that reports how it was started: its folder, its
# arguments, its standard input, its process group and its priority.
echo "cwd=$(pwd -P)"
echo "argc=$#"
for arg in "$@"; do echo "arg=$arg"; done
echo "stdin=$(readlink /proc/$$/fd/0)"
# The priority is lowered right after the start; give that a moment.
i=0
while :; do
  set -- $(sed 's/.*) //' /proc/$$/stat)
  # Fields after the command name: $3 process group, $17 nice, $39 policy.
  if [ "${17}" = 19 ] || [ $i -ge 50 ]; then break; fi
  i=$((i + 1))
  sleep 0.1
done
if [ "$3" = "$$" ]; then echo "own-group=yes"; else echo "own-group=no"; fi
echo "nice=${17}"
echo "policy=${39}"
# Every open descriptor of this shell, by what it refers to.
for fd in /proc/$$/fd/*; do echo "fd=$(readlink "$fd")"; done
