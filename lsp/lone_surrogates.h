// JSON text from an editor may carry a UTF-16 surrogate escape without its
// partner (`\ud800` alone), which is no character at all. The parser refuses
// the whole message for it; the text is mended first instead.
#pragma once

#include <string>

namespace quarvel::lsp {

// Replaces, in the JSON text `json`, every \uD800-\uDFFF escape that is not
// part of a high-low pair with \uFFFD, the replacement character. The text
// keeps its length; everything else stays as it is.
void ReplaceLoneSurrogates(std::string& json);

}  // namespace quarvel::lsp
