// JSON strings written straight into an output buffer, escaped exactly as
// the JSON library writes them, for output too large to build as a JSON tree.
#pragma once

#include <string>
#include <string_view>

namespace quarvel {

// Appends the escapes of `utf8` (valid UTF-8) without quotes: `"` and `\`
// escaped, \b \f \n \r \t by name, other bytes below 0x20 as \u00xx, every
// other byte as it is.
void AppendJsonEscaped(std::string& out, std::string_view utf8);

// Appends `text` as a JSON string. A text that is not valid UTF-8 goes
// through the JSON library, which replaces its bad bytes.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace quarvel
