// Definition, hover, ranked search and folding over a small workspace with
// namespaces, `use` lines and inheritance across files.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "tests/lsp/lsp_session.h"

namespace quarvel::lsp {
namespace {

using test::TSession;

const std::map<std::string, std::string> kFiles = {
    {"model/base.php",
     "<?php\n"
     "namespace App\\Model;\n"
     "\n"
     "/**\n"
     " * The root of every model.\n"
     " */\n"
     "abstract class Base implements Stored {\n"
     "  const TABLE = 'base';\n"
     "  protected $id;\n"
     "  public static $count = 0;\n"
     "\n"
     "  /** Saves the model. */\n"
     "  public function save($force = false) { return $this->validate(); }\n"
     "  protected function validate() { return true; }\n"
     "  public static function create() { return new static(); }\n"
     "}\n"
     "interface Stored { const VERSION = '2'; function key(); }\n"},
    {"model/user.php",
     "<?php\n"
     "namespace App\\Model;\n"
     "\n"
     "use Lib\\Parser;\n"
     "use Lib\\Tool as Helper;\n"
     "\n"
     "class User extends Base {\n"
     "  const TABLE = 'users';\n"
     "  private $name;\n"
     "\n"
     "  public function save($force = false) {\n"
     "    $this->name = trim($this->name);\n"
     "    parent::save();\n"
     "    self::TABLE . static::VERSION;\n"
     "    static::create();\n"
     "    Base::TABLE . Base::$count;\n"
     "    $p = new Parser();\n"
     "    $p->parse($this->id);\n"
     "    Helper::run();\n"
     "    $x = User::class;\n"
     "    return $this->validate() . $this->key();\n"
     "  }\n"
     "}\n"},
    {"lib/parser.php",
     "<?php\n"
     "namespace Lib;\n"
     "class Parser { function parse($text) { } }\n"
     "class Tool { static function run() { } }\n"},
    {"other/parser.php",
     "<?php\n"
     "namespace Other;\n"
     "class Parser { function parse($other) { } }\n"},
    {"loops.php",
     "<?php\n"
     "class Loop extends Loop { function spin() { return $this->missing(); } }\n"
     "class Ping extends Pong { }\n"
     "class Pong extends Ping { function run() { return $this->gone() . parent::gone(); } }\n"},
};

class Members : public test::TWorkspaceTest {
 protected:
  void SetUp() override {
    TWorkspaceTest::SetUp();
    for (const auto& [name, text] : kFiles) Write(name, text);
    session_.Initialize(Json{{"textDocument", {{"hover", {{"contentFormat", {"markdown"}}}}}}},
                        PathToUri(root_.string()));
  }

  // The position of the `delta`th byte of the first `snippet` in `file`.
  static TPosition At(const std::string& file, const std::string& snippet, int delta = 0) {
    const std::string& text = kFiles.at(file);
    const std::size_t at = text.find(snippet);
    EXPECT_NE(at, std::string::npos) << snippet;
    const std::size_t offset = at + static_cast<std::size_t>(delta);
    const std::size_t lineStart = text.rfind('\n', offset - 1) + 1;
    return {
        static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(offset), '\n')),
        static_cast<int>(offset - lineStart)};
  }
  static std::string Where(const std::string& file, const std::string& snippet, int delta = 0) {
    const TPosition p = At(file, snippet, delta);
    return file + ":" + std::to_string(p.line) + ":" + std::to_string(p.character);
  }

  Json Ask(const std::string& method, const std::string& file, TPosition p) {
    return session_.Request(method, Json{{"textDocument", {{"uri", Uri(file)}}},
                                         {"position", TSession::Pos(p.line, p.character)}});
  }

