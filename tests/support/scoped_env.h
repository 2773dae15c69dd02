// An environment variable set for the life of the object, then restored (or
// removed, when it was not set before):
//
//   TScopedEnv path("PATH", folder.Path().string());
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>

namespace quarvel::test {

class TScopedEnv {
 public:
  TScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = ::getenv(name)) saved_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~TScopedEnv() {
    if (saved_) {
      ::setenv(name_.c_str(), saved_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

}  // namespace quarvel::test
