#!/bin/bash
# Gathers the Windows programs and what they need on a bare 64-bit Windows
# into one folder, and zips it:
#
#   cmake/windows-dist.sh BUILD-FOLDER QT-PREFIX QSCINTILLA-PREFIX ZIP
#
# BUILD-FOLDER/dist receives quarvel.exe, quarvel-cli.exe, every DLL they
# (and the plugins) import that is not part of Windows itself, found by
# reading their import tables: Qt's and QScintilla's DLLs and the compiler's
# runtime. Qt's platform plugin (qwindows.dll) and style plugin go into
# plugins/, Qt's and QScintilla's German translations (Debian's .qm files,
# the same on every system) into translations/, and a qt.conf tells Qt where
# they are. The folder is made anew each time.
set -euo pipefail

build=$(realpath "${1:?usage: windows-dist.sh BUILD QT-PREFIX QSCINTILLA-PREFIX ZIP}")
qt=${2:?}
qsci=${3:-}
zip=$(realpath -m "${4:?}")
objdump=x86_64-w64-mingw32-objdump
command -v "$objdump" >/dev/null || { echo "windows-dist.sh: $objdump is missing (binutils-mingw-w64-x86-64)" >&2; exit 1; }
command -v zip >/dev/null || { echo "windows-dist.sh: zip is missing (Debian package zip)" >&2; exit 1; }

dist="$build/dist"
rm -rf "$dist" "$dist.new"
mkdir -p "$dist.new/plugins/platforms" "$dist.new/plugins/styles" "$dist.new/translations"

for exe in "$build/app/quarvel.exe" "$build/cli/quarvel-cli.exe"; do
  [ -f "$exe" ] || { echo "windows-dist.sh: $exe is not built" >&2; exit 1; }
  cp "$exe" "$dist.new/"
done
cp "$qt/plugins/platforms/qwindows.dll" "$dist.new/plugins/platforms/"
for style in "$qt"/plugins/styles/*.dll; do
  [ -e "$style" ] && cp "$style" "$dist.new/plugins/styles/"
done

# Where DLLs are looked for: the two prefixes, then the cross compiler's
# runtime (libstdc++, libgcc, winpthread).
gcc_dir=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
search=("$qt/bin" ${qsci:+"$qsci/bin"} "$gcc_dir" /usr/x86_64-w64-mingw32/lib /usr/x86_64-w64-mingw32/bin)

# Follows the import tables from the programs and plugins to the DLLs.
declare -A seen=()
system=()
queue=("$dist.new"/*.exe "$dist.new"/plugins/*/*.dll)
while [ ${#queue[@]} -gt 0 ]; do
  file=${queue[0]}
  queue=("${queue[@]:1}")
  while read -r dll; do
    key=${dll,,}
    [ -z "${seen[$key]:-}" ] || continue
    seen[$key]=1
    found=$(find "${search[@]}" -maxdepth 1 -iname "$dll" -print -quit 2>/dev/null || true)
    if [ -n "$found" ]; then
      cp "$found" "$dist.new/"
      queue+=("$dist.new/$(basename "$found")")
    else
      system+=("$dll")
    fi
  done < <("$objdump" -p "$file" | sed -n 's/^\s*DLL Name: //p')
done
echo "from Windows itself: $(printf '%s\n' "${system[@]}" | sort -f | tr '\n' ' ')"

for qm in /usr/share/qt6/translations/qtbase_de.qm /usr/share/qt6/translations/qscintilla_de.qm; do
  if [ -f "$qm" ]; then
    cp "$qm" "$dist.new/translations/"
  elif [ "$(basename "$qm")" = qtbase_de.qm ] || [ -n "$qsci" ]; then
    echo "windows-dist.sh: $qm is missing (Debian packages qt6-translations-l10n, libqscintilla2-qt6-l10n)" >&2
    exit 1
  fi
done

cat > "$dist.new/qt.conf" <<'CONF'
[Paths]
Prefix = .
Plugins = plugins
Translations = translations
CONF

# Debug information out of the programs and DLLs (the compiler's runtime
# DLLs carry theirs): the zip shrinks, the code stays as it is.
strip=x86_64-w64-mingw32-strip
command -v "$strip" >/dev/null || { echo "windows-dist.sh: $strip is missing (binutils-mingw-w64-x86-64)" >&2; exit 1; }
find "$dist.new" \( -name '*.exe' -o -name '*.dll' \) -exec "$strip" --strip-debug {} +

mv "$dist.new" "$dist"
rm -f "$zip"
(cd "$dist" && zip -q -r -9 "$zip" .)
echo "$dist"
echo "$zip ($(du -k "$zip" | cut -f1) KiB)"
