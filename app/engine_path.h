// Paths between the window (QString) and the engine (bytes). On Windows the
// engine takes UTF-8 and hands it to the system's UTF-16 functions, so every
// character of a path survives (the ANSI code page of QFile::encodeName
// would lose those beyond it); there the path is shown with backslashes.
// Elsewhere the bytes are those the file system uses.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <string>

namespace quarvel::app {

inline std::string EnginePath(const QString& path) {
#ifdef Q_OS_WIN
  return QDir::toNativeSeparators(path).toStdString();  // UTF-8
#else
  return QFile::encodeName(path).toStdString();
#endif
}

inline QString WindowPath(const std::string& path) {
#ifdef Q_OS_WIN
  return QDir::toNativeSeparators(QString::fromStdString(path));
#else
  return QFile::decodeName(path.c_str());
#endif
}

}  // namespace quarvel::app
