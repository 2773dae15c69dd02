// The interpreter's syntax check as diagnostics, with the real `php`: on
// open and on save, the error's line and message, cleared once fixed; no
// checks without an interpreter or when they are turned off.
#include <gtest/gtest.h>

#include "lsp/diagnostics.h"
#include "tests/lsp/lsp_session.h"

namespace quarvel::lsp {
namespace {

using test::TSession;

// The tests that run real checks skip themselves when nothing exists at this path. The test for
// disabled checks also passes it, but with diagnostics turned off, so it runs either way.
constexpr const char* kPhp = "/usr/bin/php";

// The helpers read the list of everything the fixture's session was sent, so results are
// cumulative: an index such as published[1] means the second notification since the session began,
// not the second since the last call.
class Diagnostics : public test::TWorkspaceTest {
 protected:
  // The publishDiagnostics notifications sent so far.
  std::vector<Json> Published() {
    std::vector<Json> out;
    for (const Json& m : session_.Sent())
      if (m.value("method", "") == "textDocument/publishDiagnostics") out.push_back(m["params"]);
    return out;
  }
  std::vector<Json> Logged() {
    std::vector<Json> out;
    for (const Json& m : session_.Sent())
      if (m.value("method", "") == "window/logMessage") out.push_back(m["params"]);
    return out;
  }
  // Blocks until no check is waiting or running. A count of notifications means something only
  // after this call, since the result of a check may arrive later than the message that caused it.
  // Without a diagnostics object there is nothing to wait for.
  void Settle() {
    if (TDiagnostics* d = session_.Server().Diagnostics()) d->WaitIdle();
  }

