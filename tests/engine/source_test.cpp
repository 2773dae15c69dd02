// The whole analysis of a text: what is found where, what is skipped, and
// the position lookup.
#include <gtest/gtest.h>

#include "engine/source.h"
#include "tests/support/declarations.h"

namespace quarvel {
namespace {

// Names of the functions held by the source itself, in index order. Class methods are reached
// through their class and don't appear here.
std::vector<std::string> FunctionNames(const TPHPSource& s) {
  std::vector<std::string> names;
  for (int i = 0; i < s.GetMethodCount(); ++i) names.push_back(s.GetMethod(i).Name());
  return names;
}

std::vector<std::string> ClassNames(const TPHPSource& s) {
  std::vector<std::string> names;
  for (int i = 0; i < s.GetClassCount(); ++i) names.push_back(s.GetClass(i).Name());
  return names;
}

TEST(Source, VersionText) { EXPECT_EQ(TPHPSource::VersionText(), "PHP Quarvel 2.5"); }

TEST(Source, NothingOutsidePhpBlocks) {
  // An empty text, code without any tags and plain markup all hold no block. The six counts are
  // summed so that one comparison with 0 covers every kind.
  for (const std::string& text : {std::string(), std::string("class A { function f() {} }"),
                                  std::string("<html>include 'x';</html>")}) {
    TPHPSource s;
    s.SetCode(text);
    EXPECT_EQ(s.GetClassCount() + s.GetInterfaceCount() + s.GetMethodCount() + s.GetIncludeCount() +
                  s.GetConstantCount() + s.GetVariableCount(),
              0)
        << text;
  }
}

// The address of the class object shows whether an analysis ran: equal text must leave the object
// in place. After the new text only names are compared, since a new object could land at the old
// address and the old pointer must not be followed.
TEST(Source, SameTextKeepsTheSameObjectsNewTextReplacesThem) {
  TPHPSource s;
  s.SetCode("<?php class A { } ?>");
  const TPHPClass* first = &s.GetClass(0);
  s.SetCode("<?php class A { } ?>");
  EXPECT_EQ(&s.GetClass(0), first);
  s.SetCode("<?php class B { } ?>");
  EXPECT_EQ(ClassNames(s), (std::vector<std::string>{"B"}));
}

// The constructor analyses at once with the default setting, so a text without "?>" yields
// nothing. To read open-ended blocks, start from an empty source and change the setting before
// SetCode.
TEST(Source, ConstructorAnalysesClosedBlocksOnly) {
  TPHPSource closed("<?php function f() {}");
  EXPECT_TRUE(closed.ClosedBlocksOnly());
  EXPECT_EQ(closed.GetMethodCount(), 0);
  TPHPSource open;
  open.SetClosedBlocksOnly(false);
  open.SetCode("<?php function f() {}");
  EXPECT_EQ(FunctionNames(open), (std::vector<std::string>{"f"}));
}

// The brace of A is never closed, so the first block that balances is the "{ }" of m. The class
// ends there, which leaves m inside it and turns n into a global function.
TEST(Source, UnclosedClassTakesTheFirstBalancedBlock) {
  TPHPSource s;
  s.SetCode("<?php class A { function m() { } function n() { } ?>");
  ASSERT_EQ(s.GetClassCount(), 1);
  EXPECT_EQ(s.GetClass(0).Code(), "class A { function m() { }");
  EXPECT_EQ(s.GetClass(0).GetMethodCount(), 1);
  EXPECT_EQ(FunctionNames(s), (std::vector<std::string>{"n"}));
}

TEST(Source, HeaderWithoutBraceBlockCreatesNothing) {
  TPHPSource s;
  s.SetCode("<?php class A; interface I; function f(); ?>");
  EXPECT_EQ(s.GetClassCount() + s.GetInterfaceCount() + s.GetMethodCount(), 0);
}

// Offsets count from the start of the whole text, not of the block. "<?php " takes 6 bytes, so
// "abstract" starts at 6; the braces of B stand at 49 and 51.
TEST(Source, ClassHeadersAndOffsets) {
  TPHPSource s;
  s.SetCode("<?php abstract class B extends P implements I, J { } final class C { } ?>");
  ASSERT_EQ(s.GetClassCount(), 2);
  const TPHPClass& b = s.GetClass(0);
  EXPECT_EQ(b.Offset(), 6);
  EXPECT_TRUE(b.IsAbstract());
  EXPECT_EQ(b.Extends(), "P");
  EXPECT_EQ(b.Implements(), "I, J");
  EXPECT_EQ(b.BodyStart(), 49);
  // The end is exclusive: the closing brace is at 51, so the body is the three bytes from 49 up to
  // 52.
  EXPECT_EQ(b.BodyEnd(), 52);
  const TPHPClass& c = s.GetClass(1);
  EXPECT_EQ(c.Offset(), 59);  // at "class", not "final"
  EXPECT_FALSE(c.IsAbstract());
  EXPECT_EQ(c.Extends(), "");
  EXPECT_EQ(c.Implements(), "");
}

// Braces are balanced across blocks. The six bytes of " text " between the tags become six blanks,
// so everything after them keeps its offset.
TEST(Source, ClassBodySpanningTwoBlocks) {
  TPHPSource s;
  s.SetCode("<?php class A { ?> text <?php } ?>");
  ASSERT_EQ(s.GetClassCount(), 1);
  EXPECT_EQ(s.GetClass(0).Code(), "class A { ?>      <?php }");
}

TEST(Source, InterfaceWithExtendsHasItsBraceOnce) {
  TPHPSource s;
  s.SetCode("<?php interface Walker extends Mover, Actor { const A = 'a'; } ?>");
  ASSERT_EQ(s.GetInterfaceCount(), 1);
  const TPHPInterface& w = s.GetInterface(0);
  EXPECT_EQ(w.Name(), "Walker");
  EXPECT_EQ(w.Extends(), "Mover, Actor");
  EXPECT_EQ(w.Code(), "interface Walker extends Mover, Actor { const A = 'a'; }");
  EXPECT_EQ(w.Implements(), "");
  EXPECT_FALSE(w.IsAbstract());
  EXPECT_EQ(w.GetConstantCount(), 1);
}

// A function is global unless it lies in a class or interface body. Nesting in another function or
// in an "if" doesn't matter, and text in comments and strings doesn't count.
TEST(Source, WhichFunctionsAreGlobal) {
  struct Case {
    std::string body;
    std::vector<std::string> functions;
  };
  const Case cases[] = {
      {"class A { function m() {} } function g() {}", {"g"}},
      {"interface I { function m(); } function g() {}", {"g"}},
      {"function outer() { function inner() {} }", {"outer", "inner"}},
      {"if ($x) { function cond() {} }", {"cond"}},
      {"$f = function ($x) { return $x; };", {""}},  // closure written with a blank
      {"$f = function($x) { return $x; };", {}},
      {"/* function hidden() {} */ $s = 'function quoted() {}';", {}},
  };
  for (const Case& c : cases) {
    TPHPSource s;
    s.SetCode("<?php " + c.body + " ?>");
    EXPECT_EQ(FunctionNames(s), c.functions) << c.body;
  }
}

// The header ends at the first closing parenthesis, the one of "array()". The second one falls
// between header and body and is left out, so the code has a single ")" before the brace and the
// parameter reads "$a = array(".
TEST(Source, FunctionCodeIsHeaderThenBraceBlock) {
  TPHPSource s;
  s.SetCode("<?php function g($a = array()) { } ?>");
  ASSERT_EQ(s.GetMethodCount(), 1);
  EXPECT_EQ(s.GetMethod(0).Code(), "function g($a = array(){ }");
  EXPECT_EQ(s.GetMethod(0).Parameters(), (std::vector<std::string>{"$a = array("}));
}

TEST(Source, MethodCodeLeavesOutTheTextBetweenHeaderAndBody) {
  // Function, class method, and one whose header and body touch.
  TPHPSource s;
  s.SetCode(
      "<?php\r\nfunction f($a)\r\n  /* x */ { return 1; }\r\n"
      "class A { public static function m()   {} function n(){} } ?>");
  // Only f counts here; m and n belong to A.
  ASSERT_EQ(s.GetMethodCount(), 1);
  const TPHPMethod& f = s.GetMethod(0);
  EXPECT_EQ(f.Code(), "function f($a){ return 1; }");
  // The code is joined from two separate pieces of the text, so its length is the sum of theirs
  // and not the distance from header to closing brace.
  EXPECT_EQ(f.Code(), std::string(f.Header()) + std::string(f.Body()));
  EXPECT_EQ(f.CodeLength(), f.Code().size());
  EXPECT_EQ(f.CodePieces()[0], f.Header());
  ASSERT_EQ(s.GetClassCount(), 1);
  ASSERT_EQ(s.GetClass(0).GetMethodCount(), 2);
  EXPECT_EQ(s.GetClass(0).GetMethod(0).Code(), "public static function m(){}");
  EXPECT_EQ(s.GetClass(0).GetMethod(1).Code(), "function n(){}");
  // The class still views its whole declaration.
  EXPECT_EQ(s.GetClass(0).Code(), "class A { public static function m()   {} function n(){} }");
}

// Unlike functions, includes and defines are listed on the source even when they stand inside a
// method body.
TEST(Source, IncludesAndDefinesAreFoundEverywhere) {
  TPHPSource s;
  s.SetCode("<?php class A { function m() { require 'a.php'; define('X', 1); } } ?>");
  EXPECT_EQ(s.GetIncludeCount(), 1);
  EXPECT_EQ(s.GetConstantCount(), 1);
}

TEST(Source, CommentedOutDeclarations) {
  // A class header ending a line comment takes the line break in, so it
  // reaches beyond the comment and counts.
  TPHPSource lineComment;
  lineComment.SetCode("<?php // class Old\n$x = 1; { } ?>");
  ASSERT_EQ(ClassNames(lineComment), (std::vector<std::string>{"Old"}));
  // The body is the first brace block after the header. The statement in between stays in the
  // class code, whereas a method's code would drop it.
  EXPECT_EQ(lineComment.GetClass(0).Code(), "class Old\n$x = 1; { }");

  TPHPSource hidden;
  hidden.SetCode("<?php $a = 'class S { }'; /* class T { } */ ?>");
  EXPECT_EQ(hidden.GetClassCount(), 0);

  // A function header ending its comment: skipped with CR LF, found with LF.
  TPHPSource crlf;
  crlf.SetCode("<?php\r\n// function old()\r\nfunction cur() { }\r\n?>");
  EXPECT_EQ(FunctionNames(crlf), (std::vector<std::string>{"cur"}));
  TPHPSource lf;
  lf.SetCode("<?php\n// function old()\nfunction cur() { }\n?>");
  EXPECT_EQ(FunctionNames(lf), (std::vector<std::string>{"old", "cur"}));
  // The commented header has no block of its own and takes the next one, which is also the body of
  // cur.
  EXPECT_EQ(lf.GetMethod(0).Body(), "{ }");
}

TEST(Source, MembersInCommentsAndStringsAreLeftOut) {
  TPHPSource s;
  s.SetCode(
      "<?php class K {\r\n"
      "  /* public $a; const B = 'b'; function c() {} */\r\n"
      "  public $s = \"function d() {}\";\r\n"
      "  // var $e;\r\n"
      "  function f() { }\r\n"
      "} ?>");
  const TPHPClass& k = s.GetClass(0);
  ASSERT_EQ(k.GetVariableCount(), 1);
  EXPECT_EQ(k.GetVariable(0).Name(), "s");
  EXPECT_EQ(k.GetConstantCount(), 0);
  ASSERT_EQ(k.GetMethodCount(), 1);
  EXPECT_EQ(k.GetMethod(0).Name(), "f");
}

TEST(Source, FindAtAnswersTheInnermostDeclaration) {
  const std::string text =
      "<?php include 'a.php'; define('D', 1);\n"
      "function g() { $x; }\n"
      "class K { public $v = 1; const C = 'c'; function m() { $y; } }\n"
      "interface I { function n(); }\n"
      "?>";
  TPHPSource s;
  s.SetCode(text);
  // Turns a marker into the position of its first occurrence, moved by delta. A marker must
  // therefore occur in the text, and its first occurrence must be the intended one.
  auto at = [&](const std::string& marker, int delta = 0) {
    return s.FindAt(static_cast<int>(text.find(marker)) + delta);
  };
  EXPECT_EQ(at("include"), &s.GetInclude(0));
  EXPECT_EQ(at("; define"), &s.GetInclude(0));  // right after its last byte
  EXPECT_EQ(at("'D'"), &s.GetConstant(0));
  EXPECT_EQ(at("$x"), &s.GetMethod(0));
  const TPHPClass& k = s.GetClass(0);
  EXPECT_EQ(at("$y"), &k.GetMethod(0));
  EXPECT_EQ(at("} }", 1), &k.GetMethod(0));  // just after the method's brace
  EXPECT_EQ(at("$v"), &k.GetVariable(0));
  EXPECT_EQ(at("'c'"), &k.GetConstant(0));
  EXPECT_EQ(at("K {"), &k);
  EXPECT_EQ(at("n()"), &s.GetInterface(0));  // interface methods are never the answer
  // The end position of a declaration still belongs to it, so the line break after the interface's
  // brace would answer the interface. The tag stands one byte further on.
  EXPECT_EQ(at("?>"), nullptr);
  EXPECT_EQ(s.FindAt(-1), nullptr);
  EXPECT_EQ(s.FindAt(static_cast<int>(text.size()) + 1), nullptr);
}

TEST(Source, FailedAnalysisIsRepeatedForTheSameText) {
  const std::string text = "<?php class A { function m() { } } function f($a, $b) { } ?>";
  TPHPSource s;
  // The limit is set outside the source object and stays in force for later searches. EXPECT_THROW
  // lets the test go on after a failure, so the reset below runs either way.
  SetMatchLimit(5);
  EXPECT_THROW(s.SetCode(text), ERegexException);
  SetMatchLimit(0);
  // The failed call must not leave the text marked as analysed, or this one would be taken for a
  // repeat and return without results.
  s.SetCode(text);  // the same text: analysed again, now completely
  EXPECT_EQ(ClassNames(s), (std::vector<std::string>{"A"}));
  EXPECT_EQ(FunctionNames(s), (std::vector<std::string>{"f"}));
}

TEST(Source, HostileBytesAnalyseToWhatTheyHold) {
  std::string binary;
  // The step 131 is odd, so all 256 byte values occur, 16 times each. A letter (65 to 122) is
  // followed by a byte of 196 or more, so no keyword can form, and "<" (60) is followed by 191, so
  // no open tag can either.
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 131 + 7) % 256);
  using Found = std::vector<std::string>;
  struct Case {
    std::string text;
    Found found;
  };
  // Expected entries are name and offset, with a global function indented by two blanks and a
  // method by four. For the run of 20,000 braces, 6 bytes of tag, the braces and one blank put the
  // class at 20007.
  const Case cases[] = {
      {std::string(1000, '\0'), {}},
      {"<?php " + std::string(3, '\0') + " class A { function f() {} } ?>",
       {"A@10", "    function f()@20"}},
      // Names are ASCII: "B\xff" is found as B, the others not at all.
      {"<?php class \xe4\xf6 { function \xfc() {} } class B\xff { } ?>", {"B@35"}},
      {"<?php\rclass A {\rfunction f() {\r}\r}\r?>", {"A@6", "    function f()@16"}},
      {"<?php " + std::string(20000, '{') + " class A { } ?>", {"A@20007"}},
      {"<?php " + std::string(20000, '}') + " function f() { } ?>", {"  function f()@20007"}},
      {"<?php $a = '" + std::string(200000, 'x') + "'; function f() { } ?>",
       {"  function f()@200015"}},
      {binary, {}},
      {"<?php " + binary, {}},
  };
  for (const Case& c : cases) {
    TPHPSource s;
    // The last case has no close tag. With closed blocks only it would be dropped unread, and its
    // bytes would never reach the search for declarations.
    s.SetClosedBlocksOnly(false);
    ASSERT_NO_THROW(s.SetCode(c.text));
    // The message shows just the first 40 bytes, because some texts run to 200,000.
    EXPECT_EQ(test::Declarations(s), c.found) << c.text.substr(0, 40);
  }
}

}  // namespace
}  // namespace quarvel
