/*
 * Keeps a map from normalised paths to the declarations of the PHP files under the roots, filled
 * and refreshed by one background thread. Start records the roots and launches Run, which walks
 * them, reports the index ready, and then serves the changes that Refresh and RefreshFolder have
 * queued, those made during the walk included. mutex_ guards the queues and flags, files_mutex_
 * the map and its figures; the code here never takes one while holding the other, and files are
 * analysed under neither.
 */
#include "lsp/workspace_index.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <new>
#include <set>

#include "engine/regex.h"
#include "engine/source.h"
#include "frontend/php_files.h"
#include "lsp/document.h"
#include "lsp/uri.h"

namespace quarvel::lsp {

namespace {

// Works on the text alone, so the path of a deleted file can be normalised too: "/w/a/../b.php"
// gives "/w/b.php". Roots, queue entries and index keys all go through it, which lets them be
// compared as strings.
std::string Normal(const std::string& path) {
  return std::filesystem::path(path).lexically_normal().string();
}

}  // namespace

TWorkspaceIndex::TWorkspaceIndex(TPositionEncoding positions, TLog log)
    : positions_(positions), log_(std::move(log)) {}

TWorkspaceIndex::~TWorkspaceIndex() {
  if (thread_.joinable()) {
    thread_.request_stop();
    {
      std::lock_guard lock(mutex_);
      changed_.notify_all();
    }
    thread_.join();
  }
}

void TWorkspaceIndex::Start(std::vector<std::string> roots) {
  // The walk takes a root that is no directory as a file to read: a
  // workspace folder that is gone or is a file has nothing to index.
  for (const std::string& root : roots) {
    std::error_code ec;
    if (std::filesystem::is_directory(root, ec)) roots_.push_back(Normal(root));
  }
  thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

void TWorkspaceIndex::Refresh(const std::string& path) {
  const std::string normal = Normal(path);
  if (!HasPhpExtension(std::filesystem::path(normal).filename().string())) return;
  bool inside = false;
  for (const std::string& root : roots_) {
    // The slash keeps "/w/src2/a.php" from counting as inside "/w/src"; a root such as "/" already
    // ends in one.
    std::string prefix = root.ends_with('/') ? root : root + '/';
    if (normal.starts_with(prefix)) inside = true;
  }
  if (!inside) return;
  const TClock::time_point now = TClock::now();
  std::lock_guard lock(mutex_);
  // waiting_ holds exactly the paths in queue_, so a failed insert means the file is queued
  // already; only `last` moves then, and `first` keeps the start of the burst for kMaxDelay.
  auto [it, added] = waiting_.try_emplace(normal, TWaiting{now, now});
  if (!added) {
    it->second.last = now;  // read once, after the burst
    return;
  }
  queue_.push_back(normal);
  changed_.notify_all();
}

void TWorkspaceIndex::RefreshFolder(const std::string& folder) {
  const std::string normal = Normal(folder);
  bool inside = false;
  for (const std::string& root : roots_)
    if (normal == root || normal.starts_with(root.ends_with('/') ? root : root + '/'))
      inside = true;
  if (!inside) return;
  std::lock_guard lock(mutex_);
  if (std::find(folders_.begin(), folders_.end(), normal) != folders_.end()) return;
  folders_.push_back(normal);
  changed_.notify_all();
}

bool TWorkspaceIndex::Ready() const {
  std::lock_guard lock(mutex_);
  return ready_;
}

bool TWorkspaceIndex::WaitReady(const std::function<bool()>& cancelled) const {
  std::unique_lock lock(mutex_);
  while (!ready_) {
    // `cancelled` is asked with mutex_ held, so it must not call methods that take it. A
    // cancellation does not signal changed_ here, hence the wait in steps of 20 ms.
    if (cancelled && cancelled()) return false;
    changed_.wait_for(lock, std::chrono::milliseconds(20));
  }
  return true;
}

void TWorkspaceIndex::WaitIdle() const {
  std::unique_lock lock(mutex_);
  // Empty queues are not enough: work leaves them before it is read, and busy_, set under the same
  // lock, covers that gap.
  changed_.wait(lock, [this] { return ready_ && queue_.empty() && folders_.empty() && !busy_; });
}

void TWorkspaceIndex::ForEach(
    const std::function<void(const std::string&, const TFileSymbols&)>& visit) const {
  // `visit` runs under a mutex that is not recursive, so it must not call ForEach, WithFiles or
  // Stats.
  std::lock_guard lock(files_mutex_);
  for (const auto& [path, file] : files_) visit(path, file);
}

void TWorkspaceIndex::WithFiles(
    const std::function<void(const std::map<std::string, TFileSymbols>&)>& read) const {
  std::lock_guard lock(files_mutex_);
  read(files_);
}

TWorkspaceIndex::TStats TWorkspaceIndex::Stats() const {
  std::lock_guard lock(files_mutex_);
  return stats_;
}

void TWorkspaceIndex::IndexFile(const std::string& path) {
  TSystemError error;
  std::optional<TDocument> document = TDocument::FromFile(path, positions_, error);
  if (!document) {
    std::lock_guard lock(files_mutex_);
    files_.erase(path);
    return;
  }
  TFileSymbols file;
  // Every path handed here is in normal form already: only a relative one
  // needs the working folder put before it.
  const std::filesystem::path fsPath(path);
  file.uri = PathToUri(
      fsPath.is_absolute() ? path : std::filesystem::absolute(fsPath).lexically_normal().string());
  // When the analysis fails, `file` still holds just its URI and is stored below: the file stays
  // in the index without declarations, and its earlier ones are replaced.
  try {
    file = MakeFileSymbols(*document, file.uri);
  } catch (const ERegexException& e) {
    log_(TMessageType::Warning, path + ": " + e.what());
  } catch (const std::bad_alloc&) {
    log_(TMessageType::Warning, path + ": not enough memory to analyse the file");
  }
  std::lock_guard lock(files_mutex_);
  stats_.bytes += document->Text().size();
  files_[path] = std::move(file);
}

void TWorkspaceIndex::IndexFolder(const std::string& folder, std::stop_token stop) {
  std::set<std::string> found;
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) {
    for (const TFoundFile& file : FindPhpFiles({folder}, stop))
      if (file.Problem.empty()) found.insert(Normal(file.Path));
  }
  {
    std::lock_guard lock(files_mutex_);
    const std::string prefix = folder.ends_with('/') ? folder : folder + '/';
    // The map is sorted, so paths sharing the prefix are neighbours and the loop can end at the
    // first one without it. `found` is empty when the folder is gone, which erases them all.
    for (auto it = files_.lower_bound(prefix);
         it != files_.end() && it->first.starts_with(prefix);) {
      it = found.count(it->first) ? std::next(it) : files_.erase(it);
    }
  }
  for (const std::string& path : found) {
    if (stop.stop_requested()) return;
    IndexFile(path);
  }
}

// Folders go first and without delay. Only the front of queue_ is tested, so files leave in the
// order of their first change. `wake` stays untouched when nothing waits, which Run takes as no
// deadline.
bool TWorkspaceIndex::TakeDue(std::string& folder, std::string& path, TClock::time_point& wake) {
  if (!folders_.empty()) {
    folder = std::move(folders_.front());
    folders_.pop_front();
    return true;
  }
  if (queue_.empty()) return false;
  const TWaiting& waiting = waiting_.at(queue_.front());
  // Changes at 0, 30 and 60 ms make the file due at 110 ms; with one every 40 ms it never settles
  // and is due at 1000 ms.
  const TClock::time_point due = std::min(waiting.last + kSettle, waiting.first + kMaxDelay);
  if (TClock::now() < due) {
    wake = due;
    return false;
  }
  path = std::move(queue_.front());
  queue_.pop_front();
  waiting_.erase(path);
  return true;
}

void TWorkspaceIndex::Run(std::stop_token stop) {
  const auto begin = std::chrono::steady_clock::now();
  for (const TFoundFile& found : FindPhpFiles(roots_, stop)) {
    if (stop.stop_requested()) return;
    if (!found.Problem.empty()) {
      log_(TMessageType::Log, found.Path + ": " + found.Problem);
      continue;
    }
    IndexFile(Normal(found.Path));
  }
  {
    std::lock_guard lock(files_mutex_);
    stats_.files = files_.size();
    stats_.milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
  }
  {
    std::lock_guard lock(mutex_);
    ready_ = true;
    changed_.notify_all();
  }
  if (!roots_.empty())
    log_(TMessageType::Info, "indexed " + std::to_string(stats_.files) + " PHP files (" +
                                 std::to_string(stats_.bytes / 1024) + " KB) in " +
                                 std::to_string(static_cast<long long>(stats_.milliseconds)) +
                                 " ms");
  for (;;) {
    std::string path;
    std::string folder;
    {
      std::unique_lock lock(mutex_);
      for (;;) {
        if (stop.stop_requested()) return;
        TClock::time_point wake = TClock::time_point::max();
        if (TakeDue(folder, path, wake)) break;
        if (wake == TClock::time_point::max()) {
          changed_.wait(lock, stop, [this] { return !queue_.empty() || !folders_.empty(); });
        } else {
          // A new file queues behind the front one and cannot shorten this wait, so the predicate
          // looks at folders only. If more changes have moved the due time, the next TakeDue sets
          // a later `wake`.
          changed_.wait_until(lock, stop, wake, [this] { return !folders_.empty(); });
        }
      }
      busy_ = true;
    }
    if (!folder.empty()) {
      IndexFolder(folder, stop);
    } else {
      IndexFile(path);
    }
    std::lock_guard lock(mutex_);
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace quarvel::lsp
