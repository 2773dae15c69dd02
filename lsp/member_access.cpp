/*
 * Classifies the PHP name at a byte offset from the characters around it, without parsing the
 * text. NameAt widens the offset to a whole name, looks right for `(`, then left for a `$` and for
 * `->` or `::`, stepping over blanks on the way. The helpers take and return byte offsets, so each
 * step starts where the one before stopped.
 */
#include "lsp/member_access.h"

namespace quarvel::lsp {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsNameOrSlash(char c) { return IsNameByte(c) || c == '\\'; }

// The end of the blanks before `at`.
std::size_t SkipBlanksBack(std::string_view text, std::size_t at) {
  while (at > 0 && IsBlank(text[at - 1])) --at;
  return at;
}

std::size_t SkipBlanks(std::string_view text, std::size_t at) {
  while (at < text.size() && IsBlank(text[at])) ++at;
  return at;
}

}  // namespace

TNameAt NameAt(std::string_view text, std::size_t offset) {
  TNameAt at;
  // An offset past the end is clamped, and both loops start from the same point, so a cursor right
  // after the last byte still finds the name: in `foo`, offset 3 gives begin 0 and end 3.
  std::size_t begin = std::min(offset, text.size());
  std::size_t end = begin;
  while (begin > 0 && IsNameByte(text[begin - 1])) --begin;
  while (end < text.size() && IsNameByte(text[end])) ++end;
  if (begin == end) return at;
  // A name that begins with a digit is a number.
  if (text[begin] >= '0' && text[begin] <= '9') return at;
  at.name = std::string(text.substr(begin, end - begin));
  at.begin = begin;
  at.end = end;

  const std::size_t after = SkipBlanks(text, end);
  const bool call = after < text.size() && text[after] == '(';
  std::size_t before = begin;
  const bool dollar = before > 0 && text[before - 1] == '$';
  if (dollar) --before;
  before = SkipBlanksBack(text, before);

  if (before >= 2 && text.substr(before - 2, 2) == "->") {
    if (dollar) return TNameAt{};  // `$obj->$name`: a name only known when it runs
    at.access = TAccess::Arrow;
    at.shape = call ? TMemberShape::Method : TMemberShape::Property;
    std::size_t objectEnd = SkipBlanksBack(text, before - 2);
    std::size_t objectBegin = objectEnd;
    while (objectBegin > 0 && IsNameByte(text[objectBegin - 1])) --objectBegin;
    // The word before the arrow has to be exactly `this` with a `$` in front. For `bar` in
    // `$this->foo->bar` that word is `foo`, so the object stays empty.
    if (objectBegin > 0 && text[objectBegin - 1] == '$' &&
        text.substr(objectBegin, objectEnd - objectBegin) == "this" &&
        (objectBegin < 2 || !IsNameByte(text[objectBegin - 2]))) {
      at.object = "$this";
    }
    return at;
  }
  if (before >= 2 && text.substr(before - 2, 2) == "::") {
    at.access = TAccess::Static;
    at.shape =
        dollar ? TMemberShape::Property : (call ? TMemberShape::Method : TMemberShape::Constant);
    const std::size_t objectEnd = SkipBlanksBack(text, before - 2);
    std::size_t objectBegin = objectEnd;
    while (objectBegin > 0 && IsNameOrSlash(text[objectBegin - 1])) --objectBegin;
    // `$var::` names a class only known when it runs.
    if (objectBegin < objectEnd && (objectBegin == 0 || text[objectBegin - 1] != '$'))
      at.object = std::string(text.substr(objectBegin, objectEnd - objectBegin));
    return at;
  }
  if (dollar) return TNameAt{};  // a variable
  // A plain name, with the namespace parts written before it.
  std::size_t qualifiedBegin = begin;
  while (qualifiedBegin > 0 && IsNameOrSlash(text[qualifiedBegin - 1])) --qualifiedBegin;
  // Ends where the name under the cursor ends, so later parts are left out: on `A` in `A\Foo` this
  // gives `A`, on `Foo` it gives `A\Foo`.
  at.qualified = std::string(text.substr(qualifiedBegin, end - qualifiedBegin));
  return at;
}

}  // namespace quarvel::lsp
