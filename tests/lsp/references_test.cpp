// Find references over a small workspace: classes through namespaces,
// imports and aliases, functions and define constants, and members through
// the class where it is known and by name where it is not; never inside
// strings or comments.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "lsp/name_uses.h"
#include "tests/lsp/lsp_session.h"

namespace quarvel::lsp {
namespace {

using test::TSession;
using V = std::vector<std::string>;

const std::map<std::string, std::string> kFiles = {
    {"app/user.php",
     "<?php\n"
     "namespace App;\n"
     "\n"
     "class User extends Model {\n"
     "  const KIND = 'user';\n"
     "  public static int $count = 0;\n"
     "  private string $name = '';\n"
     "  public function save() { self::$count++; return parent::save(); }\n"
     "  public function rename(User $other): User {\n"
     "    $this->name = $other->name;  // User, save() and $this->name in a comment\n"
     "    return $this->save();\n"
     "  }\n"
     "}\n"
     "function make_user() { return new User(); }\n"},
    {"app/model.php",
     "<?php\n"
     "namespace App;\n"
     "\n"
     "abstract class Model {\n"
     "  public function save() { return true; }\n"
     "}\n"},
    {"use.php",
     "<?php\n"
     "use App\\User;\n"
     "use App\\User as Person;\n"
     "use function App\\make_user;\n"
     "\n"
     "define('LIMIT', 10);\n"
     "$u = make_user();\n"
     "$p = new Person();\n"
     "$q = new \\App\\User();\n"
     "echo 'User::save', User::KIND, User::$count, LIMIT, \"$u->name\";\n"
     "/* new User() */\n"
     "$u->save();\n"
     "$x = \\App\\Model::class;\n"
     "if (User::$count > LIMIT) { $p->rename($q); }\n"},
    {"other/user.php",
     "<?php\n"
     "namespace Other;\n"
     "class User { public function save() { } }\n"
     "$o = new User();\n"
     "$o->save();\n"
     "User::KIND;\n"},
};

class References : public test::TWorkspaceTest {
 protected:
  void SetUp() override {
    TWorkspaceTest::SetUp();
    for (const auto& [name, text] : kFiles) Write(name, text);
    session_.Initialize(Json::object(), PathToUri(root_.string()), Json{{"diagnostics", false}});
  }

  // "file:line:character" of the `delta`th byte of the `nth` (from 0)
  // `snippet` in `file`.
  static std::string Where(const std::string& file, const std::string& snippet, int delta = 0,
                           int nth = 0) {
    const std::string& text = kFiles.at(file);
    std::size_t at = text.find(snippet);
    for (int i = 0; i < nth && at != std::string::npos; ++i) at = text.find(snippet, at + 1);
    EXPECT_NE(at, std::string::npos) << snippet;
    const std::size_t offset = at + static_cast<std::size_t>(delta);
    const std::size_t lineStart = offset == 0 ? 0 : text.rfind('\n', offset - 1) + 1;
    return file + ":" +
           std::to_string(
               std::count(text.begin(), text.begin() + static_cast<long>(offset), '\n')) +
           ":" + std::to_string(offset - lineStart);
  }

  V Find(const std::string& where, bool declarations) {
    const std::size_t colon = where.find(':');
    const std::size_t colon2 = where.find(':', colon + 1);
    const Json answer =
        session_.Request("textDocument/references",
                         Json{{"textDocument", {{"uri", Uri(where.substr(0, colon))}}},
                              {"position", TSession::Pos(std::stoi(where.substr(colon + 1)),
                                                         std::stoi(where.substr(colon2 + 1)))},
                              {"context", {{"includeDeclaration", declarations}}}});
    EXPECT_FALSE(answer.contains("error")) << answer.dump();
    V places;
    const std::string prefix = PathToUri(root_.string()) + "/";
    for (const Json& l : answer["result"]) {
      places.push_back(l["uri"].get<std::string>().substr(prefix.size()) + ":" +
                       std::to_string(l["range"]["start"]["line"].get<int>()) + ":" +
                       std::to_string(l["range"]["start"]["character"].get<int>()));
    }
    std::sort(places.begin(), places.end());
    return places;
  }

  static V Sorted(V v) {
    std::sort(v.begin(), v.end());
    return v;
  }

