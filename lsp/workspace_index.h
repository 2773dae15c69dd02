// The declarations of every PHP file under the workspace folders, found by
// the same walk as `quarvel-cli -r`, built on a thread of its own and kept
// current file by file.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "lsp/declarations.h"
#include "lsp/file_symbols.h"
#include "lsp/protocol.h"
#include "lsp/text_position.h"

namespace quarvel::lsp {

class TWorkspaceIndex {
 public:
  using TLog = std::function<void(TMessageType type, const std::string& message)>;

  TWorkspaceIndex(TPositionEncoding positions, TLog log);
  ~TWorkspaceIndex();

  // Starts the walk over `roots` (directories) in the background; the
  // index's end stops it wherever it is.
  void Start(std::vector<std::string> roots);
  // Reads `path` again (or forgets it when it is gone), in the background,
  // when it lies under a root and has a PHP extension. A path already
  // waiting is not queued again: the changes of a burst (a file written by
  // many appends) are read once, when the file has been quiet for
  // kSettle, or kMaxDelay after the first at the latest.
  void Refresh(const std::string& path);
  static constexpr std::chrono::milliseconds kSettle{50};
  static constexpr std::chrono::milliseconds kMaxDelay{1000};
  // Reads every PHP file under `folder` again and forgets those indexed
  // under it that are no longer there (all of them when it is gone), in
  // the background.
  void RefreshFolder(const std::string& folder);
  // Waits until the first walk is done; gives up (false) as soon as
  // `cancelled` returns true.
  bool WaitReady(const std::function<bool()>& cancelled) const;
  // Whether the first walk is done.
  bool Ready() const;
  // Waits until every file handed to Refresh so far is read again.
  void WaitIdle() const;
  // Calls `visit` for every indexed file, with the index locked.
  void ForEach(
      const std::function<void(const std::string& path, const TFileSymbols&)>& visit) const;

  // Calls `read` with every indexed file by path, the index locked: the
  // files stay as they are until it returns.
  void WithFiles(const std::function<void(const std::map<std::string, TFileSymbols>&)>& read) const;

  const std::vector<std::string>& Roots() const { return roots_; }
  // Files and bytes read by the first walk, and its time in milliseconds.
  struct TStats {
    std::size_t files = 0;
    std::size_t bytes = 0;
    double milliseconds = 0;
  };
  TStats Stats() const;

 private:
  void Run(std::stop_token stop);
  // Reads `path` (in normal form) again, or forgets it when it cannot be read.
  void IndexFile(const std::string& path);
  void IndexFolder(const std::string& folder, std::stop_token stop);

  using TClock = std::chrono::steady_clock;
  // A file waiting to be read: when its first and its last change came.
  struct TWaiting {
    TClock::time_point first;
    TClock::time_point last;
  };
  // Takes the next folder, or the next file that is due, into `folder` or
  // `path`; with `lock` held. False when there is none yet; `wake` is then
  // when the next one is due.
  bool TakeDue(std::string& folder, std::string& path, TClock::time_point& wake);

  TPositionEncoding positions_;
  TLog log_;
  std::vector<std::string> roots_;
  // Two locks: the queue's is held only for a moment, so that whoever
  // reports a change (the folder watch) never waits for an answer reading
  // the files under the other.
  mutable std::mutex mutex_;  // the queue and the state below
  mutable std::condition_variable_any changed_;
  std::deque<std::string> queue_;
  std::map<std::string, TWaiting> waiting_;  // the paths of queue_
  std::deque<std::string> folders_;          // for RefreshFolder
  bool ready_ = false;
  bool busy_ = false;
  mutable std::mutex files_mutex_;  // files_ and stats_
  std::map<std::string, TFileSymbols> files_;
  TStats stats_;
  std::jthread thread_;
};

}  // namespace quarvel::lsp
