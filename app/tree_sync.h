// Keeps the structure tree in step with the editor's text while the user
// edits it: records the edits since the shown tree's text was analysed, so
// that a node's offset can be carried to where its declaration is now (or
// found gone) and the caret's position back to the tree's text; says when
// the tree is out of date; and, with automatic analysis on, asks for an
// analysis once typing pauses.
#pragma once

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <optional>

#include "app/edit_map.h"

namespace quarvel::app {

class TCodeEditor;

// How long typing pauses before an automatic analysis.
inline constexpr int kAutoAnalysisPauseMs = 700;
// How long the caret rests before the tree follows it.
inline constexpr int kCaretFollowDelayMs = 40;

class TTreeSync : public QObject {
  Q_OBJECT

 public:
  explicit TTreeSync(TCodeEditor& editor, QObject* parent = nullptr);

  // The editor's text went to an analysis: later edits count from it.
  void AnalysisStarted();
  // The tree now shows the analysis of the text of the last start.
  void TreeShown();

  // The text differs from the one the shown tree was made of.
  bool Stale() const { return !since_tree_.Empty(); }
  // Where a declaration at `offset` of the tree's text is now; none when
  // the edits removed it.
  std::optional<std::int64_t> ToCurrent(std::int64_t offset) const {
    return since_tree_.ToCurrent(offset);
  }
  // Where `position` of the editor's text was in the tree's text.
  std::int64_t ToTree(std::int64_t position) const { return since_tree_.ToAnalysed(position); }

  void SetAutoAnalysis(bool on);
  bool AutoAnalysis() const { return auto_analysis_; }

 signals:
  // The tree has become out of date, or up to date again.
  void StaleChanged(bool stale);
  // Typing has paused with automatic analysis on and the tree out of date.
  void AutoAnalysisDue();
  // The caret has come to rest at a new place.
  void CaretRested();

 private:
  void Edited(std::int64_t position, std::int64_t removed, std::int64_t inserted);
  void Replaced(std::int64_t length);
  void Changed(bool wasStale);

  TEditMap since_start_;  // since the text of the last analysis started
  TEditMap since_tree_;   // since the text of the shown tree
  bool auto_analysis_ = false;
  QTimer pause_;
  QTimer caret_;
};

}  // namespace quarvel::app
