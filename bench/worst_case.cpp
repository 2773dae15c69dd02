/*
 * Builds PHP texts that repeat one awkward construct until a wanted size is reached, as input for
 * timing how an analysis copes with it. One table holds each case as a description plus three
 * pieces of text. The list of cases and the generator both read that table, so a name taken from
 * the list is always one the generator knows. A new case needs only a new row. The same name and
 * size always give the same bytes.
 */
#include "bench/worst_case.h"

namespace quarvel::bench {

namespace {

// The views point at string literals in the table, which live as long as the program, so nothing
// here owns or frees text.
struct TShape {
  TWorstCase info;
  std::string_view head;  // once before the units
  // Must not be empty: the generator's loop grows the text only by this piece and would otherwise
  // never reach the size.
  std::string_view unit;  // repeated
  std::string_view tail;  // once after them
};

const std::vector<TShape>& Shapes() {
  // Built on the first call and then shared. Within a row the order is info, head, unit, tail. In
  // the two quote-line rows the unit ends in a backslash, which escapes the quote opening the next
  // unit, so the first quote is never closed however often the unit repeats.
  static const std::vector<TShape> shapes = {
      {{"function-open", "function header without \")\"", false}, "<?php\n", "function f(\n", ""},
      {{"function-spaces", "white space after \"function\" without \"(\"", false},
       "<?php\n",
       "function                                                                  "
       "                                                                                  "
       "                                                                                  "
       "                                                                                  "
       "                                                                                  "
       "x\n",
       ""},
      {{"method-open", "class method header without \")\"", false},
       "<?php\nclass A {\n",
       "public function f(\n",
       "}\n"},
      {{"interface-method-open", "interface method header without \")\"", false},
       "<?php\ninterface I {\n",
       "public function f(\n",
       "}\n"},
      {{"class-implements", "class header \"implements\" without \"{\"", false},
       "<?php\n",
       "class A implements B\n",
       ""},
      {{"interface-extends", "interface header \"extends\" without \"{\"", false},
       "<?php\n",
       "interface I extends J\n",
       ""},
      {{"member-variable-open", "member variable without \";\"", false},
       "<?php\nclass A {\n",
       "public $a = \n",
       "}\n"},
      {{"class-constant-open", "class constant without its closing quote", false},
       "<?php\nclass A {\nconst Q = 'x\n",
       "const A = x\n",
       "}\n"},
      {{"define-open", "define() without \")\"", false}, "<?php\n", "define('A', 'b', x\n", ""},
      {{"parameter-quoted", "quoted parameter default without '\",'", false},
       "<?php\nfunction f(",
       "$a=\"x, ",
       ") { }\n"},
      {{"include-open", "include without \";\"", false}, "<?php\n", "include 'a' . ", ""},
      {{"double-quote-line", "one line of '\"' that never close", false},
       "<?php\n$a = ",
       "\"\\",
       "\nclass A { }\n"},
      {{"single-quote-line", "one line of \"'\" that never close", false},
       "<?php\n$a = ",
       "'\\",
       "\nclass A { }\n"},
      {{"block-comment-open", "\"/*\" without \"*/\"", false},
       "<?php\n",
       "/* x\n",
       "class A { }\n"},
      {{"line-comments", "line comments holding tags and braces", false},
       "<?php\n",
       "// ?> { <? x\n",
       "class A { }\n"},
      {{"no-close-tag", "one PHP block without \"?>\" (a generated table)", false},
       "<?php\nreturn array(\n",
       "    'key' => 'value',\n",
       ");\n"},
      {{"open-tags", "\"<?\" without \"?>\" (closed blocks only)", true}, "", "<? x\n", ""},
      {{"quoted-tags", "tags inside literals", false},
       "<?php\n",
       "echo '<? ?>';\n",
       "class A { }\n"},
      {{"long-line", "one line of statements", false}, "<?php\n", "$a = f($b); ", "\n"},
      {{"unclosed-braces", "\"{\" that never balance", false},
       "<?php\n",
       "class A { function f() { if (x) {\n",
       ""},
      {{"interpolation-deep", "strings nested in interpolations that never close", false},
       "<?php\n$a = ",
       "\"{$a[",
       ""},
      {{"heredocs", "many small heredocs with interpolation", false},
       "<?php\n",
       "$a = <<<EOT\n  x {$b->c} $d[0] y\n  EOT;\n",
       ""},
      {{"heredoc-open", "heredoc without its closing marker", false},
       "<?php\n$a = <<<EOT\n",
       "x $b EOTX {$c}\n",
       ""},
      {{"attribute-open", "\"#[\" without \"]\"", false}, "<?php\n", "#[A(", ""},
      {{"dense-declarations", "small classes with members", false},
       "<?php\n",
       "class A extends B { const C = 'c'; var $v = 1; function m($a, $b = \"x\") { } }\n"
       "function g(&$r) { }\ninclude 'x.php';\ndefine('D', 1);\n",
       ""},
  };
  return shapes;
}

}  // namespace

const std::vector<TWorstCase>& WorstCases() {
  // Copies the descriptions once, in table order; the returned reference stays valid until the
  // program ends.
  static const std::vector<TWorstCase> cases = [] {
    std::vector<TWorstCase> result;
    for (const TShape& shape : Shapes()) result.push_back(shape.info);
    return result;
  }();
  return cases;
}

// Units are appended whole, so the text may pass the size by less than one unit. For "method-open"
// and size 100, head and tail take 16 + 2 bytes and a unit 19: four units give 94, the fifth gives
// 113. When head and tail alone reach the size, no unit is added and the text may be longer than
// asked.
std::string GenerateWorstCase(std::string_view name, std::size_t size) {
  for (const TShape& shape : Shapes()) {
    if (shape.info.name != name) continue;
    std::string text(shape.head);
    // Room for the last unit's overshoot, so that a large text is not copied again and again while
    // it grows.
    text.reserve(size + shape.unit.size() + shape.tail.size());
    while (text.size() + shape.tail.size() < size) text += shape.unit;
    text += shape.tail;
    return text;
  }
  // An unknown name gives an empty text, not an error. "open-tags" at size 0 is empty too, having
  // neither head nor tail.
  return {};
}

}  // namespace quarvel::bench
