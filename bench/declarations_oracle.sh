#!/bin/bash
# Sets the declarations the token analysis finds beside those of php-parser
# (bench/declarations_oracle.php), file by file, for every PHP file under the
# given folders (links are left out):
#
#   bench/declarations_oracle.sh DIR...
#
# Needs php and Debian's php-parser (apt-get install php-parser). The analysis
# is $QUARVEL_CLI (default: build/cli/quarvel-cli). Prints the files compared,
# those whose outline (class-likes, functions, methods) agrees, those whose
# every line agrees, and the differing lines of the first files that differ
# ($SHOW files, default 40; "-" lines only php-parser has, "+" only ours).
# Files php-parser cannot read are counted apart and not compared.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
cli=${QUARVEL_CLI:-$here/../build/cli/quarvel-cli}
show=${SHOW:-40}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

find "$@" -type f -regex '.*\.\(php\|php3\|php4\|php5\|phtml\)' | sort >"$work/files"
tr '\n' '\0' <"$work/files" |
  xargs -0 php -d short_open_tag=1 -d memory_limit=-1 "$here/declarations_oracle.php" >"$work/oracle"

# Our JSON (one object per file) turned into the same lines: a define is told
# from a const by its code.
tr '\n' '\0' <"$work/files" | xargs -0 "$cli" --analysis tokens --raw --format json -j 1 |
  python3 -c '
import json, re, sys
kinds = {"interfaces": "interface", "classes": "class", "traits": "trait", "enums": "enum"}
for text in sys.stdin:
    d = json.loads(text)
    lines = []
    for x in d["includes"]:
        lines.append(("include", "", x["keyword"].lower(), x["line"]))
    for x in d["constants"]:
        if re.match(r"\\?define\b(?!\s*=)", x["code"], re.I):
            lines.append(("define", "", x["name"], x["line"]))
        else:
            lines.append(("constant", x["namespace"], x["name"], x["line"]))
    for x in d["functions"]:
        lines.append(("function", x["namespace"], x["name"], x["line"]))
    for group, kind in kinds.items():
        for c in d[group]:
            lines.append((kind, c["namespace"], c["name"], c["line"]))
            owner = (c["namespace"] + "\\" + c["name"]).lstrip("\\")
            for members, member in (("constants", "constant"), ("variables", "property"),
                                    ("methods", "method")):
                for x in c.get(members, []):
                    lines.append((member, owner, x["name"], x["line"]))
    print("# " + d["file"])
    for line in sorted("\t".join(map(str, l)) for l in lines):
        print(line)
' >"$work/ours"

python3 - "$work/oracle" "$work/ours" "$show" <<'PY'
import collections, sys

def read(path):
    files, current = {}, None
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("# error: "):
                files[current] = None
            elif line.startswith("# "):
                current = line[2:]
                files[current] = []
            else:
                files[current].append(line)
    return files

oracle, ours = read(sys.argv[1]), read(sys.argv[2])
show = int(sys.argv[3])
outline = {"interface", "class", "trait", "enum", "function", "method"}
unreadable = [f for f, l in oracle.items() if l is None]
compared = outline_same = all_same = shown = 0
kinds, total = collections.Counter(), collections.Counter()
for name, expected in oracle.items():
    if expected is None:
        continue
    compared += 1
    total.update(l.split("\t")[0] for l in expected)
    got = ours.get(name, [])
    missing = collections.Counter(expected) - collections.Counter(got)
    extra = collections.Counter(got) - collections.Counter(expected)
    diff = sorted(["-" + l for l in missing.elements()] + ["+" + l for l in extra.elements()],
                  key=lambda l: (l[1:], l[0]))
    if not any(l[1:].split("\t")[0] in outline for l in diff):
        outline_same += 1
    if not diff:
        all_same += 1
        continue
    for l in diff:
        kinds[l[0] + l[1:].split("\t")[0]] += 1
    if shown < show:
        shown += 1
        print("== " + name)
        for l in diff[:20]:
            print("  " + l)
        if len(diff) > 20:
            print("  ... %d more" % (len(diff) - 20))

pct = lambda n: 100.0 * n / compared if compared else 0.0
print("files php-parser cannot read: %d" % len(unreadable))
for f in unreadable[:10]:
    print("  " + f)
print("files compared: %d" % compared)
print("outline agrees: %d (%.2f%%)" % (outline_same, pct(outline_same)))
print("everything agrees: %d (%.2f%%)" % (all_same, pct(all_same)))
print("php-parser's declarations: %d (%s)" % (sum(total.values()),
      ", ".join("%s %d" % kv for kv in sorted(total.items()))))
print("differing lines by kind (- php-parser only, + ours only): " +
      ", ".join("%s %d" % kv for kv in sorted(kinds.items())))
PY
