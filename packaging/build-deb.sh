#!/bin/sh
# Builds the Debian package quarvel_VERSION_ARCH.deb from a configured and
# built tree: `cmake --install` into a staging folder (the same files as
# `make install`), the dependencies found by dpkg-shlibdeps, then dpkg-deb.
#
#   packaging/build-deb.sh BUILD-DIR OUTPUT-DIR
#
# Prints the path of the package. Needs dpkg-dev (dpkg-shlibdeps) and the
# manual pages built (scdoc).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
out=$(cd "$2" && pwd)

# The one version, that of project() in CMakeLists.txt.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "build-deb.sh: no project version in $build/CMakeCache.txt" >&2; exit 1; }
# The changelog and the metainfo name the version too: they must agree.
changelog_version=$(sed -n '1s/^quarvel (\([^)]*\)).*/\1/p' "$here/changelog")
[ "$changelog_version" = "$version" ] || {
  echo "build-deb.sh: packaging/changelog begins with version '$changelog_version', the project is $version" >&2
  exit 1
}
grep -q "<release version=\"$version\"" "$here/org.quarvel.quarvel.metainfo.xml" || {
  echo "build-deb.sh: packaging/org.quarvel.quarvel.metainfo.xml has no release $version" >&2
  exit 1
}
arch=$(dpkg --print-architecture)
package=$out/quarvel_${version}_${arch}.deb

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
mkdir -m 0755 "$root"
# Stripped, as Debian ships programs; every file readable by all.
umask 022
DESTDIR=$root cmake --install "$build" --prefix /usr --strip >/dev/null

for file in usr/bin/quarvel usr/bin/quarvel-cli usr/bin/quarvel-lsp \
            usr/share/man/man1/quarvel.1.gz usr/share/man/man1/quarvel-cli.1.gz \
            usr/share/man/man1/quarvel-lsp.1.gz usr/share/applications/quarvel.desktop \
            usr/share/doc/quarvel/copyright usr/share/doc/quarvel/changelog.gz; do
  [ -e "$root/$file" ] || { echo "build-deb.sh: the install left out /$file" >&2; exit 1; }
done

# The shared libraries the programs link against, as Debian packages with
# their least versions. dpkg-shlibdeps reads a debian/control.
mkdir "$work/debian"
printf 'Source: quarvel\n\nPackage: quarvel\nArchitecture: any\n' > "$work/debian/control"
shlibs=$(cd "$work" && dpkg-shlibdeps -O -e root/usr/bin/quarvel -e root/usr/bin/quarvel-cli \
                         -e root/usr/bin/quarvel-lsp 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
[ -n "$shlibs" ] || { echo "build-deb.sh: dpkg-shlibdeps found no dependencies" >&2; exit 1; }

mkdir -m 0755 "$root/DEBIAN"
# Beyond the linked libraries, the window needs Qt's platform plugins to
# open on a display and Qt's German translations for its buttons and help.
cat > "$root/DEBIAN/control" <<CONTROL
Package: quarvel
Version: $version
Architecture: $arch
Maintainer: PHP Quarvel developers <developers@quarvel.invalid>
Installed-Size: $(du -sk --exclude=DEBIAN "$root" | cut -f1)
Depends: $shlibs, qt6-qpa-plugins, qt6-translations-l10n
Recommends: php-cli, fonts-liberation2
Section: devel
Priority: optional
Description: shows the structure of PHP source
 PHP Quarvel shows what a PHP text declares: include and require statements,
 define constants, global functions, interfaces and classes with their
 constants, member variables and methods.
 .
 The package holds the Qt window quarvel, the command-line program
 quarvel-cli (the same tree, JSON, a tags file or PHP's tokens of a file)
 and the language server quarvel-lsp, which gives editors the outline,
 symbol search, go to definition, hover and folding of PHP files.
 .
 php-cli is needed only to check a text with the PHP interpreter before
 the analysis.
CONTROL
(cd "$root" && find usr -type f | LC_ALL=C sort | xargs md5sum) > "$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

dpkg-deb --root-owner-group -Zxz --build "$root" "$package" >/dev/null
echo "$package"
