// quarvel-cli: analyses PHP files as the window does and prints the window's
// tree, every field as JSON, or the declaration at a position.
#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/output.h"
#include "engine/regex.h"
#include "engine/source.h"
#include "engine/text_util.h"

namespace {

enum ExitCode { kOk = 0, kCheckFailed = 1, kUsage = 2, kRegexError = 3 };

struct Options {
  std::vector<std::string> files;
  std::string format = "tree";
  std::optional<int> findAt;
  bool raw = false;
  bool closedBlocks = false;
};

void PrintError(const std::string& message) {
  std::fputs(("quarvel-cli: " + message + "\n").c_str(), stderr);
}

void WriteOut(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// Reads the whole file (or standard input for "-"); on failure returns
// nothing and says why, naming the file.
std::optional<std::string> ReadInput(const std::string& path) {
  std::FILE* file = stdin;
  if (path != "-") {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
      PrintError(fmt::format("{}: is a directory", path));
      return std::nullopt;
    }
    file = std::fopen(path.c_str(), "rb");
    if (!file) {
      PrintError(fmt::format("{}: cannot open: {}", path, std::strerror(errno)));
      return std::nullopt;
    }
  }
  std::string content;
  char buffer[1 << 16];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, n);
  bool failed = std::ferror(file) != 0;
  int error = errno;
  if (file != stdin) std::fclose(file);
  if (failed) {
    PrintError(fmt::format("{}: cannot read: {}", path, std::strerror(error)));
    return std::nullopt;
  }
  return content;
}

// Analyses one file and returns its exit code; its output is written only
// when the whole analysis succeeded.
int AnalyseFile(const Options& options, const std::string& path, bool withHeader) {
  std::optional<std::string> content = ReadInput(path);
  if (!content) return kUsage;
  std::string text = options.raw ? std::move(*content) : quarvel::NormalizeLineBreaks(*content);
  std::string out;
  try {
    quarvel::TPHPSource source;
    source.SetClosedBlocksOnly(options.closedBlocks);
    source.SetCode(text);
    if (options.findAt) {
      out = quarvel::FormatFindAt(source, *options.findAt);
    } else if (options.format == "json") {
      out = quarvel::FormatJson(source, path);
    } else {
      if (withHeader) out = "# " + path + "\n";
      out += quarvel::FormatTree(source);
    }
  } catch (const quarvel::ERegexException& e) {
    PrintError(fmt::format("{}: {}", path, e.what()));
    return kRegexError;
  }
  WriteOut(out);
  return kOk;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  CLI::App app{"Shows the structure of PHP source: includes, define constants, functions, "
               "interfaces and classes.",
               "quarvel-cli"};
  app.add_option("FILE", options.files, "PHP files to analyse; - reads standard input")
      ->required();
  app.add_option("--format", options.format, "Output format: tree (the window's tree) or json")
      ->check(CLI::IsMember({"tree", "json"}));
  app.add_option("--find-at", options.findAt,
                 "Print the declaration at byte offset POS instead of the tree")
      ->option_text("POS");
  app.add_flag("--raw", options.raw, "Analyse the bytes as they are (keep the line breaks)");
  app.add_flag("--closed-blocks", options.closedBlocks,
               "Analyse only PHP blocks that have a close tag");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    PrintError(e.what());
    std::fputs("Run with --help for more information.\n", stderr);
    return kUsage;
  }

  int result = kOk;
  const bool several = options.files.size() > 1;
  for (const std::string& path : options.files) {
    result = std::max(result, AnalyseFile(options, path, several));
  }
  std::fflush(stdout);
  return result;
}
