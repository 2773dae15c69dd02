// Definition, hover, ranked search and folding over a small workspace with
// namespaces, `use` lines and inheritance across files.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "tests/lsp/lsp_session.h"

namespace quarvel::lsp {
namespace {

using test::TSession;

// Asks a running server about small PHP files and compares the places, hover texts, symbols and
// folds it answers with. The fixture writes this map to disk and then initializes the session on
// that directory. Expected positions are computed from the same texts, so both sides of a
// comparison come from one source. Tests that need more files write them later and announce them
// as changed, then wait for the index before asking.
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

// Joins the directory on disk with a session that has it as its root. The helpers turn snippets
// into positions, and answers into short `file:line:character` strings that can be compared
// directly.
class Members : public test::TWorkspaceTest {
 protected:
  void SetUp() override {
    // Must come first: it creates `root_`, which Write and the root URI below depend on.
    TWorkspaceTest::SetUp();
    for (const auto& [name, text] : kFiles) Write(name, text);
    // The client announces markdown for hovers here, which the hover test relies on when it
    // expects the kind `markdown`.
    session_.Initialize(Json{{"textDocument", {{"hover", {{"contentFormat", {"markdown"}}}}}}},
                        PathToUri(root_.string()));
  }

  // The position of the `delta`th byte of the first `snippet` in `file`.
  static TPosition At(const std::string& file, const std::string& snippet, int delta = 0) {
    // An unknown file name throws here, so a misspelt one cannot pass unnoticed. Only the files of
    // the map can be used; for files written by Add, the tests give positions by hand.
    const std::string& text = kFiles.at(file);
    const std::size_t at = text.find(snippet);
    EXPECT_NE(at, std::string::npos) << snippet;
    const std::size_t offset = at + static_cast<std::size_t>(delta);
    // On the first line rfind finds nothing and returns npos, and adding 1 wraps it to 0, the
    // start of the text. Searching from `offset - 1` keeps a position on a line break in the line
    // that it ends.
    const std::size_t lineStart = text.rfind('\n', offset - 1) + 1;
    return {
        static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(offset), '\n')),
        static_cast<int>(offset - lineStart)};
  }
  // Gives the same form as Definition does, so an expected place reads for example
  // `model/user.php:8:10`.
  static std::string Where(const std::string& file, const std::string& snippet, int delta = 0) {
    const TPosition p = At(file, snippet, delta);
    return file + ":" + std::to_string(p.line) + ":" + std::to_string(p.character);
  }

  Json Ask(const std::string& method, const std::string& file, TPosition p) {
    return session_.Request(method, Json{{"textDocument", {{"uri", Uri(file)}}},
                                         {"position", TSession::Pos(p.line, p.character)}});
  }

  // Keeps the server's order, so a comparison also checks which place comes first. A null result
  // becomes an empty list, the form in which the tests expect "nothing found".
  std::vector<std::string> Definition(const std::string& file, TPosition p) {
    Json answer = Ask("textDocument/definition", file, p);
    EXPECT_FALSE(answer.contains("error")) << answer.dump();
    std::vector<std::string> places;
    if (answer["result"].is_null()) return places;
    // The slash is part of the prefix, so what is left after the cut is the name as it was given
    // to Write, such as `lib/parser.php`.
    const std::string prefix = PathToUri(root_.string()) + "/";
    for (const Json& location : answer["result"]) {
      places.push_back(location["uri"].get<std::string>().substr(prefix.size()) + ":" +
                       std::to_string(location["range"]["start"]["line"].get<int>()) + ":" +
                       std::to_string(location["range"]["start"]["character"].get<int>()));
    }
    return places;
  }

  // Writes `name` and tells the server, as a client's file event would.
  void Add(const std::string& name, const std::string& text) {
    // The file has to be on disk before the event is sent, because the message carries only its
    // URI and not its text.
    Write(name, text);
    session_.Notify("workspace/didChangeWatchedFiles",
                    Json{{"changes", {{{"uri", Uri(name)}, {"type", 1}}}}});
    // Without this wait a question could reach the server before the new file is in the index, and
    // the test would depend on timing.
    session_.Server().Index()->WaitIdle();
  }

  TSession session_;
};

using V = std::vector<std::string>;

TEST_F(Members, DefinitionOfMembersThroughTheCursorsClassItsParentsAndNamedClasses) {
  const std::string user = "model/user.php";
  const std::string base = "model/base.php";
  // Each delta puts the cursor inside the name and not at its edge: in `parent::save` the name
  // starts at byte 8 and 9 is its second letter. Snippets are looked up by first occurrence, so a
  // new line in user.php that contains one earlier would move the cursor.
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
  // The lists are compared whole, so one extra place fails the case. This matters for `new
  // Parser`, since other/parser.php declares a class of the same short name.
  for (const auto& c : cases)
    EXPECT_EQ(Definition(user, At(user, c.snippet, c.delta)), c.expected) << c.snippet;

  // A method that overrides nothing leads to itself.
  EXPECT_EQ(Definition(base, At(base, "function validate", 10)), V{Where(base, "validate() {")});
}

