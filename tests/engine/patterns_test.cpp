// The shared patterns: assembled texts and the capture groups every parser
// reads, on typical declarations.
#include <gtest/gtest.h>

#include <map>

#include "engine/patterns.h"

namespace quarvel {
namespace {

TEST(Patterns, AssembledTextsAreExact) {
  const TPatternCatalogue& p = Patterns();
  EXPECT_EQ(
      p.ClassHeaderPattern->Pattern(),
      R"re((((abstract)(\s+?))|)class(\s+?)(\w+?)((((\s+)(extends)(\s+)(\w+?)|)(((\s+)(implements)(\s+)(.*)(\s*)(?=\{))|))|)(\s*?))re");
  EXPECT_EQ(
      p.ClassMethodHeaderPattern->Pattern(),
      R"re(((abstract|final)(\s+?)|)(((public|private|protected)(\s+?))|)(static(\s+?)|)function(\s+?)(\&|)(\w*)(\s*?)\((.*)\))re");
  EXPECT_EQ(p.InterfaceMethodHeaderPattern->Pattern(),
            R"re((((public|private|protected)(\s+?))|)function(\s+?)(\&|)(\w*)(\s*?)\((.*)\))re");
  EXPECT_EQ(
      p.MemberVariablePattern->Pattern(),
      R"re((public|var|private|protected)(\s+?)(static(\s+?)|)\$(\w+?)(((\s*)(\=(\s*)(.*))|));)re");
  EXPECT_EQ(
      p.CommentOrStringPattern->Pattern(),
      R"re((?:(?:"(.*)(?<!\\)"|'(.*)(?<!\\)')|((?:/\*[^*]*\*+([^/*][^*]*\*+)*/)|((\/\/|\#)(.*?)))))re");
  EXPECT_EQ(p.CommentOrStringPattern->Options(), 128);
  EXPECT_EQ(p.IncludePattern->Options(), 192);
  EXPECT_EQ(p.BraceBlockPattern->Options(), 8);
  EXPECT_EQ(p.ClassHeaderPattern->Options(), 136);
}

struct GroupCase {
  const char* name;
  IRegexPtr pattern;
  std::string subject;
  int index;  // expected match index, -1 for no match
  std::map<int, std::string> groups;
  std::vector<int> unset = {};
};

void PrintTo(const GroupCase& c, std::ostream* os) { *os << c.name; }

class PatternGroups : public ::testing::TestWithParam<GroupCase> {};

TEST_P(PatternGroups, CapturesWhatTheParsersRead) {
  const GroupCase& c = GetParam();
  IMatch m = c.pattern->Match(c.subject);
  ASSERT_EQ(m.Index(), c.index);
  for (const auto& [k, value] : c.groups) EXPECT_EQ(m.Groups()[k].Value(), value) << "group " << k;
  for (int k : c.unset) EXPECT_FALSE(m.Groups()[k].Success()) << "group " << k;
}

const TPatternCatalogue& P = Patterns();

INSTANTIATE_TEST_SUITE_P(
    Catalogue, PatternGroups,
    ::testing::Values(
        GroupCase{"ClassFull",
                  P.ClassHeaderPattern,
                  "abstract class Foo extends Bar implements A, B {",
                  0,
                  {{0, "abstract class Foo extends Bar implements A, B "},
                   {3, "abstract"},
                   {6, "Foo"},
                   {11, "extends"},
                   {13, "Bar"},
                   {17, "implements"},
                   {19, "A, B"},
                   {20, " "},
                   {21, ""}}},
        GroupCase{"ClassPlainLineBreak",
                  P.ClassHeaderPattern,
                  "class Foo\n{",
                  0,
                  {{1, ""}, {6, "Foo"}, {21, "\n"}},
                  {2, 15}},
        GroupCase{"ClassAfterFinal", P.ClassHeaderPattern, "final class A {", 6, {{6, "A"}}},
        GroupCase{"ClassImplementsNeedsBrace",
                  P.ClassHeaderPattern,
                  "class A implements B",
                  0,
                  {{0, "class A "}, {19, ""}}},
        GroupCase{"Interface",
                  P.InterfaceHeaderPattern,
                  "interface IFoo extends A, B  {",
                  0,
                  {{0, "interface IFoo extends A, B  {"},
                   {2, "IFoo"},
                   {6, "extends"},
                   {8, "A, B"},
                   {9, "  "}}},
        GroupCase{"InterfacePlain",
                  P.InterfaceHeaderPattern,
                  "interface IFoo {",
                  0,
                  {{0, "interface IFoo"}, {3, ""}},
                  {4}},
        GroupCase{"Function",
                  P.FunctionHeaderPattern,
                  "function &foo ($a = array(), $b) {",
                  0,
                  {{2, "&"}, {3, "foo"}, {4, " "}, {5, "$a = array("}}},
        GroupCase{"Closure",
                  P.FunctionHeaderPattern,
                  "$f = function ($x) {",
                  5,
                  {{2, ""}, {3, ""}, {5, "$x"}}},
        GroupCase{"ClassMethod",
                  P.ClassMethodHeaderPattern,
                  "abstract public static function &get_x ($a, $b) {",
                  0,
                  {{2, "abstract"},
                   {6, "public"},
                   {8, "static "},
                   {11, "&"},
                   {12, "get_x"},
                   {14, "$a, $b"}}},
        GroupCase{"MethodModifiersOutOfOrder",
                  P.ClassMethodHeaderPattern,
                  "static public function f()",
                  7,
                  {{6, "public"}, {8, ""}}},
        GroupCase{"InterfaceMethod",
                  P.InterfaceMethodHeaderPattern,
                  "protected function &size($n);",
                  0,
                  {{3, "protected"}, {6, "&"}, {7, "size"}, {9, "$n"}}},
        GroupCase{"IncludeSemicolon",
                  P.IncludePattern,
                  "include_once \"a.php\";",
                  0,
                  {{1, "include_once"}, {2, ""}, {3, " \"a.php\""}}},
        GroupCase{"IncludeBeforeCloseTag",
                  P.IncludePattern,
                  "include \"a.php\" ?>",
                  0,
                  {{1, "include"}, {3, " \"a.php\" "}}},
        GroupCase{"IncludeLineEnd",
                  P.IncludePattern,
                  "require 'x.php'\r\n$y;",
                  0,
                  {{1, "require"}, {3, " 'x.php'\r"}}},
        GroupCase{
            "IncludeNotAfterWordOrDollar", P.IncludePattern, "$include 'x'; myinclude(1);", -1, {}},
        GroupCase{"DefineUnquotedValue",
                  P.DefinePattern,
                  "define('A', 10);",
                  0,
                  {{0, "define('A', 10)"}, {2, "A"}, {5, " 10"}}},
        GroupCase{"DefineQuotedValue",
                  P.DefinePattern,
                  "define(\"NAME\",  \"val\")",
                  0,
                  {{2, "NAME"}, {4, "  "}, {5, "val"}}},
        GroupCase{"DefineThirdArgument",
                  P.DefinePattern,
                  "define('C', 'v', true)",
                  0,
                  {{2, "C"}, {5, "v"}, {7, ", true"}, {9, " true"}}},
        GroupCase{"DefineBlankBeforeName", P.DefinePattern, "define( \"B\", 1)", -1, {}},
        GroupCase{"MemberVariable",
                  P.MemberVariablePattern,
                  "public static $x = 5;",
                  0,
                  {{1, "public"}, {3, "static "}, {5, "x"}, {11, " 5"}}},
        GroupCase{"MemberVariableValueStopsAtSemicolon",
                  P.MemberVariablePattern,
                  "protected $a = \"x;y\";",
                  0,
                  {{0, "protected $a = \"x;"}, {11, " \"x"}}},
        GroupCase{
            "MemberVariableBlankBeforeSemicolon", P.MemberVariablePattern, "var $y ;", -1, {}},
        GroupCase{"ClassConstant",
                  P.ClassConstantPattern,
                  "const Y = \"a'b\";",
                  0,
                  {{0, "const Y = \"a'"}, {2, "Y"}, {5, "a"}}},
        GroupCase{"ClassConstantUnquoted", P.ClassConstantPattern, "const N = 5;", -1, {}},
        GroupCase{"PhpBlockOrTailClosed",
                  P.PhpBlockOrTailPattern,
                  "a <? x ?>",
                  2,
                  {{2, "<? x ?>"}, {5, "?>"}},
                  {6, 7}},
        GroupCase{"PhpBlockOrTailOpen",
                  P.PhpBlockOrTailPattern,
                  "a <?php y",
                  2,
                  {{5, ""}, {7, "php y"}},
                  {2, 5}},
        GroupCase{"BraceBlock",
                  P.BraceBlockPattern,
                  "x { a { b } { c } d } e }",
                  2,
                  {{0, "{ a { b } { c } d }"}, {1, " a { b } { c } d "}}},
        GroupCase{"BraceBlockSkipsUnbalancedStart", P.BraceBlockPattern, "{ { }", 2, {{0, "{ }"}}}),
    [](const ::testing::TestParamInfo<GroupCase>& info) { return std::string(info.param.name); });

TEST(Patterns, PhpBlocksFoundInOrder) {
  IMatchCollection blocks =
      Patterns().PhpBlockPattern->Matches(std::string("a <? x ?> b <?php y ?>"));
  ASSERT_EQ(blocks.Count(), 2);
  EXPECT_EQ(blocks[0].Index(), 2);
  EXPECT_EQ(blocks[0].Length(), 7);
  EXPECT_EQ(blocks[0].Groups()[1].Value(), " x ");
  EXPECT_EQ(blocks[1].Index(), 12);
  EXPECT_EQ(blocks[1].Length(), 10);
  EXPECT_EQ(blocks[1].Groups()[1].Value(), "php y ");
}

TEST(Patterns, ParametersOneMatchEach) {
  IMatchCollection list =
      Patterns().ParameterPattern->Matches(std::string(R"($a, &$b = "x,y", $c = 5, array $d)"));
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list[0].Groups()[2].Value(), "a");
  EXPECT_EQ(list[1].Groups()[1].Value(), "&");
  EXPECT_EQ(list[1].Groups()[7].Value(), "\"x,y\"");
  EXPECT_EQ(list[1].Groups()[9].Value(), "x,y");
  EXPECT_EQ(list[2].Groups()[11].Value(), " = 5");
  EXPECT_EQ(list[3].Groups()[2].Value(), "d");
  EXPECT_TRUE(list[3].Groups()[11].Success());
  EXPECT_EQ(list[3].Groups()[11].Value(), "");
}

TEST(Patterns, CommentsAndStringsAreTakenLikeTokens) {
  const std::string text = "\"x\\\"y\" // c \"d\"\n/* e\n f */ # g\n'h' \"\"";
  std::vector<std::string> regions;
  for (const IMatch& m : Patterns().CommentOrStringPattern->Matches(text))
    regions.push_back(m.Value());
  EXPECT_EQ(regions, (std::vector<std::string>{"\"x\\\"y\"", "// c \"d\"", "/* e\n f */", "# g",
                                               "'h'", "\"\""}));
}

TEST(Patterns, VisibilityWords) {
  EXPECT_EQ(VisibilityFromWord("public"), 0);
  EXPECT_EQ(VisibilityFromWord("private"), 1);
  EXPECT_EQ(VisibilityFromWord("protected"), 2);
  for (const char* other : {"var", "", "Private", " private"})
    EXPECT_EQ(VisibilityFromWord(other), 0) << other;
}

}  // namespace
}  // namespace quarvel
