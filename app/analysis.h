// One analysis of the window's text: the engine analyses it on a worker
// thread, then, when asked, the interpreter checks it while the tree's rows
// are made beside it; the window hears of each step on its own thread. The
// analysis is also the one that knows whether the engine already holds a
// text analysed: a new analysis of the same text takes its rows again
// instead of analysing anew.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "app/structure_model.h"
#include "app/text_encoding.h"
#include "engine/syntax_check.h"

namespace quarvel {
class TPHPSource;
}

namespace quarvel::app {

// The analyses the window offers: the patterns, PHP's tokens, or the
// patterns' tree with what the tokens say about it.
enum class TWindowAnalysis : std::uint8_t { Patterns, Tokens, Compare };

// The name of a choice on the command line ("patterns", "tokens",
// "compare"), and back (false for an unknown name).
bool WindowAnalysisFromName(std::string_view name, TWindowAnalysis& analysis);

// What an analysis starts from.
struct TAnalysisRequest {
  std::string text;  // handed on to the engine
  TTextEncoding encoding = TTextEncoding::Utf8;
  TWindowAnalysis analysis = TWindowAnalysis::Patterns;
  bool check = false;          // hand the text to the interpreter afterwards
  bool runtimeErrors = false;  // ... to run it, not only to read it
  // Where the check goes (engine paths): the file itself, in place, when it
  // holds exactly `text`; else a copy run in `checkFolder` (when not empty),
  // whose path the output calls `checkShownName`.
  std::string checkFile;
  std::string checkFolder;
  std::string checkShownName;
};

// What an analysis gave. The worker fills it and owns it until it posts it;
// the window reads each part only after that.
struct TAnalysisResult {
  TTextEncoding encoding = TTextEncoding::Utf8;
  bool check = false;
  std::string error;  // the analysis failed with this message
  int elapsed = 0;    // milliseconds the engine took
  // The tree's nodes; rowsError when making them failed part-way.
  std::shared_ptr<const TStructureRows> rows;
  std::string rowsError;
  // The check's outcome, or why it could not be done.
  TCheckResult outcome;
  std::string checkError;
};

class TAnalysisRunner {
 public:
  // What the window hears, on the thread of the runner's `context`.
  struct TSteps {
    // The engine is done and the check goes on.
    std::function<void(const TAnalysisResult&)> analysed;
    // Everything is done and the worker has ended.
    std::function<void(TAnalysisResult&)> finished;
  };

  // `source`: the engine, which the worker has while an analysis runs (with
  // a comparison it holds the patterns' analysis, and the runner analyses
  // the text by the tokens beside it); `context`: the object whose thread
  // hears the steps.
  TAnalysisRunner(TPHPSource& source, QObject* context, TSteps steps);
  // Stops a running check and waits for the worker.
  ~TAnalysisRunner();
  TAnalysisRunner(const TAnalysisRunner&) = delete;
  TAnalysisRunner& operator=(const TAnalysisRunner&) = delete;

  // Starts the analysis of `request` (after the last one has ended).
  void Start(TAnalysisRequest request);
  // Ends a running interpreter; the check then fails as at its time bound.
  void Stop();
  // Returns when the worker has ended.
  void Wait();

 private:
  struct TRun;
  void Run(const std::shared_ptr<TRun>& run, std::stop_token stop);
  void Post(const std::shared_ptr<TRun>& run, bool finished);

  TPHPSource& source_;
  QObject* context_;
  TSteps steps_;
  // The tree's nodes of the text the engine holds, when its last analysis
  // succeeded and made all of them (shown or not: a failed check may keep
  // the old tree). Read and written on the window's thread only.
  std::shared_ptr<const TStructureRows> held_rows_;
  TWindowAnalysis held_analysis_ = TWindowAnalysis::Patterns;
  // The tokens' analysis of the text a comparison sets beside the patterns'.
  std::unique_ptr<TPHPSource> compared_;
  // Last, so that it ends before what it uses.
  std::jthread worker_;
};

}  // namespace quarvel::app
