<?php
// Checks quarvel-cli's comparison of the two analyses against the two
// analyses themselves, file by file: every declaration of the patterns that
// the tokens do not have must be marked " [?]" with a reason, every one they
// read otherwise (another label or group) " [~]", every one they read alike
// nothing, and every declaration only the tokens found must stand under
// "Übersehen"; nothing else may be marked or listed there.
//
// The correspondence is worked out here again, from the JSON of each
// analysis and the labels of each analysis's own tree: same kind, name and
// class, offsets in the same statement (no ';', '{' or '}' between them),
// one to one, the nearest first.
//
//   php bench/compare_check.php QUARVEL_CLI FILE...
//
// Prints every discrepancy (none when the comparison accounts for every
// difference) and one line of figures; exits 1 on any discrepancy.

if ($argc < 3) {
    fwrite(STDERR, "usage: php compare_check.php QUARVEL_CLI FILE...\n");
    exit(2);
}
$cli = $argv[1];
$files = array_slice($argv, 2);

function run(string $cli, array $args): string
{
    $command = escapeshellarg($cli);
    foreach ($args as $arg) $command .= ' ' . escapeshellarg($arg);
    $out = shell_exec($command . ' 2>/dev/null');
    return $out === null || $out === false ? '' : $out;
}

// The declarations of one analysis: kind, name, class, offset, group.
function declarations(array $json): array
{
    $out = [];
    foreach ($json['includes'] as $d) $out[] = ['Include', $d['keyword'], '', $d['offset'], -1];
    foreach ($json['constants'] as $d) $out[] = ['Define', $d['name'], '', $d['offset'], -1];
    foreach ($json['functions'] as $d) $out[] = ['Function', $d['name'], '', $d['offset'], -1];
    $classLikes = [['Interface', $json['interfaces']], ['Class', $json['classes']],
                   ['Trait', $json['traits'] ?? []], ['Enum', $json['enums'] ?? []]];
    foreach ($classLikes as [$kind, $list]) {
        foreach ($list as $c) {
            $out[] = [$kind, $c['name'], '', $c['offset'], -1];
            foreach ($c['constants'] as $d) {
                $out[] = ['ClassConstant', $d['name'], $c['name'], $d['offset'], -1];
            }
            $methodKind = $kind === 'Interface' ? 'InterfaceMethod' : 'ClassMethod';
            foreach ($c['methods'] as $d) {
                $out[] = [$methodKind, $d['name'], $c['name'], $d['offset'], $d['visibility']];
            }
            foreach ($c['variables'] ?? [] as $d) {
                $out[] = ['Variable', $d['name'], $c['name'], $d['offset'], $d['visibility']];
            }
        }
    }
    return $out;
}

// The label of each declaration node of a tree, by offset.
function labels(string $tree): array
{
    $labels = [];
    foreach (explode("\n", rtrim($tree, "\n")) as $line) {
        $fields = explode("\t", ltrim($line, ' '));
        if (count($fields) >= 2 && $fields[1] !== '0') $labels[(int)$fields[1]] = $fields[0];
    }
    return $labels;
}

