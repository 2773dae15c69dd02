/*
 * Gives the rest of the program one set of functions for arguments, file opening and standard
 * streams, with one implementation for Windows and one for POSIX chosen at compile time. Both
 * opening functions set the caller's error on success as well as on failure, so an old error does
 * not linger.
 */
#include "cli/platform.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <windows.h>
// after windows.h:
#include <shellapi.h>
#else
#include <unistd.h>
#endif

namespace quarvel {

#ifdef _WIN32

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  // If the command line cannot be split, the bytes of argv are taken as they are.
  if (!wide) {
    arguments.assign(argv, argv + argc);
    return arguments;
  }
  // UTF-16 to UTF-8 as paths are converted everywhere else.
  for (int i = 0; i < count; ++i) {
    arguments.push_back(BytesFromPath(std::filesystem::path(wide[i])));
  }
  ::LocalFree(wide);
  return arguments;
}

TFile OpenForReading(const std::string& path, TSystemError& error, bool /*noWait*/) {
  const std::filesystem::path name = PathFromBytes(path);
  // Windows opens no folder as a file; say what it is rather than "access denied".
  const DWORD attributes = ::GetFileAttributesW(name.c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set and would pass the directory test too; excluding it
  // lets a missing file reach _wopen, whose errno gives the reason.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    error = TSystemError::FromErrno(EISDIR, path + ": cannot open");
    return TFile();
  }
  const int fd = ::_wopen(name.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  error = fd < 0 ? TSystemError::FromErrno(errno, path + ": cannot open") : TSystemError();
  return TFile(fd);
}

TFile DuplicateStandardInput(TSystemError& error) {
  // The copy has its own descriptor number, so closing it leaves descriptor 0 open.
  const int fd = ::_dup(0);
  error = fd < 0 ? TSystemError::FromErrno(errno, "-: cannot open") : TSystemError();
  return TFile(fd);
}

void UseBinaryStandardStreams() {
  for (std::FILE* stream : {stdin, stdout, stderr}) _setmode(_fileno(stream), _O_BINARY);
}

#else

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

TFile OpenForReading(const std::string& path, TSystemError& error, bool noWait) {
  return TFile::Open(path, noWait ? O_RDONLY | O_NONBLOCK : O_RDONLY, error);
}

TFile DuplicateStandardInput(TSystemError& error) {
  // The duplicate gets close-on-exec in the same call, leaving no moment in which another thread's
  // fork and exec could pass it on.
  TFile file(::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0));
  error = file.Valid() ? TSystemError() : TSystemError::FromErrno(errno, "-: cannot open");
  return file;
}

void UseBinaryStandardStreams() {}

#endif

}  // namespace quarvel
