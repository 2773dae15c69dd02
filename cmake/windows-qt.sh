#!/bin/bash
# Cross-builds the Qt the Windows window needs, from Debian's own source
# packages, with Debian's MinGW-w64 compiler, into a cache outside the build
# folders (`make clean` leaves it alone):
#
#   cmake/windows-qt.sh qt           QtCore, QtGui, QtWidgets, QtTest, the
#                                    Windows and offscreen platform plugins
#   cmake/windows-qt.sh qscintilla   QScintilla, against that Qt
#   cmake/windows-qt.sh all          both (the default)
#   cmake/windows-qt.sh prefix       prints the two cache folders, builds nothing
#   cmake/windows-qt.sh check        exits 0 when both are in the cache
#
# The cache (QUARVEL_CACHE, default /var/cache/quarvel) holds one folder per
# version and set of options:
#   qt-6.4.2-mingw64-HASH             HASH: configure options, compiler and
#                                     the source package's full version
#   qscintilla-2.13.3-HASH-qt-6.4.2-mingw64-HASH
# A folder appears only when it is complete: the build installs into a
# staging folder that is renamed into place at the end, so an interrupted
# build leaves nothing half-installed. Source packages are kept in
# CACHE/src, build trees in CACHE/build (kept until a success, so that an
# interrupted build goes on where it stopped).
#
# The source package must have the very version of the installed host tools
# (qt6-base-dev: moc, rcc, uic and the CMake files of Qt6HostInfo): Qt refuses
# to mix them and so does this script.
#
# Qt is built as DLLs: Qt is licensed under the LGPLv3, which lets a program
# link it statically only when its users are also given what they need to
# relink it with a Qt of their own. DLLs beside quarvel.exe let anyone swap
# them without anything more.
#
# JOBS (default 2) parallel compile jobs. Needs root (or a writable cache) and
# apt's deb-src entries, which are added the way cmake/windows-deps.sh does.
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
TOOLCHAIN="$HERE/mingw-w64-x86_64.cmake"
CACHE=${QUARVEL_CACHE:-/var/cache/quarvel}
JOBS=${JOBS:-2}
HOST_CMAKE=/usr/lib/x86_64-linux-gnu/cmake
CXX=x86_64-w64-mingw32-g++-posix
what=${1:-all}

die() { echo "windows-qt.sh: $*" >&2; exit 1; }

# --- what must be there ------------------------------------------------------------
need_tools() {
  local missing=()
  command -v "$CXX" >/dev/null || missing+=("$CXX (Debian package g++-mingw-w64-x86-64-posix)")
  command -v x86_64-w64-mingw32-gcc-posix >/dev/null ||
    missing+=("x86_64-w64-mingw32-gcc-posix (Debian package gcc-mingw-w64-x86-64-posix)")
  command -v cmake >/dev/null || missing+=("cmake")
  command -v ninja >/dev/null || missing+=("ninja (Debian package ninja-build)")
  command -v dpkg-source >/dev/null || missing+=("dpkg-source (Debian package dpkg-dev)")
  [ -x /usr/lib/qt6/libexec/moc ] || missing+=("Qt's host tools /usr/lib/qt6/libexec/moc (Debian package qt6-base-dev-tools)")
  [ -x /usr/lib/qt6/bin/qmake ] || missing+=("Qt's host qmake /usr/lib/qt6/bin/qmake (Debian package qmake6)")
  [ -e "$HOST_CMAKE/Qt6HostInfo/Qt6HostInfoConfig.cmake" ] ||
    missing+=("$HOST_CMAKE/Qt6HostInfo (Debian package qt6-base-dev)")
  [ ${#missing[@]} -eq 0 ] || die "missing: ${missing[*]}"
  # A compiler that is there but cannot link a program is as good as missing.
  local probe
  probe=$(mktemp -d)
  printf '#include <thread>\nint main() { std::thread t([] {}); t.join(); }\n' > "$probe/probe.cpp"
  if ! "$CXX" -std=c++20 "$probe/probe.cpp" -o "$probe/probe.exe" 2> "$probe/err"; then
    cat "$probe/err" >&2; rm -rf "$probe"
    die "the cross compiler $CXX cannot build a Windows program"
  fi
  rm -rf "$probe"
}

# --- versions and keys -----------------------------------------------------------------
# The installed host tools decide the version: "6.4.2+dfsg-10" and "6.4.2".
host_deb_version=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null || true)
host_qt_version=$(sed -n 's/^set(PACKAGE_VERSION "\(.*\)")/\1/p' \
  "$HOST_CMAKE/Qt6/Qt6ConfigVersionImpl.cmake" 2>/dev/null || true)
compiler_version=$("$CXX" -dumpfullversion 2>/dev/null || echo none)

QT_OPTIONS=(
  -DBUILD_SHARED_LIBS=ON -DCMAKE_BUILD_TYPE=Release
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_opengl=OFF
  -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
  -DFEATURE_vulkan=OFF -DFEATURE_zstd=OFF -DFEATURE_icu=OFF -DFEATURE_glib=OFF
  -DFEATURE_gui=ON -DFEATURE_widgets=ON -DFEATURE_testlib=ON -DFEATURE_freetype=ON
  -DINPUT_zlib=qt -DINPUT_libpng=qt -DINPUT_libjpeg=no -DINPUT_freetype=qt
  -DINPUT_harfbuzz=qt -DINPUT_pcre=qt -DINPUT_doubleconversion=qt
  # Tablet input in the Windows plugin needs the WinTab header of
  # src/3rdparty/wintab, which Debian's source leaves out (its licence does
  # not permit modification); the window takes no tablet input.
  -DFEATURE_tabletevent=OFF
  # Without OpenGL at all: with only the feature off, Qt 6.4 keeps its
  # "dynamic OpenGL" for Windows on, and the Windows plugin then fails to
  # compile; "no" as the OpenGL input turns both off.
  -DINPUT_opengl=no
)
# The key: the options, the compiler and the source package's full version
# (Debian's patches differ between revisions of one upstream version).
qt_hash=$(printf '%s\n' "${QT_OPTIONS[@]}" "$compiler_version" "$host_deb_version" |
  sha256sum | cut -c1-12)
QT_NAME="qt-${host_qt_version:-unknown}-mingw64-$qt_hash"
QT_PREFIX="$CACHE/$QT_NAME"

QSCI_OPTIONS=(release shared)
qsci_deb_version=$(dpkg-query -W -f='${source:Version}' libqscintilla2-qt6-dev 2>/dev/null || true)
qsci_version=${qsci_deb_version%%+*}
qsci_version=${qsci_version%%-*}
qsci_hash=$(printf '%s\n' "${QSCI_OPTIONS[@]}" "$qsci_deb_version" | sha256sum | cut -c1-6)
QSCI_NAME="qscintilla-${qsci_version:-unknown}-$qsci_hash-$QT_NAME"
QSCI_PREFIX="$CACHE/$QSCI_NAME"

case $what in
  prefix) echo "$QT_PREFIX"; echo "$QSCI_PREFIX"; exit 0 ;;
  check)
    [ -e "$QT_PREFIX/lib/cmake/Qt6/Qt6Config.cmake" ] && [ -e "$QSCI_PREFIX/lib/libqscintilla2_qt6.a" ]
    exit ;;
  qt|qscintilla|all) ;;
  *) die "unknown step '$what' (qt, qscintilla, all, prefix or check)" ;;
