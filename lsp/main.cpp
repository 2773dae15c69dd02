// quarvel-lsp: the language server. Speaks the Language Server Protocol on
// standard input and output; logs go to the client as window/logMessage,
// never to standard output.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/memory_reuse.h"
#include "engine/source.h"
#include "lsp/framing.h"
#include "lsp/server.h"

namespace {

// Writes all of `data` to standard output; false when the client is gone.
bool WriteAll(std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void ReadInput(quarvel::lsp::TServer& server) {
  quarvel::lsp::TFrameReader reader;
  std::vector<quarvel::lsp::TFrame> frames;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    reader.Feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)), frames);
    for (quarvel::lsp::TFrame& frame : frames) {
      if (frame.error.empty()) {
        server.Receive(std::move(frame.body));
      } else {
        server.ReceiveFrameError(std::move(frame.error));
      }
    }
    frames.clear();
  }
  server.ReceiveEnd();
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--version") {
      std::printf("quarvel-lsp (%s)\n", quarvel::TPHPSource::VersionText().c_str());
      return 0;
    }
    if (arg == "--help" || arg == "-h") {
      std::printf(
          "Usage: quarvel-lsp [--stdio]\n"
          "A language server for PHP (up to PHP 5): document and workspace symbols,\n"
          "go to definition and folding, over standard input and output.\n");
      return 0;
    }
    if (arg != "--stdio") {
      std::fprintf(stderr, "quarvel-lsp: unknown option %s (try --help)\n", argv[i]);
      return 2;
    }
  }
  // A client that goes away must not kill the server in the middle of a
  // write: the write fails and the input ends.
  std::signal(SIGPIPE, SIG_IGN);
  // Every change is analysed anew: keep the freed memory for the next one.
  quarvel::ReuseFreedMemory();

  bool clientGone = false;
  quarvel::lsp::TServer server([&](const std::string& body) {
    if (clientGone) return;
    // Header and body written apart: the body can be megabytes.
    const std::string header = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    if (!WriteAll(header) || !WriteAll(body)) clientGone = true;
  });
  // The reader blocks in read(); it is left behind when the server ends.
  std::thread(ReadInput, std::ref(server)).detach();
  const int code = server.Run();
  server.Stop();
  std::_Exit(code);
}