  std::vector<std::string> Definition(const std::string& file, TPosition p) {
    Json answer = Ask("textDocument/definition", file, p);
    EXPECT_FALSE(answer.contains("error")) << answer.dump();
    std::vector<std::string> places;
    if (answer["result"].is_null()) return places;
    const std::string prefix = PathToUri(root_.string()) + "/";
    for (const Json& location : answer["result"]) {
      places.push_back(location["uri"].get<std::string>().substr(prefix.size()) + ":" +
                       std::to_string(location["range"]["start"]["line"].get<int>()) + ":" +
                       std::to_string(location["range"]["start"]["character"].get<int>()));
    }
    return places;
  }

  TSession session_;
};

using V = std::vector<std::string>;

TEST_F(Members, DefinitionOfMembersThroughTheCursorsClassItsParentsAndNamedClasses) {
  const std::string user = "model/user.php";
  const std::string base = "model/base.php";
  const struct {
    const char* snippet;  // in user.php, the cursor on its `delta`th byte
    int delta;
    V expected;
  } cases[] = {
      {"$this->name =", 8, {Where(user, "$name;")}},                   // own property
      {"parent::save", 9, {Where(base, "save($force")}},               // the parent's method
      {"self::TABLE", 7, {Where(user, "TABLE = 'users'")}},            // own constant first
      {"static::VERSION", 9, {Where(base, "VERSION = '2'")}},          // an interface's constant
      {"static::create", 9, {Where(base, "create()")}},                // inherited static method
      {"Base::TABLE", 7, {Where(base, "TABLE = 'base'")}},             // a named class
      {"Base::$count", 8, {Where(base, "$count")}},                    // its static property
      {"$this->id", 7, {Where(base, "$id;")}},                         // an inherited property
      {"$this->validate", 8, {Where(base, "validate() {")}},           // an inherited method
      {"$this->key", 7, {Where(base, "key();")}},                      // declared by an interface
      {"Helper::run", 8, {Where("lib/parser.php", "run()")}},          // through a `use ... as`
      {"new Parser", 5, {Where("lib/parser.php", "Parser {")}},        // the imported class only
      {"use Lib\\Parser", 10, {Where("lib/parser.php", "Parser {")}},  // a `use` line's full name
      {"User::class", 7, {Where(user, "User extends")}},               // ::class is the class
      {"extends Base", 9, {Where(base, "Base implements")}},
      // The class of $p is unknown: every parse method, capped.
      {"$p->parse",
       5,
       {Where("lib/parser.php", "parse($text"), Where("other/parser.php", "parse($other")}},
      // A method's own name at its declaration: the method it overrides.
      {"function save", 10, {Where(base, "save($force")}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Definition(user, At(user, c.snippet, c.delta)), c.expected) << c.snippet;

  // A method that overrides nothing leads to itself.
  EXPECT_EQ(Definition(base, At(base, "function validate", 10)), V{Where(base, "validate() {")});
}

TEST_F(Members, AClassThatExtendsItselfOrACycleEndsTheChain) {
  const std::string loops = "loops.php";
  EXPECT_EQ(Definition(loops, At(loops, "missing")), V{});
  EXPECT_EQ(Definition(loops, At(loops, "this->gone", 6)), V{});
  EXPECT_EQ(Definition(loops, At(loops, "parent::gone", 9)), V{});
  // A method of a class in a cycle that overrides nothing: itself.
  EXPECT_EQ(Definition(loops, At(loops, "function spin", 9)), V{Where(loops, "spin()")});
}

TEST_F(Members, AMemberNameThatManyClassesDefineGivesACappedAnswerSameFileFirst) {
  std::string many = "<?php\n";
  for (int i = 0; i < 10000; ++i)
    many += "class C" + std::to_string(i) + " { function handle() { } }\n";
  Write("many.php", many);
  Write("caller.php",
        "<?php\nclass Caller {\n  function handle() { }\n  function go($x) { $x->handle(); }\n}\n"
        "class Near { function handle() { } }\n");
  session_.Notify(
      "workspace/didChangeWatchedFiles",
      Json{{"changes",
            {{{"uri", Uri("many.php")}, {"type", 1}}, {{"uri", Uri("caller.php")}, {"type", 1}}}}});
  session_.Server().Index()->WaitIdle();
  const V found = Definition("caller.php", TPosition{3, 28});
  ASSERT_EQ(found.size(), 100u);
  EXPECT_EQ(found[0], "caller.php:2:11");  // the caller's own class
  EXPECT_EQ(found[1], "caller.php:5:22");  // then its file
}

TEST_F(Members, HoverShowsTheHeaderAndTheDocComment) {
  const std::string user = "model/user.php";
  const struct {
    std::string file;
    TPosition at;
    std::string markdown;
  } cases[] = {
      {user, At(user, "parent::save", 9),
       "```php\n// Base\npublic function save($force = false)\n```\n\nSaves the model."},
      {user, At(user, "extends Base", 9),
       "```php\nabstract class Base implements Stored\n```\n\nThe root of every model."},
      {user, At(user, "User extends"), "```php\nclass User extends Base\n```"},
      {user, At(user, "self::TABLE", 7), "```php\n// User\nconst TABLE = 'users'\n```"},
      {user, At(user, "Base::$count", 8), "```php\n// Base\npublic static $count = 0\n```"},
      // On a method's own declaration: that method, not the one it overrides.
      {user, At(user, "function save", 10),
       "```php\n// User\npublic function save($force = false)\n```"},
  };
  for (const auto& c : cases) {
    Json answer = Ask("textDocument/hover", c.file, c.at);
    EXPECT_EQ(answer["result"]["contents"]["kind"], "markdown");
    EXPECT_EQ(answer["result"]["contents"]["value"], c.markdown)
        << c.at.line << ":" << c.at.character;
  }
  EXPECT_TRUE(Ask("textDocument/hover", user, At(user, "    $p = new")).at("result").is_null());
}

TEST_F(Members, SearchRanksExactPrefixWordStartsAndSubstringsAndNamesTheNamespace) {
  Write("more.php",
        "<?php\nclass TitleValue { }\nfunction user_list() { }\nclass PowerUser { }\n"
        "class UserGroup { function user() { } }\n");
  session_.Notify("workspace/didChangeWatchedFiles",
                  Json{{"changes", {{{"uri", Uri("more.php")}, {"type", 1}}}}});
  session_.Server().Index()->WaitIdle();
  auto search = [&](const std::string& query) {
    Json answer = session_.Request("workspace/symbol", Json{{"query", query}});
    V names;
    for (const Json& s : answer["result"]) {
      std::string name = s["name"];
      if (s.contains("containerName")) name = s["containerName"].get<std::string>() + " " + name;
      names.push_back(name);
    }
    return names;
  };
  EXPECT_EQ(search("user"),
            (V{"App\\Model User", "UserGroup user", "UserGroup", "user_list", "PowerUser"}));
  EXPECT_EQ(search("TtlVal"), V{"TitleValue"});
  // The exact names (the methods) before the prefixes (the classes).
  EXPECT_EQ(search("parse"),
            (V{"Lib\\Parser parse", "Other\\Parser parse", "Lib Parser", "Other Parser"}));
}

TEST_F(Members, FoldingOfDocCommentsAndImports) {
  Json answer = session_.Request("textDocument/foldingRange",
                                 Json{{"textDocument", {{"uri", Uri("model/user.php")}}}});
  V folds;
  for (const Json& f : answer["result"])
    folds.push_back(std::to_string(f["startLine"].get<int>()) + "-" +
                    std::to_string(f["endLine"].get<int>()) + " " + f.value("kind", ""));
  std::sort(folds.begin(), folds.end());
  EXPECT_EQ(folds, (V{"10-21 ", "3-4 imports", "6-22 "}));
  answer = session_.Request("textDocument/foldingRange",
                            Json{{"textDocument", {{"uri", Uri("model/base.php")}}}});
  EXPECT_EQ(answer["result"][0], (Json{{"startLine", 3}, {"endLine", 5}, {"kind", "comment"}}));
}

}  // namespace
}  // namespace quarvel::lsp
