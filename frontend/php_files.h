// Finding the PHP files of directory trees: `quarvel-cli -r` and the
// language server's workspace index walk the same way.
#pragma once

#include <string>
#include <vector>

namespace quarvel {

// One file found, or one path that had to be left out.
struct TFoundFile {
  std::string Path;
  // Empty for a file to analyse; otherwise why the path is skipped (for
  // instance "symbolic link loop"), to be reported in its place.
  std::string Problem;
  // Whether the problem is a path that exists but cannot be read (a folder
  // without permission, a path too long): a failure. False for what the walk
  // leaves out on purpose (a dangling link, a link loop, a FIFO or device),
  // which is only reported.
  bool Unreadable = false;
};

// Whether `name` ends in .php, .php3, .php4, .php5 or .phtml (the window's
// load filter; exact, case-sensitive).
bool HasPhpExtension(const std::string& name);

// Every file with a PHP extension under each of `roots`, symbolic links
// followed, in sorted path order without repeats. A root that is not a
// directory is taken as one file, whatever its name. Paths are built as
// ROOT/NAME/..., as `find` prints them (with '/' on Windows too). Broken
// links, link loops, entries that are not regular files, entries whose type
// cannot be read whatever their name (a path too long, say) and directories
// that cannot be read come back with a Problem (at their place in the order)
// and are not descended into; those that exist but cannot be read are
// marked Unreadable.
std::vector<TFoundFile> FindPhpFiles(const std::vector<std::string>& roots);

}  // namespace quarvel
