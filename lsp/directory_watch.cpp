#include "lsp/directory_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <set>
#include <stop_token>

#include "engine/system_error.h"
#include "frontend/php_files.h"

namespace quarvel::lsp {

namespace fs = std::filesystem;

namespace {

// A file descriptor, closed when it goes.
class TFd {
 public:
  explicit TFd(int fd = -1) : fd_(fd) {}
  ~TFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

constexpr std::uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                               IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// How often a root or link target that is gone is looked for again.
constexpr int kMissingCheckMs = 500;

bool IsLink(const std::string& path) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(path, ec));
}

bool IsDirectory(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);  // a link to a folder counts
}

bool Under(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

// What a polling walk saw of one file.
struct TSeen {
  long long modified = 0;
  std::uintmax_t size = 0;
  bool operator==(const TSeen&) const = default;
};

std::map<std::string, TSeen> PollWalk(const std::vector<std::string>& roots, std::stop_token stop) {
  std::map<std::string, TSeen> seen;
  for (const TFoundFile& found : FindPhpFiles(roots, stop)) {
    if (!found.Problem.empty()) continue;
    std::error_code ec;
    const auto time = fs::last_write_time(found.Path, ec);
    if (ec) continue;
    const std::uintmax_t size = fs::file_size(found.Path, ec);
    seen[found.Path] = {static_cast<long long>(time.time_since_epoch().count()), ec ? 0 : size};
  }
  return seen;
}

}  // namespace

// The inotify side: watch descriptors and the folders they stand for.
class TDirectoryWatch::TWatcher {
 public:
  TWatcher(TDirectoryWatch& owner, int fd, std::stop_token stop)
      : owner_(owner), fd_(fd), stop_(std::move(stop)) {}

  // Watches `folder` and every folder under it not watched yet; false when
  // inotify has no watch left (or the limit is reached). With `rescan`,
  // folders watched already are walked too (events were lost: what was
  // made under them meanwhile is found). A stop ends it where it stands.
  bool AddTree(const std::string& folder, bool rescan = false) {
    struct TItem {
      std::string path;
      bool anchor;  // a root or a link: followed when it goes and comes back
    };
    const bool root =
        std::find(owner_.roots_.begin(), owner_.roots_.end(), folder) != owner_.roots_.end();
    std::vector<TItem> stack{{folder, root || IsLink(folder)}};
    std::set<std::string> walked;  // this walk's real folders
    while (!stack.empty() && !stop_.stop_requested()) {
      const TItem item = std::move(stack.back());
      stack.pop_back();
      const std::string& path = item.path;
      std::error_code ec;
      const std::string real = fs::canonical(path, ec).string();
      if (ec || !walked.insert(real).second) continue;  // gone, or met before in this walk
      if (real_.insert(real).second) {
        const std::size_t limit = owner_.options_.maxWatches;
        if (limit > 0 && paths_.size() >= limit) {
          real_.erase(real);
          return false;
        }
        const int wd = ::inotify_add_watch(fd_, path.c_str(), kMask);
        if (wd < 0) {
          const int why = errno;
          real_.erase(real);
          if (why == ENOSPC || why == ENOMEM) return false;
          continue;  // unreadable or gone: the walk reports it, nothing to watch
        }
        paths_[wd] = {path, real, item.anchor};
        missing_.erase(path);
      } else if (!rescan) {
        continue;  // a real folder watched already
      }
      fs::directory_iterator it(path, ec);
      for (; !ec && it != fs::directory_iterator() && !stop_.stop_requested(); it.increment(ec)) {
        const std::string child = it->path().string();
        if (IsDirectory(child)) stack.push_back({child, IsLink(child)});
      }
    }
    return true;
  }