$totals = ['files' => 0, 'apart' => 0, 'otherwise' => 0, 'overlooked' => 0, 'alike' => 0];
$problems = 0;
foreach ($files as $file) {
    $bytes = @file_get_contents($file);
    if ($bytes === false) {
        echo "$file: cannot be read\n";
        $problems++;
        continue;
    }
    // The text the analyses see: every line break CR LF.
    $text = preg_replace('/\r\n|\r|\n/', "\r\n", $bytes);
    $patternsJson = json_decode(run($cli, ['--format', 'json', $file]), true);
    $tokensJson = json_decode(run($cli, ['--format', 'json', '--analysis', 'tokens', $file]), true);
    if (!is_array($patternsJson) || !is_array($tokensJson)) {
        echo "$file: no JSON\n";
        $problems++;
        continue;
    }
    $totals['files']++;
    $patterns = declarations($patternsJson);
    $tokens = declarations($tokensJson);
    $patternsLabels = labels(run($cli, [$file]));
    $tokensLabels = labels(run($cli, ['--analysis', 'tokens', $file]));

    // Statement numbers: how many ';', '{' and '}' stand before an offset.
    $boundaries = [];
    $length = strlen($text);
    for ($i = strcspn($text, ';{}'); $i < $length; $i += 1 + strcspn($text, ';{}', $i + 1)) {
        $boundaries[] = $i;
    }
    $statement = function (int $offset) use ($boundaries): int {
        $lo = 0;
        $hi = count($boundaries);
        while ($lo < $hi) {
            $mid = intdiv($lo + $hi, 2);
            if ($boundaries[$mid] < $offset) $lo = $mid + 1; else $hi = $mid;
        }
        return $lo;
    };

    $byKey = [];
    foreach ($tokens as $i => $t) $byKey[$t[0] . "\0" . $t[1] . "\0" . $t[2]][] = $i;
    $used = [];
    $expected = [];   // offset in the patterns' tree => '?' or '~' or ''
    foreach ($patterns as $p) {
        $best = null;
        foreach ($byKey[$p[0] . "\0" . $p[1] . "\0" . $p[2]] ?? [] as $i) {
            if (isset($used[$i]) || $statement($tokens[$i][3]) !== $statement($p[3])) continue;
            if ($best === null || abs($tokens[$i][3] - $p[3]) < abs($tokens[$best][3] - $p[3])) $best = $i;
        }
        if ($best === null) {
            $expected[$p[3]] = '?';
            continue;
        }
        $used[$best] = true;
        $t = $tokens[$best];
        $alike = ($patternsLabels[$p[3]] ?? null) === ($tokensLabels[$t[3]] ?? null) && $p[4] === $t[4];
        $expected[$p[3]] = $alike ? '' : '~';
    }
    $overlooked = [];
    foreach ($tokens as $i => $t) {
        if (!isset($used[$i])) $overlooked[$t[3]] = true;
    }

    // What the compared tree says: marks in the patterns' part, offsets
    // under "Übersehen".
    $marked = [];
    $listed = [];
    $inOverlooked = false;
    foreach (explode("\n", rtrim(run($cli, ['--analysis', 'compare', $file]), "\n")) as $line) {
        $fields = explode("\t", $line);
        if ($line === "Übersehen\t0") {
            $inOverlooked = true;
            continue;
        }
        if (count($fields) < 2 || $fields[1] === '0') continue;
        $offset = (int)$fields[1];
        if ($inOverlooked) {
            $listed[$offset] = true;
            continue;
        }
        $mark = str_ends_with($fields[0], ' [?]') ? '?' : (str_ends_with($fields[0], ' [~]') ? '~' : '');
        if ($mark !== '' && (count($fields) < 3 || $fields[2] === '')) {
            echo "$file: offset $offset: marked $mark without a reason\n";
            $problems++;
        }
        $marked[$offset] = $mark;
    }

    foreach ($expected as $offset => $mark) {
        $shown = $marked[$offset] ?? '(no node)';
        if ($shown !== $mark) {
            echo "$file: offset $offset: the analyses say '" . ($mark ?: 'alike') . "', the tree '"
                . ($shown ?: 'alike') . "'\n";
            $problems++;
        }
        $totals[['?' => 'apart', '~' => 'otherwise', '' => 'alike'][$mark]]++;
    }
    foreach ($marked as $offset => $mark) {
        if (!array_key_exists($offset, $expected)) {
            echo "$file: offset $offset: a node no declaration of the patterns stands for\n";
            $problems++;
        }
    }
    foreach (array_keys($overlooked) as $offset) {
        $totals['overlooked']++;
        if (!isset($listed[$offset])) {
            echo "$file: offset $offset: found by the tokens only, but not under \"Übersehen\"\n";
            $problems++;
        }
    }
    // A class-like may stand under "Übersehen" for an overlooked member.
    $holders = [];
    foreach ($tokens as $i => $t) {
        if (isset($overlooked[$t[3]]) && $t[2] !== '') $holders[$t[2]] = true;
    }
    foreach (array_keys($listed) as $offset) {
        if (isset($overlooked[$offset])) continue;
        $holder = false;
        foreach ($tokens as $t) {
            if ($t[3] === $offset && $t[2] === '' && isset($holders[$t[1]])) $holder = true;
        }
        if (!$holder) {
            echo "$file: offset $offset: under \"Übersehen\", but the patterns have it\n";
            $problems++;
        }
    }
}
printf("%d files: %d declarations read alike, %d read otherwise [~], %d drawn apart [?], "
       . "%d overlooked; %d discrepancies\n", $totals['files'], $totals['alike'],
       $totals['otherwise'], $totals['apart'], $totals['overlooked'], $problems);
exit($problems === 0 ? 0 : 1);
