#include "lsp/lone_surrogates.h"

#include "engine/text_util.h"

namespace quarvel::lsp {

namespace {

// The code unit of a \uXXXX escape at `at` (the backslash), or -1.
long UnitAt(const std::string& json, std::size_t at) {
  if (at + 6 > json.size() || json[at] != '\\' || json[at + 1] != 'u') return -1;
  long unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    const int digit = HexDigitValue(json[i]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

bool IsHigh(long unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLow(long unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

void ReplaceLoneSurrogates(std::string& json) {
  // Only a backslash that starts an escape counts: each escape is stepped
  // over whole, so the second backslash of `\\` never starts one.
  for (std::size_t i = json.find('\\'); i != std::string::npos && i < json.size();
       i = json.find('\\', i)) {
    const long unit = UnitAt(json, i);
    if (unit < 0) {
      i += 2;
      continue;
    }
    if (IsHigh(unit) && IsLow(UnitAt(json, i + 6))) {
      i += 12;
      continue;
    }
    if (IsHigh(unit) || IsLow(unit)) json.replace(i + 2, 4, "FFFD");
    i += 6;
  }
}

}  // namespace quarvel::lsp
