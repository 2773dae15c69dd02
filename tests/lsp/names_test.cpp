// The pieces the server's answers are made of, without the server: search
// ranking, namespace and `use` lines, the name under the cursor, hover text
// and the folds of doc comments and imports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/php_namespaces.h"
#include "lsp/declarations.h"
#include "lsp/folding_extra.h"
#include "lsp/hover_text.h"
#include "lsp/member_access.h"
#include "lsp/symbol_rank.h"
#include "lsp/text_position.h"

namespace quarvel::lsp {
namespace {

// Checks the building blocks of the answers by calling them on literal strings, with no server,
// session or files. Most tests are tables of input and expected output run through one loop. The
// pieces feed each other: ranks become candidates that are sorted and cut, and a namespace scan
// resolves class names and also supplies the imports to fold. Positions are byte offsets found by
// searching the text, so a table mostly stays valid when its sample changes.
TEST(SymbolRank, ExactThenPrefixThenWordStartsThenSubstring) {
  // A name gets the best rank that fits: `Parser` is also a substring of `HTMLParser`, but it
  // begins a word there and so ranks as a word start. Letters inside a word may be skipped, as in
  // `Ttl` for `Title`, but the next part has to begin at a new word.
  const struct {
    const char* query;
    const char* name;
    TMatchRank rank;
  } cases[] = {
      {"user", "User", TMatchRank::Exact},
      {"USER", "user", TMatchRank::Exact},
      {"name", "$name", TMatchRank::Exact},  // a member variable's '$' is no part of it
      {"User", "UserGroup", TMatchRank::Prefix},
      {"", "Anything", TMatchRank::Prefix},
      {"TtlVal", "TitleValue", TMatchRank::WordStart},
      {"ttlval", "TitleValue", TMatchRank::WordStart},
      {"gfc", "get_file_contents", TMatchRank::WordStart},
      {"HP", "HTMLParser", TMatchRank::WordStart},
      {"Parser", "HTMLParser", TMatchRank::WordStart},  // a whole word after the first
      {"TV", "Title_value", TMatchRank::WordStart},
      {"ser", "User", TMatchRank::Substring},
      {"itleVal", "TitleValue", TMatchRank::Substring},
      {"TtlVal", "TitleXvalue", TMatchRank::None},  // "val" starts no word there
      {"xyz", "User", TMatchRank::None},
      {"UserGroups", "UserGroup", TMatchRank::None},
      {"$name", "$name", TMatchRank::Exact},  // the property as its class writes it
      {"$na", "$name", TMatchRank::Prefix},
      // Punctuation is part of no name.
      {"!!!", "User", TMatchRank::None},
      {"-", "get_user", TMatchRank::None},
      {"()", "User", TMatchRank::None},
      {"\\", "User", TMatchRank::None},
      {"_", "get_user", TMatchRank::None},
      {"__", "__construct", TMatchRank::Prefix},  // but a name may begin with it
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TSymbolQuery(c.query).Rank(c.name), c.rank) << c.query << " / " << c.name;
  }
}

TEST(SymbolRank, KindsThenShorterNamesThenPathsWithinARankPropertiesLastAndTheBestKept) {
  struct TCase {
    TMatchRank rank;
    TEntityKind kind;
    std::string name;
    std::string path;
  };
  // Listed in an order that differs from the expected one, so the result cannot come from the
  // input order. The two UserGroup entries are alike except for their path, which has to decide
  // between them.
  const std::vector<TCase> found = {
      {TMatchRank::Substring, TEntityKind::Class, "GetUser", "a.php"},
      {TMatchRank::Prefix, TEntityKind::ClassMethod, "userName", "a.php"},
      {TMatchRank::Prefix, TEntityKind::Function, "user_name", "b.php"},
      {TMatchRank::Prefix, TEntityKind::Class, "UserGroupMembership", "c.php"},
      {TMatchRank::Prefix, TEntityKind::Interface, "UserLike", "z.php"},
      {TMatchRank::Prefix, TEntityKind::Class, "UserGroup", "y.php"},
      {TMatchRank::Prefix, TEntityKind::Class, "UserGroup", "x.php"},
      {TMatchRank::Exact, TEntityKind::Variable, "$user", "d.php"},
      {TMatchRank::Prefix, TEntityKind::Define, "USER_MAX", "a.php"},
  };
  std::vector<TSymbolCandidate> candidates;
  // A candidate takes the length of the name and not the name itself. The index passed along is
  // what leads back to the entry in `found` after sorting.
  for (std::size_t i = 0; i < found.size(); ++i)
    candidates.push_back(MakeCandidate(found[i].rank, found[i].kind, found[i].name.size(),
                                       found[i].path, static_cast<std::uint32_t>(i)));
  // Nine candidates with room for seven: `$user` and `GetUser` drop out. UserLike comes before
  // UserGroup because classes and interfaces count alike and 8 letters are fewer than 9.
  // `USER_MAX` is shorter than `user_name` but comes after it, since the kind is compared before
  // the length.
  KeepBest(candidates, 7);
  std::vector<std::string> order;
  for (const TSymbolCandidate& c : candidates)
    order.push_back(found[c.index].name + "@" + found[c.index].path);
  // The property named exactly so comes after every other exact or prefix
  // match, and so is cut here; a word-start class after it.
  EXPECT_EQ(order, (std::vector<std::string>{"UserLike@z.php", "UserGroup@x.php", "UserGroup@y.php",
                                             "UserGroupMembership@c.php", "user_name@b.php",
                                             "USER_MAX@a.php", "userName@a.php"}));
  // Built anew because the call above has already cut the list down to seven.
  candidates.clear();
  for (std::size_t i = 0; i < found.size(); ++i)
    candidates.push_back(MakeCandidate(found[i].rank, found[i].kind, found[i].name.size(),
                                       found[i].path, static_cast<std::uint32_t>(i)));
  // Its index is one past the end of `found`, so this candidate has no entry there. It must be
  // recognised by the index itself and not looked up.
  candidates.push_back(MakeCandidate(TMatchRank::WordStart, TEntityKind::Class, 8, "e.php",
                                     static_cast<std::uint32_t>(found.size())));
  // With the limit equal to the size nothing is cut, and the end of the order becomes visible too.
  KeepBest(candidates, candidates.size());
  ASSERT_EQ(candidates.size(), found.size() + 1);
  // Place 7 follows the seven entries checked above. The property stands there although its rank
  // is Exact, ahead of the word start but behind every prefix match.
  EXPECT_EQ(found[candidates[7].index].name, "$user");
  EXPECT_EQ(candidates[8].index, found.size());  // the word start
  // A substring match comes last even for a class: the rank outweighs the kind.
  EXPECT_EQ(found[candidates[9].index].name, "GetUser");
}

TEST(Namespaces, StatementsAndImportsAtTheStartOfALine) {
  const std::string text =
      "<?php\n"
      "namespace App\\Model;\n"
      "use Lib\\Parser, \\Other\\Thing as T;\n"
      "use function Lib\\helper;\n"
      "  use Lib\\Store\n"
      "    as Box;\n"
      "// use Not\\This;\n"
      "$f = function () use ($x) { };\n"
      "class User {\n"
      "use SomeTrait;\n"
      "}\n"
      "namespace Lib {\n"
      "}\n";
  // The body runs from the opening brace to just past the closing one, 18 bytes in all. The scan
  // needs it to tell the trait `use` from an import, since both stand at the start of a line.
  const std::size_t body = text.find("{\nuse");
  const TNamespaceScan scan = ScanNamespaces(text, {{body, body + 18}});
  ASSERT_EQ(scan.namespaces.size(), 2u);
  EXPECT_EQ(scan.namespaces[0].name, "App\\Model");
  EXPECT_EQ(scan.namespaces[1].name, "Lib");
  // Written as alias and full name. An import without `as` gets the last part of its name as
  // alias, and the leading backslash of `\Other\Thing` is gone. The function import, the commented
  // line, the closure's `use` and the trait are all absent.
  std::vector<std::string> uses;
  for (const TUseImport& u : scan.uses) uses.push_back(u.alias + "=" + u.name);
  EXPECT_EQ(uses,
            (std::vector<std::string>{"Parser=Lib\\Parser", "T=Other\\Thing", "Box=Lib\\Store"}));

  const std::size_t inModel = text.find("class User");
  // The offset of the last closing brace, which still lies within the braces of namespace Lib.
  const std::size_t inLib = text.size() - 2;
  // The same name can mean different classes depending on the offset: `T` is the import
  // `Other\Thing` inside App\Model, but `Lib\T` at the end of the text. Offset 3 lies within the
  // opening tag, before any namespace.
  const struct {
    const char* written;
    std::size_t at;
    const char* full;
  } cases[] = {
      {"User", inModel, "App\\Model\\User"},
      {"parser", inModel, "Lib\\Parser"},  // aliases ignore case
      {"T\\Sub", inModel, "Other\\Thing\\Sub"},
      {"\\Global", inModel, "Global"},
      {"namespace\\Here", inModel, "App\\Model\\Here"},
      {"Parser", inLib, "Lib\\Parser"},  // the imports of App\Model do not reach Lib
      {"T", inLib, "Lib\\T"},
      {"Early", 3, "Early"},  // before the first statement: the global namespace
  };
  for (const auto& c : cases) EXPECT_EQ(scan.ResolveClass(c.written, c.at), c.full) << c.written;
}

TEST(Namespaces, TraitUsesInAnyBodyAreLeftOutWhateverTheOrderOfTheBodies) {
  const std::string text =
      "<?php\n"
      "class Outer {\n"
      "use InOuter;\n"
      "  function f() { $x = new class {\n"
      "use InInner;\n"
      "  }; }\n"
      "use AfterInner;\n"
      "}\n"
      "use Real\\Import;\n"
      "class Last {\n"
      "use InLast;\n"
      "}\n";
  // Each offset is that of an opening brace, found together with the trait line that follows it,
  // because a brace alone would not be unique.
  const std::size_t outer = text.find("{\nuse InOuter");
  const std::size_t inner = text.find("{\nuse InInner");
  const std::size_t last = text.find("{\nuse InLast");
  // The brace that closes Outer. The import right after it is the one `use` outside all bodies,
  // and so the one that must be left.
  const std::size_t outerEnd = text.find("}\nuse Real");
  // The bodies out of order, and one inside another that ends first: a use
  // after the inner body is still inside the outer one.
  const std::vector<std::pair<std::size_t, std::size_t>> bodies = {
      {last, text.size()}, {inner, text.find("};")}, {outer, outerEnd}};
  // `AfterInner` is the telling case: it comes after the end of the inner body but before that of
  // the outer one. A scan that remembered only the body opened last would take it for an import.
  const TNamespaceScan scan = ScanNamespaces(text, bodies);
  ASSERT_EQ(scan.uses.size(), 1u);
  EXPECT_EQ(scan.uses[0].name, "Real\\Import");
}

// The server hands over the line starts it has already; the answer is the
// one of the text alone, whatever the line breaks.
TEST(Namespaces, KnownLineStartsGiveTheSameStatements) {
  const std::string texts[] = {
      "<?php\nnamespace A;\n\tuse B\\C, D as E;\nuse\n  F;\nnamespace G {\n}\n",
      "<?php\r\nnamespace A;\r\n  use B\\C;\r\nuse D\r\n  as E;\r\n",
      // After a lone CR no line starts for the scan: `use X;` is not at the
      // start of one, `use Y;` is.
      "<?php namespace A;\ruse X;\n use Y;",
      "use Z;",
      "",
  };
  // Offsets and ends go into the text as well, so the two scans have to agree on where a statement
  // stands and not only on its name.
  auto dump = [](const TNamespaceScan& scan) {
    std::vector<std::string> out;
    for (const TNamespaceStatement& n : scan.namespaces)
      out.push_back("namespace " + n.name + "@" + std::to_string(n.offset));
    for (const TUseImport& u : scan.uses)
      out.push_back("use " + u.alias + "=" + u.name + "@" + std::to_string(u.offset) + "-" +
                    std::to_string(u.end));
    return out;
  };
  std::size_t found = 0;
  for (const std::string& text : texts) {
    // Used here for its line starts; the encodings given to it are not what this test compares.
    const TLineIndex lines(text, TTextEncoding::Utf8, TPositionEncoding::Utf16);
    const std::vector<std::string> alone = dump(ScanNamespaces(text));
    EXPECT_EQ(dump(ScanNamespacesFromLines(text, lines.LineStarts())), alone) << text;
    // Counts the statements over all texts, for the check after the loop.
    found += alone.size();
  }
  // Keeps the comparison from passing because both scans find nothing. The texts give 5, 3, 1, 1
  // and 0 statements; the third counts only `use Y;`, since its namespace follows the opening tag
  // on the same line.
  EXPECT_EQ(found, 10u);
}

TEST(NameAt, MembersAndPlainNamesByWhatStandsAroundThem) {
  // The object is kept only where it can name a class: `$this`, `self`, `parent`, `static` or a
  // written class name. Another variable gives an empty object, and `$thisOne` must not be
  // mistaken for `$this`. Parentheses after the name make it a method, even with a space between;
  // a property's name comes without its `$`.
  const struct {
    const char* text;  // '|' marks the cursor
    TAccess access;
    TMemberShape shape;
    const char* name;
    const char* object;
  } cases[] = {
      {"$this->ru|n();", TAccess::Arrow, TMemberShape::Method, "run", "$this"},
      {"$this -> |size;", TAccess::Arrow, TMemberShape::Property, "size", "$this"},
      {"$user->na|me (1);", TAccess::Arrow, TMemberShape::Method, "name", ""},
      {"$thisOne->x|()", TAccess::Arrow, TMemberShape::Method, "x", ""},
      {"self::LI|MIT", TAccess::Static, TMemberShape::Constant, "LIMIT", "self"},
      {"parent::__con|struct()", TAccess::Static, TMemberShape::Method, "__construct", "parent"},
      {"static::$cou|nt", TAccess::Static, TMemberShape::Property, "count", "static"},
      {"\\A\\Foo::b|ar()", TAccess::Static, TMemberShape::Method, "bar", "\\A\\Foo"},
      {"$cls::b|ar()", TAccess::Static, TMemberShape::Method, "bar", ""},
      {"new A\\Pa|rser()", TAccess::None, TMemberShape::Method, "Parser", ""},
      {"Fo|o::bar()", TAccess::None, TMemberShape::Constant, "Foo", ""},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    const std::size_t cursor = text.find('|');
    // Once the mark is removed, its offset is that of the character after the cursor. In `x|()`
    // that is the parenthesis, so a cursor right behind a name still belongs to it.
    text.erase(cursor, 1);
    const TNameAt at = NameAt(text, cursor);
    EXPECT_EQ(at.access, c.access) << c.text;
    // Without `->` or `::` the shape has no meaning, so the values in those rows are only there to
    // fill the column.
    if (at.access != TAccess::None) {
      EXPECT_EQ(at.shape, c.shape) << c.text;
    }
    EXPECT_EQ(at.name, c.name) << c.text;
    EXPECT_EQ(at.object, c.object) << c.text;
  }
  // Offset 9 is the `s` of `Parser`. The plain name is the last part alone, while `qualified` also
  // keeps what is written before it.
  EXPECT_EQ(NameAt("new A\\Parser", 9).qualified, "A\\Parser");
  // A plain variable, a member whose name is itself a variable, a number and a space between
  // operands: none of them is a name that could be looked up, and the empty name says so.
  for (const char* none : {"$va|r", "$obj->$na|me", "1|23", "a + | b"}) {
    std::string text = none;
    const std::size_t cursor = text.find('|');
    text.erase(cursor, 1);
    EXPECT_EQ(NameAt(text, cursor).name, "") << none;
  }
}

TEST(Hover, HeaderOfEachKindAndTheDocCommentAbove) {
  // Sets just the fields the header is made of. `start` is left alone and has to be set before a
  // declaration is used to find its doc comment.
  auto make = [](TEntityKind kind, const char* name, const char* detail) {
    TDeclaration d;
    d.kind = kind;
    d.name = name;
    d.detail = detail;
    return d;
  };
  // The detail holds what surrounds the name, and the header puts the name back in its place. From
  // `protected static & ($key, $d = null)` the modifiers go before `function`, the `&` directly
  // before the name and the parameters after it. A define turns its `= 10` into the second
  // argument.
  const struct {
    TDeclaration d;
    const char* header;
  } cases[] = {
      {make(TEntityKind::Class, "Cache", "abstract extends Base implements Store, Countable"),
       "abstract class Cache extends Base implements Store, Countable"},
      {make(TEntityKind::Interface, "Store", "extends A, B"), "interface Store extends A, B"},
      {make(TEntityKind::ClassMethod, "get", "protected static & ($key, $d = null)"),
       "protected static function &get($key, $d = null)"},
      {make(TEntityKind::Function, "helper", "($n)"), "function helper($n)"},
      {make(TEntityKind::ClassConstant, "TTL", "= '60'"), "const TTL = '60'"},
      {make(TEntityKind::Define, "LIMIT", "= 10"), "define('LIMIT', 10)"},
      {make(TEntityKind::Variable, "$items", "public static = array()"),
       "public static $items = array()"},
      {make(TEntityKind::Variable, "$name", "private"), "private $name"},
  };
  for (const auto& c : cases) EXPECT_EQ(DeclarationHeader(c.d), c.header);

  const std::string text =
      "<?php\n"
      "/**\n"
      " * Reads one entry.\n"
      " *\n"
      " * @param string $key\n"
      " */\n"
      "  public static function get($key) {}\n"
      "/* not a doc comment */\n"
      "function plain() {}\n"
      "/** One line. */ function short() {}\n";
  // This offset lies behind the modifiers, so the search for the comment has to step back over
  // `public static`. The next two checks show that both offsets give the same text.
  const std::size_t get = text.find("function get");
  EXPECT_EQ(DocComment(text, get), "Reads one entry.\n\n@param string $key");
  EXPECT_EQ(DocComment(text, text.find("public static")), "Reads one entry.\n\n@param string $key");
  EXPECT_EQ(DocComment(text, text.find("function plain")), "");
  EXPECT_EQ(DocComment(text, text.find("function short")), "One line.");
  TDeclaration d = make(TEntityKind::ClassMethod, "get", "public static ($key)");
  // HoverMarkdown takes the place of the declaration from here to find the comment in the text.
  d.start = static_cast<long long>(get);
  EXPECT_EQ(HoverMarkdown(d, text, "Cache"),
            "```php\n// Cache\npublic static function get($key)\n```\n\n"
            "Reads one entry.\n\n@param string $key");
}

TEST(Hover, DocCommentsHoldingCommentMarksAndLongOnesCut) {
  const struct {
    const char* text;  // the declaration is at "function"
    const char* doc;
  } cases[] = {
      {"<?php\n/**\n * Matches lib/*.php\n */\nfunction f() {}", "Matches lib/*.php"},
      {"<?php\n/** a /* b */\nfunction f() {}", "a /* b"},
      // The comment before ends first: this one opens after it.
      {"<?php\n/** one */ $x = 1;\n/** two, see /* */\nfunction f() {}", "two, see /*"},
      // A "/**" in a string on the same line does not open it.
      {"<?php\n$p = '/**';\n/** real */\nfunction f() {}", "real"},
      {"<?php\n/* plain */\nfunction f() {}", ""},
      {"<?php\n/***/\nfunction f() {}", ""},
  };
  for (const auto& c : cases) {
    const std::string text = c.text;
    EXPECT_EQ(DocComment(text, text.find("function")), c.doc) << c.text;
  }

  // 50 KB of comment: its start, then the mark; never a cut character.
  std::string text = "<?php\n/**\n";
  // Split into pieces because a hex escape takes in every hex digit that follows: the `bc` and the
  // `f` would otherwise become part of the escapes before them.
  const std::string line =
      " * \xC3\xA4"
      "bc d\xC3\xA9"
      "f\n";  // "äbc déf"
  while (text.size() < 50000) text += line;
  text += " */\nfunction big() {}";
  const std::string doc = DocComment(text, text.find("function big"));
  // The 3 is the size in bytes of the mark appended after the cut, a single character in UTF-8.
  EXPECT_LE(doc.size(), kMaxDocComment + 3);
  // A lower bound as well, so that an empty or very short result does not pass as a correct cut.
  EXPECT_GT(doc.size(), kMaxDocComment / 2);
  // Skipping 3 bytes leaves out the space, star and space in front. One whole line followed by the
  // first 5 bytes of the next shows that the line break stays and that the second line loses its
  // star too.
  EXPECT_TRUE(doc.starts_with(line.substr(3) + line.substr(3, 5))) << doc.substr(0, 40);
  EXPECT_TRUE(doc.ends_with("\xE2\x80\xA6"));
  // Each line holds two letters of 2 bytes each. A cut through one of them would leave half a
  // character, and the text would no longer be valid UTF-8.
  EXPECT_EQ(TextEncodingOf(doc), TTextEncoding::Utf8);
  // In Latin-1 the mark is one the encoding holds.
  EXPECT_TRUE(DocComment(text, text.find("function big"), TTextEncoding::Latin1).ends_with("..."));
}

TEST(Folding, DocCommentsAndRunsOfImports) {
  const std::string text =
      "<?php\n"                  // 0
      "namespace A;\n"           // 1
      "use B\\C;\n"              // 2
      "use B\\D,\n"              // 3
      "    B\\E;\n"              // 4
      "\n"                       // 5
      "use F\\G;\n"              // 6: alone
      "require_once 'a.php';\n"  // 7
      "/**\n"                    // 8
      " * Two lines.\n"          // 9
      " */\n"                    // 10
      "/** one line */\n"        // 11
      "$s = '/**'; $t = 2;\n"    // 12: in a string
      "// */\n";                 // 13
  const TLineIndex lines(text, TTextEncoding::Utf8, TPositionEncoding::Utf16);
  TDeclaration include;
  include.kind = TEntityKind::Include;
  include.start = static_cast<long long>(text.find("require_once"));
  include.end = static_cast<long long>(text.find("\n/**"));
  const std::vector<TFold> folds =
      CommentAndImportFolds(text, lines, {include}, ScanNamespaces(text));
  EXPECT_EQ(folds, (std::vector<TFold>{{2, 4, TFoldKind::Imports},
                                       {6, 7, TFoldKind::Imports},
                                       {8, 10, TFoldKind::Comment}}));
}

}  // namespace
}  // namespace quarvel::lsp
