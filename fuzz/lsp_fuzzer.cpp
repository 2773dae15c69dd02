// Feeds arbitrary bytes to the language server as they would come over its
// standard input: through the frame reader, in pieces whose sizes the first
// byte chooses, every message handed to the server and handled at once. The
// server is initialized first (the first byte picks the position encoding
// and the outline's shape; no workspace folder, so no walk over the disk,
// and no syntax checks, so no interpreter started),
// so that every method can be reached. Error answers are accepted outcomes;
// a crash, a leak, undefined behaviour or a run without end is not.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/server.h"
#include "lsp/transport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t choice = data[0];
  std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

  std::size_t sent = 0;
  quarvel::lsp::TServer server([&sent](const std::string& body) { sent += body.size(); });
  const bool utf8 = (choice & 1) != 0;
  const bool tree = (choice & 2) != 0;
  server.Receive(std::string(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{)") +
                 R"("capabilities":{"general":{"positionEncodings":[)" +
                 (utf8 ? R"("utf-8")" : R"("utf-16")") +
                 R"(]},"textDocument":{"documentSymbol":{"hierarchicalDocumentSymbolSupport":)" +
                 (tree ? "true" : "false") + "}}}," +
                 // No interpreter run per opened document: the fuzzer stays in
                 // the process, and fast.
                 R"("initializationOptions":{"diagnostics":false}}})");
  server.Receive(R"({"jsonrpc":"2.0","method":"initialized","params":{}})");
  server.ProcessPending();

  // Pieces of 1 to 64 bytes, or everything at once.
  const std::size_t piece = (choice >> 2) == 0 ? input.size() + 1 : (choice >> 2);
  quarvel::lsp::TFrameReader reader;
  std::vector<quarvel::lsp::TFrame> frames;
  bool running = true;
  while (running && !input.empty()) {
    const std::string_view part = input.substr(0, piece);
    input.remove_prefix(part.size());
    reader.Feed(part, frames);
    for (quarvel::lsp::TFrame& frame : frames) {
      if (frame.error.empty()) {
        server.Receive(std::move(frame.body));
      } else {
        server.ReceiveFrameError(std::move(frame.error));
      }
    }
    frames.clear();
    running = server.ProcessPending();
  }
  server.ReceiveEnd();
  server.ProcessPending();
  server.Stop();
  return 0;
}
