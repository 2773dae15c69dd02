// The base protocol: framing, the lifecycle, errors and cancellation.
#include <gtest/gtest.h>

#include "lsp/transport.h"
#include "tests/lsp/lsp_session.h"

namespace quarvel::lsp {
namespace {

using test::TSession;

// Checks the protocol at two levels. The framing tests push raw bytes through one TFrameReader in
// pieces of a chosen size, so a header or body cut at a piece's end has to be carried over to the
// next Feed. The other tests hold a TSession and look at what its server has sent: Request and
// Notify see one message through, while Queue leaves messages waiting until ProcessPending, which
// lets a test decide what stands behind a request when work on it begins. Except where requests
// before initialize are tested, Initialize comes first.
std::vector<TFrame> FeedInPieces(std::string_view input, std::size_t piece) {
  TFrameReader reader;
  std::vector<TFrame> frames;
  // substr shortens the last piece by itself. The piece size must be above zero, or the loop would
  // not advance.
  for (std::size_t i = 0; i < input.size(); i += piece) reader.Feed(input.substr(i, piece), frames);
  return frames;
}

TEST(Framing, MessagesSplitAcrossReadsComeOutWhole) {
  const std::string first = R"({"jsonrpc":"2.0","method":"a","params":{"text":"caf\u00e9 é 😀"}})";
  const std::string second = "{}";
  // The second header is written by hand to differ from what Frame makes: a lower-case name, two
  // spaces before the number and a second field after the length. The 2 is the byte count of "{}".
  const std::string input = Frame(first) +
                            "content-length:  2\r\nContent-Type: application/vscode-jsonrpc; "
                            "charset=utf-8\r\n\r\n" +
                            second;
  // With input.size() both messages arrive in a single Feed, so one call must be able to give more
  // than one frame.
  for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{7}, input.size()}) {
    SCOPED_TRACE(piece);
    std::vector<TFrame> frames = FeedInPieces(input, piece);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].body, first);
    EXPECT_EQ(frames[1].body, second);
    EXPECT_TRUE(frames[0].error.empty());
  }
}

