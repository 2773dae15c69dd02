// Splitting a text into lines, the way the external check reads and writes
// them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

// The lines of `text`: a line ends at CR LF, a lone CR or a lone LF; a last
// line without a break is kept, an empty text has no line. "a\r\n" is one
// line, "a\n\n" two ("a" and "").
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace quarvel
