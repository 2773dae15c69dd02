// One text the server knows: a document the editor opened (its text as the
// editor holds it) or a file read from disk. The analysis runs when it is
// first asked for after a change, so that a burst of changes costs one.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/source.h"
#include "engine/system_error.h"
#include "lsp/declarations.h"
#include "lsp/text_position.h"

namespace quarvel::lsp {

class TDocument {
 public:
  TDocument(std::string text, TTextEncoding textEncoding, TPositionEncoding positions);
  ~TDocument();
  TDocument(TDocument&&) noexcept;
  TDocument& operator=(TDocument&&) noexcept;

  // The file's bytes, taken as UTF-8 when they are well-formed UTF-8 and as
  // Latin-1 otherwise; nothing when it cannot be read, is not a regular file
  // (a FIFO, a device) or is larger than 256 MiB (`error` says why, naming
  // the file).
  static std::optional<TDocument> FromFile(const std::string& path, TPositionEncoding positions,
                                           TSystemError& error);

  const std::string& Text() const { return text_; }
  TTextEncoding Encoding() const { return text_encoding_; }
  int Version() const { return version_; }
  void SetVersion(int version) { version_ = version; }

  // The whole text replaced.
  void Replace(std::string text);
  // The text of `range` (positions of the text before the change, clamped)
  // replaced by `text`.
  void Change(TRange range, std::string_view text);

  const TLineIndex& Lines() const;
  // The analysis every document of the server uses, chosen once when the
  // editor starts the server: PHP's tokens unless it asks for the patterns.
  static void SetAnalysis(TAnalysis analysis);
  static TAnalysis Analysis();
  // The analysis of the current text (the window's default: every PHP
  // block, closed or not). May throw ERegexException.
  const TPHPSource& Source() const;
  const std::vector<TDeclaration>& Declarations() const;

 private:
  std::string text_;
  TTextEncoding text_encoding_;
  TPositionEncoding positions_;
  int version_ = 0;
  mutable std::optional<TLineIndex> lines_;
  mutable std::unique_ptr<TPHPSource> source_;
  mutable bool analysed_ = false;
  mutable std::vector<TDeclaration> declarations_;
};

}  // namespace quarvel::lsp
