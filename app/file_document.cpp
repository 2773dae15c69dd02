#include "app/file_document.h"

#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "app/engine_path.h"
#include "engine/file.h"
#include "engine/text_util.h"

namespace quarvel::app {

namespace {

// Reads bytes in pieces of this size.
constexpr std::size_t kReadPiece = std::size_t{1} << 16;

QString SystemReason(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

QString CannotOpen(const QString& path, const QString& why) {
  return QStringLiteral("Die Datei \"%1\" kann nicht geöffnet werden: %2").arg(path, why);
}

QString CannotSave(const QString& path, const QString& why) {
  return QStringLiteral("Die Datei \"%1\" kann nicht gespeichert werden: %2").arg(path, why);
}

// What a file that is no regular file is, in the words of the messages.
QString KindOf(unsigned mode) {
  if (S_ISDIR(mode)) return QStringLiteral("Sie ist ein Ordner.");
#ifdef S_ISFIFO
  if (S_ISFIFO(mode)) return QStringLiteral("Sie ist eine FIFO (benannte Pipe), keine gewöhnliche Datei.");
#endif
#ifdef S_ISSOCK
  if (S_ISSOCK(mode)) return QStringLiteral("Sie ist ein Socket, keine gewöhnliche Datei.");
#endif
  if (S_ISCHR(mode)) return QStringLiteral("Sie ist ein Gerät, keine gewöhnliche Datei.");
#ifdef S_ISBLK
  if (S_ISBLK(mode)) return QStringLiteral("Sie ist ein Gerät, keine gewöhnliche Datei.");
#endif
  return QStringLiteral("Sie ist keine gewöhnliche Datei.");
}

}  // namespace

TLineBreaks LineBreaksOf(std::string_view bytes) {
  std::size_t crlf = 0, lf = 0, cr = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') {
      ++lf;
    } else if (bytes[i] == '\r') {
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') {
        ++crlf;
        ++i;
      } else {
        ++cr;
      }
    }
  }
  TLineBreaks breaks;
  breaks.mixed = (crlf > 0) + (lf > 0) + (cr > 0) > 1;
  if (crlf + lf + cr == 0) {
    breaks.style = SystemLineBreak();
  } else if (crlf >= lf && crlf >= cr) {
    breaks.style = TLineBreak::CrLf;
  } else {
    breaks.style = lf >= cr ? TLineBreak::Lf : TLineBreak::Cr;
  }
  return breaks;
}

TLineBreak SystemLineBreak() {
#ifdef _WIN32
  return TLineBreak::CrLf;
#else
  return TLineBreak::Lf;
#endif
}

QString LineBreakName(TLineBreak style) {
  switch (style) {
    case TLineBreak::CrLf: return QStringLiteral("CR LF");
    case TLineBreak::Cr: return QStringLiteral("CR");
    case TLineBreak::Lf: break;
  }
  return QStringLiteral("LF");
}

std::string WithLineBreaks(std::string_view text, TLineBreak style) {
  const std::string_view breakBytes = style == TLineBreak::CrLf ? std::string_view("\r\n")
                                      : style == TLineBreak::Cr ? std::string_view("\r")
                                                                : std::string_view("\n");
  std::string out;
  out.reserve(style == TLineBreak::CrLf ? RoomForCrLf(text.size()) : text.size());
  std::size_t from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') continue;
    out.append(text.substr(from, i - from));
    out.append(breakBytes);
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    from = i + 1;
  }
  out.append(text.substr(from));
  return out;
}

std::optional<std::string> ReadRegularFile(const QString& path, std::int64_t maxBytes,
                                           QString& error) {
  // Opened without waiting: the open of a FIFO with no writer would block
  // until one comes. What was opened is then looked at through the open
  // descriptor, so that a path swapped meanwhile cannot slip past.
  TSystemError openError;
#ifdef _WIN32
  const QFileInfo info(path);
  if (info.exists() && !info.isFile()) {
    error = CannotOpen(path, info.isDir() ? QStringLiteral("Sie ist ein Ordner.")
                                          : QStringLiteral("Sie ist keine gewöhnliche Datei."));
    return std::nullopt;
  }
  TFile file = TFile::Open(EnginePath(path), O_RDONLY, openError);
#else
  TFile file = TFile::Open(EnginePath(path), O_RDONLY | O_NONBLOCK, openError);
#endif
  if (!file.Valid()) {
    error = CannotOpen(path, openError.code == EISDIR ? QStringLiteral("Sie ist ein Ordner.")
                                                      : SystemReason(openError.code));
    return std::nullopt;
  }
#ifdef _WIN32
  struct _stat64 status {};
  const int statResult = ::_fstat64(file.Get(), &status);
#else
  struct stat status {};
  const int statResult = ::fstat(file.Get(), &status);
#endif
  if (statResult != 0) {
    error = CannotOpen(path, SystemReason(errno));
    return std::nullopt;
  }
  if (!S_ISREG(status.st_mode)) {
    error = CannotOpen(path, KindOf(static_cast<unsigned>(status.st_mode)));
    return std::nullopt;
  }
  auto tooLarge = [&] {
    error = QStringLiteral("Die Datei \"%1\" ist zu groß: Der Editor lädt höchstens %2 MB.")
                .arg(path)
                .arg(maxBytes >> 20);
  };
  if (status.st_size > maxBytes) {
    tooLarge();
    return std::nullopt;
  }
  // Room for the CRs the editor's CR LF adds, and for the last piece.
  std::string bytes;
  bytes.reserve(RoomForCrLf(static_cast<std::size_t>(status.st_size)) + kReadPiece);
  TSystemError readError;
  for (;;) {
    const std::size_t at = bytes.size();
    bytes.resize(at + kReadPiece);
    const long long n = file.Read(bytes.data() + at, kReadPiece, readError);
    if (n < 0) {
      error = QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden: %2")
                  .arg(path, SystemReason(readError.code));
      return std::nullopt;
    }
    bytes.resize(at + static_cast<std::size_t>(n));
    if (n == 0) break;
    if (static_cast<std::int64_t>(bytes.size()) > maxBytes) {
      tooLarge();
      return std::nullopt;
    }
  }
  return bytes;
}

