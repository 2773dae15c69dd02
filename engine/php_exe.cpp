// The interpreter path used until the user chooses another.
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "engine/process.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace quarvel {

std::string DefaultPHPExe() {
#ifdef _WIN32
  return "C:\\PHP\\PHP.exe";
#else
  // Only absolute PATH entries count: the result is used from other
  // directories, where a relative entry would name something else.
  if (const char* path = std::getenv("PATH")) {
    std::string_view rest(path);
    for (;;) {
      std::size_t colon = rest.find(':');
      std::string_view directory = rest.substr(0, colon);
      if (!directory.empty() && directory.front() == '/') {
        std::string candidate(directory);
        if (candidate.back() != '/') candidate += '/';
        candidate += "php";
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec) &&
            ::access(candidate.c_str(), X_OK) == 0) {
          return candidate;
        }
      }
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  return "/usr/bin/php";
#endif
}

}  // namespace quarvel
