// Deterministic PHP text for the benchmarks: the same size always gives the
// same bytes, on every machine.
#pragma once

#include <cstddef>
#include <string>

namespace quarvel::bench {

// PHP source of at least `size` bytes (it ends after the first complete unit
// that reaches the size), CR LF line ends as in the editor. Each unit is one
// file's worth of code: a doc comment, includes, defines, an interface, one
// or two classes with constants, member variables and methods (some
// abstract, static, final, by reference), global functions, a closure,
// strings and comments that hold braces, quotes and keywords, and a little
// HTML between PHP blocks.
std::string GeneratePhp(std::size_t size);

// Damaged text of at least `size` bytes: small PHP blocks of class and
// function headers over brace blocks that never close, nested several
// levels deep, so that almost no "{" of the text balances.
std::string GenerateUnclosedBraces(std::size_t size);

}  // namespace quarvel::bench
