// A test base for the external check: every test gets a fresh folder `root_`
// and, inside it, a temporary directory `temp_` made the system's (TMPDIR)
// for the test's duration, which the check must leave empty.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/scoped_env.h"
#include "tests/support/test_folder.h"

namespace quarvel {

class TTempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(temp_);
    tmpDir_.emplace("TMPDIR", temp_.string());
  }

  void TearDown() override { tmpDir_.reset(); }

  // A folder of the test's own beside the temporary directory.
  std::filesystem::path Folder(const std::string& name) const { return folder_.Folder(name); }

  std::vector<std::string> LeftInTemp() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(temp_)) {
      names.push_back(entry.path().string());
    }
    return names;
  }

  test::TTestFolder folder_;
  const std::filesystem::path root_ = folder_.Path();
  const std::filesystem::path temp_ = root_ / "tmp";
  std::optional<test::TScopedEnv> tmpDir_;
};

}  // namespace quarvel