// Loop is its own parent, and Ping and Pong are each other's. No class declares `missing` or
// `gone`, so the lookup has to go through the whole chain before it can answer; a walk that did
// not notice the repetition would not come to an end. The expected answer is an empty one and not
// an error, which Definition checks as well.
TEST_F(Members, AClassThatExtendsItselfOrACycleEndsTheChain) {
  const std::string loops = "loops.php";
  EXPECT_EQ(Definition(loops, At(loops, "missing")), V{});
  EXPECT_EQ(Definition(loops, At(loops, "this->gone", 6)), V{});
  EXPECT_EQ(Definition(loops, At(loops, "parent::gone", 9)), V{});
  // A method of a class in a cycle that overrides nothing: itself.
  EXPECT_EQ(Definition(loops, At(loops, "function spin", 9)), V{Where(loops, "spin()")});
}

TEST_F(Members, AMemberOfAnUnknownClassIsGuessedAmongTheClassesTheFileNamesCapped) {
  std::string many = "<?php\n";
  // Class Ci stands on line i + 1, after the opening tag. 5000 classes with the same method come
  // before the first named one, so a limit applied before the choice by name would fill the list
  // with the wrong classes.
  for (int i = 0; i < 10000; ++i)
    many += "class C" + std::to_string(i) + " { function handle() { } }\n";
  // The caller names C5000 .. C5199, and none of the others.
  std::string named;
  // 200 named classes are more than the 100 places allowed, so the cap has to cut within this
  // group.
  for (int i = 5000; i < 5200; ++i) named += " new C" + std::to_string(i) + ";";
  Add("many.php", many);
  Add("caller.php",
      "<?php\nclass Caller {\n  function handle() { }\n  function go($x) { $x->handle(); }\n}\n"
      "class Near { function handle() { } }\nfunction all() {" +
          named + " }\n");
  // Character 28 lies inside `handle` of `$x->handle()`, which starts at 24. Nothing says what
  // `$x` is, so the server has to guess.
  const V found = Definition("caller.php", TPosition{3, 28});
  // An assertion that ends the test, since the lines below index into the list. With the 2 places
  // in caller.php, 98 are left for the named classes.
  ASSERT_EQ(found.size(), 100u);
  EXPECT_EQ(found[0], "caller.php:2:11");  // the caller's own class
  EXPECT_EQ(found[1], "caller.php:5:22");  // then its file
  // Then the named ones in file order: C5000 is on line 5001 of many.php.
  EXPECT_EQ(found[2], "many.php:5001:23");
  for (std::size_t i = 2; i < found.size(); ++i) {
    ASSERT_TRUE(found[i].starts_with("many.php:")) << found[i];
    EXPECT_GT(std::stoi(found[i].substr(9)), 5000) << found[i];
    EXPECT_LE(std::stoi(found[i].substr(9)), 5200) << found[i];
  }
}

TEST_F(Members, AGuessByNameNeverLeadsToClassesTheFileDoesNotName) {
  // These classes declare methods with the very names called below, so a search by method name
  // alone would find them and the empty answers would fail.
  Add("repo.php",
      "<?php\nclass FileRepo { static function newFatal() { } function __construct() { } }\n"
      "class Other { function __construct() { } }\n");
  // StatusValue and Outside are in no file of the workspace.
  Add("caller.php",
      "<?php\nclass Caller extends Outside {\n"
      "  function __construct() { parent::__construct(); }\n"
      "  function go() { return StatusValue::newFatal(); }\n}\n");
  EXPECT_EQ(Definition("caller.php", TPosition{3, 38}), V{});  // newFatal
  EXPECT_EQ(Definition("caller.php", TPosition{2, 37}), V{});  // parent::__construct
  // Once the file names FileRepo, its method is the guess.
  Add("caller2.php", "<?php\nfunction f(FileRepo $r) { return $r->newFatal(); }\n");
  EXPECT_EQ(Definition("caller2.php", TPosition{1, 37}), V{"repo.php:1:33"});
}

