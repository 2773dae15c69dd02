// quarvel-lsp: the language server. Speaks the Language Server Protocol on
// standard input and output; logs go to the client as window/logMessage,
// never to standard output.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "engine/source.h"
#include "frontend/memory_reuse.h"
#include "lsp/server.h"
#include "lsp/transport.h"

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
          "A language server for PHP: document and workspace symbols, go to definition,\n"
          "hover and folding, over standard input and output (Language Server Protocol).\n"
          "\n"
          "Options:\n"
          "  --stdio      Talk over standard input and output (the default)\n"
          "  -h, --help   Print this help and exit\n"
          "  --version    Print the version and exit\n");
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

  quarvel::lsp::TFrameWriter output(STDOUT_FILENO);
  quarvel::lsp::TServer server([&](const std::string& body) { output.Write(body); });
  // The reader blocks in read(); it is left behind when the server ends.
  std::thread([&server] { quarvel::lsp::ReadFrames(STDIN_FILENO, server); }).detach();
  const int code = server.Run();
  server.Stop();
  std::_Exit(code);
}
