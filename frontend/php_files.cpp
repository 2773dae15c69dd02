#include "frontend/php_files.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <unordered_map>
#include <unordered_set>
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
// with every link resolved, the path the walk reached it by, and the one
// above it. Shared, so that a link met deep down keeps its way up for the
// later walk through it without a copy.
struct TAncestor {
  std::string canonical;
  std::string path;
  std::shared_ptr<const TAncestor> up;
};
using TAncestorPtr = std::shared_ptr<const TAncestor>;

// A link to a directory met on the walk, walked once every folder reached
// without a link has been: the path it was met at and the directory it is in.
struct TLinkedDirectory {
  std::string path;
  TAncestorPtr above;
};

// The walk: iterative (a chain of nested folders as deep as the system
// allows needs no stack of calls), each folder's resolved path made from its
// parent's (only roots and links are resolved by the system), and the
// folders on the way up kept by resolved path, so that a loop is found
// without a look at each of them.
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
    std::string canonical = BytesFromPath(fs::canonical(path, ec));
    if (!ec && !visited_.insert(canonical).second) return;  // walked already
    Walk(root, std::move(canonical), nullptr);
  }

  // Walks the folders that only links lead to; each link may bring more.
  void FollowLinks() {
    for (std::size_t i = 0; i < links_.size() && !stop_.stop_requested(); ++i) {
      TLinkedDirectory link = std::move(links_[i]);
      std::error_code ec;
      std::string canonical = BytesFromPath(fs::canonical(PathFromBytes(link.path), ec));
      if (ec) {
        Skip(link.path, "cannot resolve directory: " + ec.message());
        continue;
      }
      if (!visited_.insert(canonical).second) continue;  // its files are listed once already
      Walk(link.path, std::move(canonical), std::move(link.above));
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
  // One folder being walked: its entries, sorted, and the next to look at.
  struct TFrame {
    TAncestorPtr self;
    std::vector<std::string> names;
    std::size_t next = 0;
  };

  // Walks the folder `path` (resolved: `canonical`) and all below it;
  // `above` is the way up from it.
  void Walk(const std::string& path, std::string canonical, TAncestorPtr above) {
    // The folders on the way up by resolved path: those above the start
    // (a link's way), then each frame as it is entered.
    onPath_.clear();
    for (const TAncestor* a = above.get(); a; a = a->up.get())
      onPath_.emplace(a->canonical, a->path);
    std::vector<TFrame> stack;
    Enter(stack, path, std::move(canonical), std::move(above));
    while (!stack.empty() && !stop_.stop_requested()) {
      TFrame& frame = stack.back();
      if (frame.next == frame.names.size()) {
        Leave(stack);
        continue;
      }
      // Copies: entering a folder below moves the frames.
      const std::string name = frame.names[frame.next++];
      const std::string& dir = frame.self->path;
      // Joined with '/' on every system, as `find` prints them; Windows
      // takes both separators.
      Entry(stack, (dir.back() == '/' ? dir : dir + '/') + name, name);
    }
  }

  void Enter(std::vector<TFrame>& stack, const std::string& path, std::string canonical,
             TAncestorPtr above) {
    TFrame frame;
    frame.self = std::make_shared<const TAncestor>(
        TAncestor{std::move(canonical), path, std::move(above)});
    std::error_code ec;
    fs::directory_iterator it(PathFromBytes(path), ec);
    for (; !ec && it != fs::directory_iterator() && !stop_.stop_requested(); it.increment(ec))
      frame.names.push_back(BytesFromPath(it->path().filename()));
    if (ec) Fail(path, "cannot read directory: " + ec.message());
    // Sorted, so that which of several links to one folder is walked does not
    // depend on the order the system lists them in.
    std::sort(frame.names.begin(), frame.names.end());
    onPath_.emplace(frame.self->canonical, path);
    stack.push_back(std::move(frame));
  }

  void Leave(std::vector<TFrame>& stack) {
    onPath_.erase(stack.back().self->canonical);
    stack.pop_back();
  }

  void Entry(std::vector<TFrame>& stack, const std::string& path, const std::string& name) {
    const bool phpName = HasPhpExtension(name);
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
      std::string canonical;
      if (link) {
        canonical = BytesFromPath(fs::canonical(fsPath, ec));
        if (ec) {
          Fail(path, "cannot resolve directory: " + ec.message());
          return;
        }
      } else {
        // No link: the resolved path of its folder, and its own name.
        canonical = BytesFromPath(PathFromBytes(stack.back().self->canonical) / PathFromBytes(name));
      }
      if (auto ancestor = onPath_.find(canonical); ancestor != onPath_.end()) {
        Skip(path, "symbolic link loop: leads back to " + ancestor->second);
        return;
      }
      if (link) {
        links_.push_back({path, stack.back().self});
        return;
      }
      if (!visited_.insert(canonical).second) return;  // a folder mounted twice, say
      Enter(stack, path, std::move(canonical), stack.back().self);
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
  std::unordered_set<std::string> visited_;  // every folder walked, its links resolved
  std::unordered_map<std::string, std::string> onPath_;  // resolved path -> path walked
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
