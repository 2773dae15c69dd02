#include "frontend/php_files.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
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

// A link to a directory met on the walk, walked once every folder reached
// without a link has been: the path it was met at and the directories above
// it.
struct TLinkedDirectory {
  std::string path;
  std::vector<TAncestor> ancestors;
};

class TWalker {
 public:
  explicit TWalker(std::stop_token stop) : stop_(std::move(stop)) {}

  void Root(const std::string& root) {
    std::error_code ec;
    const fs::path path = PathFromBytes(root);
    if (!fs::is_directory(fs::status(path, ec))) {
      found_.push_back({root, {}});  // a file, named on purpose
      return;
    }
    fs::path canonical = fs::canonical(path, ec);
    if (!ec && !visited_.insert(canonical).second) return;  // walked already
    std::vector<TAncestor> ancestors{{std::move(canonical), root}};
    Directory(root, ancestors);
  }

  // Walks the folders that only links lead to; each link may bring more.
  void FollowLinks() {
    for (std::size_t i = 0; i < links_.size() && !stop_.stop_requested(); ++i) {
      TLinkedDirectory link = std::move(links_[i]);
      std::error_code ec;
      fs::path canonical = fs::canonical(PathFromBytes(link.path), ec);
      if (ec) {
        Skip(link.path, "cannot resolve directory: " + ec.message());
        continue;
      }
      if (!visited_.insert(canonical).second) continue;  // its files are listed once already
      link.ancestors.push_back({std::move(canonical), link.path});
      Directory(link.path, link.ancestors);
    }
    links_.clear();
  }

  std::vector<TFoundFile> Take() {
    std::stable_sort(found_.begin(), found_.end(),
                     [](const TFoundFile& a, const TFoundFile& b) { return a.Path < b.Path; });
    found_.erase(
        std::unique(found_.begin(), found_.end(),
                    [](const TFoundFile& a, const TFoundFile& b) { return a.Path == b.Path; }),
        found_.end());
    return std::move(found_);
  }

 private:
  void Directory(const std::string& path, std::vector<TAncestor>& ancestors) {
    std::vector<std::string> names;
    std::error_code ec;
    if (stop_.stop_requested()) return;
    fs::directory_iterator it(PathFromBytes(path), ec);
    for (; !ec && it != fs::directory_iterator() && !stop_.stop_requested(); it.increment(ec)) {
      names.push_back(BytesFromPath(it->path().filename()));
    }
    if (ec) Fail(path, "cannot read directory: " + ec.message());
    // Sorted, so that which of several links to one folder is walked does not
    // depend on the order the system lists them in.
    std::sort(names.begin(), names.end());

    // Joined with '/' on every system, as `find` prints them; Windows takes
    // both separators.
    const std::string prefix = path.back() == '/' ? path : path + '/';
    for (const std::string& name : names) {
      if (stop_.stop_requested()) return;
      Entry(prefix + name, HasPhpExtension(name), ancestors);
    }
  }

  void Entry(const std::string& path, bool phpName, std::vector<TAncestor>& ancestors) {
    const fs::path fsPath = PathFromBytes(path);
    std::error_code ec;
    fs::file_status status = fs::symlink_status(fsPath, ec);
    const bool link = !ec && fs::is_symlink(status);
    if (ec) {
      // Reported whatever the name: it may be a directory (a path too long
      // for the system, say) whose files would otherwise go missing unseen.
      Fail(path, ec.message());
      return;
    }
    if (link) {
      status = fs::status(fsPath, ec);
      if (ec) {
        // A loop is reported whatever the name: it may have stood for a
        // directory. A dangling link only when it has a PHP file's name.
        if (IsLoopError(ec))
          Skip(path, "symbolic link loop");
        else if (phpName && IsMissingError(ec))
          Skip(path, "broken symbolic link");
        else if (phpName)
          Fail(path, "cannot follow link: " + ec.message());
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
      if (link) {
        links_.push_back({path, ancestors});
        return;
      }
      if (!visited_.insert(canonical).second) return;  // a folder mounted twice, say
      ancestors.push_back({std::move(canonical), path});
      Directory(path, ancestors);
      ancestors.pop_back();
      return;
    }
    if (!phpName) return;
    if (fs::is_regular_file(status)) {
      found_.push_back({.Path = path, .RegularOnly = true});
    } else {
      // A FIFO or device would block or never end; it is no source file.
      Skip(path, "not a regular file");
    }
  }

  // Left out on purpose: reported, not a failure.
  void Skip(const std::string& path, std::string problem) {
    found_.push_back({.Path = path, .Problem = std::move(problem)});
  }
  // There, but it cannot be read.
  void Fail(const std::string& path, std::string problem) {
    found_.push_back({.Path = path, .Problem = std::move(problem), .Unreadable = true});
  }

  std::stop_token stop_;
  std::vector<TFoundFile> found_;
  std::set<fs::path> visited_;           // every folder walked, its links resolved
  std::vector<TLinkedDirectory> links_;  // links to folders, not yet followed
};

}  // namespace

bool HasPhpExtension(const std::string& name) {
  static constexpr std::array<std::string_view, 5> kExtensions = {".php", ".php3", ".php4", ".php5",
                                                                  ".phtml"};
  const std::string_view view = name;
  return std::any_of(kExtensions.begin(), kExtensions.end(), [view](std::string_view ext) {
    return view.size() >= ext.size() && view.substr(view.size() - ext.size()) == ext;
  });
}

std::vector<TFoundFile> FindPhpFiles(const std::vector<std::string>& roots, std::stop_token stop) {
  TWalker walker(std::move(stop));
  for (const std::string& root : roots) walker.Root(root);
  walker.FollowLinks();
  return walker.Take();
}

}  // namespace quarvel
