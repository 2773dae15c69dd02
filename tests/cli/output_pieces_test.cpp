// The tree and the JSON of a large text go out in pieces as they are made,
// and the pieces make exactly the output the window's tree gives.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

#include "cli/output.h"
#include "engine/source.h"
#include "engine/structure_tree.h"
#include "engine/text_util.h"

namespace quarvel {
namespace {

// The window's nodes written as the tree format writes them.
void Dump(const std::vector<TTreeNode>& nodes, int depth, std::string& out) {
  for (const TTreeNode& node : nodes) {
    // Two spaces per level: a root node starts its line at column 0, a child of a child after four
    // spaces. The label is escaped, so a tab or line break inside it cannot be taken for the
    // separator or the end of the line.
    out += std::string(static_cast<std::size_t>(2 * depth), ' ') + EscapeLabel(node.Label) + '\t' +
           std::to_string(node.Data) + '\n';
    Dump(node.Children, depth + 1, out);
  }
}

// The text opens a PHP block and never closes it, and the tab in the define value is a real tab
// byte.
void LoadLargeText(TPHPSource& source) {
  std::string text = "<?php\r\ninclude 'a.php';\r\ndefine('D', \"x\ty\");\r\n";
  for (int i = 0; i < 3000; ++i) {
    const std::string n = std::to_string(i);
    text += "function f" + n + "($a, &$b = 1) { }\r\n";
    text += "interface I" + n + " extends J { const C = 1; public function m($x); }\r\n";
    text += "abstract class K" + n + " extends L implements I" + n +
            " { const C = 'c'; private static $v = 1; protected final function &m($a) { } }\r\n";
  }
  // Blocks without a closing tag must count here, or the whole text would be dropped and no
  // declaration found.
  source.SetClosedBlocksOnly(false);
  source.SetCode(std::move(text));
}

// The JSON of the large text, read back: one line with every declaration
// by name, in the order of the text.
void ExpectLargeTextJson(const std::string& json) {
  // The first line break is also the last byte, so the JSON is one line that ends with a line
  // break.
  ASSERT_EQ(json.find('\n'), json.size() - 1);
  const nlohmann::json j = nlohmann::json::parse(json);
  EXPECT_EQ(j["file"], "large.php");
  ASSERT_EQ(j["includes"].size(), 1u);
  EXPECT_EQ(j["includes"][0]["keyword"], "include");
  ASSERT_EQ(j["constants"].size(), 1u);
  EXPECT_EQ(j["constants"][0]["name"], "D");
  // The sizes are asserted before the loop because indexing a const JSON array past its end is
  // undefined. A failed ASSERT leaves this helper only; the caller goes on.
  ASSERT_EQ(j["functions"].size(), 3000u);
  ASSERT_EQ(j["interfaces"].size(), 3000u);
  ASSERT_EQ(j["classes"].size(), 3000u);
  for (std::size_t i = 0; i < 3000; ++i) {
    const std::string n = std::to_string(i);
    EXPECT_EQ(j["functions"][i]["name"], "f" + n);
    const nlohmann::json& intf = j["interfaces"][i];
    EXPECT_EQ(intf["name"], "I" + n);
    EXPECT_EQ(intf["extends"], "J");
    ASSERT_EQ(intf["methods"].size(), 1u) << n;
    EXPECT_EQ(intf["methods"][0]["name"], "m");
    const nlohmann::json& cls = j["classes"][i];
    EXPECT_EQ(cls["name"], "K" + n);
    EXPECT_EQ(cls["implements"], "I" + n);
    ASSERT_EQ(cls["constants"].size(), 1u) << n;
    ASSERT_EQ(cls["variables"].size(), 1u) << n;
    ASSERT_EQ(cls["methods"].size(), 1u) << n;
    EXPECT_EQ(cls["methods"][0]["name"], "m");
  }
}

TEST(OutputPieces, TreeAndJsonOfALargeTextComeInBoundedPieces) {
  TPHPSource source;
  LoadLargeText(source);
  std::string expectedTree;
  Dump(BuildStructureTree(source), 0, expectedTree);

  struct Case {
    const char* format;
    std::function<void(const TOutputSink&)> write;
    std::function<void(const std::string&)> check;
  };
  const Case cases[] = {
      {"tree", [&](const TOutputSink& sink) { WriteTree(source, sink); },
       [&](const std::string& whole) { EXPECT_EQ(whole, expectedTree); }},
      {"json", [&](const TOutputSink& sink) { WriteJson(source, "large.php", sink); },
       [&](const std::string& whole) {
         ExpectLargeTextJson(whole);
         EXPECT_EQ(whole, FormatJson(source, "large.php"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    std::vector<std::size_t> pieces;
    std::string whole;
    // Each piece is only a view, so its bytes are appended to the whole during the call.
    c.write([&](std::string_view piece) {
      pieces.push_back(piece.size());
      whole += piece;
    });
    c.check(whole);
    // More than three pieces shows that the text was not gathered first and handed over at once. A
    // piece may run past kPiece, but must stay below twice that size.
    EXPECT_GT(pieces.size(), 3u);
    for (std::size_t size : pieces) EXPECT_LT(size, 2 * TPieceWriter::kPiece);
  }
  EXPECT_EQ(FormatTree(source), expectedTree);
}

TEST(OutputPieces, JsonStringsReadBackAsTheTextsBytes) {
  // Every byte below 0x20, quotes, backslashes, DEL and a multi-byte
  // character; once in a UTF-8 text, once in one that is not (Latin-1).
  std::string odd;
  // Starts at 1, so the NUL byte is left out. No single quote is added either, since it would end
  // the PHP literal early.
  for (int c = 1; c < 0x20; ++c) odd += static_cast<char>(c);
  odd += "\"\\/\x7f\xc3\xa9";
  for (const bool utf8 : {true, false}) {
    // The byte 0xff never occurs in valid UTF-8, so one in a trailing comment makes the whole text
    // non-UTF-8 while the function before it stays the same.
    const std::string text =
        "<?php\r\nfunction f($a = '" + odd + "')\r\n{ }\r\n" + (utf8 ? "" : "// \xff\r\n") + "?>";
    TPHPSource source;
    source.SetCode(text);
    ASSERT_EQ(source.GetMethodCount(), 1);
    const TPHPMethod& f = source.GetMethod(0);
    auto asRead = [&](std::string_view bytes) {
      // In the Latin-1 case each high byte becomes a character of its own: c3 a9 is read back as
      // c3 83 c2 a9.
      return utf8 ? std::string(bytes) : Latin1ToUtf8(bytes);
    };
    const nlohmann::json j = nlohmann::json::parse(FormatJson(source, "p\x01.php"));
    EXPECT_EQ(j["file"], "p\x01.php");
    const nlohmann::json& function = j["functions"][0];
    EXPECT_EQ(function["code"], asRead(f.Code())) << utf8;
    EXPECT_EQ(function["header"], asRead(f.Header())) << utf8;
    EXPECT_EQ(function["parameters"][0], asRead(f.GetParameter(0))) << utf8;
    EXPECT_EQ(function["line"], 2);
  }
}

}  // namespace
}  // namespace quarvel
