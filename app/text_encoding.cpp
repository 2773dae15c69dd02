#include "app/text_encoding.h"

#include "engine/text_util.h"

namespace quarvel::app {

TDecodedText DecodeFileText(std::string_view bytes) {
  if (IsValidUtf8(bytes)) {
    return {QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())),
            TTextEncoding::Utf8};
  }
  return {QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size())),
          TTextEncoding::Latin1};
}

QString DecodeBytes(std::string_view bytes, TTextEncoding encoding) {
  const auto size = static_cast<qsizetype>(bytes.size());
  return encoding == TTextEncoding::Utf8 ? QString::fromUtf8(bytes.data(), size)
                                         : QString::fromLatin1(bytes.data(), size);
}

}  // namespace quarvel::app
