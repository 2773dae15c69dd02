#include "lsp/document.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "engine/file.h"
#include "engine/source.h"
#include "engine/text_util.h"

namespace quarvel::lsp {

namespace {

#ifndef O_NONBLOCK
constexpr int O_NONBLOCK = 0;  // Windows: no FIFOs to wait for
#endif

// The largest file read from disk: an index of a tree with a huge generated
// file must not take all memory.
constexpr std::size_t kMaxFileBytes = std::size_t{256} << 20;

// Read by the index's threads as well as the server's.
std::atomic<TAnalysis> gAnalysis{TAnalysis::Tokens};

}  // namespace

void TDocument::SetAnalysis(TAnalysis analysis) { gAnalysis = analysis; }

TAnalysis TDocument::Analysis() { return gAnalysis; }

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

std::optional<TDocument> TDocument::FromFile(const std::string& path, TPositionEncoding positions,
                                             TSystemError& error) {
  // Opened without waiting (a FIFO without a writer would block the open
  // for good) and read only when it is a regular file: a FIFO or a device
  // (/dev/zero) could block or never end.
  const TFile file = TFile::Open(path, O_RDONLY | O_NONBLOCK, error);
  if (!file.Valid()) return std::nullopt;
  struct stat info {};
  if (::fstat(file.Get(), &info) != 0) {
    error = TSystemError::FromErrno(errno, path + ": cannot read");
    return std::nullopt;
  }
  const std::string tooLarge = "larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB";
  if (!S_ISREG(info.st_mode)) {
    error = TSystemError::Because(path, "not a regular file");
    return std::nullopt;
  }
  if (static_cast<unsigned long long>(info.st_size) > kMaxFileBytes) {
    error = TSystemError::Because(path, tooLarge);
    return std::nullopt;
  }
  std::string content;
  content.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[1 << 16];
  for (;;) {
    const long long n = file.Read(buffer, sizeof buffer, error);
    if (n < 0) {
      error.operation = path + ": cannot read";
      return std::nullopt;
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
    if (content.size() > kMaxFileBytes) {  // it grew while being read
      error = TSystemError::Because(path, tooLarge);
      return std::nullopt;
    }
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
  if (!analysed_ || source_->Analysis() != Analysis()) {
    source_->SetAnalysis(Analysis());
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
