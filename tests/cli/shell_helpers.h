// Small helpers of the command-line tests: reading a file whole and quoting
// an argument for the shell that runs quarvel-cli.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace quarvel::test {

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

inline std::string Quote(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace quarvel::test