  TSession session_;
};

TEST_F(References, OfClassesFunctionsAndConstantsThroughNamespacesAndImports) {
  const std::string user = "app/user.php";
  const std::string use = "use.php";
  // App\User: its type hints and `new`, the imports (an alias too), a fully
  // qualified name, static access; not Other\User, not the string or the
  // comments.
  const V userRefs =
      Sorted({Where(user, "User $other"), Where(user, "User {\n    $this", 0),
              Where(user, "User();"), Where(use, "User;", 0), Where(use, "User as"),
              Where(use, "Person();"), Where(use, "User();"), Where(use, "User::KIND"),
              Where(use, "User::$count"), Where(use, "User::$count > ")});
  EXPECT_EQ(Find(Where(user, "User extends"), false), userRefs);
  // The same from a use, with the declaration.
  V withDeclaration = userRefs;
  withDeclaration.push_back(Where(user, "User extends"));
  EXPECT_EQ(Find(Where(use, "User();", 2), true), Sorted(withDeclaration));

  // A function imported with `use function`, and a define constant.
  EXPECT_EQ(
      Find(Where(use, "make_user();"), true),
      Sorted({Where(user, "make_user()"), Where(use, "make_user;"), Where(use, "make_user();")}));
  EXPECT_EQ(Find(Where(use, "LIMIT'"), false),
            Sorted({Where(use, "LIMIT, "), Where(use, "LIMIT) {")}));
  // A class named only by ::class.
  EXPECT_EQ(Find(Where("app/model.php", "Model {"), false),
            Sorted({Where(user, "Model {"), Where(use, "Model::class")}));
}

TEST_F(References, OfMembersThroughTheirClassOrByNameWhereItIsUnknown) {
  const std::string user = "app/user.php";
  const std::string use = "use.php";
  // User::save: $this-> in its class, and `$u->save()` and `$o->save()`
  // whose objects' classes are unknown; not parent::save (Model's).
  const std::string other = "other/user.php";
  EXPECT_EQ(Find(Where(user, "save() {"), false),
            Sorted({Where(user, "save();\n  }"), Where(use, "save();"), Where(other, "save();")}));
  // Model::save: parent:: from the subclass and the unknown objects; not
  // $this->save() of User, which overrides it.
  EXPECT_EQ(Find(Where("app/model.php", "save()"), true),
            Sorted({Where("app/model.php", "save()"), Where(user, "save(); }"),
                    Where(use, "save();"), Where(other, "save();")}));
  // A static property (with its `$`), through self:: and the class; a
  // typed property through $this-> and the unknown `$other->`, and inside
  // a string's interpolation.
  EXPECT_EQ(Find(Where(user, "$count = 0"), false),
            Sorted({Where(user, "$count++"), Where(use, "$count,"), Where(use, "$count >")}));
  EXPECT_EQ(Find(Where(user, "$name = ''"), false),
            Sorted({Where(user, "name = $other", 0), Where(user, "name;"), Where(use, "name\"")}));
  // A class constant: not Other\User::KIND.
  EXPECT_EQ(Find(Where(user, "KIND ="), true),
            Sorted({Where(user, "KIND ="), Where(use, "KIND,")}));
}

TEST_F(References, NothingUnderTheCursorGivesAnEmptyList) {
  EXPECT_EQ(Find(Where("use.php", "'User::save'", 3), false), V{});
  EXPECT_EQ(Find(Where("use.php", "/* new User", 8), false), V{});
}

// What the token scan makes of each name: `text=Class` for a plain name
// (`call text=...` for a call), `text:shape<Owner>` for a member (`^` after
// the owner for parent::).
V Uses(const std::string& text) {
  static const char* kShapes[] = {"method", "property", "constant"};
  V out;
  for (const TNameUse& use : FindNameUses(text, "")) {
    const std::string written = text.substr(use.begin, use.end - use.begin);
    if (use.kind == TUseKind::Member) {
      out.push_back(written + ":" + kShapes[static_cast<int>(use.shape)] + "<" + use.owner +
                    (use.parent ? "^" : "") + ">");
    } else {
      out.push_back((use.call ? "call " : "") + written + "=" +
                    (use.call ? use.inNamespace + "|" + use.global : use.className));
    }
  }
  return out;
}

TEST(NameUses, ImportsNamespacesClassBodiesAndWhatIsNoUse) {
  const struct {
    const char* text;
    V uses;
  } cases[] = {
      // Group imports with an alias; the names of a `use` line are uses
      // (of a function: as its calls are).
      {"<?php namespace A\\B; use C\\{D, E as F}; use function G\\h; new D; new F; h(); "
       "i(); J::x();",
       {"D=C\\D", "E=C\\E", "call h=|G\\h", "D=C\\D", "F=C\\E", "call h=|G\\h", "call i=A\\B\\i|i",
        "J=A\\B\\J", "x:method<A\\B\\J>"}},
      // Namespace blocks; a trait's `use`, constants and a by-reference
      // function declared (no uses); static:: in the class; a closure's
      // `use` is no import; parent:: outside a class knows no owner.
      {"<?php namespace A { class K { use T; const X = 1, Y = 2; "
       "function &f() { return static::X; } } }\n"
       "namespace B { $g = function () use ($v) { return parent::m(); }; }",
       {"T=A\\T", "X:constant<A\\K>", "m:method<>"}},
      // An enum's cases are declarations; its type is a name like any; after
      // `->` only $this names a class; in a string's interpolation code.
      {"<?php enum E: string { case A = 'a'; } E::A; $e->a?->b; \"{$e->c}\"; // E::Z",
       {"string=string", "E=E", "A:constant<E>", "a:property<>", "b:property<>", "c:property<>"}},
      // parent:: in a class that extends another.
      {"<?php class P extends Q { function f() { parent::g(); self::$s; } }",
       {"Q=Q", "g:method<P^>", "$s:property<P>"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Uses(c.text), c.uses) << c.text;
}

}  // namespace
}  // namespace quarvel::lsp
