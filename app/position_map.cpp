#include "app/position_map.h"

namespace quarvel::app {

int EditorPositionFromOffset(QStringView editorText, TTextEncoding encoding,
                             std::int64_t offset) {
  if (offset <= 0) return 0;
  std::int64_t bytes = 0;
  for (qsizetype i = 0; i < editorText.size();) {
    const TEditorChar c = EditorCharAt(editorText, i, encoding);
    if (offset < bytes + c.Bytes) return static_cast<int>(i);
    bytes += c.Bytes;
    i += c.Units;
  }
  return static_cast<int>(editorText.size());
}

std::int64_t OffsetFromEditorPosition(QStringView editorText, TTextEncoding encoding,
                                      int position) {
  std::int64_t bytes = 0;
  for (qsizetype i = 0; i < editorText.size();) {
    const TEditorChar c = EditorCharAt(editorText, i, encoding);
    if (position < i + c.Units) return bytes;
    bytes += c.Bytes;
    i += c.Units;
  }
  return bytes;
}

}  // namespace quarvel::app
