#!/bin/sh
# Emacs' eglot against quarvel-lsp, with the README's recipe: outline, a
# member's definition in another file, its references, completion, workspace
# search.
#   emacs_client.sh EMACS QUARVEL_LSP QUARVEL_CLI WORKSPACE
# Needs Emacs with eglot (built in from Emacs 29; on Debian 12 the packages
# elpa-eglot and elpa-php-mode).
emacs=$1 server=$2 workspace=$4
if [ ! -x "$emacs" ]; then
  echo "emacs is not installed"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$workspace" "$work/ws"
# The recipe names the server by its name: the one given comes first on PATH.
PATH=$(dirname "$server"):$PATH QUARVEL_WORKSPACE=$work/ws HOME=$work \
  timeout -k 5 60 "$emacs" --batch -l "$(dirname "$0")/emacs_client.el" </dev/null
