#!/bin/sh
# Kate's LSP client against quarvel-lsp with the README's recipe (the user
# server settings): Kate, opened on a PHP file under Xvfb, must start the
# server, open the document with it and get the outline.
#   kate_client.sh KATE QUARVEL_LSP QUARVEL_CLI WORKSPACE
# Needs kate, xvfb and xauth.
kate=$1 server=$2 workspace=$4
if [ ! -x "$kate" ]; then
  echo "kate is not installed"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$workspace" "$work/ws"
mkdir -p "$work/bin" "$work/.config/kate/lspclient"
# The recipe, as the README gives it.
cat > "$work/.config/kate/lspclient/settings.json" <<'END'
{ "servers": { "php": { "command": ["quarvel-lsp"], "highlightingModeRegex": "^PHP.*$" } } }
END
# Kate asks once before it starts a server; this is the answer "yes".
printf '[lspclient]\nAllowedServerCommandLines=%s,quarvel-lsp\n' "$work/bin/quarvel-lsp" \
  > "$work/.config/katerc"
# The quarvel-lsp that Kate finds first records what both sides say.
cat > "$work/bin/quarvel-lsp" <<END
#!/bin/sh
tee -a "$work/to-server" | "$server" "\$@" | tee -a "$work/from-server"
END
chmod +x "$work/bin/quarvel-lsp"

PATH=$work/bin:$PATH HOME=$work XDG_CONFIG_HOME=$work/.config XDG_RUNTIME_DIR=$work \
  timeout -k 5 90 xvfb-run -a -s "-screen 0 1280x800x24" sh -c '
    "$1" "$2" > "$3/kate.log" 2>&1 &
    tries=0
    until grep -q "\"Square\"" "$3/from-server" 2>/dev/null || [ $tries -ge 600 ]; do
      tries=$((tries + 1)); sleep 0.1
    done
    kill $! 2>/dev/null
    wait 2>/dev/null
  ' sh "$kate" "$work/ws/shapes.php" "$work"

failed=0
for method in initialize textDocument/didOpen textDocument/documentSymbol; do
  grep -aq "\"method\": *\"$method\"" "$work/to-server" 2>/dev/null ||
    { echo "FAIL: Kate sent no $method" >&2; failed=1; }
done
grep -aq '"name":"Square"' "$work/from-server" 2>/dev/null ||
  { echo "FAIL: no outline with Square came back" >&2; failed=1; }
if [ $failed -ne 0 ]; then
  echo "Kate's log:" >&2
  tail -20 "$work/kate.log" >&2
  exit 1
fi
echo ok