  // Forgets the watches of `folder` and of everything under it (moved away,
  // deleted, or a link to it removed); whether there were any.
  bool RemoveTree(const std::string& folder) {
    bool any = false;
    for (auto it = paths_.begin(); it != paths_.end();) {
      if (it->second.path == folder || Under(it->second.path, folder)) {
        ::inotify_rm_watch(fd_, it->first);
        real_.erase(it->second.real);
        it = paths_.erase(it);
        any = true;
      } else {
        ++it;
      }
    }
    // Links inside it that were waiting for their target: their folder is
    // gone with them.
    for (auto it = missing_.begin(); it != missing_.end();)
      it = Under(*it, folder) && !IsRoot(*it) ? missing_.erase(it) : std::next(it);
    return any;
  }

  // A root or a link's folder that went away: its files are forgotten, and
  // it is looked for again until it is back.
  void Lost(const std::string& path) {
    RemoveTree(path);
    owner_.events_.folderChanged(path);
    if (IsDirectory(path)) {
      AddTree(path);  // something else stands there now
    } else {
      missing_.insert(path);
    }
  }

  // Watches the roots and link targets that are back; false when inotify
  // has no watch left.
  bool CheckMissing() {
    const std::set<std::string> missing = missing_;
    for (const std::string& path : missing) {
      if (!IsDirectory(path)) continue;
      missing_.erase(path);
      if (!AddTree(path)) {
        owner_.events_.folderChanged(path);
        return false;
      }
      owner_.events_.folderChanged(path);
    }
    return true;
  }
  bool HasMissing() const { return !missing_.empty(); }

  // Handles the events of one read; false when polling must take over.
  bool Handle(const char* buffer, std::size_t length) {
    for (std::size_t at = 0; at + sizeof(inotify_event) <= length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += sizeof(inotify_event) + event->len;
      if (event->mask & IN_Q_OVERFLOW) {
        // Events were lost: every folder walked again (new ones watched),
        // every root read again.
        for (const std::string& root : owner_.roots_) {
          if (!AddTree(root, true)) return false;
          owner_.events_.folderChanged(root);
        }
        continue;
      }
      auto found = paths_.find(event->wd);
      if (found == paths_.end()) continue;
      if (event->mask & (IN_IGNORED | IN_MOVE_SELF)) {
        // The folder itself went away (deleted, moved, unmounted). One
        // under a watched folder is reported there too; a root or a link's
        // folder only here.
        const TWatched watched = found->second;
        if (event->mask & IN_IGNORED) {
          real_.erase(watched.real);
          paths_.erase(found);
        }
        if (watched.anchor) Lost(watched.path);
        continue;
      }
      if (event->len == 0) continue;
      const std::string name(event->name);
      const std::string path = found->second.path + "/" + name;
      const bool appeared = event->mask & (IN_CREATE | IN_MOVED_TO);
      const bool left = event->mask & (IN_DELETE | IN_MOVED_FROM);
      if ((event->mask & IN_ISDIR) || (appeared && IsDirectory(path))) {
        if (appeared) {
          if (!AddTree(path)) {
            owner_.events_.folderChanged(path);  // polling goes on from here
            return false;
          }
        } else if (left) {
          RemoveTree(path);
          missing_.erase(path);
        }
        owner_.events_.folderChanged(path);
        continue;
      }
      // A link to a folder removed or renamed: the event names no folder.
      if (left && (RemoveTree(path) || missing_.erase(path))) {
        owner_.events_.folderChanged(path);
        continue;
      }
      if (HasPhpExtension(name)) owner_.events_.fileChanged(path);
    }
    return true;
  }

  std::size_t Count() const { return paths_.size(); }

 private:
  struct TWatched {
    std::string path;
    std::string real;
    bool anchor = false;  // a root, or reached through a link
  };
  bool IsRoot(const std::string& path) const {
    return std::find(owner_.roots_.begin(), owner_.roots_.end(), path) != owner_.roots_.end();
  }
  TDirectoryWatch& owner_;
  int fd_;
  std::stop_token stop_;
  std::map<int, TWatched> paths_;
  std::set<std::string> real_;
  std::set<std::string> missing_;  // roots and links whose folder is gone
};