TEST_F(Members, ParentsWrittenQualifiedOrFullyQualifiedAreResolvedThroughTheNamespace) {
  // Two classes with the same short name and method: a parent looked up by its last part alone
  // could lead to the wrong file or to both.
  Add("lib/base2.php", "<?php\nnamespace Lib;\nclass Base2 { function m() { } }\n");
  Add("other/base2.php", "<?php\nnamespace Other;\nclass Base2 { function m() { } }\n");
  // Full and Qualified stand before the namespace statement, so `Lib\Base2` is read from the
  // global namespace. Aliased stands in App and gets to `Other\Base2` through the alias O, not to
  // `App\O\Base2`.
  Add("kids.php",
      "<?php\n"
      "class Full extends \\Lib\\Base2 { function a() { $this->m(); } }\n"
      "class Qualified extends Lib\\Base2 { function a() { parent::m(); } }\n"
      "namespace App;\n"
      "use Other as O;\n"
      "class Aliased extends O\\Base2 { function a() { $this->m(); } }\n");
  // Whichever analysis reads the header (the patterns keep a part of a
  // qualified name).
  TSession patterns;
  // Started only after the three files are written, so this session needs no change events for
  // them. It has the same root, so both sessions must give the same places.
  patterns.Initialize(Json::object(), PathToUri(root_.string()), Json{{"analysis", "patterns"}});
  for (TSession* session : {&session_, &patterns}) {
    // Repeats the fixture's Definition because that one asks `session_` only, while this has to
    // ask either session.
    auto definition = [&](TPosition p) {
      const Json answer =
          session->Request("textDocument/definition",
                           Json{{"textDocument", {{"uri", Uri("kids.php")}}},
                                {"position", TSession::Pos(p.line, p.character)}});
      V places;
      // Iterating over a null result visits nothing, so "not found" comes out as an empty list
      // here too.
      for (const Json& l : answer["result"])
        places.push_back(l["uri"].get<std::string>().substr(PathToUri(root_.string()).size() + 1) +
                         ":" + std::to_string(l["range"]["start"]["line"].get<int>()) + ":" +
                         std::to_string(l["range"]["start"]["character"].get<int>()));
      return places;
    };
    EXPECT_EQ(definition(TPosition{1, 54}), V{"lib/base2.php:2:23"});
    EXPECT_EQ(definition(TPosition{2, 59}), V{"lib/base2.php:2:23"});
    EXPECT_EQ(definition(TPosition{5, 54}), V{"other/base2.php:2:23"});
    // The hover names the parent whole.
    const Json hover = session->Request("textDocument/hover",
                                        Json{{"textDocument", {{"uri", Uri("kids.php")}}},
                                             {"position", TSession::Pos(2, 7)}});
    EXPECT_EQ(hover["result"]["contents"]["value"],
              "```php\nclass Qualified extends Lib\\Base2\n```");
  }
}

TEST_F(Members, TwoClassesOnOneLineEachFindTheirOwnMembers) {
  Add("line.php",
      "<?php class A { function g() { } } class B { function g() { } "
      "function h() { return $this->g(); } }\n");
  EXPECT_EQ(Definition("line.php", TPosition{0, 91}), V{"line.php:0:54"});
}

TEST_F(Members, HoverShowsTheHeaderAndTheDocComment) {
  const std::string user = "model/user.php";
  // A member's hover opens with a comment line naming its class, while a class has none. The doc
  // comment comes from the declaration shown: `parent::save` brings the text from Base, but User's
  // own `save` has no comment and gets none from the method it overrides.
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
  // The cursor is on the first space of the indentation, where there is no name. Using `at` makes
  // a reply without a `result` throw, so an error cannot pass for an empty hover.
  EXPECT_TRUE(Ask("textDocument/hover", user, At(user, "    $p = new")).at("result").is_null());
}

TEST_F(Members, SearchRanksExactPrefixWordStartsAndSubstringsAndNamesTheNamespace) {
  Write("more.php",
        "<?php\nclass TitleValue { }\nfunction user_list() { }\nclass PowerUser { }\n"
        "class UserGroup { function user() { } }\n");
  session_.Notify("workspace/didChangeWatchedFiles",
                  Json{{"changes", {{{"uri", Uri("more.php")}, {"type", 1}}}}});
  session_.Server().Index()->WaitIdle();
  // Puts the container before the name, so the result shows whether a class carries its namespace
  // and a method its class. Symbols without a container, such as `user_list`, stay bare.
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
  // The first two names are exact apart from case, the class before the method. Then come the
  // prefixes, again the class before the function, and last PowerUser, where the query is only the
  // second word.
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
  // Sorted as text, so `10-21` comes before `3-4`. The order the server sends them in plays no
  // part in this comparison.
  std::sort(folds.begin(), folds.end());
  EXPECT_EQ(folds, (V{"10-21 ", "3-4 imports", "6-22 "}));
  answer = session_.Request("textDocument/foldingRange",
                            Json{{"textDocument", {{"uri", Uri("model/base.php")}}}});
  EXPECT_EQ(answer["result"][0], (Json{{"startLine", 3}, {"endLine", 5}, {"kind", "comment"}}));
}

}  // namespace
}  // namespace quarvel::lsp
