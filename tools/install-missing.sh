#!/bin/sh
# Installs with apt-get those of the named Debian packages that are not
# installed yet (as root); does nothing when all are there.
#
#   tools/install-missing.sh PACKAGE...
#
# Another apt or dpkg run (unattended upgrades on a new machine, say) may hold
# the package system's locks: the script waits for them, up to 10 minutes
# (QUARVEL_APT_WAIT seconds), and then names the process that holds them.
set -eu

missing=
for package in "$@"; do
  dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing="$missing $package"
done
[ -z "$missing" ] && exit 0

wait_limit=${QUARVEL_APT_WAIT:-600}
deadline=$(( $(date +%s) + wait_limit ))
locks="/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock"

# The processes holding a lock on FILE, one "PID (command line)" a line;
# nothing when it is free. /proc/locks names every held lock by its file's
# inode and its holder (fcntl locks, as apt and dpkg take, and flock ones
# alike); lines with "->" are waiters, not holders.
lock_holders() {
  [ -e "$1" ] || return 0
  inode=$(stat -c %i "$1")
  awk -v inode="$inode" '$0 !~ /->/ { n = split($6, id, ":"); if (id[n] == inode) print $5 }' \
    /proc/locks 2>/dev/null | sort -u |
    while read -r pid; do
      command=$(tr '\0\n' '  ' < "/proc/$pid/cmdline" 2>/dev/null | cut -c 1-120 || true)
      echo "$pid (${command% })"
    done
}

# Waits until none of the locks is held, or the deadline has passed: then
# says who holds which and fails.
wait_for_locks() {
  said=
  while :; do
    held=
    for lock in $locks; do
      holders=$(lock_holders "$lock")
      [ -n "$holders" ] && held="$held
  $lock: held by $(echo "$holders" | paste -sd ',' - | sed 's/,/, /g')"
    done
    [ -z "$held" ] && return 0
    if [ "$(date +%s)" -ge "$deadline" ]; then
      echo "The package system is still locked after ${wait_limit} s:$held" >&2
      echo "Run this again when that process has ended." >&2
      exit 1
    fi
    if [ -z "$said" ]; then
      echo "Waiting up to ${wait_limit} s for another package run to finish:$held" >&2
      said=yes
    fi
    sleep 2
  done
}

# apt-get once the locks are free; its own wait for the dpkg lock covers a
# run that takes it in between, within the same deadline.
apt_get() {
  wait_for_locks
  left=$(( deadline - $(date +%s) ))
  [ "$left" -gt 0 ] || left=1
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$left" "$@"
}

echo "Installing:$missing"
apt_get update -qq
# shellcheck disable=SC2086  # one word per package
apt_get install -y -qq --no-install-recommends $missing
