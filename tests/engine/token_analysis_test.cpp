// The analysis by PHP's own lexical rules: which declarations it reads, where
// they begin, and how it shares the source with the patterns.
#include <gtest/gtest.h>

#include <string>

#include "engine/source.h"

namespace quarvel {
namespace {

// Every declaration of the analysis in one line, in the source's list order:
// includes (I), global constants (D), functions (F), then each class-like
// (C, N interface, T trait, E enum) with its constants (K), variables (V) and
// methods (M); each with its name and offset.
std::string Outline(const TPHPSource& s) {
  std::string out;
  auto add = [&](const char* tag, std::string_view name, int offset) {
    if (!out.empty()) out += ' ';
    out.append(tag).append(":").append(name).append("@").append(std::to_string(offset));
  };
  auto members = [&](const TPHPCustomClass& c) {
    for (int i = 0; i < c.GetConstantCount(); ++i)
      add("K", c.GetConstant(i).Name(), c.GetConstant(i).Offset());
    for (int i = 0; i < c.GetVariableCount(); ++i)
      add("V", c.GetVariable(i).Name(), c.GetVariable(i).Offset());
    for (int i = 0; i < c.GetMethodCount(); ++i)
      add("M", c.GetMethod(i).Name(), c.GetMethod(i).Offset());
  };
  for (int i = 0; i < s.GetIncludeCount(); ++i)
    add("I", s.GetInclude(i).FileName(), s.GetInclude(i).Offset());
  for (int i = 0; i < s.GetConstantCount(); ++i)
    add("D", s.GetConstant(i).Name(), s.GetConstant(i).Offset());
  for (int i = 0; i < s.GetMethodCount(); ++i)
    add("F", s.GetMethod(i).Name(), s.GetMethod(i).Offset());
  for (int i = 0; i < s.GetInterfaceCount(); ++i) {
    add("N", s.GetInterface(i).Name(), s.GetInterface(i).Offset());
    members(s.GetInterface(i));
  }
  for (int i = 0; i < s.GetClassCount(); ++i) {
    add("C", s.GetClass(i).Name(), s.GetClass(i).Offset());
    members(s.GetClass(i));
  }
  for (int i = 0; i < s.GetTraitCount(); ++i) {
    add("T", s.GetTrait(i).Name(), s.GetTrait(i).Offset());
    members(s.GetTrait(i));
  }
  for (int i = 0; i < s.GetEnumCount(); ++i) {
    add("E", s.GetEnum(i).Name(), s.GetEnum(i).Offset());
    members(s.GetEnum(i));
  }
  return out;
}

std::string TokenOutline(const std::string& text) {
  TPHPSource s;
  s.SetClosedBlocksOnly(false);
  s.SetAnalysis(TAnalysis::Tokens);
  s.SetCode(text);
  return Outline(s);
}

TEST(TokenAnalysis, ReadsWhatPhpDeclares) {
  struct Case {
    const char* text;
    const char* outline;
  } cases[] = {
      // Keywords as method names; `Foo::class` and `use function` declare nothing.
      {"<?php class A { function list() {} static function new() {} } $c = A::class;\n"
       "use function f; use const X;",
       "C:A@6 M:list@16 M:new@35"},
      // Includes at the start of a statement only, also after `@`, a control
      // structure's condition, `else` and a close tag.
      {"<?php $x = include 'a.php'; @include_once 'b.php'; if ($y) require 'c.php';"
       " else require_once('d.php') ?><?php include 'e.php';",
       "I: 'b.php'@29 I: 'c.php'@59 I:('d.php')@81 I: 'e.php'@111"},
      // The colon of a ternary or a named argument starts no statement; that
      // of a case label does.
      {"<?php $a ? include 'x.php' : include 'y.php'; f(a: include 'z.php');\n"
       "switch ($x) { case $y ? 1 : 2: include 'w.php'; default: include 'v.php'; }",
       "I: 'w.php'@100 I: 'v.php'@126"},
      // A constant's name is the string's value, its escapes undone.
      {"<?php define(\"A\\\\B\", 1); define('E\\'F', 2); define(\"C\\x44\", 3);",
       "D:A\\B@6 D:E'F@25 D:CD@44"},
      // define: only with a constant string name at a statement's start; a
      // top-level const, several in one statement.
      {"<?php $v = define('NO', 1); define(\"YES\" , 2, true); define($name, 3);\n"
       "const A = 1, B = 'b';",
       "D:YES@28 D:A@71 D:B@84"},
      // Interfaces, abstract and final classes, bodiless methods.
      {"<?php interface I extends J, K { const C = 1; public function m(); }\n"
       "abstract class B { abstract function a(); } final class F extends B {}",
       "N:I@6 K:C@33 M:m@46 C:B@69 M:a@88 C:F@113"},
      // Namespace blocks; a class declared conditionally and one inside a function.
      {"<?php namespace A { if (!class_exists('X')) { class X {} } }\n"
       "namespace { function g() { class Y {} } }",
       "F:g@73 C:X@46 C:Y@88"},
      // An unclosed class ends with the text; its methods stay its own.
      {"<?php class A { function m() { } function n() { }", "C:A@6 M:m@16 M:n@33"},
      // Nothing after __halt_compiler(), nothing in inline HTML.
      {"<html>function h() {}</html><?php function f() {} __halt_compiler(); function g() {}",
       "F:f@34"},
      // Alternative syntax and braces inside strings and heredocs.
      {"<?php if ($a): function f() {} endif; $s = \"{$a['}']}\";\n$h = <<<EOT\n{ }\nEOT;\n"
       "class Z {}",
       "F:f@15 C:Z@77"},
  };
  for (const Case& c : cases) EXPECT_EQ(TokenOutline(c.text), c.outline) << c.text;
}

TEST(TokenAnalysis, ChoosingTheOtherAnalysisAnalysesTheSameTextAgain) {
  const std::string text = "<?php trait T { function t() {} } class A { const C = 1; } ?>";
  TPHPSource s;
  s.SetCode(text);
  EXPECT_EQ(s.GetTraitCount(), 0);
  EXPECT_EQ(s.GetMethodCount(), 1);  // the patterns see the trait's method as a function
  s.SetAnalysis(TAnalysis::Tokens);
  s.SetCode(text);
  EXPECT_EQ(Outline(s), "C:A@34 K:C@44 T:T@6 M:t@16");
  const TPHPTrait* trait = &s.GetTrait(0);
  s.SetCode(text);
  EXPECT_EQ(&s.GetTrait(0), trait) << "the same text with the same analysis is not analysed again";
  s.SetAnalysis(TAnalysis::Patterns);
  s.SetCode(text);
  EXPECT_EQ(s.GetTraitCount(), 0);
  EXPECT_EQ(s.GetMethodCount(), 1);
}

TEST(TokenAnalysis, FieldsAndPositions) {
  const std::string text =
      "<?php\nnamespace App\\Model;\n"
      "enum Suit: string implements HasLabel { case Hearts = 'H'; case Spades = 'S';\n"
      "  public static function &pick(int $n = 1, ...$rest): ?self { return null; } }\n"
      "interface Shape { function area(): float; }\n";
  TPHPSource s;
  s.SetAnalysis(TAnalysis::Tokens);
  s.SetCode(text);
  ASSERT_EQ(s.GetEnumCount(), 1);
  const TPHPEnum& suit = s.GetEnum(0);
  EXPECT_EQ(suit.Namespace(), "App\\Model");
  EXPECT_EQ(suit.BackingType(), "string");
  EXPECT_EQ(suit.Implements(), "HasLabel");
  EXPECT_EQ(suit.GetConstant(1).Value(), "S");
  ASSERT_EQ(suit.GetMethodCount(), 1);
  const auto& pick = static_cast<const TPHPClassMethod&>(suit.GetMethod(0));
  EXPECT_EQ(pick.Header(), "public static function &pick(int $n = 1, ...$rest): ?self");
  EXPECT_EQ(pick.ReturnType(), "?self");
  EXPECT_EQ(pick.Parameters(), (std::vector<std::string>{"int $n = 1", "...$rest"}));
  EXPECT_TRUE(pick.IsStatic());
  EXPECT_TRUE(pick.ByRef());
  EXPECT_EQ(pick.Body(), "{ return null; }");
  EXPECT_EQ(text.substr(static_cast<std::size_t>(pick.BodyEnd()) - 1, 1), "}");
  EXPECT_EQ(s.FindAt(pick.BodyStart() + 3), &pick);
  // A method without a body is found at its own text, though it has none.
  const TPHPMethod& area = s.GetInterface(0).GetMethod(0);
  EXPECT_EQ(area.Code(), "function area(): float;");
  EXPECT_EQ(s.FindAt(area.Offset() + 5), &area);
  EXPECT_EQ(s.FindAt(suit.Offset() + 2), &suit);
}

TEST(TokenAnalysis, UnfinishedTextEndsDeclarationsWithoutLosingThem) {
  for (const std::string text :
       {"<?php function f(", "<?php class A extends",
        "<?php class A { public $a = ", "<?php define('A', ", "<?php include",
        "<?php enum E: int { case A = ", "<?php class A { function f($a = [1, 2",
        "<?php /* class A {}", "<?php \"{$a"}) {
    TPHPSource s;
    s.SetAnalysis(TAnalysis::Tokens);
    EXPECT_NO_THROW(s.SetCode(text)) << text;
    const int last = static_cast<int>(text.size());
    EXPECT_EQ(s.FindAt(last + 1), nullptr) << text;
  }
  TPHPSource s;
  s.SetAnalysis(TAnalysis::Tokens);
  s.SetCode("<?php class A { function f($a = [1, 2");
  ASSERT_EQ(s.GetClassCount(), 1);
  EXPECT_EQ(s.GetClass(0).BodyEnd(), 37);
  EXPECT_EQ(s.GetClass(0).GetMethod(0).Name(), "f");
}

}  // namespace
}  // namespace quarvel
