// The workspace kept current without the client: the folder watch on its
// own (inotify, and polling where inotify has no watch left), and the
// server that starts it for a client that does not report file events.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "lsp/directory_watch.h"
#include "tests/lsp/lsp_session.h"

namespace quarvel::lsp {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What a watch reported, waited for with a generous bound.
class TReports {
 public:
  TDirectoryWatch::TEvents Events() {
    return {[this](const std::string& file) { Add("file " + file); },
            [this](const std::string& folder) { Add("folder " + folder); },
            [this](int, const std::string& message) { Add("log " + message.substr(0, 8)); }};
  }
  // Whether `report` came (within 10 s); takes it.
  bool Take(const std::string& report) {
    std::unique_lock lock(mutex_);
    const bool came = changed_.wait_for(lock, 10s, [&] { return seen_.count(report) > 0; });
    seen_.erase(report);
    return came;
  }
  std::multiset<std::string> All() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  void Add(const std::string& report) {
    std::lock_guard lock(mutex_);
    seen_.insert(report);
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::multiset<std::string> seen_;
};

class Watch : public test::TWorkspaceTest {
 protected:
  std::string P(const std::string& name) const { return (root_ / name).string(); }
};

TEST_F(Watch, FilesAndFoldersMadeChangedRenamedAndDeletedAreReported) {
  Write("a.php", "<?php\n");
  Write("sub/b.php", "<?php\n");
  TReports reports;
  TDirectoryWatch watch({root_.string()}, reports.Events());
  watch.WaitStarted();
  EXPECT_FALSE(watch.Polling());
  EXPECT_EQ(watch.WatchedFolders(), 2u);

  Write("sub/new.php", "<?php class N {}\n");
  EXPECT_TRUE(reports.Take("file " + P("sub/new.php")));
  Write("notes.txt", "not PHP");  // no report for it
  fs::rename(root_ / "a.php", root_ / "sub" / "c.php");
  EXPECT_TRUE(reports.Take("file " + P("a.php")));
  EXPECT_TRUE(reports.Take("file " + P("sub/c.php")));
  fs::remove(root_ / "sub" / "b.php");
  EXPECT_TRUE(reports.Take("file " + P("sub/b.php")));

  // A new folder is watched, and one moved away no longer. (A folder made
  // so quickly after its parent that a file in it comes before its watch is
  // still reported as a folder to read again.)
  fs::create_directory(root_ / "new");
  EXPECT_TRUE(reports.Take("folder " + P("new")));
  fs::create_directory(root_ / "new" / "deep");
  EXPECT_TRUE(reports.Take("folder " + P("new/deep")));
  Write("new/deep/d.php", "<?php\n");
  EXPECT_TRUE(reports.Take("file " + P("new/deep/d.php")));
  fs::rename(root_ / "new", root_ / "moved");
  EXPECT_TRUE(reports.Take("folder " + P("new")));
  EXPECT_TRUE(reports.Take("folder " + P("moved")));
  Write("moved/deep/e.php", "<?php\n");
  EXPECT_TRUE(reports.Take("file " + P("moved/deep/e.php")));
  fs::remove_all(root_ / "moved");
  EXPECT_TRUE(reports.Take("folder " + P("moved")));
  for (const std::string& report : reports.All())
    EXPECT_EQ(report.find("notes.txt"), std::string::npos) << report;
}

TEST_F(Watch, BeyondTheWatchLimitItPollsLogsOnceAndStillSeesChanges) {
  for (int i = 0; i < 5; ++i) Write("f" + std::to_string(i) + "/x.php", "<?php\n");
  TReports reports;
  TDirectoryWatch watch({root_.string()}, reports.Events(),
                        {.maxWatches = 3, .minPollInterval = 50ms});
  watch.WaitStarted();
  EXPECT_TRUE(watch.Polling());
  Write("f4/new.php", "<?php\n");
  EXPECT_TRUE(reports.Take("file " + P("f4/new.php")));
  fs::remove(root_ / "f0" / "x.php");
  EXPECT_TRUE(reports.Take("file " + P("f0/x.php")));
  // A changed size is seen too (the time alone may not move on a fast machine).
  Write("f1/x.php", "<?php class Longer {}\n");
  EXPECT_TRUE(reports.Take("file " + P("f1/x.php")));
  EXPECT_EQ(reports.All().count("log watching"), 1u);
}

// A client without file events: the server watches, and a file deleted or
// made on disk leaves or enters search and definition on its own.
TEST_F(Watch, TheServerKeepsItsIndexCurrentWithoutTheClient) {
  Write("user.php", "<?php class User { }\n");
  Write("main.php", "<?php $u = new User();\n");
  test::TSession session;
  session.Initialize(Json::object(), PathToUri(root_.string()));
  auto names = [&] {
    Json answer = session.Request("workspace/symbol", Json{{"query", "User"}});
    std::set<std::string> found;
    for (const Json& s : answer["result"]) found.insert(s["name"].get<std::string>());
    return found;
  };
  auto eventually = [&](const std::set<std::string>& want) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (names() != want && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(20ms);
    return names();
  };
  EXPECT_EQ(names(), std::set<std::string>{"User"});
  // Answers do not wait for the watch to be in place; the files change once
  // it is.
  ASSERT_NE(session.Server().Watch(), nullptr);
  session.Server().Watch()->WaitStarted();
  fs::remove(root_ / "user.php");
  EXPECT_EQ(eventually({}), std::set<std::string>{});
  Write("users/admin.php", "<?php class AdminUser { }\n");
  EXPECT_EQ(eventually({"AdminUser"}), std::set<std::string>{"AdminUser"});
}

// A client that reports file events (and so gets no watch) but has not
// reported the deletion yet: definition leaves out the file that is gone.
TEST_F(Watch, DefinitionNeverLeadsToAFileThatIsGone) {
  Write("user.php", "<?php class User { }\n");
  Write("main.php", "<?php $u = new User();\n");
  test::TSession session;
  session.Initialize(
      Json{{"workspace", {{"didChangeWatchedFiles", {{"dynamicRegistration", true}}}}}},
      PathToUri(root_.string()));
  auto definition = [&] {
    return session.Request("textDocument/definition",
                           Json{{"textDocument", {{"uri", Uri("main.php")}}},
                                {"position", test::TSession::Pos(0, 17)}})["result"];
  };
  EXPECT_EQ(definition().size(), 1u);
  fs::remove(root_ / "user.php");
  EXPECT_EQ(definition(), Json::array());
}

// Events lost while the watch was held up (a queue overflow): the whole
// tree is walked again, and folders made meanwhile are watched from then on.
TEST_F(Watch, AfterAQueueOverflowFoldersMadeMeanwhileAreWatched) {
  std::ifstream limitFile("/proc/sys/fs/inotify/max_queued_events");
  long long limit = 0;
  if (!(limitFile >> limit) || limit > 200000)
    GTEST_SKIP() << "inotify's queue is too long to fill here: " << limit;
  TReports reports;
  // The watch's thread waits in its first report until the gate opens.
  std::mutex gate;
  std::unique_lock closed(gate);
  TDirectoryWatch::TEvents events = reports.Events();
  events.fileChanged = [&, report = events.fileChanged](const std::string& file) {
    { std::lock_guard pass(gate); }
    report(file);
  };
  TDirectoryWatch watch({root_.string()}, events);
  watch.WaitStarted();
  Write("first.php", "<?php\n");
  // Wait until the thread is held: the report is made after the gate.
  std::this_thread::sleep_for(200ms);
  // More events than the queue holds (two per file), then the folders.
  for (long long i = 0; i < limit / 2 + 5000; ++i) Write("x" + std::to_string(i) + ".txt", "");
  for (int i = 0; i < 102; ++i) fs::create_directory(root_ / ("d" + std::to_string(i)));
  closed.unlock();
  EXPECT_TRUE(reports.Take("folder " + root_.string()));
  Write("d50/late.php", "<?php\n");
  EXPECT_TRUE(reports.Take("file " + P("d50/late.php")));
}

// Links to folders and the root itself are followed when they go, are
// renamed and come back; their files leave search and come back with them.
TEST_F(Watch, LinkedFoldersAndTheRootAreFollowedWhenTheyGoAndComeBack) {
  const fs::path outside = root_ / "outside";
  const fs::path ws = root_ / "ws";
  Write("outside/linked.php", "<?php class LinkedThing { }\n");
  Write("ws/own.php", "<?php class OwnThing { }\n");
  fs::create_directory_symlink(outside, ws / "ln");
  test::TSession session;
  session.Initialize(Json::object(), PathToUri(ws.string()));
  ASSERT_NE(session.Server().Watch(), nullptr);
  session.Server().Watch()->WaitStarted();
  auto found = [&](const std::string& query) {
    Json answer = session.Request("workspace/symbol", Json{{"query", query}});
    std::vector<std::string> uris;
    for (const Json& s : answer["result"])
      uris.push_back(s["location"]["uri"].get<std::string>().substr(PathToUri(ws.string()).size()));
    std::sort(uris.begin(), uris.end());
    return uris;
  };
  auto eventually = [&](const std::string& query, const std::vector<std::string>& want) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (found(query) != want && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(20ms);
    return found(query);
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(found("LinkedThing"), V{"/ln/linked.php"});
  // Renamed: listed once, by its new name.
  fs::rename(ws / "ln", ws / "ln2");
  EXPECT_EQ(eventually("LinkedThing", V{"/ln2/linked.php"}), V{"/ln2/linked.php"});
  // The folder it leads to removed, then made again.
  fs::remove_all(outside);
  EXPECT_EQ(eventually("LinkedThing", V{}), V{});
  Write("outside/linked.php", "<?php class LinkedThing { }\n");
  EXPECT_EQ(eventually("LinkedThing", V{"/ln2/linked.php"}), V{"/ln2/linked.php"});
  // The link removed.
  fs::remove(ws / "ln2");
  EXPECT_EQ(eventually("LinkedThing", V{}), V{});
  // The root removed, and made again.
  fs::remove_all(ws);
  EXPECT_EQ(eventually("OwnThing", V{}), V{});
  Write("ws/again.php", "<?php class OwnThing { }\n");
  EXPECT_EQ(eventually("OwnThing", V{"/again.php"}), V{"/again.php"});
  Write("ws/later.php", "<?php class OwnThing { }\n");
  EXPECT_EQ(eventually("OwnThing", V({"/again.php", "/later.php"})), V({"/again.php", "/later.php"}));
}

}  // namespace
}  // namespace quarvel::lsp