  TSession session_;
};

TEST_F(Diagnostics, AnErrorOnOpenIsPublishedWithItsLineAndClearedWhenSavedFixed) {
  if (!std::filesystem::exists(kPhp)) GTEST_SKIP() << "no php";
  session_.Initialize(Json::object(), PathToUri(root_.string()), Json{{"php", kPhp}});
  const std::string uri = Uri("broken.php");
  // The unclosed parameter list is on the third line, after a valid function, so a result stuck on
  // the first line would not pass.
  session_.Open(uri, "<?php\nfunction ok() { }\nfunction f( {\n}\n");
  Settle();
  std::vector<Json> published = Published();
  ASSERT_EQ(published.size(), 1u);
  EXPECT_EQ(published[0]["uri"], uri);
  ASSERT_EQ(published[0]["diagnostics"].size(), 1u);
  const Json& d = published[0]["diagnostics"][0];
  EXPECT_EQ(d["range"], TSession::Range(2, 0, 2, 13));
  EXPECT_EQ(d["severity"], 1);
  // PHP's message, without the private copy's path.
  EXPECT_EQ(d["message"], "Parse error: syntax error, unexpected token \"{\", expecting variable");

  // Fixed in the editor: checked again on save only.
  session_.Notify("textDocument/didChange",
                  Json{{"textDocument", {{"uri", uri}, {"version", 2}}},
                       {"contentChanges", {{{"text", "<?php\nfunction f() {\n}\n"}}}}});
  // Waiting here gives a check wrongly started by the change time to publish. Without it the count
  // of 1 could pass merely because it was read too early.
  Settle();
  EXPECT_EQ(Published().size(), 1u);
  session_.Notify("textDocument/didSave", Json{{"textDocument", {{"uri", uri}}}});
  Settle();
  published = Published();
  ASSERT_EQ(published.size(), 2u);
  // An empty list has to be sent explicitly, because each publish replaces the client's earlier
  // set for that URI. The didSave carries no version, so the 2 comes from the preceding change.
  EXPECT_EQ(published[1]["diagnostics"], Json::array());
  EXPECT_EQ(published[1]["version"], 2);

  // Closing clears them.
  session_.Notify("textDocument/didClose", Json{{"textDocument", {{"uri", uri}}}});
  Settle();
  ASSERT_EQ(Published().size(), 3u);
  EXPECT_EQ(Published()[2]["diagnostics"], Json::array());
}

TEST_F(Diagnostics, ManySavesWhileACheckRunsEndInOneCheckOfTheLatestText) {
  if (!std::filesystem::exists(kPhp)) GTEST_SKIP() << "no php";
  session_.Initialize(Json::object(), PathToUri(root_.string()), Json{{"php", kPhp}});
  const std::string uri = Uri("busy.php");
  session_.Open(uri, "<?php\n$a = ;\n");
  // The opened text is broken and each replacement is valid. Versions run from 2 to 21, so the
  // last result shows whether the newest text was the one checked.
  for (int i = 0; i < 20; ++i) {
    session_.Notify(
        "textDocument/didChange",
        Json{{"textDocument", {{"uri", uri}, {"version", 2 + i}}},
             {"contentChanges", {{{"text", "<?php\n$a = " + std::to_string(i) + ";\n"}}}}});
    session_.Notify("textDocument/didSave", Json{{"textDocument", {{"uri", uri}}}});
  }
  Settle();
  const std::vector<Json> published = Published();
  // Saves that come while a check waits or runs wait as one: never a
  // check per save.
  ASSERT_GE(published.size(), 1u);
  // One open and 20 saves would give 21 results if each had its own check, so fewer than 21 proves
  // that at least two were merged. The exact number depends on timing and is left open.
  EXPECT_LT(published.size(), 21u);
  EXPECT_EQ(published.back()["version"], 21);
  EXPECT_EQ(published.back()["diagnostics"], Json::array());
}

TEST_F(Diagnostics, NoInterpreterOrTurnedOffMeansNoChecks) {
  const struct {
    Json options;
    bool logged;
  } cases[] = {
      {Json{{"php", (root_ / "no-such-php").string()}}, true},
      {Json{{"diagnostics", false}, {"php", kPhp}}, false},
  };
  for (const auto& c : cases) {
    // A session of its own for each case keeps the messages of one case out of the counts of the
    // next.
    TSession session;
    session.Initialize(Json::object(), PathToUri(root_.string()), c.options);
    session.Open(Uri("x.php"), "<?php\nfunction f( {\n");
    session.Notify("textDocument/didSave", Json{{"textDocument", {{"uri", Uri("x.php")}}}});
    // The diagnostics object exists even when checks are off; Enabled() is what tells the two
    // states apart. The assertion also guards the dereference below.
    ASSERT_NE(session.Server().Diagnostics(), nullptr);
    EXPECT_FALSE(session.Server().Diagnostics()->Enabled());
    int logs = 0;
    for (const Json& m : session.Sent()) {
      EXPECT_NE(m.value("method", ""), "textDocument/publishDiagnostics") << c.options.dump();
      if (m.value("method", "") == "window/logMessage" &&
          m["params"]["message"].get<std::string>().find("no-such-php") != std::string::npos)
        ++logs;
    }
    // Both the open and the save could have asked for a check, yet the missing interpreter is
    // reported once, not once per event. Turning checks off is the user's choice and logs nothing
    // about it.
    EXPECT_EQ(logs, c.logged ? 1 : 0) << c.options.dump();
  }
}

TEST_F(Diagnostics, OptionsOfTheWrongTypeAreRefusedNamingTheValue) {
  for (const Json& options : {Json{{"php", 7}}, Json{{"diagnostics", "yes"}}}) {
    TSession session;
    const Json answer = session.Initialize(Json::object(), PathToUri(root_.string()), options);
    ASSERT_TRUE(answer.contains("error")) << options.dump();
    EXPECT_EQ(answer["error"]["code"], -32602);
    // Each options object has a single entry, and its value is searched for as JSON text: 7 for
    // the first case, "yes" with its quotes for the second.
    EXPECT_NE(answer["error"]["message"].get<std::string>().find(options.begin().value().dump()),
              std::string::npos);
  }
}

TEST(SyntaxProblem, TheLineAndMessageOfPhpsOutput) {
  const struct {
    std::vector<std::string> lines;
    int line;  // -1: none
    std::string message;
  } cases[] = {
      {{"PHP Parse error:  syntax error, unexpected end of file in /tmp/q/tmp1.php on line 3",
        "Errors parsing /tmp/q/tmp1.php"},
       2,
       "Parse error: syntax error, unexpected end of file"},
      {{"",
        "Fatal error: Cannot redeclare f() (previously declared in /a.php:2) in /a.php on line 4"},
       3,
       "Fatal error: Cannot redeclare f() (previously declared in /a.php:2)"},
      {{"Errors parsing x.php"}, -1, ""},
      {{"Parse error: x in y on line 12a"}, -1, ""},
  };
  for (const auto& c : cases) {
    // The cases fix how output is read: a blank first line is passed over, a "PHP " prefix and
    // doubled spaces go, and only the last " in FILE on line N" is cut, so the "/a.php:2" inside
    // the second message stays. A line number with trailing letters, such as 12a, yields no
    // problem at all.
    const std::optional<TSyntaxProblem> problem = ReadSyntaxProblem(c.lines);
    if (c.line < 0) {
      EXPECT_FALSE(problem) << c.lines[0];
      continue;
    }
    ASSERT_TRUE(problem) << c.lines[0];
    EXPECT_EQ(problem->line, c.line);
    EXPECT_EQ(problem->message, c.message);
  }
}

}  // namespace
}  // namespace quarvel::lsp
