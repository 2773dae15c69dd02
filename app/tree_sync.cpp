/*
 * Each edit goes into two maps, one counting from the last analysis start, the other from the
 * shown tree's text. AnalysisStarted empties the first and TreeShown copies it over the second, so
 * each analysis needs the calls in that order. Single-shot timers turn bursts of edits or caret
 * moves into one signal after a pause.
 */
#include "app/tree_sync.h"

#include <limits>

#include "app/code_editor.h"

namespace quarvel::app {

namespace {

// What a replaced text removed: all there was.
constexpr std::int64_t kWholeText = std::numeric_limits<std::int64_t>::max() / 4;

}  // namespace

TTreeSync::TTreeSync(TCodeEditor& editor, QObject* parent) : QObject(parent) {
  pause_.setSingleShot(true);
  pause_.setInterval(kAutoAnalysisPauseMs);
  caret_.setSingleShot(true);
  caret_.setInterval(kCaretFollowDelayMs);
  connect(&editor, &TCodeEditor::Edited, this, &TTreeSync::Edited);
  connect(&editor, &TCodeEditor::TextReplaced, this, &TTreeSync::Replaced);
  connect(&editor, &TCodeEditor::cursorPositionChanged, &caret_, qOverload<>(&QTimer::start));
  connect(&caret_, &QTimer::timeout, this, &TTreeSync::CaretRested);
  // TreeShown does not stop a running pause, so staleness is tested again here: the tree may have
  // caught up meanwhile.
  connect(&pause_, &QTimer::timeout, this, [this] {
    if (auto_analysis_ && Stale()) emit AutoAnalysisDue();
  });
}

void TTreeSync::AnalysisStarted() { since_start_.Clear(); }

void TTreeSync::TreeShown() {
  const bool wasStale = Stale();
  since_tree_ = since_start_;
  if (wasStale != Stale()) emit StaleChanged(Stale());
  // Edits made while the analysis ran are still to be analysed.
  if (auto_analysis_ && Stale()) pause_.start();
}

void TTreeSync::SetAutoAnalysis(bool on) {
  auto_analysis_ = on;
  if (!on) {
    pause_.stop();
  } else if (Stale()) {
    pause_.start();
  }
}

void TTreeSync::Edited(std::int64_t position, std::int64_t removed, std::int64_t inserted) {
  // Must be read before the maps change, or Changed would compare equal states and emit no
  // StaleChanged.
  const bool wasStale = Stale();
  since_start_.Add(position, removed, inserted);
  since_tree_.Add(position, removed, inserted);
  Changed(wasStale);
}

void TTreeSync::Replaced(std::int64_t length) {
  const bool wasStale = Stale();
  for (TEditMap* edits : {&since_start_, &since_tree_}) {
    // Earlier edits refer to text that is gone; one edit from 0 stands for the replacement.
    edits->Clear();
    edits->Add(0, kWholeText, length);
  }
  Changed(wasStale);
}

void TTreeSync::Changed(bool wasStale) {
  if (wasStale != Stale()) emit StaleChanged(Stale());
  if (auto_analysis_) pause_.start();
}

}  // namespace quarvel::app
