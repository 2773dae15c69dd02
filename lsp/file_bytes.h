// A file's bytes read into memory the caller keeps, for a pass over many
// files that looks at each once: no allocation per file, and no check of
// the encoding until a file turns out to matter.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarvel::lsp {

// Reads the file at `path` into `buffer`, which only grows (its bytes past
// the file's are left as they are); the file's bytes, viewing `buffer`.
// Nothing when it cannot be opened or read, or when it is larger than the
// first read and no regular file or larger than `maxBytes`. A FIFO gives
// what is in it, without waiting.
std::optional<std::string_view> ReadFileBytes(const std::string& path, std::string& buffer,
                                              std::size_t maxBytes);

}  // namespace quarvel::lsp
