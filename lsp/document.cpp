#include "lsp/document.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/source.h"
#include "engine/text_util.h"

namespace quarvel::lsp {

TDocument::TDocument(std::string text, TTextEncoding textEncoding, TPositionEncoding positions)
    : text_(std::move(text)), text_encoding_(textEncoding), positions_(positions) {}

TDocument::~TDocument() = default;
// The line index views the text, whose bytes may move with it: it is built
// again when next asked for.
TDocument::TDocument(TDocument&& other) noexcept
    : text_(std::move(other.text_)),
      text_encoding_(other.text_encoding_),
      positions_(other.positions_),
      version_(other.version_),
      source_(std::move(other.source_)),
      analysed_(other.analysed_ && source_ != nullptr),
      declarations_(std::move(other.declarations_)) {}

TDocument& TDocument::operator=(TDocument&& other) noexcept {
  text_ = std::move(other.text_);
  text_encoding_ = other.text_encoding_;
  positions_ = other.positions_;
  version_ = other.version_;
  lines_.reset();
  source_ = std::move(other.source_);
  analysed_ = other.analysed_ && source_ != nullptr;
  declarations_ = std::move(other.declarations_);
  return *this;
}

std::optional<TDocument> TDocument::FromFile(const std::string& path,
                                             TPositionEncoding positions, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    error = path + ": cannot open: " + std::strerror(errno);
    return std::nullopt;
  }
  std::string content;
  char buffer[1 << 16];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, n);
  const bool failed = std::ferror(file) != 0;
  const int code = errno;
  std::fclose(file);
  if (failed) {
    error = path + ": cannot read: " + std::strerror(code);
    return std::nullopt;
  }
  const TTextEncoding encoding = TextEncodingOf(content);
  return TDocument(std::move(content), encoding, positions);
}

void TDocument::Replace(std::string text) {
  text_ = std::move(text);
  lines_.reset();
  analysed_ = false;
}

void TDocument::Change(TRange range, std::string_view text) {
  const TLineIndex& lines = Lines();
  std::size_t start = lines.ToOffset(range.start);
  std::size_t end = lines.ToOffset(range.end);
  if (end < start) std::swap(start, end);
  text_.replace(start, end - start, text);
  lines_.reset();
  analysed_ = false;
}

const TLineIndex& TDocument::Lines() const {
  if (!lines_) lines_.emplace(text_, text_encoding_, positions_);
  return *lines_;
}

const TPHPSource& TDocument::Source() const {
  if (!source_) {
    source_ = std::make_unique<TPHPSource>();
    source_->SetClosedBlocksOnly(false);
  }
  if (!analysed_) {
    source_->SetCode(text_);
    declarations_ = CollectDeclarations(*source_, text_);
    analysed_ = true;
  }
  return *source_;
}

const std::vector<TDeclaration>& TDocument::Declarations() const {
  Source();
  return declarations_;
}

}  // namespace quarvel::lsp
