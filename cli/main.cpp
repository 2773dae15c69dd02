// quarvel-cli: analyses PHP files as the window does and prints the window's
// tree, every field as JSON, or the declaration at a position.
#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "cli/format_ctags.h"
#include "cli/interrupt.h"
#include "cli/ordered_jobs.h"
#include "cli/output.h"
#include "cli/platform.h"
#include "engine/file.h"
#include "engine/process.h"
#include "engine/regex.h"
#include "engine/source.h"
#include "engine/syntax_check.h"
#include "engine/text_util.h"
#include "frontend/memory_reuse.h"
#include "frontend/php_files.h"

namespace {

enum ExitCode { kOk = 0, kCheckFailed = 1, kUsage = 2, kRegexError = 3, kOutputFailed = 4 };

// The most that is read from an input that is not a regular file (a pipe,
// standard input, a device): /dev/zero would otherwise be read until the
// memory runs out.
constexpr std::size_t kStreamLimit = std::size_t{256} << 20;

struct Options {
  std::vector<std::string> files;
  std::string format = "tree";
  std::optional<int> findAt;
  bool raw = false;
  bool closedBlocks = false;
  bool check = false;  // hand each file to the interpreter with -l
  bool run = false;    // ... or with -f
  std::string php;
  int timeout = 30;
  quarvel::TAnalysis analysis = quarvel::TAnalysis::Patterns;
  // The patterns' tree with what the tokens say about it.
  bool compare = false;
  bool recursive = false;  // FILEs are directory trees to search for PHP files
  unsigned jobs = 0;       // threads; 0: all cores
};

// Both go through the ordered output, which holds a file's text back while
// files are analysed in parallel.
void PrintError(const std::string& message) {
  quarvel::WriteError("quarvel-cli: " + message + "\n");
}

void WriteOut(std::string_view text) { quarvel::WriteOutput(text); }

// The bytes of one input, and the path under which the interpreter finds
// the very file they were read from, for a check in place; empty when there
// is none (standard input, a pipe, a device, a file replaced since): the
// check then goes through a copy of the bytes.
struct TInput {
  std::string bytes;
  std::string checkPath;
};

// The path of the regular file `read` (opened as `path`) with every link
// resolved, when it still names that file; else empty. /dev/stdin and
// /proc/self/fd/N name another file in every process, the interpreter's
// standard input is /dev/null, so they are resolved here, where they name
// what was read; a path replaced since it was opened names another file.
std::string PathOfFileRead(const std::string& path, const struct stat& read) {
  std::error_code ec;
  const std::filesystem::path resolved =
      std::filesystem::canonical(quarvel::PathFromBytes(path), ec);
  if (ec) return {};
  std::string result = quarvel::BytesFromPath(resolved);
#ifndef _WIN32
  struct stat named {};
  if (::stat(result.c_str(), &named) != 0 || !S_ISREG(named.st_mode) ||
      named.st_dev != read.st_dev || named.st_ino != read.st_ino) {
    return {};
  }
#else
  (void)read;  // no process-relative paths; the file's index is not in st_ino
#endif
  return result;
}

// --format ctags: the entries of every file, written sorted at the end.
quarvel::TTagsFile gTags;

// Reads the whole file (or standard input for "-"); on failure returns
// nothing and says why, naming the file. With `regularOnly` (a file the walk
// of -r found) only a regular file is read: the path may have become a FIFO
// or a link to a device since the walk, which would block or never end.
std::optional<TInput> ReadInput(const std::string& path, bool regularOnly, bool forCheck) {
  quarvel::TFile file;
  quarvel::TSystemError error;
  if (path == "-") {
    file = quarvel::DuplicateStandardInput(error);
  } else {
    file = quarvel::OpenForReading(path, error, regularOnly);
  }
  if (!file.Valid()) {
    PrintError(error.Message());
    return std::nullopt;
  }
  struct stat info {};
  if (::fstat(file.Get(), &info) != 0) {
    PrintError(fmt::format("{}: cannot read: {}", path, std::strerror(errno)));
    return std::nullopt;
  }
  if (S_ISDIR(info.st_mode)) {
    PrintError(fmt::format("{}: is a directory", path));
    return std::nullopt;
  }
  if (regularOnly && !S_ISREG(info.st_mode)) {
    PrintError(fmt::format("{}: not a regular file", path));
    return std::nullopt;
  }
  TInput input;
  // Resolving every link of the path costs a look at each of its folders:
  // only a check needs it.
  if (forCheck && S_ISREG(info.st_mode) && path != "-") {
    input.checkPath = PathOfFileRead(path, info);
  }
  // Room for the CR bytes that making every line break CR LF adds, so that
  // this needs no second copy.
  if (S_ISREG(info.st_mode)) {
    input.bytes.reserve(quarvel::RoomForCrLf(static_cast<std::size_t>(info.st_size)));
  }
  char buffer[1 << 16];
  for (;;) {
    const long long n = file.Read(buffer, sizeof buffer, error);
    if (n < 0) {
      PrintError(fmt::format("{}: {}", path, error.Message()));
      return std::nullopt;
    }
    if (n == 0) break;
    input.bytes.append(buffer, static_cast<std::size_t>(n));
    if (!S_ISREG(info.st_mode) && input.bytes.size() > kStreamLimit) {
      PrintError(fmt::format("{}: more than {} MiB from a pipe or device; not analysed", path,
                             kStreamLimit >> 20));
      return std::nullopt;
    }
  }
  return input;
}

// Hands the file to the interpreter and writes its lines on standard error.
// A regular file is checked in place, under `checkPath`; anything else
// (standard input, a pipe, a device, a path that no longer names the file
// read) through a temporary copy of the text already read, since reading it
// again would give other bytes or none. Returns kCheckFailed when the
// interpreter reported a problem.
int CheckFile(const Options& options, const std::string& text, const std::string& path,
              const std::string& checkPath) {
  quarvel::TCheckResult result;
  {
    quarvel::TCheckInProgress running;
    if (!running.Cancelled()) {
      quarvel::TCheckRequest request;
      request.interpreter = options.php;
      request.mode = options.run ? quarvel::TCheckMode::Run : quarvel::TCheckMode::Syntax;
      request.timeoutSeconds = options.timeout;
      request.stop = quarvel::EndRequested();
      request.file = checkPath;
      request.text = text;
      result = quarvel::RunSyntaxCheck(request);
    }
  }
  // A check stopped by a signal has nothing to report: the signal ends the
  // process as soon as every check has cleaned up.
  if (quarvel::EndRequested().stop_requested()) quarvel::AwaitEnd();
  if (result.status == quarvel::TCheckStatus::NotRun) {
    if (!result.reason.empty()) {
      PrintError(fmt::format("{}: check not run: {}", path, result.reason));
    }
    return kOk;
  }
  for (const std::string& line : result.lines) quarvel::WriteError(line + "\n");
  return result.status == quarvel::TCheckStatus::Failed ? kCheckFailed : kOk;
}

// Analyses one file and returns its exit code; its output is written only
// when the whole analysis succeeded.
int AnalyseFile(const Options& options, const std::string& path, bool regularOnly,
                bool withHeader) {
  std::string out;
  int result = kOk;
  try {
    std::optional<TInput> input = ReadInput(path, regularOnly, options.check || options.run);
    if (!input) return kUsage;
    std::string text = std::move(input->bytes);
    if (!options.raw) quarvel::NormalizeLineBreaksInPlace(text);
    const std::string checkPath = std::move(input->checkPath);
    input.reset();
    if (options.format == "tokens" && !options.findAt) {
      // The tokens need no analysis; the interpreter may still check first.
      if (options.check || options.run) result = CheckFile(options, text, path, checkPath);
      if (withHeader) WriteOut("# " + quarvel::EscapeLabel(path) + "\n");
      quarvel::WriteTokens(text, WriteOut);
      return result;
    }
    quarvel::TPHPSource source;
    source.SetClosedBlocksOnly(options.closedBlocks);
    source.SetAnalysis(options.analysis);
    source.SetCode(std::move(text));
    if (options.check || options.run) result = CheckFile(options, source.Code(), path, checkPath);
    // The tree and the JSON go out as they are made; the analysis is done,
    // and nothing but a lack of memory can stop them now.
    if (options.findAt) {
      out = quarvel::FormatFindAt(source, *options.findAt);
    } else if (options.format == "json") {
      quarvel::WriteJson(source, path, WriteOut);
    } else if (options.format == "ctags") {
      gTags.Add(quarvel::CtagsEntries(source, path));
    } else if (options.compare) {
      quarvel::TPHPSource tokens;
      tokens.SetClosedBlocksOnly(options.closedBlocks);
      tokens.SetAnalysis(quarvel::TAnalysis::Tokens);
      tokens.SetCode(source.Code());
      if (withHeader) WriteOut("# " + quarvel::EscapeLabel(path) + "\n");
      quarvel::WriteComparedTree(source, tokens, WriteOut);
    } else {
      if (withHeader) WriteOut("# " + quarvel::EscapeLabel(path) + "\n");
      quarvel::WriteTree(source, WriteOut);
    }
  } catch (const quarvel::ERegexException& e) {
    PrintError(fmt::format("{}: {}", path, e.what()));
    return kRegexError;
  } catch (const std::bad_alloc&) {
    // A text too large for the memory at hand fails alone, like one the
    // regex library gives up on; the other files are still analysed.
    PrintError(fmt::format("{}: not enough memory to analyse the file", path));
    return kRegexError;
  }
  if (!out.empty()) WriteOut(out);
  return result;
}

// Gets the last output out; `result`, or kOutputFailed when some of the
// output could not be written.
int EndOutput(int result) {
  const int error = quarvel::FinishOutput();
  if (error == 0) return result;
  // A reader that has gone away needs no message.
  if (error != EPIPE) PrintError(fmt::format("cannot write the output: {}", std::strerror(error)));
  return std::max(result, static_cast<int>(kOutputFailed));
}

}  // namespace

