// A private temporary folder: where the external check puts its copy of the
// text. Each platform implements it in a file of its own
// (temp_folder_posix.cpp, temp_folder_windows.cpp).
#pragma once

#include <string>

#include "engine/system_error.h"

namespace quarvel {

// A new folder with a unique name in GetTempDirectory(), accessible only to this user
// (mode 0700 / a private ACL); it and everything in it are removed when the object goes.
class TTempFolder {
 public:
  TTempFolder();  // makes the folder; Valid() tells whether it worked
  ~TTempFolder();
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;
  bool Valid() const { return !path_.empty(); }
  // Absolute, also when the temporary directory was given as a relative
  // path; ends with the path separator; "" when not Valid().
  const std::string& Path() const { return path_; }
  const TSystemError& Error() const { return error_; }  // why it could not be made

 private:
  std::string path_;
  TSystemError error_;
};

}  // namespace quarvel
