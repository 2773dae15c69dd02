#!/bin/bash
# Prepares the libraries of the Windows cross build in PREFIX (first argument):
#   - PCRE2 from Debian's own source package (apt-get source), built with the
#     MinGW-w64 cross compiler: 8-bit, JIT on, static;
#   - GoogleTest and GoogleMock from the sources libgtest-dev ships in
#     /usr/src/googletest, built the same way;
#   - fmt (header-only), CLI11 and nlohmann-json: Debian's headers, linked in
#     and described by small CMake package files.
# A deb-src entry for the suites already configured is added when apt knows
# no source package of pcre2. Each step leaves a stamp and is skipped when
# done. Needs root for the apt steps only.
set -euo pipefail

PREFIX=$(realpath -m "${1:?usage: windows-deps.sh PREFIX}")
HERE=$(cd "$(dirname "$0")" && pwd)
TOOLCHAIN="$HERE/mingw-w64-x86_64.cmake"
WORK="$PREFIX/../deps-build"
JOBS=${JOBS:-$(nproc)}
mkdir -p "$PREFIX" "$WORK"

# --- deb-src entries, copied from the binary entries of Debian's archive ------
. "$HERE/deb-src.sh"

# --- PCRE2 ----------------------------------------------------------------------
if [ ! -e "$PREFIX/lib/libpcre2-8.a" ]; then
  add_deb_src pcre2
  rm -rf "$WORK/pcre2-src" && mkdir -p "$WORK/pcre2-src"
  # The version of the installed libpcre2-dev first, then every other version
  # apt knows, newest first, in case a mirror lacks one of them.
  installed=$(dpkg-query -W -f='${source:Version}' libpcre2-dev 2>/dev/null || true)
  fetched=""
  for version in $(
      { echo "$installed"; apt-cache showsrc pcre2 | sed -n 's/^Version: //p' | sort -rV; } |
        awk 'NF && !seen[$0]++'); do
    if (cd "$WORK/pcre2-src" && apt-get source -qq "pcre2=$version" >/dev/null 2>&1); then
      fetched=$version
      break
    fi
    echo "pcre2 $version: source package not available, trying another version"
    rm -rf "$WORK/pcre2-src" && mkdir -p "$WORK/pcre2-src"
  done
  [ -n "$fetched" ] || { echo "no source package of pcre2 could be fetched" >&2; exit 1; }
  src=$(find "$WORK/pcre2-src" -mindepth 1 -maxdepth 1 -type d -name 'pcre2-*' | head -n 1)
  cmake -S "$src" -B "$WORK/pcre2-build" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON \
    -DPCRE2_BUILD_PCRE2_8=ON -DPCRE2_BUILD_PCRE2_16=OFF -DPCRE2_BUILD_PCRE2_32=OFF \
    -DPCRE2_SUPPORT_JIT=ON -DPCRE2_SUPPORT_UNICODE=ON \
    -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF -DPCRE2_SUPPORT_LIBZ=OFF \
    -DPCRE2_SUPPORT_LIBBZ2=OFF -DPCRE2_SUPPORT_LIBEDIT=OFF -DPCRE2_SUPPORT_LIBREADLINE=OFF \
    > "$WORK/pcre2-configure.log"
  cmake --build "$WORK/pcre2-build" -j "$JOBS" > "$WORK/pcre2-build.log"
  cmake --install "$WORK/pcre2-build" > /dev/null
  # A static-only build must say so to its users (PCRE2_STATIC drops the
  # DLL import markings); this version's .pc file does not.
  grep -q PCRE2_STATIC "$PREFIX/lib/pkgconfig/libpcre2-8.pc" ||
    sed -i 's/^Cflags:.*/& -DPCRE2_STATIC/' "$PREFIX/lib/pkgconfig/libpcre2-8.pc"
  echo "PCRE2 $(basename "$src") built into $PREFIX"
fi

# --- GoogleTest and GoogleMock ----------------------------------------------------
if [ ! -e "$PREFIX/lib/libgtest.a" ]; then
  cmake -S /usr/src/googletest -B "$WORK/googletest-build" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" -DBUILD_GMOCK=ON \
    -DBUILD_SHARED_LIBS=OFF > "$WORK/googletest-configure.log"
  cmake --build "$WORK/googletest-build" -j "$JOBS" > "$WORK/googletest-build.log"
  cmake --install "$WORK/googletest-build" > /dev/null
  echo "GoogleTest built into $PREFIX"
fi

# --- header-only libraries ----------------------------------------------------------
# Only their own folders are made visible: /usr/include as a whole holds the
# host's C library headers, which must not reach the cross compiler.
mkdir -p "$PREFIX/include"
for dir in fmt CLI nlohmann; do ln -sfn "/usr/include/$dir" "$PREFIX/include/$dir"; done
package() {  # NAME TARGET DEFINITIONS
  mkdir -p "$PREFIX/lib/cmake/$1"
  cat > "$PREFIX/lib/cmake/$1/$1Config.cmake" <<CONFIG
# Header-only $1 from Debian's headers, for the Windows cross build.
if(NOT TARGET $2)
  add_library($2 INTERFACE IMPORTED)
  set_target_properties($2 PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "\${CMAKE_CURRENT_LIST_DIR}/../../../include"
    INTERFACE_COMPILE_DEFINITIONS "$3")
endif()
CONFIG
}
package fmt fmt::fmt "FMT_HEADER_ONLY=1"
package CLI11 CLI11::CLI11 ""
package nlohmann_json nlohmann_json::nlohmann_json ""
