// quarvel-cli -r and -j: every PHP file of a tree, in sorted path order,
// exactly as if the files had been named one by one, whatever the number of
// threads; unreadable entries are reported and skipped.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/cli_runner.h"

namespace {

namespace fs = std::filesystem;

using quarvel::test::ReadFile;
using quarvel::test::RunCli;
using quarvel::test::TCliResult;
using quarvel::test::TTestFolder;
using quarvel::test::WriteFile;

std::string Php(int n) {
  return "<?php\ninclude 'lib" + std::to_string(n) + ".php';\ndefine('N" + std::to_string(n) +
         "', " + std::to_string(n) + ");\nclass C" + std::to_string(n) +
         " extends Base {\n  public $x = " + std::to_string(n) +
         ";\n  function m($a) { return $a; }\n}\nfunction f" + std::to_string(n) + "() { }\n?>\n";
}

// A tree with PHP files at several depths, names that sort differently from
// the order a walk meets them, and files that must not be taken.
class RecursiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = tree_.Path() / "src";
    const std::string worked =
        ReadFile(fs::path(QUARVEL_TEST_DATA) / "cli" / "cases" / "worked-example" / "input.php");
    WriteFile(root_ / "z.php", Php(1));
    WriteFile(root_ / "a" / "b.php", worked);
    WriteFile(root_ / "a.php", Php(2));
    WriteFile(root_ / "a" / "c.phtml", Php(3));
    WriteFile(root_ / "deep" / "er" / "x.php3", Php(4));
    WriteFile(root_ / "deep" / "y.php4", Php(5));
    WriteFile(root_ / "deep" / "y.php5", Php(6));
    WriteFile(root_ / "notes.txt", Php(7));
    WriteFile(root_ / "old.php.bak", Php(8));
    WriteFile(root_ / "upper.PHP", Php(9));
    for (int i = 10; i < 40; ++i) {
      WriteFile(root_ / "many" / ("m" + std::to_string(i % 7) + "_" + std::to_string(i) + ".php"),
                i % 3 == 0 ? worked : Php(i));
    }
  }

  // The PHP files of the tree as `find | sort` lists them.
  std::vector<std::string> ExpectedFiles() const {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      const std::string name = entry.path().filename().string();
      if (!entry.is_symlink() && entry.is_regular_file() &&
          (name.ends_with(".php") || name.ends_with(".php3") || name.ends_with(".php4") ||
           name.ends_with(".php5") || name.ends_with(".phtml"))) {
        files.push_back(entry.path().string());
      }
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  TTestFolder tree_;
  fs::path root_;
};

TEST_F(RecursiveTest, OutputEqualsTheFilesNamedOneByOneInSortedOrder) {
  const std::vector<std::string> files = ExpectedFiles();
  ASSERT_EQ(files.size(), 37u);
  for (const char* format : {"tree", "json"}) {
    std::vector<std::string> args{"--format", format};
    args.insert(args.end(), files.begin(), files.end());
    TCliResult oneByOne = RunCli(args);
    ASSERT_EQ(oneByOne.exitCode, 0) << oneByOne.err;
    for (const char* jobs : {"1", "4"}) {
      TCliResult recursive = RunCli({"-r", "-j", jobs, "--format", format, root_.string()});
      EXPECT_EQ(recursive.exitCode, 0) << recursive.err;
      EXPECT_EQ(recursive.err, "");
      EXPECT_EQ(recursive.out, oneByOne.out) << format << " with -j " << jobs;
    }
  }
  TCliResult tree = RunCli({"-r", root_.string()});
  EXPECT_NE(tree.out.find("# " + (root_ / "a" / "b.php").string() + "\n"), std::string::npos);
  EXPECT_LT(tree.out.find("/a.php\n"), tree.out.find("/a/b.php\n"));  // "." sorts before "/"
}

TEST_F(RecursiveTest, UnreadableEntriesAndLinkLoopsAreReportedAndSkipped) {
  fs::create_directory_symlink("..", root_ / "deep" / "up");         // a loop back to src
  fs::create_symlink("self.php", root_ / "self.php");                // a link to itself
  fs::create_symlink("missing.php", root_ / "gone.php");             // a dangling link
  ASSERT_EQ(::mkfifo((root_ / "pipe.php").c_str(), 0644), 0);        // would block a reader
  fs::create_symlink("/proc/self/mem", root_ / "mem.php");           // reading fails, even as root
  fs::create_symlink(root_ / "z.php", root_ / "many" / "link.php");  // a good link is followed

  std::vector<std::string> good = ExpectedFiles();
  good.push_back((root_ / "many" / "link.php").string());
  std::sort(good.begin(), good.end());

  TCliResult sequential = RunCli({"-r", "-j", "1", root_.string()});
  TCliResult parallel = RunCli({"-r", "-j", "4", root_.string()});
  EXPECT_EQ(sequential.exitCode, 2);
  EXPECT_EQ(parallel.exitCode, 2);
  EXPECT_EQ(parallel.out, sequential.out);
  EXPECT_EQ(parallel.err, sequential.err);

  for (const std::string& file : good) {
    EXPECT_NE(sequential.out.find("# " + file + "\n"), std::string::npos) << file;
  }
  const std::string root = root_.string();
  const std::string expectedErrors =
      "quarvel-cli: " + root + "/deep/up: symbolic link loop: leads back to " + root + "\n" +
      "quarvel-cli: " + root + "/gone.php: broken symbolic link\n" + "quarvel-cli: " + root +
      "/mem.php: cannot read: Input/output error\n" + "quarvel-cli: " + root +
      "/pipe.php: not a regular file\n" + "quarvel-cli: " + root +
      "/self.php: symbolic link loop\n";
  EXPECT_EQ(sequential.err, expectedErrors);
}

