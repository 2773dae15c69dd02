#include "app/analysis.h"

#include <QElapsedTimer>
#include <QMetaObject>

#include <exception>
#include <system_error>
#include <utility>

#include "engine/source.h"

namespace quarvel::app {

// One analysis on its way: what it starts from, and what it gave.
struct TAnalysisRunner::TRun {
  TAnalysisRequest request;
  // The nodes of the text the engine held when the analysis started, if
  // known: the nodes again when the text is the same.
  std::shared_ptr<const TStructureRows> heldRows;
  // The interpreter, its mode and its time bound, taken when it starts.
  TCheckRequest checkRequest;
  TAnalysisResult result;
};

bool WindowAnalysisFromName(std::string_view name, TWindowAnalysis& analysis) {
  if (name == "compare") {
    analysis = TWindowAnalysis::Compare;
    return true;
  }
  TAnalysis engine = TAnalysis::Patterns;
  if (!AnalysisFromName(name, engine)) return false;
  analysis = engine == TAnalysis::Tokens ? TWindowAnalysis::Tokens : TWindowAnalysis::Patterns;
  return true;
}

namespace {

// The patterns analyse `text` in `patterns` while the tokens analyse a copy
// of it in `tokens`, on a thread of their own where one is to be had. An
// error of either is thrown once both have ended.
void AnalyseBoth(TPHPSource& patterns, TPHPSource& tokens, std::string text) {
  tokens.SetClosedBlocksOnly(patterns.ClosedBlocksOnly());
  std::string copy = text;
  std::exception_ptr tokensError;
  // Only the one that analyses by the tokens touches the copy.
  auto analyseTokens = [&tokens, &tokensError, &copy] {
    try {
      tokens.SetCode(std::move(copy));
    } catch (...) {
      tokensError = std::current_exception();
    }
  };
  std::jthread beside;
  try {
    beside = std::jthread(analyseTokens);
  } catch (const std::system_error&) {
    analyseTokens();  // no thread to be had: one after the other
  }
  patterns.SetCode(std::move(text));
  if (beside.joinable()) beside.join();
  if (tokensError) std::rethrow_exception(tokensError);
}

}  // namespace

TAnalysisRunner::TAnalysisRunner(TPHPSource& source, QObject* context, TSteps steps)
    : source_(source),
      context_(context),
      steps_(std::move(steps)),
      compared_(std::make_unique<TPHPSource>()) {
  compared_->SetAnalysis(TAnalysis::Tokens);
}

TAnalysisRunner::~TAnalysisRunner() {
  // Ends a running interpreter and waits for the worker, before the engine
  // it uses goes.
  Stop();
  Wait();
}

void TAnalysisRunner::Start(TAnalysisRequest request) {
  auto run = std::make_shared<TRun>();
  run->result.encoding = request.encoding;
  run->result.check = request.check;
  run->request = std::move(request);
  // Rows of another analysis of the same text are no answer.
  run->heldRows = held_analysis_ == run->request.analysis ? held_rows_ : nullptr;
  Wait();
  if (run->result.check) {
    run->checkRequest =
        source_.MakeCheckRequest(run->request.runtimeErrors, run->request.checkFile);
    run->checkRequest.copyWorkingDir = run->request.checkFolder;
    run->checkRequest.copyShownName = run->request.checkShownName;
  }
  // The worker has the engine until it is joined.
  worker_ = std::jthread([this, run](std::stop_token stop) { Run(run, std::move(stop)); });
}

void TAnalysisRunner::Stop() {
  if (worker_.joinable()) worker_.request_stop();
}

void TAnalysisRunner::Wait() {
  if (worker_.joinable()) worker_.join();
}

void TAnalysisRunner::Post(const std::shared_ptr<TRun>& run, bool finished) {
  QMetaObject::invokeMethod(
      context_,
      [this, run, finished] {
        if (!finished) {
          steps_.analysed(run->result);
          return;
        }
        Wait();  // the one place the worker is joined after its work
        // Whether shown or not, these are the nodes of the text the engine
        // now holds, unless the analysis failed or they are not all there.
        const TAnalysisResult& result = run->result;
        held_rows_ = result.error.empty() && result.rowsError.empty() ? result.rows : nullptr;
        held_analysis_ = run->request.analysis;
        steps_.finished(run->result);
      },
      Qt::QueuedConnection);
}

void TAnalysisRunner::Run(const std::shared_ptr<TRun>& run, std::stop_token stop) {
  TAnalysisResult& result = run->result;
  TPHPSource& source = source_;
  TPHPSource& compared = *compared_;
  const TWindowAnalysis choice = run->request.analysis;
  QElapsedTimer timer;  // monotonic
  timer.start();
  // The tree's nodes, unless already taken again; an error is the
  // analysis's error.
  auto buildRows = [&result, &source, &compared, choice]() -> std::string {
    if (result.rows) return {};
    try {
      result.rows = std::make_shared<const TStructureRows>(
          choice == TWindowAnalysis::Compare ? BuildComparedRows(source, compared, result.rowsError)
                                             : BuildStructureRows(source, result.rowsError));
    } catch (const std::exception& e) {
      return e.what();
    }
    return {};
  };
  try {
    // An analysis of the same text gives the same nodes. While they are
    // known, the engine holds that text analysed: it has nothing to do.
    std::string text = std::move(run->request.text);
    if (run->heldRows && source.Code() == text) {
      result.rows = run->heldRows;
    } else if (choice == TWindowAnalysis::Compare) {
      source.SetAnalysis(TAnalysis::Patterns);
      AnalyseBoth(source, compared, std::move(text));
    } else {
      source.SetAnalysis(choice == TWindowAnalysis::Tokens ? TAnalysis::Tokens
                                                           : TAnalysis::Patterns);
      source.SetCode(std::move(text));
      // A comparison's second analysis is not kept beside another choice.
      if (!compared.Code().empty()) compared.SetCode(std::string());
    }
    result.elapsed = static_cast<int>(timer.elapsed());
  } catch (const std::exception& e) {
    result.error = e.what();
    Post(run, true);
    return;
  }
  if (!result.check) {
    result.error = buildRows();
    Post(run, true);
    return;
  }
  Post(run, false);
  // The tree is shown once the check is over: its nodes are made on a
  // thread of their own while the interpreter runs. Both only read the
  // engine, which stays unchanged until this thread is joined.
  std::string rowsError;
  std::jthread rows;
  try {
    rows = std::jthread([&rowsError, &buildRows] { rowsError = buildRows(); });
  } catch (const std::exception&) {
    rowsError = buildRows();  // no thread to be had: one after the other
  }
  try {
    // The text the engine now holds.
    run->checkRequest.text = source.Code();
    run->checkRequest.stop = stop;
    result.outcome = RunSyntaxCheck(run->checkRequest);
  } catch (const std::exception& e) {
    result.checkError = e.what();
  }
  if (rows.joinable()) rows.join();
  result.error = std::move(rowsError);
  Post(run, true);
}

}  // namespace quarvel::app
