#!/bin/sh
# Vim jumps with :tag through a tags file that quarvel-cli wrote.
#   vim_client.sh VIM QUARVEL_LSP QUARVEL_CLI WORKSPACE
vim=$1 cli=$3 workspace=$4
if [ ! -x "$vim" ]; then
  echo "vim is not installed (make deps installs it)"
  exit 77
fi
set -e
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$workspace" "$work/ws"
cd "$work/ws"
# A dangling link is reported but fails no `set -e` script.
ln -s missing.php dangling.php
"$cli" --format ctags -r . > "$work/tags"
QUARVEL_TAGS=$work/tags QUARVEL_RESULT=$work/result \
  timeout -k 5 60 "$vim" -es -N -u NONE -i NONE -S "$(dirname "$0")/vim_client.vim" </dev/null || true
cat > "$work/expected" <<'END'
Square ./shapes.php:3:class Square extends Shape {
side_length ./lib/base.php:7:function side_length() { return 2; }
url_join ./lib/base.php:8:function url_join($a, $b) { return $a . '/' . $b . '\\'; }
SIDES ./lib/base.php:2:define('SIDES', 4);
area 2 matches: ./lib/base.php:4:class:Shape ./shapes.php:4:class:Square
END
diff -u "$work/expected" "$work/result"
echo ok
