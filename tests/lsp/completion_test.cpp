// Completion, signature help, and the types that hover and the outline
// show, over a small workspace with namespaces, imports, parents and
// traits.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "tests/lsp/lsp_session.h"

namespace quarvel::lsp {
namespace {

using test::TSession;
using V = std::vector<std::string>;

const std::map<std::string, std::string> kFiles = {
    {"lib/base.php",
     "<?php\n"
     "namespace Lib;\n"
     "\n"
     "trait Greets { public function greet(string $who = 'you'): string { return $who; } }\n"
     "abstract class Base {\n"
     "  use Greets;\n"
     "  protected const LIMIT = 3;\n"
     "  protected ?int $size = null;\n"
     "  /** Makes one. */\n"
     "  public static function make(int $n, array &$into = [1, 2], string ...$tags): static {\n"
     "    return new static();\n"
     "  }\n"
     "  public function saveAll() { }\n"
     "  public function __construct() { }\n"
     "}\n"
     "function save_everything(): void { }\n"
     "function savepoint() { }\n"},
    {"lib/other.php",
     "<?php\n"
     "namespace Other;\n"
     "class Saver { }\n"},
};

class Completion : public test::TWorkspaceTest {
 protected:
  void SetUp() override {
    TWorkspaceTest::SetUp();
    for (const auto& [name, text] : kFiles) Write(name, text);
    session_.Initialize(
        Json{{"textDocument", {{"documentSymbol", {{"hierarchicalDocumentSymbolSupport", true}}}}}},
        PathToUri(root_.string()), Json{{"diagnostics", false}});
  }

  // Opens `text` as app.php and asks `method` where `|` stands in it (the
  // bar taken out).
  Json AskAt(const std::string& method, std::string text) {
    const std::size_t bar = text.find('|');
    text.erase(bar, 1);
    const int line = static_cast<int>(std::count(text.begin(), text.begin() + bar, '\n'));
    const std::size_t lineStart = bar == 0 ? 0 : text.rfind('\n', bar - 1) + 1;
    const std::string uri = Uri("app.php");
    session_.Open(uri, text);
    const Json answer = session_.Request(
        method, Json{{"textDocument", {{"uri", uri}}},
                     {"position", TSession::Pos(line, static_cast<int>(bar - lineStart))}});
    session_.Notify("textDocument/didClose", Json{{"textDocument", {{"uri", uri}}}});
    EXPECT_FALSE(answer.contains("error")) << answer.dump();
    return answer["result"];
  }

  // The labels of the completion items, in their order.
  V Labels(const std::string& text) {
    const Json result = AskAt("textDocument/completion", text);
    V labels;
    for (const Json& item : result["items"]) labels.push_back(item["label"]);
    return labels;
  }

