// Where signature help stands: the call whose argument list holds the
// cursor, read from PHP's tokens, and the parameters of a declaration's
// header one by one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel::lsp {

struct TCallAt {
  bool found = false;
  // The called name's bytes: a function, a method after `->` or `::`, or
  // the class after `new` (then `constructor` is set).
  std::size_t nameBegin = 0;
  std::size_t nameEnd = 0;
  bool constructor = false;
  // The argument the cursor is in, from 0: the commas before it at the
  // call's own level.
  int argument = 0;
};

// The innermost call around byte `offset` of `text`; not found inside a
// closure's body, an array given as argument keeps its call.
TCallAt CallAt(std::string_view text, std::size_t offset);

// The parameters of a parameter list as written (`(int $a, $b = [1, 2])`
// gives `int $a` and `$b = [1, 2]`): split at the commas outside brackets
// and strings.
std::vector<std::string> SplitParameters(std::string_view list);

}  // namespace quarvel::lsp
