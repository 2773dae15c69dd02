// The main window: the PHP editor, the structure tree beside it, the
// interpreter's output below it, and the commands to load a file, choose the
// interpreter and analyse.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QString>
#include <QTreeView>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "app/analysis.h"
#include "app/anchors.h"
#include "app/code_editor.h"
#include "app/dialogs.h"
#include "app/file_document.h"
#include "app/structure_model.h"
#include "app/structure_view.h"
#include "app/text_encoding.h"
#include "app/tree_filter.h"
#include "app/tree_sync.h"

namespace quarvel {
class TPHPSource;
}

namespace quarvel::app {

// The window caption; an analysis appends its timing to it.
inline constexpr char kCaption[] = "PHP Quarvel Demo Applikation (Erweiterter PHP5 Support) ";
// The application title while the window lives.
inline constexpr char kApplicationTitle[] = "PHP Quarvel Demo";
// The client area the controls are laid out for.
inline constexpr QSize kDesignClientSize{862, 609};
// The smallest client area: the editor, the tree and the output pane keep a
// usable size, and the controls at the bottom right stay clear of them.
inline constexpr QSize kMinimumClientSize{520, 300};
// What the output pane says while the interpreter runs.
inline constexpr char kInterpreterRunning[] = "PHP-Interpreter läuft … (Esc bricht ab)";
// Files above this size are not loaded.
inline constexpr qint64 kMaxFileBytes = qint64{64} << 20;

class TMainForm : public QWidget {
  Q_OBJECT

 public:
  // `dialogs` answers every file dialog and message box of the window.
  explicit TMainForm(std::unique_ptr<TDialogs> dialogs = std::make_unique<TQtDialogs>(),
                     QWidget* parent = nullptr);
  ~TMainForm() override;

  // Puts the file's text into the editor and starts its analysis, as the
  // load command does after its dialog. On failure reports why and returns
  // false; the editor keeps its text. The analysis and the check go on in
  // the background: AnalysisFinished() tells when they are done.
  bool LoadSourceFile(const QString& path);

  // "Speichern" (Ctrl+S): writes the text to its file, or asks for one as
  // SaveAs does when it has none. "Speichern unter..." (Ctrl+Shift+S).
  // False when nothing was written (cancelled, or the failure was shown; the
  // editor keeps its text either way).
  bool Save();
  bool SaveAs();
  // The file the editor's text belongs to (absolute), or empty.
  QString FilePath() const { return document_.Path(); }
  // Unsaved changes are there: the title carries the mark.
  bool IsModified() const;
  // Asks "Änderungen speichern?" when there are unsaved changes; true when
  // the text may go (saved, or discarded), false when the user cancelled or
  // the save failed. Closing the window, loading another file and the end
  // of the session ask it.
  bool MayDiscardChanges();

  // Chooses the analysis without starting one (the choice at the start).
  void SetAnalysisChoice(TWindowAnalysis analysis);
  TWindowAnalysis AnalysisChoice() const;

  // The engine; only to be read while no analysis runs (IsBusy() false).
  // With the comparison it holds the patterns' analysis.
  const TPHPSource& Source() const { return *source_; }

  // An analysis or an external check is running (the analysis controls are
  // disabled meanwhile).
  bool IsBusy() const { return busy_; }
  // Ends a running interpreter (as Esc does); the check then fails as at its
  // time bound.
  void StopCheck();
  // StopCheck, and returns only when the interpreter has ended and the
  // temporary copy of the text is gone (before the end of the session).
  void EndCheck();

 signals:
  // The analysis started by a click or a load has ended: with a new tree,
  // with the tree kept after "No", or with an error shown.
  void AnalysisFinished();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateControls();
  void LayOutControls();
  void ConnectControls();

  void FormCreate();
  void btnInspectSourceClick();
  void btnLoadSourceClick();
  void btnSetPHPExeClick();
  void cbCheckSyntaxClick();
  void cbAnalysisChange();
  void twTreeClick();