bool WriteFileAtomically(const QString& path, std::string_view bytes, QString& error) {
  QFileInfo target(path);
  // A link is kept: its target gets the new bytes.
  if (target.isSymbolicLink() && target.exists()) {
    target = QFileInfo(target.canonicalFilePath());
  }
  if (target.exists()) {
    if (!target.isFile()) {
#ifdef _WIN32
      error = CannotSave(path, target.isDir() ? QStringLiteral("Sie ist ein Ordner.")
                                              : QStringLiteral("Sie ist keine gewöhnliche Datei."));
#else
      struct stat status {};
      const bool known = ::stat(EnginePath(target.absoluteFilePath()).c_str(), &status) == 0;
      error = CannotSave(path, known ? KindOf(static_cast<unsigned>(status.st_mode))
                                     : QStringLiteral("Sie ist keine gewöhnliche Datei."));
#endif
      return false;
    }
    // Asked of the permissions themselves, not of the right to write: the
    // owner of a file (or the administrator) may replace one marked
    // read-only, but the mark says it is not to be changed.
    if (!(target.permissions() & QFileDevice::WriteOwner)) {
      error = CannotSave(path, QStringLiteral("Sie ist schreibgeschützt."));
      return false;
    }
  }
  if (!target.dir().exists()) {
    error = CannotSave(path, QStringLiteral("Der Ordner \"%1\" existiert nicht (mehr).")
                                 .arg(target.dir().path()));
    return false;
  }
  // QSaveFile writes a temporary file beside the target, gives it the
  // target's permissions, flushes it to the disk and renames it over the
  // target; a failed write removes it. Unbuffered: a write that fails only
  // when a buffer is flushed at the commit is renamed over the target all
  // the same (Qt 6.4), which would leave a part of the text in place of the
  // file.
  QSaveFile file(target.absoluteFilePath());
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
    error = CannotSave(path, file.errorString());
    return false;
  }
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const qint64 written = file.write(data, static_cast<qint64>(left));
    if (written <= 0) {
      error = CannotSave(path, file.errorString());
      file.cancelWriting();
      return false;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  if (file.error() != QFileDevice::NoError) {
    error = CannotSave(path, file.errorString());
    file.cancelWriting();
    return false;
  }
  if (!file.commit()) {
    error = CannotSave(path, file.errorString());
    return false;
  }
  return true;
}

void TFileDocument::Loaded(const QString& path, std::string_view bytes) {
  path_ = QFileInfo(path).absoluteFilePath();
  breaks_ = LineBreaksOf(bytes);
  mixed_bytes_ = breaks_.mixed ? std::string(bytes) : std::string();
  mixed_told_ = false;
}

void TFileDocument::Saved(const QString& path, std::string_view bytes) {
  // Bytes written from an unchanged text keep their mix, and the user knows
  // of it.
  const bool told = mixed_told_;
  Loaded(path, bytes);
  mixed_told_ = told && breaks_.mixed;
}

std::string TFileDocument::BytesToSave(std::string_view editorText) const {
  if (breaks_.mixed && NormalizeLineBreaks(mixed_bytes_) == editorText) return mixed_bytes_;
  return WithLineBreaks(editorText, breaks_.style);
}

bool TFileDocument::DiskHolds(std::string_view bytes) const {
  if (path_.isEmpty()) return false;
  QString error;
  const std::optional<std::string> disk =
      ReadRegularFile(path_, static_cast<std::int64_t>(bytes.size()), error);
  return disk && *disk == bytes;
}

}  // namespace quarvel::app
