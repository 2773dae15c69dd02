// file: URIs and the paths they name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarvel::lsp {

// The path of a "file://" URI, percent-decoded; nothing for another scheme
// or a URI naming another host.
std::optional<std::string> UriToPath(std::string_view uri);

// The "file://" URI of an absolute path: every byte outside the unreserved
// characters and "/" percent-encoded.
std::string PathToUri(std::string_view path);

}  // namespace quarvel::lsp
