// What quarvel-cli needs to do differently on Windows: there, file names and
// arguments are UTF-8 inside the program and UTF-16 towards the system, and
// the standard streams carry bytes unchanged. Elsewhere these do nothing
// special.
#pragma once

#include <string>
#include <vector>

#include "engine/file.h"

namespace quarvel {

// The program's arguments as UTF-8 (on Windows read again from the UTF-16
// command line, since `argv` holds them in the ANSI code page).
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Opens the file, named in UTF-8, for reading (binary, not inherited); on
// failure `error` says why ("PATH: cannot open: reason"). With `noWait` the open itself never
// waits (on POSIX a FIFO without a writer would block it until one comes);
// the caller then looks at what it opened before it reads.
TFile OpenForReading(const std::string& path, TSystemError& error, bool noWait = false);

// A descriptor of its own for standard input (not inherited).
TFile DuplicateStandardInput(TSystemError& error);

// Puts standard input, output and error into binary mode (no CR LF
// translation by the C runtime on Windows).
void UseBinaryStandardStreams();

}  // namespace quarvel
