# Cross build for 64-bit Windows with Debian's MinGW-w64 compilers (the
# "posix" thread model, which std::thread and std::stop_token need).
#
# QUARVEL_WINDOWS_DEPS names the folder cmake/windows-deps.sh filled with the
# cross-built PCRE2 and GoogleTest and the header-only packages. Programs are
# linked statically: the .exe needs no DLL beside the system's own. Tests run
# under Wine, in a Wine prefix of the build folder, without a display.
#
# QUARVEL_WINDOWS_QT names the cross-built Qt (and QUARVEL_WINDOWS_QSCINTILLA
# QScintilla) of cmake/windows-qt.sh, for the window; Qt's tools (moc, rcc,
# uic) come from the host's Qt of the same version.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_AR x86_64-w64-mingw32-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB x86_64-w64-mingw32-gcc-ranlib-posix CACHE FILEPATH "")

# The toolchain file is read again for every try_compile: pass the variable on.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUARVEL_WINDOWS_DEPS QUARVEL_WINEPREFIX
     QUARVEL_WINDOWS_QT QUARVEL_WINDOWS_QSCINTILLA)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
if(QUARVEL_WINDOWS_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH "${QUARVEL_WINDOWS_DEPS}")
  # Only the cross-built .pc files, never the host's.
  set(ENV{PKG_CONFIG_LIBDIR} "${QUARVEL_WINDOWS_DEPS}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
endif()
foreach(prefix IN ITEMS "${QUARVEL_WINDOWS_QT}" "${QUARVEL_WINDOWS_QSCINTILLA}")
  if(prefix)
    list(APPEND CMAKE_FIND_ROOT_PATH "${prefix}")
    list(APPEND CMAKE_PREFIX_PATH "${prefix}")
  endif()
endforeach()
if(QUARVEL_WINDOWS_QT)
  set(QT_HOST_PATH /usr CACHE PATH "")
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

if(QUARVEL_WINEPREFIX)
  find_program(QUARVEL_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
  if(QUARVEL_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR
        env "WINEPREFIX=${QUARVEL_WINEPREFIX}" WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml="
        DISPLAY= "${QUARVEL_WINE}")
  endif()
endif()
