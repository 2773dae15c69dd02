// An in-process server and the messages it sent, for the protocol tests.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "lsp/server.h"
#include "lsp/uri.h"

namespace quarvel::lsp::test {

// Drives a server inside the test process by handing it JSON messages as text and collecting what
// it sends. Queue only delivers a message; Request and Notify also run ProcessPending, and the
// callback appends each parsed reply to `sent_`, which Answer then searches. `mutex_` guards that
// list. The fixture below supplies a directory on disk for the server to work on.
class TSession {
 public:
  TSession()
      : server_([this](const std::string& body) {
          std::lock_guard lock(mutex_);
          sent_.push_back(Json::parse(body));
        }) {}

  TServer& Server() { return server_; }

  // Hands one message to the server without handling it yet.
  void Queue(const Json& message) { server_.Receive(message.dump()); }

  // Sends a request, handles it and returns its answer (the whole message).
  Json Request(const std::string& method, Json params = Json::object()) {
    // Ids start at 101 and do not repeat within a session, so Answer can match by id alone.
    const int id = ++next_id_;
    Queue(Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
    server_.ProcessPending();
    // Looked up once, right after processing; a reply sent later is not waited for and shows as
    // null here.
    return Answer(id);
  }

  void Notify(const std::string& method, Json params = Json::object()) {
    Queue(Json{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
    server_.ProcessPending();
  }

  // The answer to request `id`, or null when there is none.
  Json Answer(const Json& id) {
    std::lock_guard lock(mutex_);
    // A request from the server to the client also carries an id, so anything with a `method` is
    // passed over.
    for (const Json& m : sent_)
      if (m.contains("id") && m["id"] == id && !m.contains("method")) return m;
    return nullptr;
  }

  std::vector<Json> Sent() {
    std::lock_guard lock(mutex_);
    return sent_;
  }

  Json Initialize(Json capabilities = Json::object(), Json rootUri = nullptr,
                  Json options = nullptr) {
    Json params{{"processId", nullptr}, {"rootUri", rootUri}, {"capabilities", capabilities}};
    // Left out altogether when null, so the server sees a missing key and not a null value.
    if (!options.is_null()) params["initializationOptions"] = options;
    Json answer = Request("initialize", params);
    Notify("initialized");
    return answer;
  }

  void Open(const std::string& uri, const std::string& text) {
    Notify("textDocument/didOpen",
           Json{{"textDocument",
                 {{"uri", uri}, {"languageId", "php"}, {"version", 1}, {"text", text}}}});
  }

  static Json Pos(int line, int character) {
    return Json{{"line", line}, {"character", character}};
  }
  static Json Range(int l1, int c1, int l2, int c2) {
    return Json{{"start", Pos(l1, c1)}, {"end", Pos(l2, c2)}};
  }

 private:
  std::mutex mutex_;
  std::vector<Json> sent_;
  int next_id_ = 100;
  // Declared last so that it is destroyed first: its callback uses `mutex_` and `sent_`.
  TServer server_;
};

// A fresh directory per test, removed afterwards.
class TWorkspaceTest : public ::testing::Test {
 public:
  // The same for a plain TEST.
  struct TempDir {
    TempDir() {
      std::string pattern =
          (std::filesystem::temp_directory_path() / "quarvel-lsp-XXXXXX").string();
      // mkdtemp fills in the X's in place. The canonical path resolves symbolic links, so URIs
      // built from it compare equal as text.
      if (::mkdtemp(pattern.data())) path = std::filesystem::canonical(pattern);
    }
    ~TempDir() {
      // The overload with an error code does not throw on a file system error, which matters in a
      // destructor.
      std::error_code ec;
      if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::filesystem::path path;
  };

 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "quarvel-lsp-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = std::filesystem::canonical(pattern);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::filesystem::path Write(const std::string& name, const std::string& text) {
    const std::filesystem::path path = root_ / name;
    std::filesystem::create_directories(path.parent_path());
    // Binary mode keeps line breaks as given. The temporary stream closes at the end of the
    // statement, so the text is on disk before the path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::string Uri(const std::string& name) const { return PathToUri((root_ / name).string()); }

  std::filesystem::path root_;
};

}  // namespace quarvel::lsp::test
