# Sourced by the Windows build scripts: makes `apt-get source` work.
#
# add_deb_src PACKAGE: when apt knows no source package PACKAGE, adds deb-src
# entries copied from the enabled binary entries of Debian's archive (or, when
# there are none, the suite this system runs) and updates the package lists.
add_deb_src() {
  # grep -c reads all of it: an early exit (grep -q) would break the pipe,
  # which pipefail takes for a failure.
  if apt-cache showsrc "$1" 2>/dev/null | grep -c "^Package: $1\$" >/dev/null; then return; fi
  local sources=/etc/apt/sources.list.d/quarvel-deb-src.sources
  local list=/etc/apt/sources.list.d/quarvel-deb-src.list
  # deb822 files: every enabled stanza of type deb with a Debian URI, as deb-src.
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -e "$file" ] && [ "$file" != "$sources" ] || continue
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /(^|\n)Types:[^\n]*(^| )deb( |\n|$)/ && /(^|\n)URIs:[^\n]*debian/ && !/(^|\n)Enabled: *no/ {
           gsub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' "$file"
  done > "$sources.new"
  # one-line files: every "deb" line of a Debian URI, as deb-src.
  cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
    grep -E '^deb +(\[[^]]*\] +)?[a-z]+://[^ ]*debian' | sed 's/^deb /deb-src /' > "$list.new" || true
  for f in "$sources" "$list"; do
    if [ -s "$f.new" ]; then mv "$f.new" "$f"; echo "added $f"; else rm -f "$f.new"; fi
  done
  if [ ! -e "$sources" ] && [ ! -e "$list" ]; then
    # No Debian entry to copy: the suite this system runs.
    . /etc/os-release
    echo "deb-src http://deb.debian.org/debian ${VERSION_CODENAME} main" > "$list"
    echo "added $list"
  fi
  apt-get update -qq
}
