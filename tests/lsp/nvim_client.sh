#!/bin/sh
# Neovim's own language client against quarvel-lsp: document symbols (also
# after an edit), workspace symbols, a member's hover and definition, a
# definition in another file, a member's references and completion.
#   nvim_client.sh NVIM QUARVEL_LSP QUARVEL_CLI WORKSPACE
nvim=$1 server=$2 workspace=$4
if [ ! -x "$nvim" ]; then
  echo "nvim is not installed (make deps installs it)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A copy, so that the test never writes into the source tree.
cp -R "$workspace" "$work/ws"
QUARVEL_LSP=$server QUARVEL_WORKSPACE=$work/ws HOME=$work XDG_STATE_HOME=$work \
  XDG_DATA_HOME=$work XDG_CONFIG_HOME=$work \
  timeout -k 5 60 "$nvim" --headless --clean -n -i NONE \
  -c "luafile $(dirname "$0")/nvim_client.lua" </dev/null
