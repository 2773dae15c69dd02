// The shared patterns: assembled texts and the capture groups every parser
// reads, on typical declarations.
#include <gtest/gtest.h>

#include <map>

#include "engine/patterns.h"

namespace quarvel {
namespace {

// Captures are read by number, counted by opening parenthesis, so one pair added or removed moves
// the number of each group opened after it. Comparing whole texts also catches a change that keeps
// the count but alters what a group takes.
TEST(Patterns, AssembledTextsAreExact) {
  const TPatternCatalogue& p = Patterns();
  // The quantifiers work the other way round here: the cases below expect "+?" and "*?" to take as
  // much as they can and a plain ".*" as little. So (\w+?) gives "Foo", not "F", although nothing
  // after it forces more. Counting parentheses, the name is group 6, "extends" 11, its class 13,
  // "implements" 17, the list 19 and the trailing blanks 21. The lookahead requires a brace after
  // an implements list but leaves it out of the match.
  EXPECT_EQ(
      p.ClassHeaderPattern->Pattern(),
      R"re((((abstract)(\s+?))|)class(\s+?)(\w+?)((((\s+)(extends)(\s+)(\w+?)|)(((\s+)(implements)(\s+)(.*)(\s*)(?=\{))|))|)(\s*?))re");
  // The order modifier, visibility, static is fixed, and each may be missing through an empty
  // alternative. The static group wraps its trailing blank and so yields "static " with the blank:
  // test it for being non-empty, not for equality with the word. The name is \w*, so a function
  // without a name matches too, with an empty name.
  EXPECT_EQ(
      p.ClassMethodHeaderPattern->Pattern(),
      R"re(((abstract|final)(\s+?)|)(((public|private|protected)(\s+?))|)(static(\s+?)|)function(\s+?)(\&|)(\w*)(\s*?)\((.*)\))re");
  // This is the method pattern without the modifier and static parts, so the same items have lower
  // numbers: visibility is group 3 instead of 6, the name 7 instead of 12, the parameters 9
  // instead of 14. Constants of one pattern must not be used with a match of the other.
  EXPECT_EQ(p.InterfaceMethodHeaderPattern->Pattern(),
            R"re((((public|private|protected)(\s+?))|)function(\s+?)(\&|)(\w*)(\s*?)\((.*)\))re");
  // One of the four leading words is required. After the name comes either "=" with a value or
  // nothing at all, and then the semicolon at once, which is why "var $y ;" does not match. The
  // value ends at the first semicolon, even one inside quotes, and keeps its leading blank: "= 5;"
  // gives " 5", because the (\s*) before it takes as little as it can.
  EXPECT_EQ(
      p.MemberVariablePattern->Pattern(),
      R"re((public|var|private|protected)(\s+?)(static(\s+?)|)\$(\w+?)(((\s*)(\=(\s*)(.*))|));)re");
  // Groups 1 and 2 hold the inside of a double or single quoted literal, and group 3 wraps both
  // comment forms, so group 3 tells a comment from a literal. The lookbehind refuses a closing
  // quote that directly follows a backslash.
  EXPECT_EQ(
      p.CommentOrStringPattern->Pattern(),
      R"re((?:(?:"(.*)(?<!\\)"|'(.*)(?<!\\)')|((?:/\*[^*]*\*+([^/*][^*]*\*+)*/)|((\/\/|\#)(.*?)))))re");
  // Options are compared with plain numbers here. The next test compares them with each block's
  // own Options constant, so if that constant changed together with the compiled pattern, only
  // these lines would show it.
  EXPECT_EQ(p.CommentOrStringPattern->Options(), 128);
  EXPECT_EQ(p.IncludePattern->Options(), 192);
  EXPECT_EQ(p.BraceBlockPattern->Options(), 8);
  EXPECT_EQ(p.ClassHeaderPattern->Options(), 136);
}

// Every block's capture count is the compiled pattern's, and every group a
// parser reads by name lies within it: a group added to a pattern shows here
// before it can shift a parser's numbers unseen.
TEST(Patterns, NamedGroupsLieWithinEachPatternsCaptures) {
  using namespace pattern;
  const TPatternCatalogue& p = Patterns();
  // One row for each pattern: the compiled object beside the constants declared for it. The
  // pointer is held by reference, so a row refers to the catalogue's own field and the catalogue
  // must outlive the table.
  struct Block {
    const char* name;
    const IRegexPtr& compiled;
    std::uint16_t options;
    int captures;
    // Filled in by hand, so a new named group is range-checked only once it is added to its row.
    // An empty list leaves just the options and the capture count to compare.
    std::vector<int> named;
  };
  const Block blocks[] = {
      {"ClassHeader",
       p.ClassHeaderPattern,
       ClassHeader::Options,
       ClassHeader::Captures,
       {ClassHeader::Abstract, ClassHeader::Name, ClassHeader::ExtendsWord, ClassHeader::Extends,
        ClassHeader::ImplementsWord, ClassHeader::Implements}},
      {"InterfaceHeader",
       p.InterfaceHeaderPattern,
       InterfaceHeader::Options,
       InterfaceHeader::Captures,
       {InterfaceHeader::Name, InterfaceHeader::ExtendsWord, InterfaceHeader::Extends}},
      {"FunctionHeader",
       p.FunctionHeaderPattern,
       FunctionHeader::Options,
       FunctionHeader::Captures,
       {FunctionHeader::ByRef, FunctionHeader::Name, FunctionHeader::Parameters}},
      {"ClassMethodHeader",
       p.ClassMethodHeaderPattern,
       ClassMethodHeader::Options,
       ClassMethodHeader::Captures,
       {ClassMethodHeader::Modifier, ClassMethodHeader::Visibility, ClassMethodHeader::Static,
        ClassMethodHeader::ByRef, ClassMethodHeader::Name, ClassMethodHeader::Parameters}},
      {"InterfaceMethodHeader",
       p.InterfaceMethodHeaderPattern,
       InterfaceMethodHeader::Options,
       InterfaceMethodHeader::Captures,
       {InterfaceMethodHeader::Visibility, InterfaceMethodHeader::ByRef,
        InterfaceMethodHeader::Name, InterfaceMethodHeader::Parameters}},
      {"Include",
       p.IncludePattern,
       Include::Options,
       Include::Captures,
       {Include::Keyword, Include::FileName}},
      {"PhpBlock", p.PhpBlockPattern, PhpBlock::Options, PhpBlock::Captures, {}},
      {"PhpBlockOrTail",
       p.PhpBlockOrTailPattern,
       PhpBlockOrTail::Options,
       PhpBlockOrTail::Captures,
       {PhpBlockOrTail::CloseTag}},
      {"OpenTag", p.OpenTagPattern, OpenTag::Options, OpenTag::Captures, {}},
      {"CloseTag", p.CloseTagPattern, CloseTag::Options, CloseTag::Captures, {}},
      {"BraceBlock", p.BraceBlockPattern, BraceBlock::Options, BraceBlock::Captures, {}},
      {"Define", p.DefinePattern, Define::Options, Define::Captures, {Define::Name, Define::Value}},
      {"Parameter", p.ParameterPattern, Parameter::Options, Parameter::Captures, {}},
      {"MemberVariable",
       p.MemberVariablePattern,
       MemberVariable::Options,
       MemberVariable::Captures,
       {MemberVariable::Visibility, MemberVariable::Static, MemberVariable::Name,
        MemberVariable::DefaultValue}},
      {"ClassConstant",
       p.ClassConstantPattern,
       ClassConstant::Options,
       ClassConstant::Captures,
       {ClassConstant::Name, ClassConstant::Value}},
      {"CommentOrString",
       p.CommentOrStringPattern,
       CommentOrString::Options,
       CommentOrString::Captures,
       {}},
  };
  for (const Block& block : blocks) {
    SCOPED_TRACE(block.name);
    EXPECT_EQ(block.compiled->Options(), block.options);
    // Equality, not an upper limit, so a group removed shows as well as one added. For ClassHeader
    // the text has 21 opening capture parentheses, and Captures has to say the same.
    EXPECT_EQ(block.compiled->CaptureCount(), block.captures);
    for (int group : block.named) {
      // Group 0 is the whole match, so a named group starts at 1. The range alone does not prove
      // that a name points at the right group; the PatternGroups cases below check that on real
      // text.
      EXPECT_GE(group, 1);
      EXPECT_LE(group, block.captures);
    }
  }
  // SyntaxOk is compiled on the spot instead of being taken from the catalogue, so it has no row
  // above and only its capture count is compared.
  EXPECT_EQ(Compile<SyntaxOk>()->CaptureCount(), SyntaxOk::Captures);
}

struct GroupCase {
  // Also becomes the end of the test's name, so it must be unique in the list and use only
  // letters, digits and underscores, as GoogleTest requires.
  const char* name;
  IRegexPtr pattern;
  std::string subject;
  int index;  // expected match index, -1 for no match
  // Expected text by group number, with 0 for the whole match. Groups left out are not checked, so
  // a case lists just those that matter to it.
  std::map<int, std::string> groups;
  // Groups that must have taken no part in the match. An unset group reads as "" just like one
  // that matched nothing, so the map above cannot tell the two apart. The default lets a case
  // leave this list out.
  std::vector<int> unset = {};
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// GroupCase. Without it a failure would print the bytes of the struct.
void PrintTo(const GroupCase& c, std::ostream* os) { *os << c.name; }

class PatternGroups : public ::testing::TestWithParam<GroupCase> {};

TEST_P(PatternGroups, CapturesWhatTheParsersRead) {
  const GroupCase& c = GetParam();
  IMatch m = c.pattern->Match(c.subject);
  // Stops the case when the position is wrong, since group values from another place would only
  // add noise. Cases expecting -1 list no groups, so the loops below do nothing for them.
  ASSERT_EQ(m.Index(), c.index);
  for (const auto& [k, value] : c.groups) EXPECT_EQ(m.Groups()[k].Value(), value) << "group " << k;
  // Being unset shows which alternative matched. In PhpBlockOrTail a closed block sets group 2 and
  // leaves 6 and 7 unset, while a tail without a close tag sets 7 and leaves 2 unset.
  for (int k : c.unset) EXPECT_FALSE(m.Groups()[k].Success()) << "group " << k;
}

// The case list stands outside any test body and needs a name at file scope to reach the
// catalogue.
const TPatternCatalogue& P = Patterns();

// Some cases fix where a match ends, which code continuing behind it depends on. An interface
// header with "extends" includes the brace, a plain one stops after the name, and a class header
// leaves the brace out. BraceBlock starts at the first brace that balances: in "{ { }" the one at
// 0 never closes, so the match is "{ }" at 2. An include ends before the line feed but keeps the
// carriage return in FileName, together with the leading blank and the quotes.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, PatternGroups,
    ::testing::Values(
        GroupCase{"ClassFull",
                  P.ClassHeaderPattern,
                  "abstract class Foo extends Bar implements A, B {",
                  0,
                  {{0, "abstract class Foo extends Bar implements A, B "},
                   {pattern::ClassHeader::Abstract, "abstract"},
                   {pattern::ClassHeader::Name, "Foo"},
                   {pattern::ClassHeader::ExtendsWord, "extends"},
                   {pattern::ClassHeader::Extends, "Bar"},
                   {pattern::ClassHeader::ImplementsWord, "implements"},
                   {pattern::ClassHeader::Implements, "A, B"},
                   {20, " "},
                   {21, ""}}},
        GroupCase{"ClassPlainLineBreak",
                  P.ClassHeaderPattern,
                  "class Foo\n{",
                  0,
                  {{1, ""}, {pattern::ClassHeader::Name, "Foo"}, {21, "\n"}},
                  {2, 15}},
        GroupCase{"ClassAfterFinal",
                  P.ClassHeaderPattern,
                  "final class A {",
                  6,
                  {{pattern::ClassHeader::Name, "A"}}},
        GroupCase{"ClassImplementsNeedsBrace",
                  P.ClassHeaderPattern,
                  "class A implements B",
                  0,
                  {{0, "class A "}, {pattern::ClassHeader::Implements, ""}}},
        GroupCase{"Interface",
                  P.InterfaceHeaderPattern,
                  "interface IFoo extends A, B  {",
                  0,
                  {{0, "interface IFoo extends A, B  {"},
                   {pattern::InterfaceHeader::Name, "IFoo"},
                   {pattern::InterfaceHeader::ExtendsWord, "extends"},
                   {pattern::InterfaceHeader::Extends, "A, B"},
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
                  {{pattern::FunctionHeader::ByRef, "&"},
                   {pattern::FunctionHeader::Name, "foo"},
                   {4, " "},
                   {pattern::FunctionHeader::Parameters, "$a = array("}}},
        GroupCase{"Closure",
                  P.FunctionHeaderPattern,
                  "$f = function ($x) {",
                  5,
                  {{pattern::FunctionHeader::ByRef, ""},
                   {pattern::FunctionHeader::Name, ""},
                   {pattern::FunctionHeader::Parameters, "$x"}}},
        GroupCase{"ClassMethod",
                  P.ClassMethodHeaderPattern,
                  "abstract public static function &get_x ($a, $b) {",
                  0,
                  {{2, "abstract"},
                   {pattern::ClassMethodHeader::Visibility, "public"},
                   {pattern::ClassMethodHeader::Static, "static "},
                   {pattern::ClassMethodHeader::ByRef, "&"},
                   {pattern::ClassMethodHeader::Name, "get_x"},
                   {pattern::ClassMethodHeader::Parameters, "$a, $b"}}},
        GroupCase{"MethodModifiersOutOfOrder",
                  P.ClassMethodHeaderPattern,
                  "static public function f()",
                  7,
                  {{pattern::ClassMethodHeader::Visibility, "public"},
                   {pattern::ClassMethodHeader::Static, ""}}},
        GroupCase{"InterfaceMethod",
                  P.InterfaceMethodHeaderPattern,
                  "protected function &size($n);",
                  0,
                  {{pattern::InterfaceMethodHeader::Visibility, "protected"},
                   {pattern::InterfaceMethodHeader::ByRef, "&"},
                   {pattern::InterfaceMethodHeader::Name, "size"},
                   {pattern::InterfaceMethodHeader::Parameters, "$n"}}},
        GroupCase{"IncludeSemicolon",
                  P.IncludePattern,
                  "include_once \"a.php\";",
                  0,
                  {{pattern::Include::Keyword, "include_once"},
                   {2, ""},
                   {pattern::Include::FileName, " \"a.php\""}}},
        GroupCase{
            "IncludeBeforeCloseTag",
            P.IncludePattern,
            "include \"a.php\" ?>",
            0,
            {{pattern::Include::Keyword, "include"}, {pattern::Include::FileName, " \"a.php\" "}}},
        GroupCase{
            "IncludeLineEnd",
            P.IncludePattern,
            "require 'x.php'\r\n$y;",
            0,
            {{pattern::Include::Keyword, "require"}, {pattern::Include::FileName, " 'x.php'\r"}}},
        GroupCase{
            "IncludeNotAfterWordOrDollar", P.IncludePattern, "$include 'x'; myinclude(1);", -1, {}},
        GroupCase{"DefineUnquotedValue",
                  P.DefinePattern,
                  "define('A', 10);",
                  0,
                  {{0, "define('A', 10)"},
                   {pattern::Define::Name, "A"},
                   {pattern::Define::Value, " 10"}}},
        GroupCase{"DefineQuotedValue",
                  P.DefinePattern,
                  "define(\"NAME\",  \"val\")",
                  0,
                  {{pattern::Define::Name, "NAME"}, {4, "  "}, {pattern::Define::Value, "val"}}},
        GroupCase{"DefineThirdArgument",
                  P.DefinePattern,
                  "define('C', 'v', true)",
                  0,
                  {{pattern::Define::Name, "C"},
                   {pattern::Define::Value, "v"},
                   {7, ", true"},
                   {9, " true"}}},
        GroupCase{"DefineBlankBeforeName", P.DefinePattern, "define( \"B\", 1)", -1, {}},
        GroupCase{"MemberVariable",
                  P.MemberVariablePattern,
                  "public static $x = 5;",
                  0,
                  {{pattern::MemberVariable::Visibility, "public"},
                   {pattern::MemberVariable::Static, "static "},
                   {pattern::MemberVariable::Name, "x"},
                   {pattern::MemberVariable::DefaultValue, " 5"}}},
        GroupCase{"MemberVariableValueStopsAtSemicolon",
                  P.MemberVariablePattern,
                  "protected $a = \"x;y\";",
                  0,
                  {{0, "protected $a = \"x;"}, {pattern::MemberVariable::DefaultValue, " \"x"}}},
        GroupCase{
            "MemberVariableBlankBeforeSemicolon", P.MemberVariablePattern, "var $y ;", -1, {}},
        GroupCase{"ClassConstant",
                  P.ClassConstantPattern,
                  "const Y = \"a'b\";",
                  0,
                  {{0, "const Y = \"a'"},
                   {pattern::ClassConstant::Name, "Y"},
                   {pattern::ClassConstant::Value, "a"}}},
        GroupCase{"ClassConstantUnquoted", P.ClassConstantPattern, "const N = 5;", -1, {}},
        GroupCase{"PhpBlockOrTailClosed",
                  P.PhpBlockOrTailPattern,
                  "a <? x ?>",
                  2,
                  {{2, "<? x ?>"}, {pattern::PhpBlockOrTail::CloseTag, "?>"}},
                  {6, 7}},
        GroupCase{"PhpBlockOrTailOpen",
                  P.PhpBlockOrTailPattern,
                  "a <?php y",
                  2,
                  {{pattern::PhpBlockOrTail::CloseTag, ""}, {7, "php y"}},
                  {2, 5}},
        GroupCase{"BraceBlock",
                  P.BraceBlockPattern,
                  "x { a { b } { c } d } e }",
                  2,
                  {{0, "{ a { b } { c } d }"}, {1, " a { b } { c } d "}}},
        GroupCase{"BraceBlockSkipsUnbalancedStart", P.BraceBlockPattern, "{ { }", 2, {{0, "{ }"}}}),
    [](const ::testing::TestParamInfo<GroupCase>& info) { return std::string(info.param.name); });

// The first block covers offsets 2 to 8, three bytes of plain text follow, and the second starts
// at 12. Group 1 begins right after "<?", so for a long open tag it still carries the "php".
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

// The comma inside "x,y" does not split the list, so four parameters give four matches. A quoted
// default appears twice, in group 7 with its quotes and in group 9 without them; an unquoted one
// is in group 11 together with the equals sign and the blanks. The type word before $d does not
// get into the name.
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
  // Group 11 takes part even when there is no default, so Success() does not mean that one exists;
  // the text has to be checked for being empty.
  EXPECT_TRUE(list[3].Groups()[11].Success());
  EXPECT_EQ(list[3].Groups()[11].Value(), "");
}

// Each search goes on where the last match ended, so an opener inside a region starts nothing: the
// quotes around d belong to the line comment. The escaped quote does not end the first literal,
// the block comment runs over a line break, a line comment stops before its line feed, and an
// empty literal is still a region.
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
  // Whatever is not exactly one of the two other words counts as public, including "var" and the
  // empty text of a missing visibility group. Case and blanks matter, so the word must be passed
  // without the blank that follows it in the source.
  for (const char* other : {"var", "", "Private", " private"})
    EXPECT_EQ(VisibilityFromWord(other), 0) << other;
}

}  // namespace
}  // namespace quarvel
