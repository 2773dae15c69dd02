// A fresh folder for one test, removed with everything in it when the object
// goes (links inside are removed, not followed):
//
//   TTestFolder folder;                 // <temporary directory>/quarvel-XXXXXX
//   folder.Path()                       // its canonical path
//   folder.Write("a/b.php", "<?php")    // writes a file in it, returns its path
//   folder.Folder("bin")                // makes a sub-folder, returns its path
//
// Use it as a member of the test fixture, or as a local for one test.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "files.h"

namespace quarvel::test {

class TTestFolder {
 public:
  TTestFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quarvel-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot make a temporary folder from " + pattern);
    }
    path_ = std::filesystem::canonical(pattern);
  }
  ~TTestFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TTestFolder(const TTestFolder&) = delete;
  TTestFolder& operator=(const TTestFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }

  std::filesystem::path Write(const std::filesystem::path& name, const std::string& text) const {
    WriteFile(path_ / name, text);
    return path_ / name;
  }

  std::filesystem::path Folder(const std::filesystem::path& name) const {
    std::filesystem::create_directories(path_ / name);
    return path_ / name;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace quarvel::test
