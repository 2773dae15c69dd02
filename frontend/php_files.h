// Finding the PHP files of directory trees: `quarvel-cli -r` and the
// language server's workspace index walk the same way.
#pragma once

#include <stop_token>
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
  // Found by the walk rather than named: read only if it is still a regular
  // file when its turn comes (it may have become a FIFO or a link to a
  // device since).
  bool RegularOnly = false;
};

// Whether `name` ends in .php, .php3, .php4, .php5 or .phtml (the window's
// load filter; exact, case-sensitive).
bool HasPhpExtension(const std::string& name);

// Every file with a PHP extension under each of `roots`, symbolic links
// followed, in sorted path order without repeats. A root that is not a
// directory is taken as one file, whatever its name. Each real folder is
// walked once, however many links lead to it: the folders reached without a
// link come first, then those only links reach, in the order the walk met the
// links, so the path a folder's files are named by does not depend on the
// order the system lists entries in. Paths are built as
// ROOT/NAME/..., as `find` prints them (with '/' on Windows too). Broken
// links, link loops, entries that are not regular files, entries whose type
// cannot be read whatever their name (a path too long, say) and directories
// that cannot be read come back with a Problem (at their place in the order)
// and are not descended into; those that exist but cannot be read are
// marked Unreadable. A stop request ends the walk where it stands; what was
// found so far comes back.
std::vector<TFoundFile> FindPhpFiles(const std::vector<std::string>& roots,
                                     std::stop_token stop = {});

}  // namespace quarvel
