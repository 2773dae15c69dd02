# Sourced by cmake/windows-qt.sh (after build_qt): QScintilla from Debian's
# source package qscintilla2, the version of the installed
# libqscintilla2-qt6-dev, built as a DLL with qmake against the cross-built
# Qt: the host's qmake with the cross-built Qt's target_qt.conf. (That Qt's
# own bin/qmake is a wrapper that does just this, but passes its arguments
# on unquoted, so an assignment with blanks would fall apart.) The compiler
# is named before qmake's own setup, which tries it out.
#
# Qt is built without Qt Print Support: QScintilla's printer class is left
# out (its source and header, and QT_NO_PRINTER for the rest), the editor
# itself does not need it.

build_qscintilla() {
  [ -e "$QT_PREFIX/lib/cmake/Qt6/Qt6Config.cmake" ] ||
    die "QScintilla needs the Windows Qt first: cmake/windows-qt.sh qt"
  [ -n "$qsci_deb_version" ] ||
    die "QScintilla's version is taken from the installed libqscintilla2-qt6-dev, which is missing"
  if [ -e "$QSCI_PREFIX/lib/libqscintilla2_qt6.a" ]; then
    echo "QScintilla for Windows: $QSCI_PREFIX"; return
  fi
  local src
  src=$(fetch qscintilla2 "$qsci_deb_version")
  local build="$CACHE/build/$QSCI_NAME" stage="$CACHE/.staging-$QSCI_NAME"
  # Scintilla's sources beside the build folder, where the .pro looks.
  local scintilla="$CACHE/build/$QSCI_NAME-scintilla"
  rm -rf "$build" "$scintilla" "$stage" && mkdir -p "$build" "$stage/lib" "$stage/include"
  cp -a "$src/src/." "$build/"
  cp -a "$src/scintilla" "$scintilla"
  # The .pro names ../scintilla: give it the copy beside the build folder.
  sed -i "s|\.\./scintilla|../$QSCI_NAME-scintilla|g" "$build/qscintilla.pro"
  echo "building QScintilla $qsci_deb_version for Windows in $build"
  (
    cd "$build"
    /usr/lib/qt6/bin/qmake -qtconf "$QT_PREFIX/bin/target_qt.conf" qscintilla.pro \
      -early "QMAKE_CC = x86_64-w64-mingw32-gcc-posix" "QMAKE_CXX = $CXX" "QMAKE_LINK = $CXX" \
      "QMAKE_LINK_SHLIB = $CXX" "QMAKE_LINK_C = x86_64-w64-mingw32-gcc-posix" \
      "QMAKE_LIB = x86_64-w64-mingw32-ar -rc" "QMAKE_RC = x86_64-w64-mingw32-windres" \
      "QMAKE_STRIP = x86_64-w64-mingw32-strip" "QMAKE_OBJCOPY = x86_64-w64-mingw32-objcopy" \
      -after "CONFIG -= debug debug_and_release" "CONFIG += ${QSCI_OPTIONS[*]}" \
      "QT -= printsupport" "DEFINES += QT_NO_PRINTER" \
      "SOURCES -= qsciprinter.cpp" "HEADERS -= ./Qsci/qsciprinter.h" &&
      make -j "$JOBS"
  ) > "$CACHE/build/$QSCI_NAME-build.log" 2>&1 ||
    die "building QScintilla failed, see $CACHE/build/$QSCI_NAME-build.log"
  local dll import
  dll=$(find "$build" -name 'qscintilla2_qt6.dll' | head -n 1)
  import=$(find "$build" -name 'libqscintilla2_qt6.a' | head -n 1)
  [ -n "$dll" ] && [ -n "$import" ] || die "QScintilla built no DLL, see $CACHE/build/$QSCI_NAME-build.log"
  mkdir -p "$stage/bin"
  cp "$dll" "$stage/bin/"
  cp "$import" "$stage/lib/"
  cp -a "$src/src/Qsci" "$stage/include/"
  # A CMake package for the DLL: find_package(QScintilla) gives the target
  # QScintilla::QScintilla.
  mkdir -p "$stage/lib/cmake/QScintilla"
  cat > "$stage/lib/cmake/QScintilla/QScintillaConfig.cmake" <<'CONFIG'
# QScintilla cross-built for Windows as a DLL (cmake/windows-qscintilla.sh).
get_filename_component(_qsci_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
if(NOT TARGET QScintilla::QScintilla)
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
  add_library(QScintilla::QScintilla SHARED IMPORTED)
  set_target_properties(QScintilla::QScintilla PROPERTIES
    IMPORTED_LOCATION "${_qsci_prefix}/bin/qscintilla2_qt6.dll"
    IMPORTED_IMPLIB "${_qsci_prefix}/lib/libqscintilla2_qt6.a"
    INTERFACE_INCLUDE_DIRECTORIES "${_qsci_prefix}/include"
    INTERFACE_COMPILE_DEFINITIONS QSCINTILLA_DLL
    INTERFACE_LINK_LIBRARIES Qt6::Widgets)
endif()
unset(_qsci_prefix)
CONFIG
  mv -T "$stage" "$QSCI_PREFIX"
  # (Named whole: once the build folder is gone, "$build/.." leads nowhere.)
  rm -rf "$build" "$scintilla"
  echo "QScintilla for Windows: $QSCI_PREFIX"
}

build_qscintilla
