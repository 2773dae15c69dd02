// The lexer against PHP's own tokenizer: tricky snippets with the tokens
// token_get_all gives for them (PHP 8.2, short open tags on), and the shape
// of every token list, whatever the bytes.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lexer/php_lexer.h"

namespace quarvel {
namespace {

// The whole literal, NUL bytes included.
template <std::size_t N>
constexpr std::string_view Bytes(const char (&literal)[N]) {
  // N counts the terminator the compiler adds, so N - 1 is the length without it: "\x00" has N = 2
  // and gives a view of one NUL byte. A view built from a plain char pointer would stop at the
  // first NUL and lose the rest. The view points into the literal itself, which lives as long as
  // the program, so it may be kept in a static table.
  return {literal, N - 1};
}

// "T_NAME 'text'" per token, one-character tokens as 'text' alone, joined
// by blanks; \, ' and bytes outside printable ASCII escaped.
std::string Render(std::string_view text, const std::vector<TToken>& tokens) {
  // The result is one flat string, so a test can compare a whole token list with a single
  // equality. The escaping below keeps it unambiguous: an unescaped quote can only open or close a
  // token's text.
  std::string out;
  for (const TToken& t : tokens) {
    // The string is empty only before the first token, since even a token without text adds its
    // two quotes. So there is neither a leading nor a trailing blank.
    if (!out.empty()) out += ' ';
    // A one-character token has no name of its own to print; its text says it all. '[' therefore
    // stands alone, while T_ATTRIBUTE '#[' carries its kind.
    if (t.id != TTokenId::Char) {
      out += TokenName(t.id);
      out += ' ';
    }
    out += '\'';
    // Tokens hold only an offset and a length, so this must be the very text they were made from.
    // A length of zero runs the loop no times and leaves '', as in
    // OffsetEndsAtBlankWithEmptyPiece. An offset past the end makes substr throw.
    for (const char c : text.substr(t.offset, t.length)) {
      // Plain char may be signed. Byte 0x80 would then be negative, and passed to the hex format
      // below it would print as ffffff80 instead of 80.
      const auto b = static_cast<unsigned char>(c);
      if (c == '\n') {
        out += "\\n";
      } else if (c == '\r') {
        out += "\\r";
      } else if (c == '\t') {
        out += "\\t";
      } else if (c == '\\' || c == '\'') {
        // The backslash has to be escaped along with the quote, or the two could not be told
        // apart. The two bytes \' come out as four, \\\', and the table's C++ literals double the
        // backslashes and so show them as \\\\\\'.
        out += '\\';
        out += c;
      } else if (b < 32 || b >= 127) {
        // The form is a backslash, x and two hex digits, four characters and the terminator, so
        // eight bytes are enough for every value of b.
        char hex[8];
        // The width of two pads small values: byte 1 gives \x01, not \x1. A NUL byte becomes the
        // visible text \x00 and so cannot cut the output short.
        std::snprintf(hex, sizeof hex, "\\x%02x", b);
        out += hex;
      } else {
        out += c;
      }
    }
    out += '\'';
  }
  return out;
}

// One row of the table: a snippet and the list PHP gives for it. The members are views and
// pointers to literals, so copying a row for the test parameter is cheap and leaves nothing
// dangling.
struct TCase {
  // Becomes the last part of the test's name, so it must be unique in the table and made of
  // letters, digits and underscores; GoogleTest refuses other names when it registers the tests.
  const char* name;
  // Built with Bytes, so that a NUL inside the snippet, as in BadCharactersAndHighBytes, does not
  // end it early.
  std::string_view text;
  const char* expected;  // as PHP gives it, in Render's form
};

// Each expected list is token_get_all's answer for the text.
const TCase kCases[] = {
    {"OpenTagTakesOneBlankOrLineBreak", Bytes("a<?phpx <?PHP\r\n ?>\r\nb<?=1?>\n\nc<?php"),
     "T_INLINE_HTML 'a' T_OPEN_TAG '<?' T_STRING 'phpx' T_WHITESPACE ' ' '<' '?' T_STRING 'PHP' "
     "T_WHITESPACE '\\r\\n ' T_CLOSE_TAG '?>\\r\\n' T_INLINE_HTML 'b' T_OPEN_TAG_WITH_ECHO '<?=' "
     "T_LNUMBER '1' T_CLOSE_TAG '?>\\n' T_INLINE_HTML '\\nc' T_OPEN_TAG '<?php'"},
    {"CloseTagEndsLineComment", Bytes("<?php // a ?> b <?php # c ?>\n<?php // d ?"),
     "T_OPEN_TAG '<?php ' T_COMMENT '// a ' T_CLOSE_TAG '?>' T_INLINE_HTML ' b ' T_OPEN_TAG '<?php "
     "' T_COMMENT '# c ' T_CLOSE_TAG '?>\\n' T_OPEN_TAG '<?php ' T_COMMENT '// d ?'"},
    {"DocCommentNeedsBlankAfterStars", Bytes("<?php /** a */ /**/ /***/ /**b*/ /** c"),
     "T_OPEN_TAG '<?php ' T_DOC_COMMENT '/** a */' T_WHITESPACE ' ' T_COMMENT '/**/' T_WHITESPACE "
     "' ' T_COMMENT '/***/' T_WHITESPACE ' ' T_COMMENT '/**b*/' T_WHITESPACE ' ' T_DOC_COMMENT "
     "'/** c'"},
    {"AttributeAndHashComment", Bytes("<?php #[A] # [ b"),
     "T_OPEN_TAG '<?php ' T_ATTRIBUTE '#[' T_STRING 'A' ']' T_WHITESPACE ' ' T_COMMENT '# [ b'"},
    {"ConstantStringWithoutVariables", Bytes("<?php 'a\\'b' \"c \\\" \\$d {$ e\" b'f' B\"g\""),
     "T_OPEN_TAG '<?php ' T_CONSTANT_ENCAPSED_STRING '\\'a\\\\\\'b\\'' T_WHITESPACE ' ' '\"' "
     "T_ENCAPSED_AND_WHITESPACE 'c \\\\\" \\\\$d ' T_CURLY_OPEN '{' '$' T_WHITESPACE ' ' T_STRING "
     "'e' T_CONSTANT_ENCAPSED_STRING '\" b\\'f\\' B\"' T_STRING 'g' '\"'"},
    {"InterpolationKinds",
     Bytes("<?php \"x$a[0] {$b->c} ${d} ${e[1]} ${ f} $g->h->i $j?->k $l->\""),
     "T_OPEN_TAG '<?php ' '\"' T_ENCAPSED_AND_WHITESPACE 'x' T_VARIABLE '$a' '[' T_NUM_STRING '0' "
     "']' T_ENCAPSED_AND_WHITESPACE ' ' T_CURLY_OPEN '{' T_VARIABLE '$b' T_OBJECT_OPERATOR '->' "
     "T_STRING 'c' '}' T_ENCAPSED_AND_WHITESPACE ' ' T_DOLLAR_OPEN_CURLY_BRACES '${' "
     "T_STRING_VARNAME 'd' '}' T_ENCAPSED_AND_WHITESPACE ' ' T_DOLLAR_OPEN_CURLY_BRACES '${' "
     "T_STRING_VARNAME 'e' '[' T_LNUMBER '1' ']' '}' T_ENCAPSED_AND_WHITESPACE ' ' "
     "T_DOLLAR_OPEN_CURLY_BRACES '${' T_WHITESPACE ' ' T_STRING 'f' '}' T_ENCAPSED_AND_WHITESPACE "
     "' ' T_VARIABLE '$g' T_OBJECT_OPERATOR '->' T_STRING 'h' T_ENCAPSED_AND_WHITESPACE '->i ' "
     "T_VARIABLE '$j' T_NULLSAFE_OBJECT_OPERATOR '?->' T_STRING 'k' T_ENCAPSED_AND_WHITESPACE ' ' "
     "T_VARIABLE '$l' T_ENCAPSED_AND_WHITESPACE '->' '\"'"},
    {"OffsetEndsAtBlankWithEmptyPiece", Bytes("<?php \"$a[ ]$b[-1]$c[0x1F]$d[$e]$f[g]$h[01]\""),
     "T_OPEN_TAG '<?php ' '\"' T_VARIABLE '$a' '[' T_ENCAPSED_AND_WHITESPACE '' "
     "T_ENCAPSED_AND_WHITESPACE ' ]' T_VARIABLE '$b' '[' '-' T_NUM_STRING '1' ']' T_VARIABLE '$c' "
     "'[' T_NUM_STRING '0x1F' ']' T_VARIABLE '$d' '[' T_VARIABLE '$e' ']' T_VARIABLE '$f' '[' "
     "T_STRING 'g' ']' T_VARIABLE '$h' '[' T_NUM_STRING '01' ']' '\"'"},
    {"Backquotes", Bytes("<?php `a $b \\` c` ``"),
     "T_OPEN_TAG '<?php ' '`' T_ENCAPSED_AND_WHITESPACE 'a ' T_VARIABLE '$b' "
     "T_ENCAPSED_AND_WHITESPACE ' \\\\` c' '`' T_WHITESPACE ' ' '`' '`'"},
    {"UnterminatedSingleQuote", Bytes("<?php 'a\\'"),
     "T_OPEN_TAG '<?php ' T_ENCAPSED_AND_WHITESPACE '\\'a\\\\\\''"},
    {"UnterminatedDoubleQuote", Bytes("<?php \"a {$b} c"),
     "T_OPEN_TAG '<?php ' '\"' T_ENCAPSED_AND_WHITESPACE 'a ' T_CURLY_OPEN '{' T_VARIABLE '$b' '}' "
     "T_ENCAPSED_AND_WHITESPACE ' c'"},
    {"FlexibleHeredoc", Bytes("<?php <<<EOT\n  a $b\n  EOTX\n  EOT . 1;"),
     "T_OPEN_TAG '<?php ' T_START_HEREDOC '<<<EOT\\n' T_ENCAPSED_AND_WHITESPACE '  a ' T_VARIABLE "
     "'$b' T_ENCAPSED_AND_WHITESPACE '\\n  EOTX\\n' T_END_HEREDOC '  EOT' T_WHITESPACE ' ' '.' "
     "T_WHITESPACE ' ' T_LNUMBER '1' ';'"},
    {"MarkerNeedsByteAfterIt", Bytes("<?php <<<EOT\nabc\nEOT"),
     "T_OPEN_TAG '<?php ' T_START_HEREDOC '<<<EOT\\n' T_ENCAPSED_AND_WHITESPACE 'abc\\nEOT'"},
    {"EmptyHeredocAndNowdoc", Bytes("<?php <<<A\n  A; <<<'B'\n$b\nB;"),
     "T_OPEN_TAG '<?php ' T_START_HEREDOC '<<<A\\n' T_END_HEREDOC '  A' ';' T_WHITESPACE ' ' "
     "T_START_HEREDOC '<<<\\'B\\'\\n' T_ENCAPSED_AND_WHITESPACE '$b\\n' T_END_HEREDOC 'B' ';'"},
    {"HeredocMarkerMeetsLookAheadError", Bytes("<?php <<<A\n {$x[08]}\n A;"),
     "T_OPEN_TAG '<?php ' T_START_HEREDOC '<<<A\\n' T_ENCAPSED_AND_WHITESPACE ' ' T_CURLY_OPEN '{' "
     "T_VARIABLE '$x' '[' T_LNUMBER '08' ']' '}' T_ENCAPSED_AND_WHITESPACE '\\n' T_END_HEREDOC ' ' "
     "T_STRING 'A' ';'"},
    {"HeredocMarkerTakesIndentOfLastInnerMarker",
     Bytes("<?php <<<A\n{$x[<<<B\n  b\n \tB]}\n    A;"),
     "T_OPEN_TAG '<?php ' T_START_HEREDOC '<<<A\\n' T_CURLY_OPEN '{' T_VARIABLE '$x' '[' "
     "T_START_HEREDOC '<<<B\\n' T_ENCAPSED_AND_WHITESPACE '  b\\n' T_END_HEREDOC ' \\tB' ']' '}' "
     "T_ENCAPSED_AND_WHITESPACE '\\n' T_END_HEREDOC '   ' T_WHITESPACE ' ' T_STRING 'A' ';'"},
    {"CastsWithBlanks",
     Bytes("<?php ( int ) (\tinteger) (real) ( float) (Binary) (object ) ( int\n) (integerx)"),
     "T_OPEN_TAG '<?php ' T_INT_CAST '( int )' T_WHITESPACE ' ' T_INT_CAST '(\\tinteger)' "
     "T_WHITESPACE ' ' T_DOUBLE_CAST '(real)' T_WHITESPACE ' ' T_DOUBLE_CAST '( float)' "
     "T_WHITESPACE ' ' T_STRING_CAST '(Binary)' T_WHITESPACE ' ' T_OBJECT_CAST '(object )' "
     "T_WHITESPACE ' ' '(' T_WHITESPACE ' ' T_STRING 'int' T_WHITESPACE '\\n' ')' T_WHITESPACE ' ' "
     "'(' T_STRING 'integerx' ')'"},
    {"Numbers",
     Bytes("<?php 1_000 1__0 0x 0b2 0o17 08 1e 1.e3 .5 1..2 9223372036854775807 "
           "9223372036854775808 0x8000000000000000 01777777777777777777777"),
     "T_OPEN_TAG '<?php ' T_LNUMBER '1_000' T_WHITESPACE ' ' T_LNUMBER '1' T_STRING '__0' "
     "T_WHITESPACE ' ' T_LNUMBER '0' T_STRING 'x' T_WHITESPACE ' ' T_LNUMBER '0' T_STRING 'b2' "
     "T_WHITESPACE ' ' T_LNUMBER '0o17' T_WHITESPACE ' ' T_LNUMBER '08' T_WHITESPACE ' ' T_LNUMBER "
     "'1' T_STRING 'e' T_WHITESPACE ' ' T_DNUMBER '1.e3' T_WHITESPACE ' ' T_DNUMBER '.5' "
     "T_WHITESPACE ' ' T_DNUMBER '1.' T_DNUMBER '.2' T_WHITESPACE ' ' T_LNUMBER "
     "'9223372036854775807' T_WHITESPACE ' ' T_DNUMBER '9223372036854775808' T_WHITESPACE ' ' "
     "T_DNUMBER '0x8000000000000000' T_WHITESPACE ' ' T_DNUMBER '01777777777777777777777'"},
    {"Names", Bytes("<?php namespace\\A\\B \\A\\b A\\B\\ if\\x function\\ \\if"),
     "T_OPEN_TAG '<?php ' T_NAME_RELATIVE 'namespace\\\\A\\\\B' T_WHITESPACE ' ' "
     "T_NAME_FULLY_QUALIFIED '\\\\A\\\\b' T_WHITESPACE ' ' T_NAME_QUALIFIED 'A\\\\B' "
     "T_NS_SEPARATOR '\\\\' T_WHITESPACE ' ' T_NAME_QUALIFIED 'if\\\\x' T_WHITESPACE ' ' "
     "T_FUNCTION 'function' T_NS_SEPARATOR '\\\\' T_WHITESPACE ' ' T_NAME_FULLY_QUALIFIED "
     "'\\\\if'"},
    {"KeywordsAfterArrowAreNames",
     Bytes("<?php $a->class $a?->list $a->/*x*/ if $a-> \n for $a->/*x*/(class) A::class"),
     "T_OPEN_TAG '<?php ' T_VARIABLE '$a' T_OBJECT_OPERATOR '->' T_STRING 'class' T_WHITESPACE ' ' "
     "T_VARIABLE '$a' T_NULLSAFE_OBJECT_OPERATOR '?->' T_STRING 'list' T_WHITESPACE ' ' T_VARIABLE "
     "'$a' T_OBJECT_OPERATOR '->' T_COMMENT '/*x*/' T_WHITESPACE ' ' T_STRING 'if' T_WHITESPACE ' "
     "' T_VARIABLE '$a' T_OBJECT_OPERATOR '->' T_WHITESPACE ' \\n ' T_STRING 'for' T_WHITESPACE ' "
     "' T_VARIABLE '$a' T_OBJECT_OPERATOR '->' T_COMMENT '/*x*/' '(' T_CLASS 'class' ')' "
     "T_WHITESPACE ' ' T_STRING 'A' T_DOUBLE_COLON '::' T_CLASS 'class'"},
    {"YieldFrom",
     Bytes("<?php yield from $a; yield\n\tFROM $b; yield fromx; yield /**/ from; yield from"),
     "T_OPEN_TAG '<?php ' T_YIELD_FROM 'yield from' T_WHITESPACE ' ' T_VARIABLE '$a' ';' "
     "T_WHITESPACE ' ' T_YIELD_FROM 'yield\\n\\tFROM' T_WHITESPACE ' ' T_VARIABLE '$b' ';' "
     "T_WHITESPACE ' ' T_YIELD 'yield' T_WHITESPACE ' ' T_STRING 'fromx' ';' T_WHITESPACE ' ' "
     "T_YIELD 'yield' T_WHITESPACE ' ' T_COMMENT '/**/' T_WHITESPACE ' ' T_STRING 'from' ';' "
     "T_WHITESPACE ' ' T_YIELD_FROM 'yield from'"},
    {"EnumOnlyBeforeAName",
     Bytes("<?php enum E enum /**/ F enum extends enum implementsX enum \\X"),
     "T_OPEN_TAG '<?php ' T_ENUM 'enum' T_WHITESPACE ' ' T_STRING 'E' T_WHITESPACE ' ' T_STRING "
     "'enum' T_WHITESPACE ' ' T_COMMENT '/**/' T_WHITESPACE ' ' T_STRING 'F' T_WHITESPACE ' ' "
     "T_STRING 'enum' T_WHITESPACE ' ' T_EXTENDS 'extends' T_WHITESPACE ' ' T_STRING 'enum' "
     "T_WHITESPACE ' ' T_STRING 'implementsX' T_WHITESPACE ' ' T_STRING 'enum' T_WHITESPACE ' ' "
     "T_NAME_FULLY_QUALIFIED '\\\\X'"},
    {"AmpersandBeforeVariable", Bytes("<?php &$a & ...$b & /**/ $c && $d &= $e &$"),
     "T_OPEN_TAG '<?php ' T_AMPERSAND_FOLLOWED_BY_VAR_OR_VARARG '&' T_VARIABLE '$a' T_WHITESPACE ' "
     "' T_AMPERSAND_FOLLOWED_BY_VAR_OR_VARARG '&' T_WHITESPACE ' ' T_ELLIPSIS '...' T_VARIABLE "
     "'$b' T_WHITESPACE ' ' T_AMPERSAND_NOT_FOLLOWED_BY_VAR_OR_VARARG '&' T_WHITESPACE ' ' "
     "T_COMMENT '/**/' T_WHITESPACE ' ' T_VARIABLE '$c' T_WHITESPACE ' ' T_BOOLEAN_AND '&&' "
     "T_WHITESPACE ' ' T_VARIABLE '$d' T_WHITESPACE ' ' T_AND_EQUAL '&=' T_WHITESPACE ' ' "
     "T_VARIABLE '$e' T_WHITESPACE ' ' T_AMPERSAND_FOLLOWED_BY_VAR_OR_VARARG '&' '$'"},
    {"HaltCompiler", Bytes("<?php __halt_compiler /* c */ ( ) ?>rest<?php x"),
     "T_OPEN_TAG '<?php ' T_HALT_COMPILER '__halt_compiler' T_WHITESPACE ' ' T_COMMENT '/* c */' "
     "T_WHITESPACE ' ' '(' T_WHITESPACE ' ' ')' T_WHITESPACE ' ' T_CLOSE_TAG '?>' T_INLINE_HTML "
     "'rest<?php x'"},
    {"HaltCompilerTwice", Bytes("<?php __halt_compiler __halt_compiler ( ) ; x"),
     "T_OPEN_TAG '<?php ' T_HALT_COMPILER '__halt_compiler' T_WHITESPACE ' ' T_HALT_COMPILER "
     "'__halt_compiler' T_WHITESPACE ' ' '(' T_WHITESPACE ' ' ')' T_INLINE_HTML ' ; x'"},
    {"BadCharactersAndHighBytes",
     Bytes("<?php \x00 \x7f \x0b $\x80 \xc3\xa9t\xc3\xa9 \"$a[\x01]\""),
     "T_OPEN_TAG '<?php ' T_BAD_CHARACTER '\\x00' T_WHITESPACE ' ' T_BAD_CHARACTER '\\x7f' "
     "T_WHITESPACE ' ' T_BAD_CHARACTER '\\x0b' T_WHITESPACE ' ' T_VARIABLE '$\\x80' T_WHITESPACE ' "
     "' T_STRING '\\xc3\\xa9t\\xc3\\xa9' T_WHITESPACE ' ' '\"' T_VARIABLE '$a' '[' T_BAD_CHARACTER "
     "'\\x01' ']' '\"'"},
    {"OperatorsLongestFirst", Bytes("<?php ?\?= ?-> <=> **= <<= >>= <> !== ... :: ?\? ?- <<< <<<A"),
     "T_OPEN_TAG '<?php ' T_COALESCE_EQUAL '?\?=' T_WHITESPACE ' ' T_NULLSAFE_OBJECT_OPERATOR "
     "'?->' "
     "T_WHITESPACE ' ' T_SPACESHIP '<=>' T_WHITESPACE ' ' T_POW_EQUAL '**=' T_WHITESPACE ' ' "
     "T_SL_EQUAL '<<=' T_WHITESPACE ' ' T_SR_EQUAL '>>=' T_WHITESPACE ' ' T_IS_NOT_EQUAL '<>' "
     "T_WHITESPACE ' ' T_IS_NOT_IDENTICAL '!==' T_WHITESPACE ' ' T_ELLIPSIS '...' T_WHITESPACE ' ' "
     "T_DOUBLE_COLON '::' T_WHITESPACE ' ' T_COALESCE '?\?' T_WHITESPACE ' ' '?' '-' T_WHITESPACE "
     "' "
     "' T_SL '<<' '<' T_WHITESPACE ' ' T_SL '<<' '<' T_STRING 'A'"},
};

// Holds no state; it only ties the test body below to a row of kCases, which GetParam hands out.
class PhpLexerCase : public ::testing::TestWithParam<TCase> {};

// Compares kinds, texts and order in one go. A wrong border shows up even if the kinds are right:
// with "1__0", T_LNUMBER '1' followed by T_STRING '__0' differs from any list that puts the split
// elsewhere. What the rendering does not show is the offsets themselves; ExpectWellFormed checks
// those.
TEST_P(PhpLexerCase, GivesPhpsTokens) {
  const TCase& c = GetParam();
  // The left side is a std::string, so the comparison is by content although the expected value is
  // a plain char pointer.
  EXPECT_EQ(Render(c.text, Tokenize(c.text)), c.expected);
}

// Makes one test per row, named like Snippets/PhpLexerCase.GivesPhpsTokens/Numbers, so a single
// snippet can be picked with a filter. A new row in kCases needs no change here.
INSTANTIATE_TEST_SUITE_P(Snippets, PhpLexerCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TCase>& info) {
                           // Without this function the tests would be numbered by their position,
                           // and a row inserted in the middle would rename all that follow it.
                           return std::string(info.param.name);
                         });

// Tokens cover the text in order, without gap or overlap; only the empty
// piece of string text PHP makes where "$a[" meets a blank is empty; every
// kind is a known one; Next goes on answering false at the end; Tokenize
// gives what Next gives.
void ExpectWellFormed(std::string_view text) {
  std::vector<TToken> tokens;
  // The lexer is driven by hand here, one token a call, because Tokenize alone would not show what
  // Next answers after the end.
  TPhpLexer lexer(text);
  TToken token;
  while (lexer.Next(token)) tokens.push_back(token);
  // The loop stopped at the first false; this is a second call after it. A lexer that started over
  // or made up another token at the end would be caught here.
  EXPECT_FALSE(lexer.Next(token));
  // Where the next token has to start. Beginning at 0 also demands that the first token starts
  // with the first byte of the text.
  std::size_t end = 0;
  for (const TToken& t : tokens) {
    // Equality rules out both faults at once: a larger offset means skipped bytes, a smaller one
    // an overlap. A failing ASSERT leaves only this function, so the caller's loop goes on with
    // its next text.
    ASSERT_EQ(t.offset, end) << "gap or overlap in a text of " << text.size() << " bytes";
    // Relies on T_BAD_CHARACTER having the highest value in the enum. If a kind were added after
    // it, tokens of that kind would fail here until the bound is moved.
    ASSERT_LE(t.id, TTokenId::T_BAD_CHARACTER);
    if (t.length == 0) {
      ASSERT_EQ(t.id, TTokenId::T_ENCAPSED_AND_WHITESPACE) << "at " << t.offset;
    } else if (t.id != TTokenId::Char) {
      // Render prints this name, so a kind without one would show up as a nameless text. Char is
      // left out because it is printed without a name.
      ASSERT_FALSE(TokenName(t.id).empty());
    }
    // An empty token leaves the position where it was. In "<?php \"$a[ ]" the '[' is byte 9, the
    // empty piece sits at 10 with length 0, and the piece ' ]' must then start at 10 as well.
    end = t.offset + t.length;
  }
  // The loop proves only that the tokens join up; this proves that they reach the last byte, so a
  // lexer that gave up early does not pass.
  ASSERT_EQ(end, text.size());
  const std::vector<TToken> again = Tokenize(text);
  // Must come before the loop below, which uses one index for both lists.
  ASSERT_EQ(again.size(), tokens.size());
  for (std::size_t i = 0; i < again.size(); ++i) {
    ASSERT_TRUE(again[i].id == tokens[i].id && again[i].offset == tokens[i].offset &&
                again[i].length == tokens[i].length);
  }
}

TEST(PhpLexer, EveryTextIsCoveredByWellFormedTokens) {
  // Pieces that open and close every mode, strung together at random, and
  // random bytes: unterminated strings, comments, heredocs and offsets end
  // the text in every state.
  const std::vector<std::string_view> pieces = {"<?php ",     "<?",
                                                "<?=",        "?>",
                                                "\n",         "\r\n",
                                                " ",          "\t",
                                                "$",          "$a",
                                                "{",          "}",
                                                "{$",         "${",
                                                "\"",         "'",
                                                "`",          "\\",
                                                "//",         "#",
                                                "#[",         "/*",
                                                "*/",         "/** ",
                                                "<<<A\n",     "<<<'A'\n",
                                                "<<<\"A\"\n", "\nA\n",
                                                "\n  A;",     "->",
                                                "?->",        "[",
                                                "]",          "(",
                                                ")",          "( int )",
                                                "0x1F",       "08",
                                                "1e5",        ".5",
                                                "yield",      " from",
                                                "enum",       "&",
                                                "...",        "__halt_compiler",
                                                "\x80",       Bytes("\x00"),
                                                "\x7f",       "b\"",
                                                "$a[",        "-",
                                                "x",          "1",
                                                "\"\\u{zz}\""};
  // The seed is fixed and the standard defines the sequence of mt19937, so each run sees the same
  // texts and a failure can be repeated. Adding, removing or reordering pieces changes the texts
  // from then on.
  std::mt19937 random(20261218);
  for (int round = 0; round < 2000; ++round) {
    // Every third text starts without an open tag and so begins as inline HTML; the others are in
    // PHP code from the first piece on.
    std::string text = round % 3 == 0 ? "" : "<?php ";
    const int count = static_cast<int>(random() % 60);
    // The pieces are joined without a separator, so tokens also form across their borders: "yield"
    // and " from" make one T_YIELD_FROM, "$" and "{" make "${".
    for (int i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
    // Adds the text to the message of any failure inside the call; the assertions themselves name
    // only sizes and offsets.
    SCOPED_TRACE(text);
    ExpectWellFormed(text);
  }
  for (int round = 0; round < 200; ++round) {
    // Half the texts get the open tag. Without it, random bytes seldom contain "<?", so most of
    // those texts stay inline HTML to the end.
    std::string text = round % 2 == 0 ? "<?php " : "";
    // Covers all byte values from 0 to 255, NUL included; text is a std::string and carries its
    // length, so a NUL does not shorten it.
    for (int i = 0; i < 500; ++i) text += static_cast<char>(random() % 256);
    ExpectWellFormed(text);
  }
  // No token is needed to cover an empty text: the end stays 0 and equals the size. The random
  // rounds reach this case only by chance, so it is asked for here.
  ExpectWellFormed("");
}

}  // namespace
}  // namespace quarvel
