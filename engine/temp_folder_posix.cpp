// The private temporary folder on POSIX: mkdtemp.
#include <fmt/format.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "engine/process.h"
#include "engine/temp_folder.h"

namespace quarvel {

TTempFolder::TTempFolder() {
  const std::string directory = GetTempDirectory();
  std::string name = directory + "quarvel-XXXXXX";
  if (::mkdtemp(name.data()) == nullptr) {  // mode 0700
    error_ = TSystemError::FromErrno(errno, fmt::format("cannot create a folder in {}", directory));
    return;
  }
  // A relative $TMPDIR counts from the current directory; the interpreter
  // runs inside the folder, so a relative path would miss it from there.
  if (name.front() != '/') {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(name, ec);
    if (ec) {
      error_ =
          TSystemError::Because(fmt::format("cannot find the full path of {}", name), ec.message());
      ::rmdir(name.c_str());
      return;
    }
    name = absolute.lexically_normal().string();
  }
  path_ = name + "/";
}

TTempFolder::~TTempFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace quarvel