TEST_F(RecursiveTest, WhatTheWalkLeavesOutOnPurposeIsReportedButIsNoFailure) {
  // Each entry alone in the tree: the run still succeeds (a tags file for a
  // `set -e` script), the entry is named on standard error, and the output
  // is that of the tree without it.
  const std::string clean = RunCli({"--format", "ctags", "-r", root_.string()}).out;
  const struct {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* message;
  } cases[] = {
      {"gone.php", [](const fs::path& p) { fs::create_symlink("missing.php", p); },
       "broken symbolic link"},
      {"self.php", [](const fs::path& p) { fs::create_symlink("self.php", p); },
       "symbolic link loop"},
      {"deep/up", [](const fs::path& p) { fs::create_directory_symlink("..", p); },
       "symbolic link loop: leads back to "},
      {"pipe.php", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
       "not a regular file"},
  };
  for (const auto& c : cases) {
    const fs::path entry = root_ / c.name;
    c.make(entry);
    for (const char* format : {"ctags", "tree"}) {
      TCliResult run = RunCli({"--format", format, "-r", root_.string()});
      EXPECT_EQ(run.exitCode, 0) << c.name << " " << format << ": " << run.err;
      EXPECT_EQ(run.err.rfind("quarvel-cli: " + entry.string() + ": " + c.message, 0), 0u)
          << c.name << ": " << run.err;
      if (std::string(format) == "ctags") {
        EXPECT_EQ(run.out, clean) << c.name;
      }
    }
    fs::remove(entry);
  }

  // Named on the command line, a dangling link is a file that cannot be read.
  fs::create_symlink("missing.php", root_ / "gone.php");
  TCliResult named =
      RunCli({"--format", "ctags", "-r", (root_ / "gone.php").string(), (root_ / "deep").string()});
  EXPECT_EQ(named.exitCode, 2);
  EXPECT_NE(named.err.find("gone.php: cannot open"), std::string::npos) << named.err;
}

TEST_F(RecursiveTest, FoldersBeyondThePathLengthLimitAreReported) {
  // A chain of folders whose full path outgrows PATH_MAX, made level by level
  // relative to the one above, with a PHP file at its end: the walk cannot
  // reach that file and must say so instead of skipping the folder silently.
  const std::string level(200, 'd');
  int fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  std::string path = root_.string();
  std::string firstTooLong;
  while (path.size() <= PATH_MAX + level.size()) {
    ASSERT_EQ(::mkdirat(fd, level.c_str(), 0755), 0);
    int next = ::openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(fd);
    ASSERT_GE(next, 0);
    fd = next;
    path += "/" + level;
    if (firstTooLong.empty() && path.size() >= PATH_MAX) firstTooLong = path;
  }
  const int file = ::openat(fd, "hidden.php", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(file, 0);
  ::close(file);
  ::close(fd);

  TCliResult run = RunCli({"-r", root_.string()});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err, "quarvel-cli: " + firstTooLong + ": File name too long\n");
  EXPECT_NE(run.out.find("# " + (root_ / "z.php").string() + "\n"), std::string::npos);

  // The folder's remove_all cannot reach so deep either: take the chain down
  // from below, level by level.
  const fs::path cwd = fs::current_path();
  ASSERT_EQ(::chdir(root_.c_str()), 0);
  int depth = 0;
  while (::chdir(level.c_str()) == 0) ++depth;
  ::unlink("hidden.php");
  for (; depth > 0; --depth) {
    ASSERT_EQ(::chdir(".."), 0);
    ::rmdir(level.c_str());
  }
  fs::current_path(cwd);
}

