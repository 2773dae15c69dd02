#!/bin/sh
# The Debian package tried as a user would get it:
#
#   packaging/test-package.sh BUILD-DIR
#
# 1. builds it (build-deb.sh) and checks it: lintian (no error), the desktop
#    entry (desktop-file-validate), the metainfo (appstreamcli validate), and
#    that `cmake --install` puts the same files with the same bytes in place;
# 2. makes a minimal Debian 12 with debootstrap (--variant=minbase), installs
#    the package there with apt-get and its dependencies alone (no
#    recommendations), and runs quarvel-cli, quarvel-lsp, man, the window
#    under Xvfb and the clients of Neovim, Vim, Emacs and Kate (tests/lsp)
#    inside it, each with the packages its recipe in the README names.
#
# As root, with Debian's package archive reachable (QUARVEL_DEBIAN_MIRROR,
# default http://deb.debian.org/debian). Needs dpkg-dev, lintian,
# desktop-file-utils, appstream and debootstrap. Each step prints its time.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root_dir=$(dirname "$here")
build=$(cd "$1" && pwd)
mirror=${QUARVEL_DEBIAN_MIRROR:-http://deb.debian.org/debian}

work=$(mktemp -d)
chroot_dir=$work/bookworm
cleanup() {
  # Never remove a tree with /proc still mounted in it.
  if mountpoint -q "$chroot_dir/proc" 2>/dev/null; then
    umount "$chroot_dir/proc" 2>/dev/null || umount -l "$chroot_dir/proc" ||
      { echo "test-package.sh: $chroot_dir/proc is still mounted; $work stays" >&2; return; }
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

started=$(date +%s)
step() { echo "== $(( $(date +%s) - started )) s: $*"; }

step "building the package"
deb=$("$here/build-deb.sh" "$build" "$work")
echo "$(basename "$deb"): $(du -k "$deb" | cut -f1) KiB"

step "lintian"
# Errors fail; warnings and the rest are shown.
lintian --fail-on error --info "$deb" || { echo "FAIL: lintian reports errors" >&2; exit 1; }

step "desktop entry and metainfo"
mkdir "$work/unpacked"
dpkg-deb -x "$deb" "$work/unpacked"
desktop-file-validate "$work/unpacked/usr/share/applications/quarvel.desktop"
appstreamcli validate --no-net "$work/unpacked/usr/share/metainfo/org.quarvel.quarvel.metainfo.xml"

step "the same files as cmake --install"
DESTDIR=$work/installed cmake --install "$build" --prefix /usr --strip >/dev/null
(cd "$work/installed" && find . -type f | LC_ALL=C sort | xargs md5sum) > "$work/installed.md5"
(cd "$work/unpacked" && find . -type f | LC_ALL=C sort | xargs md5sum) > "$work/package.md5"
if ! diff -u "$work/installed.md5" "$work/package.md5"; then
  echo "FAIL: the package and cmake --install hold different files (- install, + package)" >&2
  exit 1
fi

step "a minimal Debian 12 (debootstrap --variant=minbase bookworm)"
debootstrap --variant=minbase bookworm "$chroot_dir" "$mirror" > "$work/debootstrap.log" 2>&1 ||
  { tail -20 "$work/debootstrap.log" >&2; echo "FAIL: debootstrap" >&2; exit 1; }
cp /etc/resolv.conf "$chroot_dir/etc/resolv.conf"
mount -t proc proc "$chroot_dir/proc"
cp "$deb" "$chroot_dir/tmp/"
cp "$root_dir/tests/cli/cases/worked-example/input.php" "$chroot_dir/tmp/example.php"
in_chroot() { chroot "$chroot_dir" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
  DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8 "$@"; }

step "apt-get install ./$(basename "$deb") (its dependencies, no recommendations)"
in_chroot apt-get update -qq
in_chroot sh -c "cd /tmp && apt-get install -y -q --no-install-recommends ./$(basename "$deb")" \
  > "$work/install.log" 2>&1 || { tail -30 "$work/install.log" >&2; echo "FAIL: apt-get install" >&2; exit 1; }
grep -E '^(Need to get|After this operation)' "$work/install.log" || true
echo "$(grep -c '^Setting up' "$work/install.log") packages set up"

step "the programs and the libraries they load"
in_chroot quarvel-cli --version
in_chroot quarvel-lsp --version
in_chroot quarvel-cli /tmp/example.php | head -3
in_chroot env QT_QPA_PLATFORM=offscreen quarvel --version
# Every library of the programs and of Qt's X11 platform plugin is there
# before anything else is installed.
missing=$(in_chroot sh -c 'for f in /usr/bin/quarvel /usr/bin/quarvel-cli /usr/bin/quarvel-lsp \
  /usr/lib/*/qt6/plugins/platforms/libqxcb.so; do ldd "$f"; done' | grep 'not found' || true)
[ -z "$missing" ] || { echo "FAIL: libraries not found: $missing" >&2; exit 1; }

step "man and Xvfb for the rest of the test"
in_chroot apt-get install -y -qq --no-install-recommends man-db xvfb xauth x11-utils \
  > "$work/tools.log" 2>&1 || { tail -30 "$work/tools.log" >&2; echo "FAIL: apt-get install man-db xvfb" >&2; exit 1; }

step "the manual pages"
for page in quarvel quarvel-cli quarvel-lsp; do
  in_chroot env MANWIDTH=80 man -P cat "$page" > "$work/$page.man"
  grep -q "^NAME" "$work/$page.man" && grep -q "$page" "$work/$page.man" ||
    { echo "FAIL: man $page:" >&2; cat "$work/$page.man" >&2; exit 1; }
  echo "man $page: $(wc -l < "$work/$page.man") lines"
done

step "the window under Xvfb with the worked example"
in_chroot xvfb-run -a -s "-screen 0 1024x768x24" sh -c '
  quarvel /tmp/example.php &
  pid=$!
  tries=0
  until xwininfo -root -tree 2>/dev/null | grep -q "ms analysiert"; do
    tries=$((tries + 1))
    if [ $tries -ge 300 ] || ! kill -0 $pid 2>/dev/null; then
      echo "FAIL: the window showed no analysis" >&2; kill $pid 2>/dev/null; exit 1
    fi
    sleep 0.1
  done
  xwininfo -root -tree | sed -n "s/^ *0x[0-9a-f]* \"\([^\"]*ms analysiert[^\"]*\)\".*/caption: \1/p"
  kill $pid
  wait $pid 2>/dev/null || true
'

step "the editor recipes of Neovim, Vim, Emacs and Kate with the installed programs"
editors="neovim vim emacs-nox elpa-eglot elpa-php-mode kate"
# shellcheck disable=SC2086  # one word per package
in_chroot apt-get install -y -qq --no-install-recommends $editors > "$work/editors.log" 2>&1 ||
  { tail -30 "$work/editors.log" >&2; echo "FAIL: apt-get install $editors" >&2; exit 1; }
cp -R "$root_dir/tests/lsp" "$chroot_dir/tmp/lsp"
in_chroot sh -c 'nvim --version | head -1; vim --version | head -1; emacs --version | head -1;
  dpkg-query -W -f "kate \${Version}\n" kate'
for client in nvim:/usr/bin/nvim vim:/usr/bin/vim emacs:/usr/bin/emacs kate:/usr/bin/kate; do
  echo "${client%%:*}:"
  in_chroot "/tmp/lsp/${client%%:*}_client.sh" "${client#*:}" /usr/bin/quarvel-lsp /usr/bin/quarvel-cli \
    /tmp/lsp/workspace
done

step "apt-get remove"
in_chroot apt-get remove -y -qq quarvel > "$work/remove.log" 2>&1 ||
  { cat "$work/remove.log" >&2; echo "FAIL: apt-get remove" >&2; exit 1; }
in_chroot sh -c '! command -v quarvel-cli' >/dev/null

step "the package installs and works on a minimal Debian 12"