TDirectoryWatch::TDirectoryWatch(std::vector<std::string> roots, TEvents events, TOptions options)
    : roots_(std::move(roots)), events_(std::move(events)), options_(options) {
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
  thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

TDirectoryWatch::~TDirectoryWatch() {
  thread_.request_stop();
  if (wake_[1] >= 0) {
    const char byte = 0;
    [[maybe_unused]] ssize_t n = ::write(wake_[1], &byte, 1);
  }
  if (thread_.joinable()) thread_.join();
  for (int fd : wake_)
    if (fd >= 0) ::close(fd);
}

void TDirectoryWatch::WaitStarted() const {
  std::unique_lock lock(mutex_);
  started_changed_.wait(lock, [this] { return started_; });
}

bool TDirectoryWatch::Polling() const {
  std::lock_guard lock(mutex_);
  return polling_;
}

std::size_t TDirectoryWatch::WatchedFolders() const {
  std::lock_guard lock(mutex_);
  return watched_;
}

void TDirectoryWatch::Run(std::stop_token stop) {
  auto setStarted = [this](bool polling, std::size_t watched) {
    std::lock_guard lock(mutex_);
    started_ = true;
    polling_ = polling;
    watched_ = watched;
    started_changed_.notify_all();
  };
  // Sleeps until `timeout` (-1: for ever) or a stop; false on a stop.
  auto wait = [&](int fd, int timeout) {
    pollfd fds[2] = {{wake_[0], POLLIN, 0}, {fd, POLLIN, 0}};
    for (;;) {
      const int n = ::poll(fds, fd >= 0 ? 2 : 1, timeout);
      if (stop.stop_requested()) return false;
      if (n < 0 && errno == EINTR) continue;
      return true;
    }
  };

  {
    TFd inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    std::string why;
    if (inotify.Get() < 0) {
      why = TSystemError::FromErrno(errno, "inotify is not available").Message();
    } else {
      TWatcher watcher(*this, inotify.Get(), stop);
      bool ok = true;
      for (const std::string& root : roots_) ok = ok && watcher.AddTree(root);
      if (ok) {
        setStarted(false, watcher.Count());
        alignas(inotify_event) char buffer[64 * 1024];
        while (ok && wait(inotify.Get(), watcher.HasMissing() ? kMissingCheckMs : -1)) {
          for (;;) {
            const ssize_t n = ::read(inotify.Get(), buffer, sizeof buffer);
            if (n <= 0) break;  // EAGAIN: all read
            if (!(ok = watcher.Handle(buffer, static_cast<std::size_t>(n)))) break;
          }
          if (ok && watcher.HasMissing()) ok = watcher.CheckMissing();
          std::lock_guard lock(mutex_);
          watched_ = watcher.Count();
        }
        if (stop.stop_requested()) return;
      }
      why = "watching more than " + std::to_string(watcher.Count()) +
            " folders is beyond what inotify allows here";
    }
    events_.log(2, why + "; the workspace is polled for changed files instead");
  }

  // Polling: a walk, then a wait ten times as long as the walk took.
  std::map<std::string, TSeen> before;
  bool first = true;
  for (;;) {
    const auto begin = std::chrono::steady_clock::now();
    std::map<std::string, TSeen> now = PollWalk(roots_, stop);
    if (stop.stop_requested()) return;
    const auto took = std::chrono::steady_clock::now() - begin;
    if (first) {
      setStarted(true, 0);  // the first walk is what later ones compare with
      first = false;
    } else {
      for (const auto& [path, seen] : now) {
        auto old = before.find(path);
        if (old == before.end() || !(old->second == seen)) events_.fileChanged(path);
      }
      for (const auto& [path, seen] : before)
        if (!now.count(path)) events_.fileChanged(path);
    }
    before = std::move(now);
    const auto interval =
        std::max<std::chrono::steady_clock::duration>(options_.minPollInterval, took * 10);
    const int timeout = static_cast<int>(std::min<long long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(interval).count(), 600000));
    if (!wait(-1, timeout)) return;
  }
}

}  // namespace quarvel::lsp
