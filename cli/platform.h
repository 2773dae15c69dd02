// What quarvel-cli needs to do differently on Windows: there, file names and
// arguments are UTF-8 inside the program and UTF-16 towards the system, and
// the standard streams carry bytes unchanged. Elsewhere these do nothing
// special.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace quarvel {

// The program's arguments as UTF-8 (on Windows read again from the UTF-16
// command line, since `argv` holds them in the ANSI code page).
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// The path named by a UTF-8 string (on Windows the C++ library would read a
// char string in another encoding).
std::filesystem::path PathFromUtf8(const std::string& path);

// Opens the file for reading in binary mode; the name is UTF-8.
std::FILE* OpenForReading(const std::string& path);

// Puts standard input, output and error into binary mode (no CR LF
// translation by the C runtime on Windows).
void UseBinaryStandardStreams();

}  // namespace quarvel