int main(int argc, char** argv) {
  quarvel::CatchEndSignals();
  // The same bytes in and out, and UTF-8 file names, on every system.
  quarvel::UseBinaryStandardStreams();
  std::vector<std::string> arguments = quarvel::Utf8Arguments(argc, argv);
  std::vector<char*> utf8Argv;
  for (std::string& argument : arguments) utf8Argv.push_back(argument.data());
  Options options;
  CLI::App app{
      "Shows the structure of PHP source: includes, define constants, functions, "
      "interfaces and classes.",
      "quarvel-cli"};
  // Answered before the other options are checked, so that it needs no FILE.
  app.set_version_flag("--version", "quarvel-cli (" + quarvel::TPHPSource::VersionText() + ")",
                       "Print the version and exit");
  app.add_option("FILE", options.files, "PHP files to analyse; - reads standard input")->required();
  app.add_option("--format", options.format,
                 "Output format: tree (the window's tree), json, ctags (a tags file), or tokens "
                 "(PHP's tokens of the text: name, offset, length)")
      ->check(CLI::IsMember({"tree", "json", "ctags", "tokens"}));
  std::string analysis = "patterns";
  app.add_option("--analysis", analysis,
                 "How declarations are found: patterns (regular expressions over the raw text, "
                 "the default) or tokens (PHP's own lexical rules); compare: the patterns' tree "
                 "with what the tokens say about it (tree format only)")
      ->check(CLI::IsMember({"patterns", "tokens", "compare"}))
      ->capture_default_str();
  app.add_option("--find-at", options.findAt,
                 "Print the declaration at byte offset POS instead of the tree")
      ->option_text("POS");
  app.add_flag("--raw", options.raw, "Analyse the bytes as they are (keep the line breaks)");
  app.add_flag("--closed-blocks", options.closedBlocks,
               "Analyse only PHP blocks that have a close tag");
  options.php = quarvel::DefaultPHPExe();
  CLI::Option* check = app.add_flag(
      "--check", options.check, "Check each file's syntax with the PHP interpreter (php -l) first");
  app.add_flag("--run", options.run, "Run each file with the PHP interpreter (php -f) first")
      ->excludes(check);
  app.add_option("--php", options.php,
                 "The PHP interpreter for --check and --run (default: the php on PATH)")
      ->option_text("PATH");
  app.add_option("--timeout", options.timeout, "Stop the interpreter after S seconds (0: no limit)")
      ->option_text("S")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  app.add_flag("-r,--recursive", options.recursive,
               "Analyse every .php, .php3, .php4, .php5 and .phtml file under the given "
               "directories, in sorted path order");
  app.add_option("-j,--jobs", options.jobs,
                 "Analyse N files at once (default: all cores); the output stays in order")
      ->option_text("N")
      ->check(CLI::PositiveNumber);
  try {
    app.parse(static_cast<int>(utf8Argv.size()), utf8Argv.data());
  } catch (const CLI::Success& e) {  // --help or --version
    return EndOutput(app.exit(e));
  } catch (const CLI::ParseError& e) {
    PrintError(e.what());
    std::fputs("Run with --help for more information.\n", stderr);
    return kUsage;
  }

  options.compare = analysis == "compare";
  if (options.compare && (options.format != "tree" || options.findAt)) {
    PrintError("--analysis compare gives the tree only; it does not go with " +
               (options.findAt ? std::string("--find-at") : "--format " + options.format));
    std::fputs("Run with --help for more information.\n", stderr);
    return kUsage;
  }
  if (!options.compare) quarvel::AnalysisFromName(analysis, options.analysis);

  std::vector<quarvel::TFoundFile> files;
  if (options.recursive) {
    files = quarvel::FindPhpFiles(options.files);
  } else {
    for (const std::string& path : options.files) files.push_back({path, {}});
  }
  const bool several = files.size() > 1;
  quarvel::ReuseFreedMemory();
  const unsigned jobs = options.jobs > 0 ? options.jobs : quarvel::AllCores();
  int result = quarvel::RunInOrder(files.size(), jobs, [&](std::size_t i) {
    // Once the output cannot be written, the rest is not worth analysing.
    if (quarvel::OutputError() != 0) return static_cast<int>(kOutputFailed);
    const quarvel::TFoundFile& file = files[i];
    if (!file.Problem.empty()) {
      // A dangling link, a link loop or a FIFO met by the walk is only
      // reported: a tags file of a tree with one such entry is a success.
      PrintError(fmt::format("{}: {}", file.Path, file.Problem));
      return static_cast<int>(file.Unreadable ? kUsage : kOk);
    }
    return AnalyseFile(options, file.Path, file.RegularOnly, several);
  });
  if (options.format == "ctags" && !options.findAt) WriteOut(gTags.Text());
  return EndOutput(result);
}
