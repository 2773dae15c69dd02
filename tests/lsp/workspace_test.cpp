// Workspace symbols and definitions over the PHP files of the workspace
// folder, kept current when files change.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "tests/lsp/lsp_session.h"

namespace quarvel::lsp {
namespace {

using test::TSession;

class Workspace : public test::TWorkspaceTest {
 protected:
  void SetUp() override {
    TWorkspaceTest::SetUp();
    Write("app/a.php",
          "<?php\n"
          "require_once 'lib/b.php';\n"
          "include (\"lib/missing.php\");\n"
          "include $dir . '/b.php';\n"
          "class Alpha extends Base implements Named {\n"
          "  function run() { return helper(LIMIT) + limit(); }\n"
          "}\n");
    Write("app/lib/b.php",
          "<?php\n"
          "define('LIMIT', 10);\n"
          "interface Named { function name(); }\n"
          "class Base {\n  const LIMIT = '3';\n  var $baseName;\n}\n"
          "function helper($n) { return $n; }\n");
    Write("app/notes.txt", "class NotPhp {}\n");
    session_.Initialize(Json::object(), PathToUri((root_ / "app").string()));
  }

  std::vector<std::string> SymbolNames(const std::string& query) {
    Json answer = session_.Request("workspace/symbol", Json{{"query", query}});
    std::vector<std::string> names;
    for (const Json& s : answer["result"]) {
      std::string name = s["name"];
      if (s.contains("containerName")) name = s["containerName"].get<std::string>() + "::" + name;
      names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Where a definition request on `line`:`character` of a.php leads, as
  // "FILE:LINE:CHARACTER" per location.
  std::vector<std::string> DefinitionAt(int line, int character) {
    Json answer = session_.Request("textDocument/definition",
                                   Json{{"textDocument", {{"uri", Uri("app/a.php")}}},
                                        {"position", TSession::Pos(line, character)}});
    std::vector<std::string> places;
    if (answer["result"].is_null()) return places;
    for (const Json& location : answer["result"]) {
      std::string uri = location["uri"];
      places.push_back(uri.substr(uri.rfind('/') + 1) + ":" +
                       std::to_string(location["range"]["start"]["line"].get<int>()) + ":" +
                       std::to_string(location["range"]["start"]["character"].get<int>()));
    }
    return places;
  }

  TSession session_;
};

TEST_F(Workspace, SymbolsOfEveryPhpFileByCaseInsensitiveSubstring) {
  using V = std::vector<std::string>;
  EXPECT_EQ(SymbolNames("BASE"), (V{"Base", "Base::$baseName"}));
  EXPECT_EQ(SymbolNames("limit"), (V{"Base::LIMIT", "LIMIT"}));
  EXPECT_EQ(SymbolNames("notphp"), V{});
  EXPECT_EQ(SymbolNames("").size(), 9u);  // includes are not symbols of the workspace
}

TEST_F(Workspace, DefinitionOfANameAcrossFilesAndOfAnInclude) {
  using V = std::vector<std::string>;
  EXPECT_EQ(DefinitionAt(4, 22), (V{"b.php:3:6"}));   // extends Base
  EXPECT_EQ(DefinitionAt(4, 40), (V{"b.php:2:10"}));  // implements Named
  EXPECT_EQ(DefinitionAt(5, 28), (V{"b.php:7:9"}));   // helper( call
  EXPECT_EQ(DefinitionAt(5, 37), (V{"b.php:1:8"}));   // LIMIT: the define, not the class constant
  EXPECT_EQ(DefinitionAt(5, 46), V{});                // limit(): no such function
  EXPECT_EQ(DefinitionAt(4, 8), (V{"a.php:4:6"}));    // the class itself
  EXPECT_EQ(DefinitionAt(1, 16), (V{"b.php:0:0"}));   // the file a plain include names
  EXPECT_EQ(DefinitionAt(2, 12), V{});                // a file that does not exist
  EXPECT_EQ(DefinitionAt(3, 20), V{});                // not a plain string
}

TEST_F(Workspace, AnIncludeWrittenFromTheFilesFolderLeadsBesideIt) {
  using V = std::vector<std::string>;
  session_.Open(Uri("app/a.php"),
                "<?php\n"
                "require_once __DIR__ . '/lib/b.php';\n"
                "include(dirname(__FILE__) . \"/lib/b.php\");\n"
                "require __DIR__ . '/lib/gone.php';\n"
                "include __DIR__ . $name;\n"
                "require __DIR__ . 'b.php';\n");
  EXPECT_EQ(DefinitionAt(1, 3), (V{"b.php:0:0"}));
  EXPECT_EQ(DefinitionAt(2, 3), (V{"b.php:0:0"}));
  EXPECT_EQ(DefinitionAt(3, 3), V{});  // no such file
  EXPECT_EQ(DefinitionAt(4, 3), V{});  // not a plain string
  EXPECT_EQ(DefinitionAt(5, 3), V{});  // "appb.php", beside the folder
}

TEST_F(Workspace, OpenDocumentsAndChangedFilesAreSeen) {
  using V = std::vector<std::string>;
  // An open document counts as it is in the editor, not as it is on disk.
  session_.Open(Uri("app/lib/b.php"), "<?php class Basement {}");
  EXPECT_EQ(SymbolNames("base"), (V{"Basement"}));
  session_.Notify("textDocument/didClose", Json{{"textDocument", {{"uri", Uri("app/lib/b.php")}}}});
  EXPECT_EQ(SymbolNames("base"), (V{"Base", "Base::$baseName"}));

  // A file written on disk, then reported as changed; one that is deleted.
  Write("app/lib/c.php", "<?php function baseline() {}");
  std::filesystem::remove(root_ / "app/lib/b.php");
  session_.Notify("workspace/didChangeWatchedFiles",
                  Json{{"changes",
                        {{{"uri", Uri("app/lib/c.php")}, {"type", 1}},
                         {{"uri", Uri("app/lib/b.php")}, {"type", 3}}}}});
  session_.Server().Index()->WaitIdle();
  EXPECT_EQ(SymbolNames("base"), (V{"baseline"}));

  Write("app/lib/c.php", "<?php function basement2() {}");
  session_.Notify("textDocument/didSave", Json{{"textDocument", {{"uri", Uri("app/lib/c.php")}}}});
  session_.Server().Index()->WaitIdle();
  EXPECT_EQ(SymbolNames("base"), (V{"basement2"}));
}

// A file written by many appends is read once per burst of changes, not
// once per change, and a file made meanwhile is not queued behind them.
TEST(WorkspaceIndex, ChangesOfOneFileInABurstAreReadOnce) {
  test::TWorkspaceTest::TempDir dir;
  const std::string log = (dir.path / "log.php").string();
  std::ofstream(log) << "<?php class Logged {}\n";
  TWorkspaceIndex index(TPositionEncoding::Utf16, [](TMessageType, const std::string&) {});
  index.Start({dir.path.string()});
  ASSERT_TRUE(index.WaitReady({}));
  index.WaitIdle();
  const std::size_t before = index.Stats().bytes;
  for (int i = 0; i < 1000; ++i) {
    std::ofstream(log, std::ios::app) << "//\n";
    index.Refresh(log);
  }
  std::ofstream((dir.path / "new.php").string()) << "<?php class Fresh {}\n";
  index.Refresh((dir.path / "new.php").string());
  index.WaitIdle();
  const std::size_t size = std::filesystem::file_size(log);
  const std::size_t read = index.Stats().bytes - before;
  // One read of each (two of the log should the burst outlast kMaxDelay).
  EXPECT_GE(read, size);
  EXPECT_LE(read, 2 * size + 64) << "read " << read << " bytes of a " << size << "-byte file";
  std::set<std::string> names;
  index.ForEach([&](const std::string&, const TFileSymbols& file) {
    for (const TSymbolEntry& e : file.symbols) names.insert(e.name);
  });
  EXPECT_EQ(names, (std::set<std::string>{"Logged", "Fresh"}));
}

}  // namespace
}  // namespace quarvel::lsp
