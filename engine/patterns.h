// The shared patterns: compiled once when the engine is loaded and only read
// afterwards, by every analysis on every thread. Each pattern has one block
// here (a struct in `pattern`): its text, its options, its number of capture
// groups and, by name, the groups the parsers read. A change to a pattern is
// made in its block; the pattern tests check every named group against the
// compiled pattern.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/regex.h"

namespace quarvel {

// Visibility code of methods and member variables.
enum TVisibility : std::uint8_t { vPublic = 0, vPrivate = 1, vProtected = 2 };

// The three visibility words in code order.
inline constexpr std::array<const char*, 3> VisibilityWords = {"public", "private", "protected"};

// Pieces of CommentOrStringPattern. Constants, not strings built at load
// time, so that the catalogue can be built from any static initialiser.
inline constexpr std::string_view DoubleQuotedFragment = R"re("(.*)(?<!\\)")re";
inline constexpr std::string_view SingleQuotedFragment = R"re('(.*)(?<!\\)')re";
inline constexpr std::string_view BlockCommentFragment = R"re(/\*[^*]*\*+([^/*][^*]*\*+)*/)re";
inline constexpr std::string_view LineCommentFragment = R"re((\/\/|\#)(.*?))re";

// The end of every method header from the word "function" on.
inline constexpr std::string_view FunctionTailFragment =
    R"re(function(\s+?)(\&|)(\w*)(\s*?)\((.*)\))re";

// "(((public|private|protected)(\s+?))|)", with "((abstract|final)(\s+?)|)"
// in front when `withModifier` is true.
std::string VisibilityFragment(bool withModifier);
// "(static(\s+?)|)"
std::string StaticFragment();
// "public" 0, "private" 1, "protected" 2; every other word (also "var" and
// "") 0. Exact, case-sensitive comparison.
std::uint8_t VisibilityFromWord(std::string_view word);

namespace pattern {

// "abstract class Foo extends Bar implements A, B {": a class header up to
// the blanks before its brace.
struct ClassHeader {
  static std::string Text() {
    return std::string(R"re((((abstract)(\s+?))|))re") + R"re(class(\s+?)(\w+?))re" +
           R"re(((((\s+)(extends)(\s+)(\w+?)|)(((\s+)(implements)(\s+)(.*)(\s*)(?=\{))|))|))re" +
           R"re((\s*?))re";
  }
  static constexpr std::uint16_t Options = roDotAll | roUngreedy;
  static constexpr int Captures = 21;
  static constexpr int Abstract = 3;  // "abstract" or unset
  static constexpr int Name = 6;
  static constexpr int ExtendsWord = 11;  // "extends" when the class extends one
  static constexpr int Extends = 13;
  static constexpr int ImplementsWord = 17;  // "implements" when it implements some
  static constexpr int Implements = 19;
  // Where the "implements" branch begins (a bounded search leaves it out).
  static constexpr std::string_view ImplementsBranch = R"re(((\s+)(implements))re";
};

// "interface IFoo extends A, B {"
struct InterfaceHeader {
  static std::string Text() {
    return R"re(interface(\s+)(\w+?)(((\s+)(extends)(\s+)(.*)(\s*)(?:\{))|))re";
  }
  static constexpr std::uint16_t Options = roDotAll | roUngreedy;
  static constexpr int Captures = 9;
  static constexpr int Name = 2;
  static constexpr int ExtendsWord = 6;
  static constexpr int Extends = 8;
  // Where the "extends" branch begins (a bounded search leaves it out).
  static constexpr std::string_view ExtendsBranch = R"re(((\s+)(extends))re";
};

// "function &foo($a, $b)": a global function's header.
struct FunctionHeader {
  static std::string Text() { return R"re(function(\s+?)(|\&)(\w*)(\s*?)\((.*)\))re"; }
  static constexpr std::uint16_t Options = roDotAll | roUngreedy;
  static constexpr int Captures = 5;
  static constexpr int ByRef = 2;  // "&" or ""
  static constexpr int Name = 3;
  static constexpr int Parameters = 5;  // the text between the parentheses
};

// "abstract public static function &get($a)": a class method's header.
struct ClassMethodHeader {
  static std::string Text() {
    return VisibilityFragment(true) + StaticFragment() + std::string(FunctionTailFragment);
  }
  static constexpr std::uint16_t Options = roDotAll | roUngreedy;
  static constexpr int Captures = 14;
  static constexpr int Modifier = 1;  // "abstract" or "final" with its space
  static constexpr int Visibility = 6;
  static constexpr int Static = 8;  // "static" with its space
  static constexpr int ByRef = 11;
  static constexpr int Name = 12;
  static constexpr int Parameters = 14;
};

// "protected function &size($n)": an interface method's header.
struct InterfaceMethodHeader {
  static std::string Text() {
    return VisibilityFragment(false) + std::string(FunctionTailFragment);
  }
  static constexpr std::uint16_t Options = roDotAll | roUngreedy;
  static constexpr int Captures = 9;
  static constexpr int Visibility = 3;
  static constexpr int ByRef = 6;
  static constexpr int Name = 7;
  static constexpr int Parameters = 9;
};

// "include_once 'a.php'", up to ";", the line's end or "?".
struct Include {
  static std::string Text() {
    return R"re((?<![\$\w\x7f-\xff])(include_once|include|require_once|require)(\s*)([\w\W]+)(?=;|$|\?))re";
  }
  static constexpr std::uint16_t Options = roMultiLine | roUngreedy;
  static constexpr int Captures = 3;
  static constexpr int Keyword = 1;
  static constexpr int FileName = 3;
};

// "<? ... ?>": a closed PHP block.
struct PhpBlock {
  static std::string Text() { return R"re(\<\?(.*)\?\>)re"; }
  static constexpr std::uint16_t Options = roDotAll | roUngreedy;
  static constexpr int Captures = 1;
};

// A closed PHP block, or an open one running to the end of the text.
struct PhpBlockOrTail {
  static std::string Text() { return R"re((((\<\?)(.*)(\?\>))|(\<\?(.*?))))re"; }
  static constexpr std::uint16_t Options = roDotAll | roUngreedy;
  static constexpr int Captures = 7;
  static constexpr int CloseTag = 5;  // "?>" for a closed block, unset for a tail
};

struct OpenTag {
  static std::string Text() { return R"re(\<\?)re"; }
  static constexpr std::uint16_t Options = roDotAll | roUngreedy;
  static constexpr int Captures = 0;
};

struct CloseTag {
  static std::string Text() { return R"re(\?\>)re"; }
  static constexpr std::uint16_t Options = roDotAll | roUngreedy;
  static constexpr int Captures = 0;
};

// "{ ... }" with balanced braces inside.
struct BraceBlock {
  static std::string Text() { return R"re(\{(((?>[^{}]+)|(?R))*)\})re"; }
  static constexpr std::uint16_t Options = roDotAll;
  static constexpr int Captures = 2;
};

// "define('NAME', 'value')", with an optional third argument.
struct Define {
  static std::string Text() {
    return R"re(define(\s*)\((?:\'|\")([\w\s]*)(?:\'|\")(\s*),(\s*)(?:\'|\"|)(.[^\'\"]*)(?:\'|\"|)(\s*)(,(\s*)(.*)(\s*)|)\))re";
  }
  static constexpr std::uint16_t Options = roDotAll | roUngreedy;
  static constexpr int Captures = 10;
  static constexpr int Name = 2;
  static constexpr int Value = 5;
};

// One parameter of a parameter list: "&$b = \"x\"".
struct Parameter {
  static std::string Text() {
    return R"re((\&|)\$(\w+?)(((\s*)\=(\s*)((\")(.*)(\"))|(.*))|)(?=$|,))re";
  }
  static constexpr std::uint16_t Options = roDotAll | roUngreedy;
  static constexpr int Captures = 11;
  // Where the quoted default value's branch begins (a bounded search leaves
  // it out).
  static constexpr std::string_view QuotedValueBranch = R"re(((\s*)\=(\s*)((\")re";
};

// "public static $x = 5;" (also "var $x;").
struct MemberVariable {
  static std::string Text() {
    return std::string("(public|var|private|protected)") + R"re((\s+?))re" + StaticFragment() +
           R"re(\$(\w+?)(((\s*)(\=(\s*)(.*))|));)re";
  }
  static constexpr std::uint16_t Options = roDotAll | roUngreedy;
  static constexpr int Captures = 11;
  static constexpr int Visibility = 1;  // also "var"
  static constexpr int Static = 3;
  static constexpr int Name = 5;
  static constexpr int DefaultValue = 11;
};

// "const Y = 'value'": a class constant; name and value in the groups of
// Define, so that one parser reads both.
struct ClassConstant {
  static std::string Text() { return R"re(const(\s+?)(\w*)(\s*)\=(\s*)(?:\'|\")(.*)(?:\'|\"))re"; }
  static constexpr std::uint16_t Options = roDotAll | roUngreedy;
  static constexpr int Captures = 5;
  static constexpr int Name = Define::Name;
  static constexpr int Value = Define::Value;
};

// A string literal or a comment, whichever begins first.
struct CommentOrString {
  static std::string Text() {
    return "(?:(?:" + std::string(DoubleQuotedFragment) + "|" + std::string(SingleQuotedFragment) +
           ")|((?:" + std::string(BlockCommentFragment) + ")|(" + std::string(LineCommentFragment) +
           ")))";
  }
  static constexpr std::uint16_t Options = roUngreedy;
  static constexpr int Captures = 7;
};

// The interpreter's success line; compiled afresh by each syntax check.
struct SyntaxOk {
  static std::string Text() { return "(?i)No syntax errors detected in (.*)"; }
  static constexpr std::uint16_t Options = roDotAll;
  static constexpr int Captures = 1;
};

// The pattern of a block, compiled.
template <typename Block>
IRegexPtr Compile() {
  return RegexCreate(Block::Text(), Block::Options);
}

}  // namespace pattern

struct TPatternCatalogue {
  IRegexPtr ClassHeaderPattern;
  IRegexPtr BraceBlockPattern;
  IRegexPtr FunctionHeaderPattern;
  IRegexPtr ClassMethodHeaderPattern;
  IRegexPtr IncludePattern;
  IRegexPtr PhpBlockPattern;
  IRegexPtr PhpBlockOrTailPattern;
  IRegexPtr OpenTagPattern;
  IRegexPtr CloseTagPattern;
  IRegexPtr DefinePattern;
  IRegexPtr ParameterPattern;
  IRegexPtr InterfaceHeaderPattern;
  IRegexPtr InterfaceMethodHeaderPattern;
  IRegexPtr MemberVariablePattern;
  IRegexPtr ClassConstantPattern;
  IRegexPtr CommentOrStringPattern;
};

// The catalogue, built on first use (which happens while the program loads).
const TPatternCatalogue& Patterns();

}  // namespace quarvel
