// Files read and written byte for byte, for every test:
//
//   ReadFile(path)         the whole file ("" when it cannot be read)
//   WriteFile(path, text)  writes `text`, making the folders on the way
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

inline void WriteFile(const std::filesystem::path& path, const std::string& text) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace quarvel::test
