// Document sync, document symbols, folding and positions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/text_position.h"
#include "tests/lsp/lsp_session.h"

namespace quarvel::lsp {
namespace {

using test::TSession;
using test::TWorkspaceTest;

// Returns the whole response, so that callers can look at either "result" or "error". The document
// need not be open: the disk tests ask for files that were not sent to the server.
Json SymbolsOf(TSession& s, const std::string& uri) {
  return s.Request("textDocument/documentSymbol", Json{{"textDocument", {{"uri", uri}}}});
}

// With this capability the answer is a tree with children, range and selectionRange. Without it
// the server sends a flat list whose entries carry a location and a containerName.
const Json kHierarchical = {
    {"textDocument", {{"documentSymbol", {{"hierarchicalDocumentSymbolSupport", true}}}}}};

// The window's worked example, CR LF.
const std::string kExample =
    "<?php\r\n"
    "include_once 'lib.php';\r\n"
    "define('VERSION', '1.0');\r\n"
    "interface Shape {\r\n"
    "  const SIDES = '0';\r\n"
    "  public function area();\r\n"
    "}\r\n"
    "class Square extends Base implements Shape {\r\n"
    "  private static $count = 0;\r\n"
    "  public function area() { return 1; }\r\n"
    "}\r\n"
    "function tool($a, $b = 2) { }\r\n"
    "?>\r\n";

// Every answer comes from PHP's own tokens unless the editor asks for the
// patterns; a name the server does not know is refused, naming it.
TEST(DocumentSymbols, TokensByDefaultPatternsOnRequest) {
  // Chosen so that the two analyses disagree: a method inside a trait, and a string that contains
  // the word "include" without being an include statement.
  const std::string text =
      "<?php\ntrait Greets { function hello() {} }\n$a = ['A' => __DIR__ . '/includes/A.php'];\n";
  // Runs one analysis in a new session, since the choice is made at initialize. Each top symbol
  // becomes "name/kind" and each child an indented name, so a whole tree compares as a list of
  // strings.
  auto names = [&](Json options) {
    TSession s;
    s.Initialize(kHierarchical, nullptr, options);
    s.Open("file:///t.php", text);
    std::vector<std::string> out;
    // The result must be copied: SymbolsOf returns a temporary, and a reference into it would
    // dangle by the time the loop runs.
    const Json symbols = SymbolsOf(s, "file:///t.php")["result"];
    for (const Json& symbol : symbols) {
      out.push_back(symbol["name"].get<std::string>() + "/" +
                    std::to_string(symbol["kind"].get<int>()));
      for (const Json& child : symbol.value("children", Json::array()))
        out.push_back("  " + child["name"].get<std::string>());
    }
    return out;
  };
  EXPECT_EQ(names(nullptr), (std::vector<std::string>{"Greets/5", "  hello"}));
  EXPECT_EQ(names(Json{{"analysis", "tokens"}}), names(nullptr));
  // The patterns miss the trait and report its method as a plain function, kind 12. They also take
  // "include" out of '/includes/A.php' and list the rest, s/A.php'], as an included file, kind 1.
  EXPECT_EQ(names(Json{{"analysis", "patterns"}}),
            (std::vector<std::string>{"hello/12", "s/A.php']/1"}));
  TSession s;
  const Json answer =
      s.Request("initialize", Json{{"processId", nullptr},
                                   {"capabilities", Json::object()},
                                   {"initializationOptions", {{"analysis", "regex"}}}});
  ASSERT_TRUE(answer.contains("error")) << answer.dump();
  // The refused value is looked for with its JSON quotes, so the message has to quote it and not
  // just contain the word.
  EXPECT_NE(answer["error"]["message"].get<std::string>().find("\"regex\""), std::string::npos);
}

TEST(DocumentSymbols, TheWorkedExampleAsATreeWithRangesNamesAndDetails) {
  TSession s;
  s.Initialize(kHierarchical);
  s.Open("file:///ex.php", kExample);
  const Json symbols = SymbolsOf(s, "file:///ex.php")["result"];
  // Must stop the test on a mismatch, because the loop and the child checks below index into the
  // array without testing its bounds.
  ASSERT_EQ(symbols.size(), 5u);
  struct Expected {
    std::string name;
    int kind;
    std::string detail;
    Json range;
    Json selection;
  };
  // Ranges stop before the semicolon: the define call covers columns 0 to 24 of its line. The
  // selection of a constant leaves out the quotes, 8 to 15 for VERSION, while an include keeps
  // them in both its name and its selection, 13 to 22.
  const std::vector<Expected> top = {
      {"'lib.php'", 1, "include_once", TSession::Range(1, 0, 1, 22), TSession::Range(1, 13, 1, 22)},
      {"VERSION", 14, "= 1.0", TSession::Range(2, 0, 2, 24), TSession::Range(2, 8, 2, 15)},
      {"Shape", 11, "", TSession::Range(3, 0, 6, 1), TSession::Range(3, 10, 3, 15)},
      {"Square", 5, "extends Base implements Shape", TSession::Range(7, 0, 10, 1),
       TSession::Range(7, 6, 7, 12)},
      {"tool", 12, "($a, $b = 2)", TSession::Range(11, 0, 11, 29), TSession::Range(11, 9, 11, 13)},
  };
  for (std::size_t i = 0; i < top.size(); ++i) {
    SCOPED_TRACE(top[i].name);
    EXPECT_EQ(symbols[i]["name"], top[i].name);
    EXPECT_EQ(symbols[i]["kind"], top[i].kind);
    // An absent detail reads as an empty string, so Shape passes whether the server leaves the
    // field out or sends it empty.
    EXPECT_EQ(symbols[i].value("detail", ""), top[i].detail);
    EXPECT_EQ(symbols[i]["range"], top[i].range);
    EXPECT_EQ(symbols[i]["selectionRange"], top[i].selection);
  }
  const Json& shape = symbols[2]["children"];
  ASSERT_EQ(shape.size(), 2u);
  EXPECT_EQ(shape[0]["name"], "SIDES");
  EXPECT_EQ(shape[0]["kind"], 14);
  EXPECT_EQ(shape[1]["name"], "area");
  EXPECT_EQ(shape[1]["kind"], 6);
  const Json& square = symbols[3]["children"];
  ASSERT_EQ(square.size(), 2u);
  EXPECT_EQ(square[0]["name"], "$count");
  EXPECT_EQ(square[0]["kind"], 7);
  // The detail of a property is its modifiers followed by its initial value; that of a method,
  // below, is its modifiers followed by the parameter list.
  EXPECT_EQ(square[0]["detail"], "private static = 0");
  EXPECT_EQ(square[0]["selectionRange"], TSession::Range(8, 17, 8, 23));
  EXPECT_EQ(square[1]["detail"], "public ()");

  const Json folds = s.Request("textDocument/foldingRange",
                               Json{{"textDocument", {{"uri", "file:///ex.php"}}}})["result"];
  // Only bodies that span several lines fold. The one-line area() in Square and tool() give no
  // entry, and endLine is the line of the closing brace.
  EXPECT_EQ(folds, Json::parse(R"([{"startLine":3,"endLine":6},{"startLine":7,"endLine":10}])"));
}

TEST(DocumentSymbols, ModifiersAndAFlatListForClientsWithoutTrees) {
  TSession s;
  s.Initialize();
  s.Open("file:///m.php",
         "<?php\nabstract class Base {\n"
         "  abstract protected static function &make($x);\n"
         "  final public function done() {}\n}\n");
  const Json answer = SymbolsOf(s, "file:///m.php");
  const Json symbols = answer["result"];
  // The class and its two methods stand side by side, the class first; containerName is what still
  // ties a method to its class.
  ASSERT_EQ(symbols.size(), 3u) << answer;
  EXPECT_EQ(symbols[0]["name"], "Base");
  EXPECT_EQ(symbols[1]["containerName"], "Base");
  EXPECT_EQ(symbols[1]["name"], "make");
  EXPECT_EQ(symbols[1]["location"]["uri"], "file:///m.php");
  EXPECT_EQ(symbols[2]["name"], "done");

  TSession t;
  t.Initialize(kHierarchical);
  t.Open("file:///m.php",
         "<?php\nabstract class Base {\n"
         "  abstract protected static function &make($x);\n"
         "  final public function done() {}\n}\n");
  const Json tree = SymbolsOf(t, "file:///m.php")["result"];
  EXPECT_EQ(tree[0]["detail"], "abstract");
  // Modifiers come in a fixed order, not that of the source: visibility, abstract or final,
  // static, then & for a return by reference. The source has "abstract protected static" here and
  // "final public" for the next method.
  EXPECT_EQ(tree[0]["children"][0]["detail"], "protected abstract static & ($x)");
  EXPECT_EQ(tree[0]["children"][1]["detail"], "public final ()");
}

// The character of a position counts UTF-16 units unless the client offers
// UTF-8; lines end at LF, CR LF or a lone CR.
TEST(Positions, IncrementalChangesAndSymbolsInBothEncodings) {
  struct Case {
    bool utf8;
    int nameCharacter;  // where "Zed" starts on line 2
  };
  // Line 2 is "/* é😀 */ class Zed {}": 'é' is 1 UTF-16 unit and 2 bytes,
  // the emoji 2 units and 4 bytes.
  for (const Case& c : {Case{false, 16}, Case{true, 19}}) {
    SCOPED_TRACE(c.utf8);
    TSession s;
    Json caps = kHierarchical;
    // UTF-8 is offered second on purpose: the server is expected to pick it wherever it stands in
    // the list.
    if (c.utf8) caps["general"] = {{"positionEncodings", {"utf-16", "utf-8"}}};
    const Json init = s.Initialize(caps);
    EXPECT_EQ(init["result"]["capabilities"]["positionEncoding"], c.utf8 ? "utf-8" : "utf-16");
    s.Open("file:///p.php", "<?php\r\n\r\n/* é😀 */ class Y {}\r");
    // Replace "Y" with "Zed", then put a function after the lone CR.
    const int y = c.nameCharacter;
    s.Notify("textDocument/didChange",
             Json{{"textDocument", {{"uri", "file:///p.php"}, {"version", 2}}},
                  {"contentChanges",
                   {{{"range", TSession::Range(2, y, 2, y + 1)}, {"text", "Zed"}},
                    {{"range", TSession::Range(3, 0, 3, 0)}, {"text", "function f() {}"}}}}});
    const Json symbols = SymbolsOf(s, "file:///p.php")["result"];
    ASSERT_EQ(symbols.size(), 2u);
    EXPECT_EQ(symbols[0]["name"], "Zed");
    // The replacement is three ASCII letters, so the name is three units wide in either encoding;
    // only its start differs.
    EXPECT_EQ(symbols[0]["selectionRange"], TSession::Range(2, y, 2, y + 3));
    EXPECT_EQ(symbols[1]["name"], "f");
    EXPECT_EQ(symbols[1]["range"], TSession::Range(3, 0, 3, 15));
  }
}

TEST(Positions, FullChangesAndPositionsPastTheEnd) {
  TSession s;
  s.Initialize(kHierarchical);
  s.Open("file:///q.php", "<?php class A {}");
  // A change without a range replaces the whole text, so class A must be gone from the symbols
  // below.
  s.Notify("textDocument/didChange",
           Json{{"textDocument", {{"uri", "file:///q.php"}, {"version", 2}}},
                {"contentChanges", {{{"text", "<?php\nclass B {}\n"}}}}});
  // Past the end of a line, and past the last line: the end of each.
  s.Notify("textDocument/didChange",
           Json{{"textDocument", {{"uri", "file:///q.php"}, {"version", 3}}},
                {"contentChanges",
                 {{{"range", TSession::Range(1, 500, 1, 900)}, {"text", " class C {}"}},
                  {{"range", TSession::Range(40, 0, 41, 3)}, {"text", "function g() {} g"}}}}});
  const Json symbols = SymbolsOf(s, "file:///q.php")["result"];
  ASSERT_EQ(symbols.size(), 3u);
  EXPECT_EQ(symbols[0]["name"], "B");
  EXPECT_EQ(symbols[1]["name"], "C");
  EXPECT_EQ(symbols[2]["name"], "g");
  EXPECT_EQ(symbols[2]["range"]["start"], TSession::Pos(2, 0));

  // Past the end of the text: the end of its last word, the call of g.
  const Json definition = s.Request(
      "textDocument/definition",
      Json{{"textDocument", {{"uri", "file:///q.php"}}}, {"position", TSession::Pos(99, 99)}});
  // The answer points at the name in the declaration, not at the word under the cursor: "function
  // " is 9 characters, so g covers columns 9 to 10.
  EXPECT_EQ(definition["result"],
            Json::array({Json{{"uri", "file:///q.php"}, {"range", TSession::Range(2, 9, 2, 10)}}}));
  // A change of a document that was never opened is logged, not applied.
  s.Notify("textDocument/didChange",
           Json{{"textDocument", {{"uri", "file:///none.php"}, {"version", 2}}},
                {"contentChanges", {{{"text", "x"}}}}});
  bool logged = false;
  for (const Json& m : s.Sent())
    if (m.value("method", "") == "window/logMessage" &&
        m["params"]["message"].get<std::string>().find("none.php") != std::string::npos)
      logged = true;
  EXPECT_TRUE(logged);
}

TEST(Positions, LineIndexCountsUnitsOfTheChosenEncoding) {
  // Byte offsets: a is 0, é starts at 1, the emoji at 3, z is 7, CR 8, LF 9 and b 10, for a size
  // of 11.
  const std::string text = "a\xc3\xa9\xf0\x9f\x98\x80z\r\nb";  // a é 😀 z CR LF b
  TLineIndex utf16(text, TTextEncoding::Utf8, TPositionEncoding::Utf16);
  TLineIndex utf8(text, TTextEncoding::Utf8, TPositionEncoding::Utf8);
  // Before z stand 1 + 1 + 2 = 4 UTF-16 units, but 1 + 2 + 4 = 7 UTF-8 units.
  EXPECT_EQ(utf16.ToPosition(7), (TPosition{0, 4}));
  EXPECT_EQ(utf8.ToPosition(7), (TPosition{0, 7}));
  EXPECT_EQ(utf16.ToPosition(9), (TPosition{0, 5}));  // inside the line break: its start
  EXPECT_EQ(utf16.ToPosition(10), (TPosition{1, 0}));
  EXPECT_EQ(utf16.ToOffset({0, 3}), 7u);  // inside the emoji: after it
  EXPECT_EQ(utf16.ToOffset({0, 4}), 7u);
  // A column past the end of the line stops before its line break, at the CR, while a line past
  // the last one gives the end of the text.
  EXPECT_EQ(utf16.ToOffset({0, 80}), 8u);
  EXPECT_EQ(utf16.ToOffset({7, 0}), text.size());
  // Latin-1 text: one byte, one UTF-16 unit; two UTF-8 units above 0x7F.
  const std::string latin1 = "caf\xe9!";
  // Offset 5 is the end of the text. Its five bytes are five UTF-16 units, but é would take two
  // bytes in UTF-8, hence 3 + 2 + 1 = 6 there.
  EXPECT_EQ(TLineIndex(latin1, TTextEncoding::Latin1, TPositionEncoding::Utf16).ToPosition(5),
            (TPosition{0, 5}));
  EXPECT_EQ(TLineIndex(latin1, TTextEncoding::Latin1, TPositionEncoding::Utf8).ToPosition(5),
            (TPosition{0, 6}));
}

// Lines and the line of an offset, with line feeds only and with CR LF
// and lone CRs mixed in.
TEST(Positions, LineIndexLinesAndTheLineOfAnOffset) {
  const struct {
    std::string text;
    std::vector<std::string> lines;
    std::vector<int> lineOf;  // the line of each byte offset, the end included
  } cases[] = {
      {"", {""}, {0}},
      {"a\nbc\n", {"a", "bc", ""}, {0, 0, 1, 1, 1, 2}},
      {"a\r\nb\rc\n\n", {"a", "b", "c", "", ""}, {0, 0, 0, 1, 1, 2, 2, 3, 4}},
      {"\r\r\nx", {"", "", "x"}, {0, 1, 1, 2, 2}},
  };
  for (const auto& c : cases) {
    // Printed with escapes, since raw CR and LF would make the cases impossible to tell apart in a
    // failure message.
    SCOPED_TRACE(::testing::PrintToString(c.text));
    const TLineIndex index(c.text, TTextEncoding::Utf8, TPositionEncoding::Utf16);
    std::vector<std::string> lines;
    for (int i = 0; i < index.LineCount(); ++i) lines.emplace_back(index.Line(i));
    EXPECT_EQ(lines, c.lines);
    std::vector<int> lineOf;
    // The offset equal to the size is valid too and belongs to the last line, so an empty text
    // still yields one entry.
    for (std::size_t at = 0; at <= c.text.size(); ++at) {
      lineOf.push_back(index.LineOf(static_cast<long long>(at)));
      // LineOf and ToPosition must agree at each offset, also between the CR and the LF of one
      // break.
      EXPECT_EQ(lineOf.back(), index.ToPosition(static_cast<long long>(at)).line) << at;
    }
    EXPECT_EQ(lineOf, c.lineOf);
  }
}

class Disk : public TWorkspaceTest {};

TEST_F(Disk, ADocumentNeverOpenedIsReadFromDiskLatin1WhenNotUtf8) {
  // A lone 0xE9 byte followed by a space or a quote is not valid UTF-8, which is what makes the
  // server read the file as Latin-1.
  Write("old.php", "<?php\n/* caf\xe9 */ class Cafe {}\ndefine('GREETING', 'h\xe9');\n");
  TSession s;
  s.Initialize(kHierarchical);
  const Json symbols = SymbolsOf(s, Uri("old.php"))["result"];
  ASSERT_EQ(symbols.size(), 2u);
  EXPECT_EQ(symbols[0]["name"], "Cafe");
  // The é is one byte in the file and one UTF-16 unit, so the comment and "class " put the name at
  // column 17.
  EXPECT_EQ(symbols[0]["selectionRange"], TSession::Range(1, 17, 1, 21));
  EXPECT_EQ(symbols[1]["name"], "GREETING");
  // The value comes back in UTF-8, where the single byte 0xE9 has become the two bytes C3 A9.
  EXPECT_EQ(symbols[1]["detail"], "= h\xc3\xa9");
  const Json missing = SymbolsOf(s, Uri("missing.php"));
  EXPECT_EQ(missing["error"]["code"], TErrorCode::InvalidParams);
  // This URI names no file on disk and the document was not opened, so there is no text to read.
  // Like the missing file above, it gives an error and not an empty list, which would look like a
  // file without symbols.
  EXPECT_EQ(SymbolsOf(s, "untitled:Untitled-1")["error"]["code"], TErrorCode::InvalidParams);
}

}  // namespace
}  // namespace quarvel::lsp
