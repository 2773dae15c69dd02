#!/bin/bash
# quarvel-cli.exe under Wine gives the same answers as the Linux build: for
# every case folder, the tree equals the case's expected output (the token
# analysis's tree its expected-tokens, the compared tree its
# expected-compare), and the tree, the JSON, the tree of standard input, the
# token analysis's tree and JSON and the compared tree equal those of the Linux
# quarvel-cli ($QUARVEL_LINUX_CLI, else build/cli/quarvel-cli of this source
# tree; without one the script fails). The files are named relative to the
# case folder, so the paths in the output are the same on both systems.
#   same_answers.sh QUARVEL-CLI.EXE CASES-FOLDER
# Wine runs with the WINEPREFIX and WINEDEBUG of the environment.
set -u
exe=$(realpath "$1")
cases=$(realpath "$2")
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
export WINEDEBUG=${WINEDEBUG:--all} DISPLAY=
linux=${QUARVEL_LINUX_CLI:-$(realpath -m "$cases/../../../build/cli/quarvel-cli")}
if [ ! -x "$linux" ]; then
  echo "FAIL: no Linux quarvel-cli to compare with at $linux: build it (make build)," \
       "or name it in QUARVEL_LINUX_CLI"
  exit 1
fi
failures=0
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

for dir in "$cases"/*/; do
  name=$(basename "$dir")
  args=()
  if [ -f "$dir/args" ]; then mapfile -t args < "$dir/args"; fi
  # The Linux test makes each "%HH" in a file name the byte HH, a name that
  # is not UTF-8 and that Windows cannot hold: such a case is compared with
  # the Linux build on the names as they stand, not with its expected tree.
  unix_names=$(cd "$dir" && ls | grep -E '%[0-9A-Fa-f]{2}')
  # A case whose args name files prints them before standard input.
  names_files=""
  for arg in "${args[@]}"; do [ "${arg#-}" = "$arg" ] && names_files=yes; done
  # A case that chooses its own format or analysis is run as it stands.
  forms=(tree json stdin tokens tokens-json compare)
  case " ${args[*]} " in *" --format "*|*" --analysis "*) forms=(tree stdin) ;; esac
  for form in "${forms[@]}"; do
    case $form in
      tree) run=(input.php) ;;
      json) run=(--format json input.php) ;;
      stdin) run=(-) ;;  # binary mode keeps the bytes
      tokens) run=(--analysis tokens input.php) ;;
      tokens-json) run=(--analysis tokens --format json input.php) ;;
      compare) run=(--analysis compare input.php) ;;
    esac
    (cd "$dir" && "$wine" "$exe" "${args[@]}" "${run[@]}" < input.php \
       > "$out/$name.$form" 2> "$out/$name.$form.err") ||
      fail "$name: $form: exit code $? ($(head -c 300 "$out/$name.$form.err"))"
    (cd "$dir" && "$linux" "${args[@]}" "${run[@]}" < input.php > "$out/$name.$form.linux")
    cmp -s "$out/$name.$form" "$out/$name.$form.linux" ||
      fail "$name: $form differs from the Linux build's"
  done
  if [ -z "$unix_names" ]; then
    cmp -s "$out/$name.tree" "$dir/expected" || fail "$name: the tree differs from expected"
    if [ -f "$dir/expected-tokens" ]; then
      cmp -s "$out/$name.tokens" "$dir/expected-tokens" ||
        fail "$name: the tree of the token analysis differs from expected-tokens"
    fi
    # (A case with its own --analysis runs no compare form.)
    if [ -f "$dir/expected-compare" ] && [ -f "$out/$name.compare" ]; then
      cmp -s "$out/$name.compare" "$dir/expected-compare" ||
        fail "$name: the compared tree differs from expected-compare"
    fi
    if [ -z "$names_files" ]; then
      cmp -s "$out/$name.stdin" "$dir/expected" || fail "$name: the tree of standard input differs"
    fi
  fi
  echo "checked $name"
done
# A folder and a file name with spaces and letters beyond ASCII, named on the
# command line and found by -r: read as any other file.
odd="$out/Ordner ä 😀"
mkdir -p "$odd"
cp "$cases/worked-example/input.php" "$odd/Prüfung €.php"
(cd "$out" && "$wine" "$exe" "Ordner ä 😀/Prüfung €.php" > "$out/odd.tree") || fail "non-ASCII name: failed"
cmp -s "$out/odd.tree" "$cases/worked-example/expected" || fail "non-ASCII name: the tree differs"
cp "$cases/empty/input.php" "$odd/leer ö.php"
(cd "$out" && "$wine" "$exe" -r "Ordner ä 😀" > "$out/odd-r.tree") || fail "non-ASCII -r: failed"
{ echo "# Ordner ä 😀/Prüfung €.php"; cat "$cases/worked-example/expected";
  echo "# Ordner ä 😀/leer ö.php"; cat "$cases/empty/expected"; } > "$out/odd-r.expected"
cmp -s "$out/odd-r.tree" "$out/odd-r.expected" || fail "non-ASCII -r: the output differs"
(cd "$out" && "$wine" "$exe" "Ordner ä 😀" > /dev/null 2> "$out/dir.err")
status=$?
[ "$status" -eq 2 ] && grep -qix "quarvel-cli: Ordner ä 😀: .*is a directory" "$out/dir.err" ||
  fail "non-ASCII folder named as a file: exit $status, $(cat "$out/dir.err")"
echo "checked non-ASCII names"

# Several files at once, with -r and four threads (twice: a fault at the end
# of a thread shows only now and then): the same bytes, paths aside.
(cd "$cases" && "$wine" "$exe" -r -j 1 . > "$out/all.tree") || fail "-r -j 1 failed"
for run in 1 2; do
  (cd "$cases" && "$wine" "$exe" -r -j 4 . > "$out/all-$run.tree" 2> "$out/all-$run.err") ||
    fail "-r -j 4 failed: $(head -c 300 "$out/all-$run.err")"
  cmp -s "$out/all-$run.tree" "$out/all.tree" || fail "-r -j 4 differs from -r -j 1"
done
(cd "$cases" && "$linux" -r -j 1 . > "$out/all.linux.tree")
cmp -s "$out/all.tree" "$out/all.linux.tree" || fail "-r output differs from the Linux build's"
[ "$failures" -eq 0 ] && echo "all cases give the same answers" || exit 1
