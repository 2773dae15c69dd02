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
      std::printf("Answers:");
      for (std::string_view method : quarvel::lsp::TServer::AnsweredRequests())
        std::printf(" %.*s", static_cast<int>(method.size()), method.data());
      std::printf("\nPublishes: textDocument/publishDiagnostics (php -l)\n");
      return 0;
    }
    if (arg == "--help" || arg == "-h") {
      std::printf(
          "Usage: quarvel-lsp [--stdio]\n"
          "A language server for PHP over standard input and output (Language Server\n"
          "Protocol). It answers: the outline (document symbols), symbol search over the\n"
          "workspace, go to definition, find references, hover, signature help,\n"
          "completion and folding; and it publishes the PHP interpreter's syntax errors\n"
          "(php -l) of open and saved documents as diagnostics.\n"
          "\n"
          "Settings, as initializationOptions of the editor's initialize request:\n"
          "  {\"analysis\": \"patterns\"}  the regular-expression patterns instead of PHP's "
          "tokens\n"
          "  {\"php\": \"PATH\"}           the PHP interpreter for diagnostics (default: php on "
          "PATH)\n"
          "  {\"diagnostics\": false}    no syntax checks\n"
          "\n"
          "Options:\n"
          "  --stdio      Talk over standard input and output (the default)\n"
          "  -h, --help   Print this help and exit\n"
          "  --version    Print the version and the requests answered, and exit\n");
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
