// Inputs a structure viewer meets on a real disk: empty and binary files,
// absurd nesting, unterminated literals and comments, and a PHP block too
// long for the regex library's match limit. Each one either analyses, with
// every position it reports inside the text, or fails with the library's
// message as ERegexException.
#include <gtest/gtest.h>

#include <random>

#include "engine/regex.h"
#include "engine/source.h"
#include "engine/structure_tree.h"
#include "tests/support/declarations.h"

namespace quarvel {
namespace {

// Every declaration, members included, lies within a text of `size` bytes.
void ExpectInsideText(const TPHPEntity& e, std::size_t size) {
  EXPECT_GE(e.Offset(), 0);
  EXPECT_LE(static_cast<std::size_t>(e.Offset()) + e.Code().size(), size);
}

void ExpectMembersInsideText(const TPHPCustomClass& c, std::size_t size) {
  ExpectInsideText(c, size);
  for (int i = 0; i < c.GetMethodCount(); ++i) {
    ExpectInsideText(c.GetMethod(i), size);
    EXPECT_LE(static_cast<std::size_t>(c.GetMethod(i).BodyEnd()), size);
  }
  for (int i = 0; i < c.GetVariableCount(); ++i) ExpectInsideText(c.GetVariable(i), size);
  for (int i = 0; i < c.GetConstantCount(); ++i) ExpectInsideText(c.GetConstant(i), size);
}

void ExpectEverythingInsideText(const TPHPSource& s) {
  const std::size_t size = s.Code().size();
  for (int i = 0; i < s.GetClassCount(); ++i) ExpectMembersInsideText(s.GetClass(i), size);
  for (int i = 0; i < s.GetInterfaceCount(); ++i) {
    ExpectMembersInsideText(s.GetInterface(i), size);
  }
  for (int i = 0; i < s.GetMethodCount(); ++i) ExpectInsideText(s.GetFunction(i), size);
  for (int i = 0; i < s.GetConstantCount(); ++i) ExpectInsideText(s.GetDefine(i), size);
  for (int i = 0; i < s.GetIncludeCount(); ++i) ExpectInsideText(s.GetInclude(i), size);
}

// Analyses `text` in both block modes; each must succeed and report only
// positions inside the text, and a lookup anywhere answers a declaration
// that begins at or before it. `found`, when given, gets the declarations
// found with open-ended blocks (test::Declarations).
void ExpectAnalysed(const std::string& text, std::vector<std::string>* found = nullptr) {
  for (bool closedBlocksOnly : {true, false}) {
    SCOPED_TRACE(closedBlocksOnly ? "closed blocks only" : "open-ended blocks");
    TPHPSource s;
    s.SetClosedBlocksOnly(closedBlocksOnly);
    ASSERT_NO_THROW(s.SetCode(text));
    ExpectEverythingInsideText(s);
    const int size = static_cast<int>(text.size());
    for (int pos : {-1, 0, size / 7, size / 2, size - 1, size, size + 1}) {
      if (const TPHPEntity* e = s.FindAt(pos)) {
        EXPECT_LE(e->Offset(), pos);
      }
    }
    EXPECT_EQ(BuildStructureTree(s).size(), 4u + static_cast<std::size_t>(s.GetClassCount()));
    if (found && !closedBlocksOnly) *found = test::Declarations(s);
  }
}

std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 engine(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(engine() & 0xff);
  return bytes;
}

std::string Nested(int depth) { return std::string(depth, '{') + std::string(depth, '}'); }

constexpr int kDeep = 100000;

TEST(HostileInput, EmptyNulAndBinaryTextsAnalyse) {
  const std::string binary = RandomBytes(4 << 20, 6);
  // Behind the random bytes, a PHP block of its own: what it holds is found
  // at its place after `offset` bytes.
  const std::string kTail = "\r\n?><?php class A { function f() { } } function g() { } ?>";
  using Found = std::vector<std::string>;
  auto tailFound = [](std::size_t offset) {
    return Found{"  function g()@" + std::to_string(offset + 39),
                 "A@" + std::to_string(offset + 10),
                 "    function f()@" + std::to_string(offset + 20)};
  };
  struct Case {
    const char* name;
    std::string text;
    Found found;
  };
  const Case cases[] = {
      {"empty", "", {}},
      {"NUL bytes", std::string(1 << 20, '\0'), {}},
      {"a PHP block of NUL bytes", "<?php" + std::string(1 << 20, '\0') + "?>", {}},
      {"random bytes", binary + kTail, tailFound(binary.size())},
      {"a PHP block of random bytes", "<?php\r\n" + binary + kTail, tailFound(7 + binary.size())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Found found{"not analysed"};
    ExpectAnalysed(c.text, &found);
    EXPECT_EQ(found, c.found);
  }
}

TEST(HostileInput, NulBytesAreOrdinaryBytes) {
  // Nothing may stop at the first NUL as a C string would.
  const std::string nuls(64 * 1024, '\0');
  const std::string text = "<?php" + nuls + "class A { function f() { } }" + nuls + "?>";
  TPHPSource s(text);
  ASSERT_EQ(s.GetClassCount(), 1);
  EXPECT_EQ(s.GetClass(0).Offset(), static_cast<int>(5 + nuls.size()));
  ASSERT_EQ(s.GetClass(0).GetMethodCount(), 1);
  EXPECT_EQ(s.GetClass(0).GetMethod(0).Name(), "f");
}

TEST(HostileInput, HundredThousandNestedBraces) {
  const std::string braces = Nested(kDeep);
  {
    const std::string text = "<?php function f() " + braces + " ?>";
    TPHPSource s(text);
    ASSERT_EQ(s.GetMethodCount(), 1);
    const TPHPMethod& f = s.GetFunction(0);
    EXPECT_EQ(f.Name(), "f");
    EXPECT_EQ(f.BodyEnd(), static_cast<int>(text.size() - 3));
    EXPECT_EQ(s.FindAt(static_cast<int>(text.size() / 2)), &f);
  }
  {
    TPHPSource s("<?php class A { public function m() " + braces + " } ?>");
    ASSERT_EQ(s.GetClassCount(), 1);
    ASSERT_EQ(s.GetClass(0).GetMethodCount(), 1);
    EXPECT_EQ(s.GetClass(0).GetMethod(0).Name(), "m");
  }
  // Braces that never close: nothing after them balances for the class,
  // while the interface behind them still has its own block.
  {
    TPHPSource s("<?php class A " + std::string(kDeep, '{') + " interface I { } ?>");
    EXPECT_EQ(s.GetClassCount(), 1);  // takes the first balanced block: I's
    ASSERT_EQ(s.GetInterfaceCount(), 1);
    EXPECT_EQ(s.GetInterface(0).Name(), "I");
  }
  ExpectAnalysed("<?php " + std::string(kDeep, '{'));
  ExpectAnalysed("<?php " + std::string(kDeep, '}') + braces);
}

TEST(HostileInput, UnterminatedLiteralsAndCommentsHideNothingBehindThem) {
  // A quote whose literal does not close on its line, and a block comment
  // that never closes, make no region: the class after them is found.
  for (const std::string opener :
       {"$a = \"never closed\r\n", "$a = 'never closed\r\n", "/* never closed\r\n",
        "$a = \"\\\"\\\"\\\"\r\n", "// comment to the end"}) {
    SCOPED_TRACE(opener);
    const std::string text = "<?php " + opener + "\r\nclass A { } ?>";
    TPHPSource s(text);
    ASSERT_EQ(s.GetClassCount(), 1);
    EXPECT_EQ(s.GetClass(0).Offset(), static_cast<int>(text.find("class A")));
  }
  // Opened but never closed: a class body, a PHP block, a parameter list.
  ExpectAnalysed("<?php class A { function f() { ");
  ExpectAnalysed("<?php function f($a = array(, $b");
  ExpectAnalysed("<?php interface I extends J ");
  ExpectAnalysed("<?php define('A', ");
  ExpectAnalysed("<?php /* " + std::string(1 << 20, '*'));
  ExpectAnalysed("<?php $a = \"" + std::string(1 << 20, 'x'));
}

TEST(HostileInput, LongBlocksAndLinesAnalyse) {
  // A generated table of 12 MB without a close tag, as modern PHP files
  // end, and one line of 50 MB in a single PHP block: no search may run
  // into the regex library's match limit.
  {
    std::string text = "<?php\nreturn array(\n";
    while (text.size() < (12u << 20)) text += "    'key' => 'value',\n";
    text += ");\nfunction last() { }\n";
    for (bool closedBlocksOnly : {false, true}) {
      TPHPSource s;
      s.SetClosedBlocksOnly(closedBlocksOnly);
      ASSERT_NO_THROW(s.SetCode(text));
      // Without a close tag the block counts only when open blocks do.
      ASSERT_EQ(s.GetMethodCount(), closedBlocksOnly ? 0 : 1);
    }
  }
  {
    // The include statement runs to the "?" of the close tag.
    std::string text = "<?php $a = 1; include 'x' ";
    text.reserve(50 << 20);
    while (text.size() < (50u << 20)) text += ". f($b) ";
    text += "function last() { } ?>";
    TPHPSource s;
    ASSERT_NO_THROW(s.SetCode(text));
    ASSERT_EQ(s.GetMethodCount(), 1);
    EXPECT_EQ(s.GetFunction(0).Offset(), static_cast<int>(text.find("function last")));
    ASSERT_EQ(s.GetIncludeCount(), 1);
    EXPECT_EQ(s.GetInclude(0).Code().size(), text.size() - 2 - text.find("include"));
  }
}

TEST(HostileInput, LibraryFailureReachesTheCallerWithItsMessage) {
  // A search the library gives up (here through a match limit far below
  // what the text needs) is reported as ERegexException with the library's
  // message, the text is kept, and the same text analyses once the library
  // can finish.
  constexpr int kBlocks = 14170;  // 74 bytes each: 1 MiB
  std::string text;
  for (int i = 0; i < kBlocks; ++i) {
    text += "<?php class A implements B { function m() { } } function f($a, $b) { } ?>\n";
  }
  TPHPSource s;
  SetMatchLimit(5);
  try {
    s.SetCode(text);
    ADD_FAILURE() << "no ERegexException";
  } catch (const ERegexException& e) {
    EXPECT_STREQ(e.what(), "Unknown PCRE error code -47");
  }
  SetMatchLimit(0);
  EXPECT_EQ(s.Code(), text);  // kept, not rolled back
  ASSERT_NO_THROW(s.SetCode(text));
  EXPECT_EQ(s.GetClassCount(), kBlocks);
  ASSERT_EQ(s.GetMethodCount(), kBlocks);
  EXPECT_EQ(s.GetFunction(kBlocks - 1).Offset(), 74 * (kBlocks - 1) + 48);
}

}  // namespace
}  // namespace quarvel
