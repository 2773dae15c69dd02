#!/bin/sh
# Installs with apt-get those of the named Debian packages that are not
# installed yet (as root); does nothing when all are there.
#
#   tools/install-missing.sh PACKAGE...
set -eu

missing=
for package in "$@"; do
  dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing="$missing $package"
done
[ -z "$missing" ] && exit 0

echo "Installing:$missing"
apt-get update -qq
# shellcheck disable=SC2086  # one word per package
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