  TSession session_;
};

TEST_F(Completion, MembersOfTheKnownClassUpItsParentsAndTraits) {
  const std::string head =
      "<?php\nnamespace App;\nuse Lib\\Base;\nclass Job extends Base {\n"
      "  private $sent;\n  const KIND = 1;\n  public function run() {\n";
  const std::string tail = "\n  }\n}\n";
  const struct {
    const char* at;
    V labels;
  } cases[] = {
      // The class's own members, its parent's and the trait's, ranked as
      // the workspace search ranks (methods and constants before member
      // variables, shorter names first, then by file); no constants after ->.
      {"$this->|", {"run", "make", "greet", "saveAll", "__construct", "sent", "size"}},
      {"$this->s|", {"saveAll", "sent", "size", "__construct"}},
      {"self::|",
       {"run", "KIND", "make", "LIMIT", "greet", "saveAll", "__construct", "$sent", "$size"}},
      {"parent::__|", {"__construct"}},
      {"static::$|", {"$sent", "$size"}},
      {"parent::m|", {"make", "LIMIT"}},  // a prefix before a substring
      {"Base::L|", {"LIMIT", "saveAll"}},
      {"\\Lib\\Base::g|", {"greet"}},
      // An object whose class is unknown: nothing rather than a guess.
      {"$job->|", {}},
      // Not inside a string or a comment.
      {"'$this->|'", {}},
      {"// $this->|", {}},
  };
  for (const auto& c : cases) {
    V got = Labels(head + c.at + tail);
    EXPECT_EQ(got, c.labels) << c.at;
  }
}

TEST_F(Completion, NamesInScopeRankedWithTheirHeaderAndTheTextToInsert) {
  const Json result = AskAt("textDocument/completion", "<?php\nnamespace Lib;\nsave|");
  std::map<std::string, Json> items;
  V labels;
  for (const Json& item : result["items"]) {
    labels.push_back(item["label"]);
    items[item["label"]] = item;
  }
  // Prefix matches before word starts; classes before functions; no members.
  EXPECT_EQ(labels, (V{"Saver", "savepoint", "save_everything"}));
  EXPECT_EQ(items["save_everything"]["detail"], "function save_everything(): void");
  EXPECT_EQ(items["save_everything"]["kind"], 3);
  EXPECT_EQ(items["Saver"]["kind"], 7);
  // A function of the namespace goes in by its name, a class of another
  // namespace in full.
  EXPECT_EQ(items["savepoint"]["textEdit"]["newText"], "savepoint");
  EXPECT_EQ(items["Saver"]["textEdit"]["newText"], "\\Other\\Saver");
  EXPECT_EQ(items["Saver"]["textEdit"]["range"], TSession::Range(2, 0, 2, 4));

  // A qualified name: what that namespace declares, its last part put in.
  EXPECT_EQ(Labels("<?php\nnamespace App;\n\\Lib\\sa|"), (V{"savepoint", "save_everything"}));
  EXPECT_EQ(Labels("<?php\nnamespace App;\nuse Other as O;\nnew O\\S|"), V{"Saver"});
  EXPECT_EQ(Labels("<?php\nnamespace App;\nLib\\sa|"), V{});  // App\Lib is no namespace here

  // After `new`: classes only; an imported class by its alias.
  EXPECT_EQ(Labels("<?php\nuse Other\\Saver as S;\nnew Sa|"), V{"Saver"});
  const Json imported = AskAt("textDocument/completion", "<?php\nuse Other\\Saver;\nnew Sa|");
  EXPECT_EQ(imported["items"][0]["textEdit"]["newText"], "Saver");
  // The header and doc comment of a member.
  const Json make = AskAt("textDocument/completion", "<?php\n\\Lib\\Base::ma|");
  ASSERT_EQ(make["items"].size(), 1u);
  EXPECT_EQ(make["items"][0]["detail"],
            "public static function make(int $n, array &$into = [1, 2], string ...$tags): static");
  EXPECT_EQ(make["items"][0]["documentation"]["value"], "Makes one.");
  EXPECT_EQ(make["items"][0]["kind"], 2);
}

TEST_F(Completion, SignatureHelpMarksTheParameterTheCursorIsIn) {
  const std::string make =
      "public static function make(int $n, array &$into = [1, 2], string ...$tags): static";
  const struct {
    const char* text;
    int active;  // -1: no signature
  } cases[] = {
      {"\\Lib\\Base::make(|", 0},
      {"\\Lib\\Base::make(1, |", 1},
      {"\\Lib\\Base::make(1, [3, 4|", 1},             // a comma inside an array is no argument's
      {"\\Lib\\Base::make(1, $a, 'x,y', 'z', |", 2},  // every further one goes to ...$tags
      {"\\Lib\\Base::make(f(1, |", -1},               // the inner call, unknown
      {"\\Lib\\Base::make(1) + |", -1},               // after the call
  };
  for (const auto& c : cases) {
    const Json result = AskAt("textDocument/signatureHelp", std::string("<?php\n") + c.text);
    if (c.active < 0) {
      EXPECT_TRUE(result.is_null()) << c.text << ": " << result.dump();
      continue;
    }
    ASSERT_TRUE(result.is_object()) << c.text;
    EXPECT_EQ(result["signatures"][0]["label"], make) << c.text;
    EXPECT_EQ(result["activeParameter"], c.active) << c.text;
    EXPECT_EQ(result["signatures"][0]["parameters"],
              Json::parse(R"([{"label":"int $n"},{"label":"array &$into = [1, 2]"},
                              {"label":"string ...$tags"}])"));
  }
  // A constructor through `new`, found up the parents; a trait's method.
  const Json greet =
      AskAt("textDocument/signatureHelp",
            "<?php\nclass J extends \\Lib\\Base { function f() { $this->greet(|) } }");
  EXPECT_EQ(greet["signatures"][0]["label"], "public function greet(string $who = 'you'): string");
}

TEST_F(Completion, HoverAndTheOutlineShowTypesOnOneLine) {
  const Json hover = AskAt("textDocument/hover", "<?php\n\\Lib\\Base::ma|ke();");
  EXPECT_EQ(hover["contents"]["value"],
            "```php\n// Base\n"
            "public static function make(int $n, array &$into = [1, 2], string ...$tags): static\n"
            "```\n\nMakes one.");
  const Json size = AskAt("textDocument/hover",
                          "<?php\nclass J extends \\Lib\\Base { function f() { $this->si|ze; } }");
  EXPECT_EQ(size["contents"]["value"], "```php\n// Base\nprotected ?int $size = null\n```");

  const std::string uri = Uri("lib/wrapped.php");
  session_.Open(uri, "<?php\nfunction wrapped(\n  int $a,\n  string $b = 'x'\n): ?array {\n}\n");
  const Json outline =
      session_.Request("textDocument/documentSymbol", Json{{"textDocument", {{"uri", uri}}}});
  ASSERT_EQ(outline["result"].size(), 1u);
  EXPECT_EQ(outline["result"][0]["detail"], "(int $a, string $b = 'x'): ?array");
}

}  // namespace
}  // namespace quarvel::lsp