TEST(Framing, MalformedHeadersAreReportedAndTheNextMessageIsRead) {
  struct Case {
    std::string header;
    std::string error;
  };
  // Each block still ends with an empty line, which is where the reader can pick up again. A bad
  // block takes a place in the frames as an entry with its error set, so one bad header and one
  // good message make two.
  const std::vector<Case> cases = {
      {"Content-Type: text/plain\r\n\r\n", "header block without Content-Length"},
      {"Content-Length: twelve\r\n\r\n", "Content-Length is not a number"},
      {"Content-Length: -5\r\n\r\n", "Content-Length is not a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    std::vector<TFrame> frames = FeedInPieces(c.header + Frame("[1]"), 5);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].error, c.error);
    EXPECT_EQ(frames[1].body, "[1]");
  }
  // A body too large to take is skipped, byte for byte.
  std::vector<TFrame> frames =
      FeedInPieces("Content-Length: 99999999999\r\n\r\n" + Frame("[2]"), 64);
  // The error comes from the header alone, without waiting for the body. The reader then skips
  // 99999999999 bytes, and the frame of "[2]" that follows lies within them, so it does not come
  // out as a second message.
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_NE(frames[0].error.find("too large"), std::string::npos);
}

TEST(Lifecycle, RequestsBeforeInitializeAreRefusedAndNotificationsDropped) {
  TSession s;
  // This notification has no id to answer to, so its loss shows up only later, when the same
  // document is asked for after initialize.
  s.Notify("textDocument/didOpen",
           Json{{"textDocument",
                 {{"uri", "file:///x.php"}, {"version", 1}, {"text", "<?php class A {}"}}}});
  Json early =
      s.Request("textDocument/documentSymbol", Json{{"textDocument", {{"uri", "file:///x.php"}}}});
  EXPECT_EQ(early["error"]["code"], TErrorCode::ServerNotInitialized);

  Json init = s.Initialize();
  const Json& caps = init["result"]["capabilities"];
  EXPECT_EQ(caps["positionEncoding"], "utf-16");
  // 2 is the protocol's incremental sync: the client may send changed ranges instead of the whole
  // text.
  EXPECT_EQ(caps["textDocumentSync"]["change"], 2);
  for (const char* provider :
       {"documentSymbolProvider", "workspaceSymbolProvider", "definitionProvider", "hoverProvider",
        "foldingRangeProvider", "referencesProvider"})
    EXPECT_EQ(caps[provider], true) << provider;
  // A trigger is a single character, so "->" and "::" are caught by their last one. The doubled
  // backslash is JSON's escape for one.
  EXPECT_EQ(caps["completionProvider"]["triggerCharacters"],
            Json::parse(R"([">", ":", "$", "\\"])"));
  // With this the entries checked are two, six providers and two with trigger characters, the ten
  // counted below. A new capability has to be added to this test as well.
  EXPECT_EQ(caps["signatureHelpProvider"]["triggerCharacters"], Json::parse(R"(["(", ","])"));
  // Nothing that is not implemented is offered.
  EXPECT_EQ(caps.size(), 10u);

  // The document opened too early is not known.
  Json late =
      s.Request("textDocument/documentSymbol", Json{{"textDocument", {{"uri", "file:///x.php"}}}});
  // An unknown document is a fault in the parameters. The early didOpen was therefore dropped, not
  // kept back until initialize.
  EXPECT_EQ(late["error"]["code"], TErrorCode::InvalidParams);
  EXPECT_EQ(s.Request("initialize")["error"]["code"], TErrorCode::InvalidRequest);
}

TEST(Lifecycle, WatchedFilesAreRegisteredWithClientsThatOfferIt) {
  TSession s;
  s.Initialize(Json{{"workspace", {{"didChangeWatchedFiles", {{"dynamicRegistration", true}}}}}});
  // Taking the last message means the registration must be the last thing sent while the session
  // initializes.
  const Json registration = s.Sent().back();
  ASSERT_EQ(registration["method"], "client/registerCapability");
  const Json& entry = registration["params"]["registrations"][0];
  EXPECT_EQ(entry["method"], "workspace/didChangeWatchedFiles");
  EXPECT_EQ(entry["registerOptions"]["watchers"][0]["globPattern"],
            "**/*.{php,php3,php4,php5,phtml}");
  // The client's answer is taken without a word.
  const std::size_t before = s.Sent().size();
  // An answer has an id but no method. The server must tell it from a request that lacks its
  // method, which gets InvalidRequest.
  s.Queue(Json{{"jsonrpc", "2.0"}, {"id", registration["id"]}, {"result", nullptr}});
  s.Server().ProcessPending();
  EXPECT_EQ(s.Sent().size(), before);

  TSession plain;
  plain.Initialize();
  // Answers carry no method, so value supplies an empty one for them.
  for (const Json& m : plain.Sent()) EXPECT_NE(m.value("method", ""), "client/registerCapability");
}

TEST(Lifecycle, ShutdownThenExitEndsWithZeroExitWithoutShutdownWithOne) {
  {
    TSession s;
    s.Initialize();
    EXPECT_TRUE(s.Request("shutdown")["result"].is_null());
    // Between shutdown and exit the server still runs and answers, but refuses further requests.
    EXPECT_EQ(s.Request("workspace/symbol", Json{{"query", ""}})["error"]["code"],
              TErrorCode::InvalidRequest);
    s.Notify("exit");
    EXPECT_TRUE(s.Server().Ended());
    EXPECT_EQ(s.Server().ExitCode(), 0);
  }
  {
    // A new session is needed, as the first one has ended.
    TSession s;
    s.Initialize();
    s.Notify("exit");
    EXPECT_TRUE(s.Server().Ended());
    EXPECT_EQ(s.Server().ExitCode(), 1);
  }
}

TEST(Errors, BadMessagesGetTheProtocolsErrors) {
  TSession s;
  s.Initialize();
  struct Case {
    std::string body;
    // The id the answer must carry: the request's own where it could be read, otherwise null.
    Json id;
    TErrorCode code;
  };
  // The cases go from the outside in: text that does not parse, JSON that is no valid request, an
  // unknown method, then wrong parameters. The first has an id of 1 in its text but is answered
  // with null, because nothing is read from a body that does not parse. An object is no valid id,
  // so that case gets null too.
  const std::vector<Case> cases = {
      {"{\"jsonrpc\":\"2.0\",\"id\":1,", nullptr, TErrorCode::ParseError},
      {"\xff\xfe", nullptr, TErrorCode::ParseError},
      {"[1,2]", nullptr, TErrorCode::InvalidRequest},
      {R"({"jsonrpc":"2.0","id":2})", 2, TErrorCode::InvalidRequest},
      {R"({"jsonrpc":"2.0","id":3,"method":7})", 3, TErrorCode::InvalidRequest},
      {R"({"jsonrpc":"2.0","id":{"a":1},"method":"shutdown"})", nullptr,
       TErrorCode::InvalidRequest},
      {R"({"jsonrpc":"2.0","id":"x","method":"textDocument/rename","params":{}})", "x",
       TErrorCode::MethodNotFound},
      {R"({"jsonrpc":"2.0","id":5,"method":"textDocument/documentSymbol","params":{}})", 5,
       TErrorCode::InvalidParams},
      {R"({"jsonrpc":"2.0","id":6,"method":"workspace/symbol","params":{"query":3}})", 6,
       TErrorCode::InvalidParams},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const std::size_t before = s.Sent().size();
    // Receive takes the body as text, so what is not JSON at all can be handed over.
    s.Server().Receive(c.body);
    s.Server().ProcessPending();
    std::vector<Json> sent = s.Sent();
    // Exactly one answer for each bad message.
    ASSERT_EQ(sent.size(), before + 1);
    EXPECT_EQ(sent.back()["id"], c.id);
    EXPECT_EQ(sent.back()["error"]["code"], c.code);
  }
  // A broken header has no body to pass on, so it reaches the server by its own call and is
  // answered like JSON that does not parse.
  s.Server().ReceiveFrameError("header block without Content-Length");
  s.Server().ProcessPending();
  EXPECT_EQ(s.Sent().back()["error"]["code"], TErrorCode::ParseError);
  // A notification nobody knows changes nothing and gets no answer.
  const std::size_t before = s.Sent().size();
  s.Notify("$/setTrace", Json{{"value", "off"}});
  s.Notify("custom/unknown");
  EXPECT_EQ(s.Sent().size(), before);
  // None of the bad messages above may end the server.
  EXPECT_FALSE(s.Server().Ended());
}

TEST(Errors, NumbersThatDoNotFitAreRefusedNotCut) {
  TSession s;
  s.Initialize();
  s.Open("file:///a.php", "<?php\nclass A {}\nclass B {}\nclass C {}\nclass D {}\n");
  struct Case {
    std::string position;
    std::string named;  // the field the error names
  };
  // Each of these used to be read as a line or character that exists.
  const std::vector<Case> cases = {
      {R"({"line":4294967300,"character":6})", "line"},
      {R"({"line":2.5,"character":6})", "line"},
      {R"({"line":-1,"character":6})", "line"},
      {R"({"line":1,"character":18446744073709551615})", "character"},
      {R"({"line":"1","character":6})", "line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    const Json answer = s.Request(
        "textDocument/hover",
        Json{{"textDocument", {{"uri", "file:///a.php"}}}, {"position", Json::parse(c.position)}});
    ASSERT_TRUE(answer.contains("error")) << answer.dump();
    EXPECT_EQ(answer["error"]["code"], TErrorCode::InvalidParams);
    EXPECT_NE(answer["error"]["message"].get<std::string>().find(c.named), std::string::npos);
  }
  // The largest line there is answers (past the end: nothing there).
  const Json far = s.Request("textDocument/hover",
                             Json{{"textDocument", {{"uri", "file:///a.php"}}},
                                  {"position", {{"line", 2147483647}, {"character", 0}}}});
  EXPECT_FALSE(far.contains("error")) << far.dump();
  // A version that does not fit changes nothing: the text stays as it was.
  s.Notify("textDocument/didChange",
           Json{{"textDocument", {{"uri", "file:///a.php"}, {"version", 4294967297}}},
                {"contentChanges", {{{"text", "<?php class Z {}"}}}}});
  const Json symbols = s.Request("textDocument/documentSymbol",
                                 Json{{"textDocument", {{"uri", "file:///a.php"}}}});
  // 4294967297 is 2^32 + 1 and would be cut to version 1. Had the change been taken, its text
  // would have replaced the whole document and the first symbol would be Z.
  EXPECT_EQ(symbols["result"][0]["name"], "A");
}

TEST(Cancellation, AWaitingRequestIsAnsweredAsCancelled) {
  TSession s;
  s.Initialize();
  s.Open("file:///a.php", "<?php class A {}");
  const Json request = {{"jsonrpc", "2.0"},
                        {"id", 7},
                        {"method", "textDocument/documentSymbol"},
                        {"params", {{"textDocument", {{"uri", "file:///a.php"}}}}}};
  // Queued and not processed, so the request is still waiting when its cancellation arrives behind
  // it. The server has to notice the cancellation before it answers what stands in front.
  s.Queue(request);
  s.Queue(Json{{"jsonrpc", "2.0"}, {"method", "$/cancelRequest"}, {"params", {{"id", 7}}}});
  // Cancelling what was answered already, or never asked, is harmless.
  s.Queue(Json{{"jsonrpc", "2.0"}, {"method", "$/cancelRequest"}, {"params", {{"id", 99}}}});
  s.Server().ProcessPending();
  EXPECT_EQ(s.Answer(7)["error"]["code"], TErrorCode::RequestCancelled);
  // The same id again is a new request and is answered.
  s.Queue(request);
  s.Server().ProcessPending();
  std::vector<Json> sent = s.Sent();
  // Two answers now carry the id 7, so the newest message is looked at. The earlier cancellation
  // must not stick to the id.
  ASSERT_TRUE(sent.back().contains("result"));
  EXPECT_EQ(sent.back()["result"][0]["name"], "A");
}

TEST(Cancellation, AnAnswerAtWorkGivesUpForAnExitBehindItAndShutdownStillCounts) {
  TSession s;
  s.Initialize();
  s.Open("file:///a.php", "<?php class A {} class B extends A { function f() { new A; } }");
  // Character 56 is the A of "new A", and its class is declared at character 12 of the same line.
  const Json definition = {
      {"jsonrpc", "2.0"},
      {"id", 8},
      {"method", "textDocument/definition"},
      {"params", {{"textDocument", {{"uri", "file:///a.php"}}}, {"position", TSession::Pos(0, 56)}}}};
  // Answered while nothing waits behind it.
  s.Queue(definition);
  // The same request succeeds here, which shows that the cancellation further down comes from what
  // is queued behind it.
  s.Server().ProcessPending();
  ASSERT_TRUE(s.Answer(8).contains("result")) << s.Answer(8).dump();
  EXPECT_EQ(s.Answer(8)["result"].size(), 1u);

  TSession t;
  t.Initialize();
  t.Open("file:///a.php", "<?php class A {} class B extends A { function f() { new A; } }");
  // The index ready first: a request that waits for it is not begun at all.
  ASSERT_TRUE(t.Server().Index()->WaitReady({}));
  // All three wait before processing starts. The exit makes the definition give up, yet the
  // shutdown between them must still be carried out in its turn.
  t.Queue(definition);
  t.Queue(Json{{"jsonrpc", "2.0"}, {"id", 9}, {"method", "shutdown"}});
  t.Queue(Json{{"jsonrpc", "2.0"}, {"method", "exit"}});
  t.Server().ProcessPending();
  EXPECT_EQ(t.Answer(8)["error"]["code"], TErrorCode::RequestCancelled);
  EXPECT_TRUE(t.Answer(9).contains("result"));
  EXPECT_TRUE(t.Server().Ended());
  // Zero is possible only if the shutdown was handled before the exit; had it been dropped along
  // with the definition, the code would be 1.
  EXPECT_EQ(t.Server().ExitCode(), 0);
}

}  // namespace
}  // namespace quarvel::lsp
