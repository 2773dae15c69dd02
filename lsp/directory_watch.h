// Watching the workspace folders for PHP files that are made, changed,
// deleted or renamed outside the editor, for clients that report no file
// events: inotify on every folder the walk reaches (links to folders
// followed, each real folder once), or, where inotify has no watches left,
// a walk that compares the files' times and sizes at a bounded rate.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quarvel::lsp {

class TDirectoryWatch {
 public:
  struct TEvents {
    // A PHP file that may have been made, changed or deleted.
    std::function<void(const std::string& file)> fileChanged;
    // A folder made, moved in, deleted or moved away: every PHP file under
    // it is to be read again, and those no longer there forgotten.
    std::function<void(const std::string& folder)> folderChanged;
    // type: the protocol's MessageType (1 error .. 4 log).
    std::function<void(int type, const std::string& message)> log;
  };
  struct TOptions {
    // The most folders watched with inotify before falling back to polling;
    // 0: as many as the system grants.
    std::size_t maxWatches = 0;
    // The shortest time between two polling walks; a walk that takes long
    // makes it longer (ten times the walk), so that polling never takes
    // more than a tenth of a core.
    std::chrono::milliseconds minPollInterval{2000};
  };

  // Starts watching `roots` (directories) on a thread of its own.
  TDirectoryWatch(std::vector<std::string> roots, TEvents events, TOptions options);
  TDirectoryWatch(std::vector<std::string> roots, TEvents events)
      : TDirectoryWatch(std::move(roots), std::move(events), TOptions{}) {}
  ~TDirectoryWatch();
  TDirectoryWatch(const TDirectoryWatch&) = delete;
  TDirectoryWatch& operator=(const TDirectoryWatch&) = delete;

  // Waits until every folder is watched, or the first polling walk is done.
  void WaitStarted() const;
  bool Polling() const;
  std::size_t WatchedFolders() const;

 private:
  class TWatcher;
  void Run(std::stop_token stop);

  std::vector<std::string> roots_;
  TEvents events_;
  TOptions options_;
  int wake_[2] = {-1, -1};  // a pipe that wakes the thread to stop
  mutable std::mutex mutex_;
  mutable std::condition_variable started_changed_;
  bool started_ = false;
  bool polling_ = false;
  std::size_t watched_ = 0;
  std::jthread thread_;
};

}  // namespace quarvel::lsp
