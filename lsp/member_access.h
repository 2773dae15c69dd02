// What the name under the cursor is, read from the text around it: a plain
// name (a class, function or constant), or a member reached through `->`
// or `::` from `$this`, `self`, `static`, `parent`, a class name or an
// expression whose class is unknown.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quarvel::lsp {

// Whether `c` may be part of a PHP name (letters, digits, '_', bytes >= 0x80).
inline bool IsNameByte(char c) {
  auto b = static_cast<unsigned char>(c);
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_' ||
         b >= 0x80;
}

enum class TAccess {
  None,    // a plain name: `Foo`, `foo(`, `\A\Foo`, `FOO`
  Arrow,   // `X->name`
  Static,  // `X::name`, `X::$name`, `X::NAME`
};

// What the member is, by its spelling.
enum class TMemberShape {
  Method,    // followed by `(`
  Property,  // `->name` without `(`, or `::$name`
  Constant,  // `::NAME` without `(`
};

struct TNameAt {
  // The name's bytes [begin, end) in the text; for a qualified plain name
  // the whole `A\B\Foo`.
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string name;       // the last part: `Foo`, `bar` (without '$')
  std::string qualified;  // a plain name as written, with its namespace parts
  TAccess access = TAccess::None;
  TMemberShape shape = TMemberShape::Method;
  // Before `->` or `::`: "$this", "self", "static", "parent", a class
  // name as written, or "" for anything else (`$user->`, `foo()->`).
  std::string object;
};

// The name around byte `offset` of `text`; nothing (name empty) when the
// cursor is on no name.
TNameAt NameAt(std::string_view text, std::size_t offset);

}  // namespace quarvel::lsp
