// Fields of functions, methods, variables, constants and include statements
// as the source analysis fills them.
#include <gtest/gtest.h>

#include "engine/source.h"

namespace quarvel {
namespace {

// Analyses `body` inside one PHP block.
std::unique_ptr<TPHPSource> Analyse(const std::string& body) {
  // The opening tag and its space take 6 bytes, so position p in body is p + 6 in the analysed
  // code.
  auto source = std::make_unique<TPHPSource>();
  source->SetCode("<?php " + body + " ?>");
  return source;
}

TEST(Functions, GlobalFunctionFields) {
  auto source = Analyse("function &getRef($a, &$b = 5) { return $a; }");
  ASSERT_EQ(source->GetMethodCount(), 1);
  const TPHPMethod& f = source->GetMethod(0);
  EXPECT_EQ(f.Name(), "getRef");
  EXPECT_TRUE(f.ByRef());
  EXPECT_EQ(f.Visibility(), 0);
  EXPECT_EQ(f.Parameters(), (std::vector<std::string>{"$a", "&$b = 5"}));
  EXPECT_EQ(f.Header(), "function &getRef($a, &$b = 5)");
  EXPECT_EQ(f.Body(), "{ return $a; }");
  // The header starts right after the 6-byte tag and is 29 bytes long; one space follows, so the
  // brace is at 6 + 29 + 1 = 36. The block has 14 bytes, which makes BodyEnd 50, one past the
  // closing brace.
  EXPECT_EQ(f.Offset(), 6);
  EXPECT_EQ(f.BodyStart(), 36);
  EXPECT_EQ(f.BodyEnd(), 50);
  EXPECT_EQ(f.Owner(), source.get());
}

TEST(Functions, ParameterLists) {
  struct Case {
    std::string parameters;
    std::vector<std::string> expected;
  };
  // Each piece between commas is kept from its variable on, so the type in "array $list" goes and
  // "int" alone gives nothing. Double quotes protect a comma; with 'x,y' the rest "y'" has no
  // variable and disappears.
  const Case cases[] = {
      {R"($c = "x,y", $d)", {R"($c = "x,y")", "$d"}},
      {"$c = 'x,y', $d", {"$c = 'x", "$d"}},  // single quotes do not protect a comma
      {"array $list, $n = 0", {"$list", "$n = 0"}},
      {"", {}},
      {"int", {}},
  };
  for (const Case& c : cases) {
    auto source = Analyse("function f(" + c.parameters + ") {}");
    ASSERT_EQ(source->GetMethodCount(), 1) << c.parameters;
    EXPECT_EQ(source->GetMethod(0).Parameters(), c.expected) << c.parameters;
  }
}

TEST(Methods, ModifiersOfClassMethods) {
  struct Case {
    std::string declaration;
    std::string header;
    bool isAbstract, isFinal, isStatic, byRef;
    // 0 for public or no modifier, 1 for private, 2 for protected; the variable and interface
    // tests below use the same numbers.
    int visibility;
  };
  const Case cases[] = {
      {"abstract protected static function &create($x) {}",
       "abstract protected static function &create($x)", true, false, true, true, 2},
      {"final function run() {}", "final function run()", false, true, false, false, 0},
      {"public static function f() {}", "public static function f()", false, false, true, false, 0},
      {"function g() {}", "function g()", false, false, false, false, 0},
      // Modifiers out of the recognised order: the match begins at "public".
      {"static public function h() {}", "public function h()", false, false, false, false, 0},
      {"private function p() {}", "private function p()", false, false, false, false, 1},
  };
  for (const Case& c : cases) {
    const std::string prefix = "class K { ";
    auto source = Analyse(prefix + c.declaration + " }");
    ASSERT_EQ(source->GetClassCount(), 1);
    const TPHPClass& k = source->GetClass(0);
    ASSERT_EQ(k.GetMethodCount(), 1) << c.declaration;
    // The modifier flags are read through the class-method type. The cast is unchecked: it relies
    // on a class holding TPHPClassMethod objects.
    const auto& m = static_cast<const TPHPClassMethod&>(k.GetMethod(0));
    EXPECT_EQ(m.Header(), c.header);
    EXPECT_EQ(m.IsAbstract(), c.isAbstract) << c.declaration;
    EXPECT_EQ(m.IsFinal(), c.isFinal) << c.declaration;
    EXPECT_EQ(m.IsStatic(), c.isStatic) << c.declaration;
    EXPECT_EQ(m.ByRef(), c.byRef) << c.declaration;
    EXPECT_EQ(m.Visibility(), c.visibility) << c.declaration;
    // Offsets count from the start of the whole code: 6 for the tag, 10 for the prefix, then where
    // the header begins in the declaration. For "static public function h() {}" that is 6 + 10 + 7
    // = 23, as the skipped "static " is not part of the method.
    const int headerAt = 6 + static_cast<int>(prefix.size() + c.declaration.find(c.header));
    EXPECT_EQ(m.Offset(), headerAt) << c.declaration;
    EXPECT_EQ(source->GetMethodCount(), 0) << "a method is no global function";
  }
}

TEST(Methods, BodyPositionsAreAbsolute) {
  // Class at offset 100, method header at index 20 of its text, the brace
  // block at index 47 with length 30.
  std::string text = "<?php" + std::string(95, ' ');
  std::string cls = "class K {";
  // Each padding is computed from the current length, so what follows lands exactly on index 20,
  // then 47. The text so far must not be longer than the target, or the unsigned subtraction wraps
  // to a huge count.
  cls += std::string(20 - cls.size(), ' ') + "function m()";
  cls += std::string(47 - cls.size(), ' ') + "{" + std::string(28, 'x') + "}";
  text += cls + " } ?>";
  TPHPSource source;
  source.SetCode(text);
  ASSERT_EQ(source.GetClassCount(), 1);
  const TPHPMethod& m = source.GetClass(0).GetMethod(0);
  EXPECT_EQ(source.GetClass(0).Offset(), 100);
  EXPECT_EQ(m.Offset(), 120);
  EXPECT_EQ(m.BodyStart(), 147);
  EXPECT_EQ(m.BodyEnd(), 177);
}

TEST(Methods, MethodWithoutBodyTakesTheNextBlockOrIsLeftOut) {
  auto source = Analyse("abstract class A { abstract function a(); function b() { return 1; } }");
  const TPHPClass& a = source->GetClass(0);
  ASSERT_EQ(a.GetMethodCount(), 2);
  EXPECT_EQ(a.GetMethod(0).Body(), "{ return 1; }");
  // Both methods share the block of b(): the search for a body goes on past the semicolon that
  // ends a().
  EXPECT_EQ(a.GetMethod(0).BodyStart(), a.GetMethod(1).BodyStart());

  // With no brace block after it in the class text the method is dropped.
  auto alone = Analyse("class B { function c() { } abstract function d(); }");
  ASSERT_EQ(alone->GetClass(0).GetMethodCount(), 1);
  EXPECT_EQ(alone->GetClass(0).GetMethod(0).Name(), "c");
}

TEST(Methods, InterfaceMethodsHaveNoBody) {
  auto source = Analyse("interface I { public function size(); private function &p($a); }");
  ASSERT_EQ(source->GetInterfaceCount(), 1);
  const TPHPInterface& i = source->GetInterface(0);
  ASSERT_EQ(i.GetMethodCount(), 2);
  const TPHPInterfaceMethod& size = i.GetInterfaceMethod(0);
  EXPECT_EQ(size.Name(), "size");
  EXPECT_EQ(size.Visibility(), 0);
  EXPECT_EQ(size.Body(), "");
  // -1 stands for no body, since 0 would be a valid position in the code.
  EXPECT_EQ(size.BodyStart(), -1);
  EXPECT_EQ(size.BodyEnd(), -1);
  EXPECT_EQ(size.Code(), "public function size()");
  EXPECT_EQ(i.GetInterfaceMethod(1).Visibility(), 1);
  EXPECT_TRUE(i.GetInterfaceMethod(1).ByRef());
}

TEST(Variables, DeclarationsAndNonMatches) {
  struct Case {
    std::string declaration;
    bool found;
    std::string name, defaultValue, code;
    int visibility;
    bool isStatic;
  };
  // A default runs to the first semicolon, even one in quotes, so 'a;b' gives "'a"; whitespace
  // around it is dropped, as "\n  5 " gives "5". Without a default the semicolon must follow the
  // name directly, hence no match for "var $y ;". A static before the visibility is left out of
  // the match and does not count.
  const Case cases[] = {
      {"var $x;", true, "x", "", "var $x;", 0, false},
      {"private static $count = 0;", true, "count", "0", "private static $count = 0;", 1, true},
      {"public $list = array(1, 2);", true, "list", "array(1, 2)", "public $list = array(1, 2);", 0,
       false},
      {"public $s = 'a;b';", true, "s", "'a", "public $s = 'a;", 0, false},
      {"static public $x;", true, "x", "", "public $x;", 0, false},
      {"protected $p=\n  5 ;", true, "p", "5", "protected $p=\n  5 ;", 2, false},
      {"var $y ;", false, "", "", "", 0, false},
  };
  for (const Case& c : cases) {
    auto source = Analyse("class K { " + c.declaration + " }");
    const TPHPClass& k = source->GetClass(0);
    // An ASSERT, because GetVariable(0) below needs the one variable; rows without a match end at
    // the continue.
    ASSERT_EQ(k.GetVariableCount(), c.found ? 1 : 0) << c.declaration;
    if (!c.found) continue;
    const TPHPVariable& v = k.GetVariable(0);
    EXPECT_EQ(v.Name(), c.name);
    EXPECT_EQ(v.DefaultValue(), c.defaultValue) << c.declaration;
    EXPECT_EQ(v.Code(), c.code);
    EXPECT_EQ(v.Visibility(), c.visibility) << c.declaration;
    EXPECT_EQ(v.IsStatic(), c.isStatic) << c.declaration;
  }
}

TEST(Constants, ClassConstantsNeedQuotes) {
  auto source =
      Analyse("class K { const GREETING = 'hello'; const LIMIT = 10; const Y = \"a'b\"; }");
  const TPHPClass& k = source->GetClass(0);
  // LIMIT is left out for lack of quotes, so Y moves up to index 1. Its value ends at the first
  // quote of either kind: "a'b" gives a.
  ASSERT_EQ(k.GetConstantCount(), 2);
  EXPECT_EQ(k.GetConstant(0).Name(), "GREETING");
  EXPECT_EQ(k.GetConstant(0).Value(), "hello");
  EXPECT_EQ(k.GetConstant(1).Name(), "Y");
  EXPECT_EQ(k.GetConstant(1).Value(), "a");
}

TEST(Constants, DefineValues) {
  struct Case {
    std::string call, name, value;
  };
  // A quoted value is stored without its quotes, and a third argument is ignored. An unquoted one
  // keeps its leading space and ends at the first closing parenthesis, so dirname(__FILE__) loses
  // its own.
  const Case cases[] = {
      {"define('APP_NAME', \"Demo\");", "APP_NAME", "Demo"},
      {"define('DEBUG', true);", "DEBUG", " true"},
      {"define('ROOT', dirname(__FILE__));", "ROOT", " dirname(__FILE__"},
      {"define('N',42);", "N", "42"},
      {"define(\"C\", 'v', true);", "C", "v"},
  };
  for (const Case& c : cases) {
    auto source = Analyse(c.call);
    ASSERT_EQ(source->GetConstantCount(), 1) << c.call;
    EXPECT_EQ(source->GetDefine(0).Name(), c.name);
    EXPECT_EQ(source->GetDefine(0).Value(), c.value) << c.call;
  }
  // The quote of the name must follow the parenthesis directly; with a space between them the call
  // is not recognised.
  EXPECT_EQ(Analyse("define( 'B', 1);")->GetConstantCount(), 0);
}

TEST(Includes, KindKeywordAndFileName) {
  struct Case {
    std::string statement;
    // 0 is include, 1 include_once, 2 require, 3 require_once.
    int kind;
    std::string keyword, fileName, code;
  };
  // The statement ends before its semicolon or line feed. After a CR LF line the carriage return
  // thus stays in Code(), though FileName() leaves it out; the space or parenthesis after the
  // keyword stays in FileName().
  const Case cases[] = {
      {"include_once 'lib/db.php';", 1, "include_once", " 'lib/db.php'",
       "include_once 'lib/db.php'"},
      {"require 'x.php'\r\n$a = 1;", 2, "require", " 'x.php'", "require 'x.php'\r"},
      {"require_once('a.php');", 3, "require_once", "('a.php')", "require_once('a.php')"},
      {"include $dir . '/x.php';", 0, "include", " $dir . '/x.php'", "include $dir . '/x.php'"},
  };
  for (const Case& c : cases) {
    auto source = Analyse(c.statement);
    ASSERT_EQ(source->GetIncludeCount(), 1) << c.statement;
    const TPHPIncludeFile& inc = source->GetInclude(0);
    EXPECT_EQ(inc.Kind(), c.kind) << c.statement;
    EXPECT_EQ(inc.Keyword(), c.keyword);
    EXPECT_EQ(inc.FileName(), c.fileName) << c.statement;
    EXPECT_EQ(inc.Code(), c.code) << c.statement;
    EXPECT_EQ(inc.Offset(), 6);
  }
  // The keyword must stand alone: neither a variable named $include nor a function whose name ends
  // in include counts.
  EXPECT_EQ(Analyse("$include = 1; my_include('x');")->GetIncludeCount(), 0);
}

}  // namespace
}  // namespace quarvel