TEST_F(RecursiveTest, FilesAndDirectoriesMixAndBadArgumentsAreRejected) {
  // A named file is taken whatever its name; a single file gets no header,
  // like a single FILE; a path given twice is analysed once.
  TCliResult single = RunCli({"-r", (root_ / "notes.txt").string()});
  EXPECT_EQ(single.exitCode, 0);
  EXPECT_EQ(single.out, RunCli({(root_ / "notes.txt").string()}).out);
  EXPECT_EQ(single.out.rfind("# ", 0), std::string::npos);

  TCliResult twice = RunCli({"-r", (root_ / "deep").string(), (root_ / "deep").string()});
  TCliResult once = RunCli({"-r", (root_ / "deep").string()});
  EXPECT_EQ(twice.out, once.out);

  TCliResult missing = RunCli({"-r", (root_ / "nothing").string(), (root_ / "deep").string()});
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_NE(missing.err.find((root_ / "nothing").string() + ": cannot open"), std::string::npos);
  EXPECT_EQ(missing.out, once.out);

  // A FIFO named on purpose is read like standard input (it has no size to
  // read ahead with).
  const fs::path fifo = root_ / "named.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << "<?php class F { } ?>"; });
  TCliResult named = RunCli({"-r", fifo.string()});
  // Opening the FIFO here frees the writer should the CLI not have read it.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  writer.join();
  ::close(reader);
  EXPECT_EQ(named.exitCode, 0);
  EXPECT_NE(named.out.find("\nF\t6\n"), std::string::npos);

  for (const char* jobs : {"0", "-2", "many"}) {
    TCliResult bad = RunCli({"-r", "-j", jobs, root_.string()});
    EXPECT_EQ(bad.exitCode, 2) << jobs;
    EXPECT_EQ(bad.out, "") << jobs;
  }
}

// The "file" of every JSON line, in order.
std::vector<std::string> JsonFiles(const std::string& out) {
  std::vector<std::string> files;
  const std::regex file("\"file\":\"([^\"]*)\"");
  for (std::sregex_iterator it(out.begin(), out.end(), file), end; it != end; ++it) {
    files.push_back((*it)[1]);
  }
  return files;
}

TEST(RecursiveLinks, EachRealFolderIsWalkedOnceHoweverManyLinksLeadToIt) {
  TTestFolder tree;
  // Seven folders, each with six links to the next one, and one PHP file at
  // the end: 6^6 paths lead to it.
  const fs::path chain = tree.Path() / "chain";
  for (int level = 0; level < 7; ++level) {
    const fs::path folder = chain / ("d" + std::to_string(level));
    fs::create_directories(folder);
    for (int link = 0; level < 6 && link < 6; ++link) {
      fs::create_directory_symlink("../d" + std::to_string(level + 1),
                                   folder / ("n" + std::to_string(link)));
    }
  }
  WriteFile(chain / "d6" / "x.php", "<?php function f() { } ?>");
  // Only links lead to `outside`: its files are named through the link that
  // sorts first, whatever order the system lists the links in.
  const fs::path only = tree.Path() / "only";
  WriteFile(tree.Path() / "outside" / "y.php", "<?php function g() { } ?>");
  fs::create_directories(only);
  for (const char* name : {"b", "a", "c"}) fs::create_directory_symlink("../outside", only / name);

  struct Case {
    fs::path root;
    std::vector<std::string> files;
  };
  const std::vector<Case> cases = {
      {chain, {(chain / "d6" / "x.php").string()}},
      {only, {(only / "a" / "y.php").string()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    const TCliResult run =
        RunCli({"-r", "--format", "json", c.root.string()}, {.killAfterSeconds = 120});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(JsonFiles(run.out), c.files);
  }
}

TEST(RecursiveSwap, AFileNoLongerRegularWhenItsTurnComesIsReportedAndSkipped) {
  // The stand-in interpreter, run on a.php (the first file, one job at a
  // time), swaps b.php after the walk has found it a regular file.
  struct Case {
    const char* what;
    const char* swap;
  };
  const Case cases[] = {
      {"a FIFO without a writer", "rm b.php && mkfifo b.php"},
      {"a link to an endless device", "rm b.php && ln -s /dev/zero b.php"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TTestFolder tree;
    const fs::path root = tree.Path() / "src";
    for (const char* name : {"a.php", "b.php", "c.php"}) {
      WriteFile(root / name, "<?php class K { } ?>");
    }
    const fs::path swap = tree.Write(
        "swap.sh", std::string("#!/bin/sh\ncase \"$2\" in */a.php) ") + c.swap + ";; esac\n");
    fs::permissions(swap, fs::perms::owner_all);
    const TCliResult run =
        RunCli({"-r", "-j", "1", "--check", "--php", swap.string(), root.string()},
               {.killAfterSeconds = 60});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "quarvel-cli: " + (root / "b.php").string() + ": not a regular file\n");
    EXPECT_NE(run.out.find("# " + (root / "c.php").string() + "\n"), std::string::npos);
  }
}

}  // namespace