  // The tree beside the editor: its filter, its state, the caret it
  // follows, and the analysis that starts when typing pauses.
  void SetUpTreeColumn();
  void edTreeFilterChange();
  void ShowTreeState();
  void FollowCaret();
  void AutoAnalyse();
  // An automatic analysis that runs is waited for and its tree shown, before
  // an analysis the user asked for.
  void SettleAutoAnalysis();
  // The view shows the model through the filter while it holds a text.
  void ShowModel();

  // Hands `text` to the engine on the worker thread, then, when "Syntax
  // prüfen" is ticked, to the interpreter.
  void StartAnalysis(std::string text);
  // The steps of the analysis: the engine is done and the check goes on;
  // everything is done.
  void Analysed(const TAnalysisResult& result);
  void AnalysisDone(TAnalysisResult& result);
  // Shows the check's lines; false when the user chose not to go on after a
  // failed check.
  bool ShowCheck(const TAnalysisResult& result);
  void Finish();
  void SetBusy(bool busy);
  void ShowTree(const TAnalysisResult& result);
  void ShowLines(const std::vector<std::string>& lines);
  // The title: the file's name and the mark of unsaved changes before the
  // caption and the last analysis's timing.
  void UpdateTitle();
  bool SaveTo(const QString& path);
  void CreateFileCommands();
  // Where the interpreter checks the text: the file in place or a copy.
  void ChooseCheckTarget(TAnalysisRequest& request);
  // The names the interpreter's lines give the editor's text.
  QStringList CheckedNames() const;

  // The editor and the tree's column side by side, their widths set by the
  // user; first, so that they go after the controls they hold.
  QSplitter spEditorTree{Qt::Horizontal, this};
  QWidget pnTree;

  // The controls, in tab order (the labels take no focus).
  TCodeEditor SourceCode{this};
  QPushButton btnInspectSource{this};
  QLineEdit edTreeFilter{&pnTree};
  TStructureView twTree{&pnTree};
  QPushButton btnLoadSource{this};
  QLabel lbPHPEXE{this};
  QPushButton btnSetPHPExe{this};
  QPlainTextEdit PHPOutPut{this};
  QCheckBox cbCheckSyntax{this};
  QCheckBox cbCheckForRuntimeErrors{this};
  QComboBox cbAnalysis{this};
  QCheckBox cbAutoAnalyse{&pnTree};
  QLabel lbTreeState{&pnTree};

  std::unique_ptr<TDialogs> dialogs_;
  // Handed to the analysis while it runs (the check works on a request and
  // an outcome of its own), and read here only once it has ended.
  std::unique_ptr<TPHPSource> source_;
  TAnchors anchors_{kDesignClientSize};
  // The model twTree shows; a new analysis brings a new one.
  std::unique_ptr<TStructureModel> tree_model_;
  // The filter the view shows it through while edTreeFilter holds a text.
  TTreeFilter tree_filter_;
  TTreeSync tree_sync_{SourceCode};
  // The tree shows the analysis the engine holds (not the one kept after a
  // "No", nor one that failed), so the engine can say where the caret is.
  bool tree_is_engine_ = false;
  // A tree has been shown since the start.
  bool tree_shown_ = false;
  // Where the caret was when the tree last followed it (-1: not yet, in
  // this tree).
  std::int64_t followed_position_ = -1;
  // The running analysis was started by a pause in typing: it runs no
  // interpreter and leaves the controls and the output pane alone.
  bool auto_run_ = false;

  bool busy_ = false;
  // The control that had the focus when an analysis began, and the widget
  // the focus went to when it was disabled.
  QPointer<QWidget> refocus_;
  QPointer<QWidget> refocus_from_;
  // Shown above the output once the analysis of a loaded file has ended.
  QString load_notice_;
  // The file behind the editor's text.
  TFileDocument document_;
  // "[Code in N ms analysiert]" after the first analysis.
  QString timing_;
  // The analysis and the check; last, so that it ends before what it uses.
  std::unique_ptr<TAnalysisRunner> analysis_;
};

}  // namespace quarvel::app
