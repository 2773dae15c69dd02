/*
 * Writes JSON strings by appending to the caller's buffer. AppendJsonString checks the encoding
 * first, because AppendJsonEscaped copies bytes from 0x80 up without checking them.
 */
#include "frontend/json_text.h"

#include <nlohmann/json.hpp>

#include "engine/text_util.h"

namespace quarvel {

void AppendJsonEscaped(std::string& out, std::string_view utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (char c : utf8) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (const auto byte = static_cast<unsigned char>(c); byte < 0x20) {
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 15];
        } else {
          out += c;
        }
    }
  }
}

void AppendJsonString(std::string& out, std::string_view text) {
  if (!IsValidUtf8(text)) {
    // The dump already includes the quotes, hence the early return.
    out += nlohmann::json(std::string(text))
               .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return;
  }
  out += '"';
  AppendJsonEscaped(out, text);
  out += '"';
}

}  // namespace quarvel
