// The three output forms of quarvel-cli: the window's tree as text, every
// field as JSON, and the answer of FindAt.
#pragma once

#include <string>
#include <string_view>

namespace quarvel {

class TPHPSource;

// A label with `\`, CR, LF, TAB and the other bytes below 0x20 escaped.
std::string EscapeLabel(std::string_view label);

// One line per node: two spaces per depth level, label, TAB, data.
std::string FormatTree(const TPHPSource& source);

// One JSON object (one line, LF-terminated) with every field of every entity.
std::string FormatJson(const TPHPSource& source, const std::string& path);

// "KIND<TAB>OFFSET<TAB>NAME" or "none", LF-terminated.
std::string FormatFindAt(const TPHPSource& source, int position);

}  // namespace quarvel