esac

[ -n "$host_deb_version" ] && [ -n "$host_qt_version" ] ||
  die "Qt's host tools are not installed (Debian package qt6-base-dev)"
need_tools

mkdir -p "$CACHE/src" "$CACHE/build" || die "cannot write the cache $CACHE"
# One build at a time per cache.
exec 9> "$CACHE/.lock"
flock -n 9 || { echo "windows-qt.sh: waiting for another build in $CACHE"; flock 9; }

. "$HERE/deb-src.sh"

# fetch PACKAGE VERSION: unpacks the source package into CACHE/src/PACKAGE-VERSION
# and prints that folder. Only exactly VERSION will do.
fetch() {
  local package=$1 version=$2 dir="$CACHE/src/$1-$2"
  if [ ! -e "$dir/.unpacked" ]; then
    add_deb_src "$package" >&2
    apt-cache showsrc "$package" | grep -cx "Version: $version" >/dev/null ||
      die "apt offers no source package $package $version, the version of the installed" \
          "host tools; apt has: $(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | tr '\n' ' ')"
    rm -rf "$dir" && mkdir -p "$dir"
    (cd "$dir" && apt-get source -qq "$package=$version" >&2) ||
      die "apt-get source $package=$version failed"
    touch "$dir/.unpacked"
  fi
  find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n 1
}

# --- qtbase ------------------------------------------------------------------------------
build_qt() {
  if [ -e "$QT_PREFIX/lib/cmake/Qt6/Qt6Config.cmake" ]; then
    echo "Qt $host_qt_version for Windows: $QT_PREFIX"; return
  fi
  local src
  src=$(fetch qt6-base "$host_deb_version")
  # The upstream version inside must match too.
  local src_version
  src_version=$(sed -n 's/^set(QT_REPO_MODULE_VERSION "\(.*\)")/\1/p' "$src/.cmake.conf")
  [ "$src_version" = "$host_qt_version" ] ||
    die "the source in $src is Qt $src_version, the host tools are Qt $host_qt_version"

  local build="$CACHE/build/$QT_NAME" stage="$CACHE/.staging-$QT_NAME"
  # An interrupted build of the same key goes on where it stopped: its
  # folder name holds the options, the compiler and the source version.
  rm -rf "$stage"
  # A copy of the toolchain file, so that a later change to the project's
  # (which Qt's build would notice) cannot start its configuration anew.
  local toolchain="$CACHE/build/$QT_NAME-toolchain.cmake"
  cp "$TOOLCHAIN" "$toolchain"
  echo "configuring Qt $host_qt_version for Windows in $build"
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$HOST_CMAKE" \
    -DCMAKE_INSTALL_PREFIX="$QT_PREFIX" "${QT_OPTIONS[@]}" > "$CACHE/build/$QT_NAME-configure.log" ||
    die "configuring Qt failed, see $CACHE/build/$QT_NAME-configure.log"
  echo "building Qt ($(grep -c '^build .*\.obj:' "$build/build.ninja" || true) objects, $JOBS jobs)"
  cmake --build "$build" -j "$JOBS" > "$CACHE/build/$QT_NAME-build.log" ||
    die "building Qt failed, see $CACHE/build/$QT_NAME-build.log"
  DESTDIR="$stage" cmake --install "$build" > /dev/null
  mv "$stage$QT_PREFIX" "$QT_PREFIX.new"
  rm -rf "$stage"
  mv -T "$QT_PREFIX.new" "$QT_PREFIX"
  rm -rf "$build"
  echo "Qt $host_qt_version for Windows: $QT_PREFIX"
}

case $what in
  qt) build_qt ;;
  qscintilla) . "$HERE/windows-qscintilla.sh" ;;
  all) build_qt; . "$HERE/windows-qscintilla.sh" ;;
esac
