// The file behind the editor's text: where it lies, how its lines end and
// which bytes it held, so that a save writes back exactly what was loaded
// when nothing was changed, and an edited text in the file's own line-break
// style. The editor holds every line break as CR LF (the engine's offsets);
// the encoding needs no care here, because the editor holds the file's own
// bytes (UTF-8 with or without its byte-order mark, or Latin-1).
//
// Reading never blocks: a FIFO, a device or a socket is refused before a
// byte is read. Writing is atomic: a temporary file beside the target, then
// a rename over it, so that a failure leaves the old file as it was.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarvel::app {

enum class TLineBreak : std::uint8_t { CrLf, Lf, Cr };

// The style of a text's line breaks: the most frequent one (CR LF before LF
// before CR on a tie); the system's own when the text has none. `mixed`
// when more than one style occurs.
struct TLineBreaks {
  TLineBreak style = TLineBreak::Lf;
  bool mixed = false;
};
TLineBreaks LineBreaksOf(std::string_view bytes);
// LF, on Windows CR LF: the style of a new text.
TLineBreak SystemLineBreak();
// "LF", "CR LF", "CR".
QString LineBreakName(TLineBreak style);

// `text` with every line break (CR LF, CR or LF) written as `style`.
std::string WithLineBreaks(std::string_view text, TLineBreak style);

// The whole content of the regular file `path`, at most `maxBytes` bytes.
// Anything else (a folder, a FIFO, a device, a socket) is refused without
// waiting for it; on failure `error` says why in German, naming the file.
std::optional<std::string> ReadRegularFile(const QString& path, std::int64_t maxBytes,
                                           QString& error);

// Replaces the file `path` by `bytes` through a temporary file in the same
// folder and a rename: the file is either the old one or the new one, never
// a part. An existing file keeps its permissions (a link is written
// through to its target); a file whose permissions forbid writing, or that
// is not a regular file, is left alone. On failure `error` says why in
// German, naming the file, and no temporary file is left.
bool WriteFileAtomically(const QString& path, std::string_view bytes, QString& error);

// What the window knows of the file its editor shows.
class TFileDocument {
 public:
  // A file was loaded from `path` (its bytes as read): its line-break style
  // is taken from them.
  void Loaded(const QString& path, std::string_view bytes);
  // `bytes` were written to `path`: from now on it is that file, in one
  // style.
  void Saved(const QString& path, std::string_view bytes);

  // The path, absolute; empty while the text has no file.
  const QString& Path() const { return path_; }
  bool HasPath() const { return !path_.isEmpty(); }
  TLineBreak LineBreak() const { return breaks_.style; }
  // The file has more than one line-break style and has not been saved yet.
  bool Mixed() const { return breaks_.mixed; }
  // Whether the user has been told that a save writes one style only.
  bool MixedToldOf() const { return mixed_told_; }
  void TellMixed() { mixed_told_ = true; }

  // The bytes a save writes for the editor's text `editorText`: the loaded
  // bytes themselves when the text is what was loaded, else the text in the
  // file's style.
  std::string BytesToSave(std::string_view editorText) const;
  // The file on disk holds exactly `bytes` now.
  bool DiskHolds(std::string_view bytes) const;

 private:
  QString path_;
  TLineBreaks breaks_{SystemLineBreak(), false};
  // The loaded bytes of a file with mixed line breaks, which its style alone
  // cannot give back; empty otherwise.
  std::string mixed_bytes_;
  bool mixed_told_ = false;
};

}  // namespace quarvel::app
