#include "frontend/php_files.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "engine/file.h"

namespace quarvel {

namespace {

namespace fs = std::filesystem;

bool IsLoopError(const std::error_code& ec) {
  return ec == std::errc::too_many_symbolic_link_levels;
}

bool IsMissingError(const std::error_code& ec) {
  return ec == std::errc::no_such_file_or_directory;
}

// A directory on the way from a root down to where the walk stands: its path
// with every link resolved, and the path the walk reached it by.
struct TAncestor {
  fs::path canonical;
  std::string path;
};

class TWalker {
 public:
  void Root(const std::string& root) {
    std::error_code ec;
    const fs::path path = PathFromBytes(root);
    if (!fs::is_directory(fs::status(path, ec))) {
      found_.push_back({root, {}});  // a file, named on purpose
      return;
    }
    std::vector<TAncestor> ancestors{{fs::canonical(path, ec), root}};
    Directory(root, ancestors);
  }

  std::vector<TFoundFile> Take() {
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
    std::vector<std::string> names;
    std::error_code ec;
    fs::directory_iterator it(PathFromBytes(path), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      names.push_back(BytesFromPath(it->path().filename()));
    }
    if (ec) Fail(path, "cannot read directory: " + ec.message());

    // Joined with '/' on every system, as `find` prints them; Windows takes
    // both separators.
    const std::string prefix = path.back() == '/' ? path : path + '/';
    for (const std::string& name : names) Entry(prefix + name, HasPhpExtension(name), ancestors);
  }

  void Entry(const std::string& path, bool phpName, std::vector<TAncestor>& ancestors) {
    const fs::path fsPath = PathFromBytes(path);
    std::error_code ec;
    fs::file_status status = fs::symlink_status(fsPath, ec);
    if (ec) {
      // Reported whatever the name: it may be a directory (a path too long
      // for the system, say) whose files would otherwise go missing unseen.
      Fail(path, ec.message());
      return;
    }
    if (fs::is_symlink(status)) {
      status = fs::status(fsPath, ec);
      if (ec) {
        // A loop is reported whatever the name: it may have stood for a
        // directory. A dangling link only when it has a PHP file's name.
        if (IsLoopError(ec)) Skip(path, "symbolic link loop");
        else if (phpName && IsMissingError(ec)) Skip(path, "broken symbolic link");
        else if (phpName) Fail(path, "cannot follow link: " + ec.message());
        return;
      }
    }
    if (fs::is_directory(status)) {
      fs::path canonical = fs::canonical(fsPath, ec);
      if (ec) {
        Fail(path, "cannot resolve directory: " + ec.message());
        return;
      }
      for (const TAncestor& ancestor : ancestors) {
        if (ancestor.canonical == canonical) {
          Skip(path, "symbolic link loop: leads back to " + ancestor.path);
          return;
        }
      }
      ancestors.push_back({std::move(canonical), path});
      Directory(path, ancestors);
      ancestors.pop_back();
      return;
    }
    if (!phpName) return;
    if (fs::is_regular_file(status)) {
      found_.push_back({path, {}});
    } else {
      // A FIFO or device would block or never end; it is no source file.
      Skip(path, "not a regular file");
    }
  }

  // Left out on purpose: reported, not a failure.
  void Skip(const std::string& path, std::string problem) {
    found_.push_back({path, std::move(problem), false});
  }
  // There, but it cannot be read.
  void Fail(const std::string& path, std::string problem) {
    found_.push_back({path, std::move(problem), true});
  }

  std::vector<TFoundFile> found_;
};

}  // namespace

bool HasPhpExtension(const std::string& name) {
  static constexpr std::array<std::string_view, 5> kExtensions = {".php", ".php3", ".php4",
                                                                  ".php5", ".phtml"};
  const std::string_view view = name;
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
