// A stand-in interpreter written by a test: a file with the given content,
// executable unless told otherwise, for the check's tests on POSIX.
//
//   StandIn(folder, name, content[, perms])       the file `content`, as it is
//   ShellStandIn(folder, name, script[, perms])   a /bin/sh script of `script`
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/files.h"

namespace quarvel::test {

inline std::string StandIn(const std::filesystem::path& folder, const std::string& name,
                           const std::string& content,
                           std::filesystem::perms perms = std::filesystem::perms::owner_all) {
  const std::filesystem::path path = folder / name;
  WriteFile(path, content);
  std::filesystem::permissions(path, perms);
  return path.string();
}

inline std::string ShellStandIn(const std::filesystem::path& folder, const std::string& name,
                                const std::string& script,
                                std::filesystem::perms perms = std::filesystem::perms::owner_all) {
  return StandIn(folder, name, "#!/bin/sh\n" + script, perms);
}

}  // namespace quarvel::test
