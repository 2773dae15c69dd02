// A test base for the external check: every test gets a fresh temporary
// directory, made the system's (TMPDIR) for the test's duration, which the
// check must leave empty.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quarvel {

class TTempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quarvel-check-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = std::filesystem::canonical(pattern);
    temp_ = root_ / "tmp";
    std::filesystem::create_directories(temp_);
    if (const char* old = std::getenv("TMPDIR")) savedTmpDir_ = old;
    ::setenv("TMPDIR", temp_.c_str(), 1);
  }

  void TearDown() override {
    if (savedTmpDir_) {
      ::setenv("TMPDIR", savedTmpDir_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    std::filesystem::remove_all(root_);
  }

  // A folder of the test's own beside the temporary directory.
  std::filesystem::path Folder(const std::string& name) const {
    std::filesystem::create_directories(root_ / name);
    return root_ / name;
  }

  std::vector<std::string> LeftInTemp() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(temp_)) {
      names.push_back(entry.path().string());
    }
    return names;
  }

  std::filesystem::path root_, temp_;
  std::optional<std::string> savedTmpDir_;
};

}  // namespace quarvel
