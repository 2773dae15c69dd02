#!/usr/bin/env bash
# Compares the lexer's tokens (quarvel-lex) with PHP's own tokenizer
# (php -d short_open_tag=1 bench/php_tokens.php) file by file: kind, offset
# and length of every token. Covers every PHP file under the given folders,
# the lexer's test fixtures, pieces of real files cut at many points (so that
# strings, comments and heredocs end unterminated), and generated hostile
# text (random bytes, random PHP fragments, long runs of one construct).
#
#   bench/tokens_differential.sh [DIR...]
#
# DIRs default to the PHP folders of the corpus packages that are installed
# (bench/corpus_files.sh names the packages). QUARVEL_LEX names the lexer
# program (default: build/bench/quarvel-lex of this worktree), PHP the
# interpreter (default: php). Prints "N files compared, M differ" and the
# first difference of each differing file; exits 1 when any differ.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
lex=${QUARVEL_LEX:-$repo/build/bench/quarvel-lex}
php=${PHP:-php}
[ -x "$lex" ] || { echo "no lexer program at $lex (build quarvel-lex or set QUARVEL_LEX)" >&2; exit 2; }
command -v "$php" > /dev/null || { echo "no $php" >&2; exit 2; }

dirs=("$@")
if [ ${#dirs[@]} -eq 0 ]; then
  # shellcheck source=bench/corpus_files.sh
  . "$(dirname "$0")/corpus_files.sh"
  mapfile -t dirs < <(corpus_folders)
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

files=()
if [ ${#dirs[@]} -gt 0 ]; then
  while IFS= read -r -d '' f; do files+=("$f"); done < <(
    find "${dirs[@]}" -type f \( -name '*.php' -o -name '*.php3' -o -name '*.php4' \
      -o -name '*.php5' -o -name '*.phtml' -o -name '*.inc' \) -print0 | sort -z)
fi
real_count=${#files[@]}
if [ -d "$repo/tests/engine/lexer_cases" ]; then
  while IFS= read -r -d '' f; do files+=("$f"); done < <(
    find "$repo/tests/engine/lexer_cases" -type f -print0 | sort -z)
fi

# Pieces of real files: every 9th file up to 40 KB, cut at seven points.
mkdir -p "$work/gen"
for ((k = 0; k < real_count; k += 9)); do
  f=${files[$k]}
  size=$(stat -c %s "$f")
  [ "$size" -gt 0 ] && [ "$size" -le 40000 ] || continue
  for cut in 1 2 3 4 5 6 7; do
    head -c $((size * cut / 8 + cut)) "$f" > "$work/gen/cut-$k-$cut.php"
  done
done

# Hostile text, made by PHP itself with fixed seeds so that every run
# compares the same files.
cat > "$work/hostile.php" <<'PHP'
<?php
$dir = $argv[1];
$put = function ($name, $text) use ($dir) { file_put_contents("$dir/$name.php", $text); };
$q = "'";
$pieces = ['<?php ', '<?', '<?=', '?>', "\n", "\r\n", "\r", ' ', "\t", '$', '$a', '{', '}',
  '{$', '${', '"', $q, '`', '\\', '\\"', '//', '#', '#[', '/*', '*/', '/**', '/** ',
  '<<<', "<<<A\n", "<<<\"A\"\n", "<<<'A'\n", "A\n", 'A;', '  A', "\tA", '->', '?->',
  '[', ']', '(', ')', '( int )', '(string)', '0x1F', '0b2', '0o7', '08', '1_0', '1e5', '.5',
  '9223372036854775808', 'yield', ' from', 'enum', ' extends', '&', '...', '::', 'class',
  'namespace', '\\A', '__halt_compiler', "\x80", "\xff", "\x00", "\x01", "\x7f",
  'a', 'b', 'B"', "b'", '-', '?', '<', '>', '=', '!', '*', '/', '.', '%', '1', '0', 'x'];
for ($seed = 1; $seed <= 60; $seed++) {
  mt_srand($seed);
  $text = '';
  for ($i = 0; $i < 400; $i++) $text .= $pieces[mt_rand(0, count($pieces) - 1)];
  $put("frag-$seed", $text);
  mt_srand(1000 + $seed);
  $bytes = ($seed % 2 ? '<?php ' : '');
  for ($i = 0; $i < 3000; $i++) $bytes .= chr(mt_rand(0, 255));
  $put("bytes-$seed", $bytes);
}
$n = 20000;
$put('open-comment', '<?php /* ' . str_repeat('x * / ', $n));
$put('open-doc', '<?php /** ' . str_repeat('* ', $n));
$put('open-string', "<?php '" . str_repeat("ab\\'", $n));
$put('open-dq', '<?php "' . str_repeat('a $ { \\" ', $n));
$put('open-bq', '<?php `' . str_repeat('a $b {$c} ', $n));
$put('open-heredoc', "<?php <<<EOT\n" . str_repeat("EOTX \$a {\$b} \${c}\n  EO\n", $n));
$put('open-nowdoc', "<?php <<<'EOT'\n" . str_repeat("EOTX\n EO\n", $n));
$put('many-heredocs', '<?php ' . str_repeat("<<<A\n x \$y\n A;\n", $n));
$put('nested-heredocs', '<?php ' . str_repeat("<<<A\n{\$a[<<<B\n", 300) . str_repeat("B\n]}\nA\n", 300));
$put('deep-interpolation', '<?php "' . str_repeat('{$a["', 2000) . str_repeat('"]}', 2000) . '";');
$put('deep-braces', '<?php ' . str_repeat('{', $n) . str_repeat('}', $n));
$put('lt-run', str_repeat('<', $n) . '<?php ' . str_repeat('<', $n));
$put('q-run', '<?php ' . str_repeat('?', $n));
$put('dollar-run', '<?php ' . str_repeat('$', $n) . '"' . str_repeat('$', $n));
$put('brace-run', '<?php "' . str_repeat('{', $n) . str_repeat('${', 2000));
$put('amp-run', '<?php ' . str_repeat('& ', $n));
$put('cast-run', '<?php ' . str_repeat('( ', $n) . str_repeat('(int', $n));
$put('yield-run', '<?php ' . str_repeat('yield ', $n));
$put('arrow-run', '<?php $a' . str_repeat('->/**/', $n));
$put('offset-run', '<?php "' . str_repeat('$a[b][ $c[0x1', 3000));
$put('label-run', '<?php <<<' . str_repeat('A', $n) . ' ' . str_repeat('A', $n));
$put('html-run', str_repeat("<a href=x>?</a>\n", $n));
$put('halt', '<?php __halt_compiler(); ' . str_repeat("<?php ?> \x00", 1000));
PHP
"$php" "$work/hostile.php" "$work/gen"

gen_worst=${GEN_WORST:-$(dirname "$lex")/quarvel-gen-worst}
if [ -x "$gen_worst" ]; then
  while read -r shape _; do "$gen_worst" "$shape" 16384 > "$work/gen/worst-$shape.php"; done < <(
    "$gen_worst" --list)
fi
while IFS= read -r -d '' f; do files+=("$f"); done < <(find "$work/gen" -type f -print0 | sort -z)

compared=0
differ=0
for f in "${files[@]}"; do
  compared=$((compared + 1))
  "$lex" "$f" > "$work/ours" 2> "$work/ours.err" || echo "quarvel-lex failed on $f" >> "$work/ours"
  "$php" -d short_open_tag=1 -d memory_limit=-1 "$repo/bench/php_tokens.php" "$f" > "$work/php" 2>&1 ||
    echo "php_tokens.php failed on $f" >> "$work/php"
  if ! cmp -s "$work/ours" "$work/php"; then
    differ=$((differ + 1))
    echo "DIFFERS: $f"
    diff "$work/ours" "$work/php" | head -n 6 | sed 's/^/  /' || true
  fi
done
echo "($real_count real files, the rest fixtures, cut files and generated text)"
echo "$compared files compared, $differ differ"
[ "$differ" -eq 0 ]
