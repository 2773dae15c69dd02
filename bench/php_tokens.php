<?php
// Prints token_get_all's tokens of the file named by the first argument, one
// a line: PHP's name of the kind (or, for a one-character token, the text
// itself), a tab, the byte offset, a tab, the length. Run it with
// `php -d short_open_tag=1 bench/php_tokens.php FILE`; bench/lexer_tokens.cpp
// prints the lexer's tokens in the same form.
error_reporting(0);
ini_set('display_errors', '0');
if ($argc < 2) {
    fwrite(STDERR, "usage: php -d short_open_tag=1 php_tokens.php FILE\n");
    exit(2);
}
$text = file_get_contents($argv[1]);
if ($text === false) {
    fwrite(STDERR, "cannot read {$argv[1]}\n");
    exit(2);
}
$offset = 0;
$out = '';
foreach (token_get_all($text) as $token) {
    if (is_array($token)) {
        $name = token_name($token[0]);
        $length = strlen($token[1]);
    } else {
        $name = $token;
        $length = strlen($token);
    }
    $out .= $name . "\t" . $offset . "\t" . $length . "\n";
    $offset += $length;
    if (strlen($out) > 65536) {
        echo $out;
        $out = '';
    }
}
echo $out;
if ($offset !== strlen($text)) {
    fwrite(STDERR, "tokens cover $offset of " . strlen($text) . " bytes\n");
    exit(1);
}
