/*
 * Turns a list of root paths into one sorted list of PHP files, and of the places where the search
 * failed, by walking directories depth first. One walker serves all the roots and gathers its
 * results in a shared list, which is taken once at the end. Directory and Entry call each other,
 * passing along the chain of directories above the current one, so that a link back up ends the
 * descent. Problems go into the same list as files and do not stop the walk.
 */
#include "cli/php_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

namespace quarvel {

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// A directory on the way from a root down to where the walk stands.
struct TAncestor {
  // Device and inode together identify a directory whatever path led to it, so a loop through a
  // link is seen although the paths differ.
  dev_t device;
  ino_t inode;
  std::string path;
};

class TWalker {
 public:
  void Root(const std::string& root) {
    struct stat info;
    // A path that stat fails on is listed too, with an empty problem like a file, and no extension
    // is asked for.
    if (::stat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      found_.push_back({root, {}});  // a file, named on purpose
      return;
    }
    std::vector<TAncestor> ancestors{{info.st_dev, info.st_ino, root}};
    Directory(root, ancestors);
  }

  std::vector<TFoundFile> Take() {
    // Roots "a" and "a/x.php" both yield "a/x.php"; the sort brings the two together for unique,
    // and being stable it keeps the entry found first.
    std::stable_sort(found_.begin(), found_.end(),
                     [](const TFoundFile& a, const TFoundFile& b) { return a.Path < b.Path; });
    found_.erase(std::unique(found_.begin(), found_.end(),
                             [](const TFoundFile& a, const TFoundFile& b) {
                               return a.Path == b.Path;
                             }),
                 found_.end());
    return std::move(found_);
  }

 private:
  void Directory(const std::string& path, std::vector<TAncestor>& ancestors) {
    std::unique_ptr<DIR, DirCloser> dir(opendir(path.c_str()));
    if (!dir) {
      Skip(path, std::string("cannot read directory: ") + std::strerror(errno));
      return;
    }
    std::vector<std::string> names;
    // readdir returns null both at the end and on failure; only errno tells them apart. Names read
    // before a failure are still walked.
    errno = 0;
    while (const dirent* entry = readdir(dir.get())) {
      std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    if (errno != 0) Skip(path, std::string("cannot read directory: ") + std::strerror(errno));
    // Closed before descending, so that a deep tree does not hold one open descriptor per level.
    dir.reset();

    const std::string prefix = path.back() == '/' ? path : path + '/';
    for (const std::string& name : names) Entry(prefix + name, HasPhpExtension(name), ancestors);
  }

  void Entry(const std::string& path, bool phpName, std::vector<TAncestor>& ancestors) {
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) {
      if (phpName) Skip(path, std::strerror(errno));
      return;
    }
    if (S_ISLNK(info.st_mode) && ::stat(path.c_str(), &info) != 0) {
      // A loop is reported whatever the name: it may have stood for a
      // directory. A dangling link only when it has a PHP file's name.
      if (errno == ELOOP) Skip(path, "symbolic link loop");
      else if (phpName && errno == ENOENT) Skip(path, "broken symbolic link");
      else if (phpName) Skip(path, std::string("cannot follow link: ") + std::strerror(errno));
      return;
    }
    if (S_ISDIR(info.st_mode)) {
      // Only the directories above are compared, so one reached by two separate links is walked
      // under both paths.
      for (const TAncestor& ancestor : ancestors) {
        if (ancestor.device == info.st_dev && ancestor.inode == info.st_ino) {
          Skip(path, "symbolic link loop: leads back to " + ancestor.path);
          return;
        }
      }
      ancestors.push_back({info.st_dev, info.st_ino, path});
      Directory(path, ancestors);
      ancestors.pop_back();
      return;
    }
    // Tested after the directory case, because directories are entered whatever their name.
    if (!phpName) return;
    if (S_ISREG(info.st_mode)) {
      found_.push_back({path, {}});
    } else {
      // A FIFO or device would block or never end; it is no source file.
      Skip(path, "not a regular file");
    }
  }

  void Skip(const std::string& path, std::string problem) {
    found_.push_back({path, std::move(problem)});
  }

  std::vector<TFoundFile> found_;
};

}  // namespace

bool HasPhpExtension(const std::string& name) {
  static constexpr std::array<std::string_view, 5> kExtensions = {".php", ".php3", ".php4",
                                                                  ".php5", ".phtml"};
  const std::string_view view = name;
  // The comparison is case-sensitive and looks at the end only: "a.php" and ".php" match, "a.PHP"
  // and "a.php.bak" do not.
  return std::any_of(kExtensions.begin(), kExtensions.end(), [view](std::string_view ext) {
    return view.size() >= ext.size() && view.substr(view.size() - ext.size()) == ext;
  });
}

std::vector<TFoundFile> FindPhpFiles(const std::vector<std::string>& roots) {
  TWalker walker;
  for (const std::string& root : roots) walker.Root(root);
  return walker.Take();
}

}  // namespace quarvel
