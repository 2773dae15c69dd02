// Every place a PHP text uses a name, read from PHP's tokens: class names
// (resolved through the file's `namespace` and `use` lines), function
// calls, constants, and members reached through `->`, `?->` and `::` with
// what stands before them. Strings and comments are tokens of their own, so
// a name inside them is never a use; the names of declarations are no uses
// either (the declarations are known from the analysis).
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/member_access.h"

namespace quarvel::lsp {

enum class TUseKind {
  Name,    // a plain name: a class, a constant, or with `call` a function
  Member,  // a member after `->`, `?->` or `::`
};

struct TNameUse {
  TUseKind kind = TUseKind::Name;
  // The bytes of the name's last part in the text ([begin, end); for a
  // static property the `$` is included).
  std::size_t begin = 0;
  std::size_t end = 0;
  // A plain name: followed by `(` (and not after `new`), a function call.
  bool call = false;
  // A plain name: the class it stands for, in full without a leading `\`,
  // as the file's namespace and imports read it.
  std::string className;
  // A plain name: the full names a function or constant of this spelling
  // may be (the namespace's own first, then the global one).
  std::string inNamespace;
  std::string global;
  // A member: its shape, and what stands before the operator: the full
  // class name for `self`, `static`, `$this` (the class the use stands in)
  // and a class name, or "" when the object's class is unknown; `parent`
  // is marked by `parent` and the class the use stands in.
  TMemberShape shape = TMemberShape::Method;
  std::string owner;
  bool parent = false;
};

// The last part of a name (`Foo` of `A\B\Foo`), and the name without `$`.
std::string_view LastNamePart(std::string_view name);

// The uses of `text` whose last name part is `name` (ASCII letters without
// case; a member variable's name without `$`). An empty `name` gives every
// use.
std::vector<TNameUse> FindNameUses(std::string_view text, std::string_view name);

// Whether byte `offset` of `text` lies in code: not inside a comment, a
// string's text or the text outside the PHP tags.
bool IsCodeAt(std::string_view text, std::size_t offset);

// The traits each class of `text` uses, by the class's full name in ASCII
// lower case; the traits' full names as the file reads them.
std::map<std::string, std::vector<std::string>> TraitUses(std::string_view text);

}  // namespace quarvel::lsp
