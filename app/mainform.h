// The main window: the PHP editor, the structure tree beside it, the
// interpreter's output below it, and the commands to load a file, choose the
// interpreter and analyse.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/anchors.h"
#include "app/dialogs.h"
#include "app/position_map.h"
#include "app/text_encoding.h"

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
// Files above this size are not loaded: the editor would take minutes.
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
  // the background, and a long text goes into the editor in parts meanwhile
  // (see TFillOptions): AnalysisFinished() tells when all of it is done.
  bool LoadSourceFile(const QString& path);

  // How a loaded text goes into the editor. The editor takes about 2.5 µs
  // a line, seconds for a large file, so a text of more than ChunkLines
  // lines goes in as its first FirstLines lines at once and then
  // ChunkLines lines at a time from the event loop: the window repaints,
  // and shows the tree, in between. The editor is read-only until the text
  // is complete; whatever needs the whole text completes it first.
  struct TFillOptions {
    int FirstLines = 2000;
    int ChunkLines = 20000;
    // The fill waits while the interpreter checks the text: the
    // interpreter runs at idle priority and would get no processor on a
    // busy machine while the fill runs, so the tree would come no sooner
    // than the complete text.
    bool WaitForCheck = true;
  };
  void SetFillOptions(TFillOptions options) { fill_options_ = options; }

  // The editor's text with its lines joined by '\n'; its indexes are the
  // editor's caret positions.
  QString EditorText() const;
  // The encoding in which the editor text goes to the engine.
  TTextEncoding Encoding() const { return encoding_; }
  // The engine; only to be read while no analysis runs (IsBusy() false).
  const TPHPSource& Source() const { return *source_; }

  // An analysis or an external check is running (the analysis controls are
  // disabled meanwhile), or the editor has not yet taken all of a loaded
  // text.
  bool IsBusy() const { return busy_ || IsFilling(); }
  // The editor is still taking in a loaded text; the tree may already be
  // shown.
  bool IsFilling() const { return !fill_text_.isNull(); }
  // Ends a running interpreter (as Esc does); the check then fails as at its
  // time bound.
  void StopCheck();
  // StopCheck, and returns only when the interpreter has ended and the
  // temporary copy of the text is gone (before the end of the session).
  void EndCheck();

 signals:
  // The analysis started by a click or a load has ended: with a new tree,
  // with the tree kept after "No", or with an error shown; and the editor
  // holds the whole loaded text.
  void AnalysisFinished();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TAnalysis;

  void CreateControls();
  void LayOutControls();
  void ConnectControls();

  void FormCreate();
  void btnInspectSourceClick();
  void btnLoadSourceClick();
  void btnSetPHPExeClick();
  void cbCheckSyntaxClick();
  void twTreeClick();

  // The engine's text of the editor text and its position map, worked out
  // again when the editor changed since.
  void UpdateEngineText();
  // Hands `text` to the engine on a worker thread, then, when "Syntax
  // prüfen" is ticked, to the interpreter.
  void StartAnalysis(std::shared_ptr<const std::string> text);
  void AnalysisDone(const std::shared_ptr<TAnalysis>& analysis);
  void CheckDone(const std::shared_ptr<TAnalysis>& analysis);
  // Shows the check's lines; false when the user chose not to go on after a
  // failed check.
  bool ShowCheck(const TAnalysis& analysis);
  void Finish();
  void SetBusy(bool busy);
  void ShowTree();
  void ShowLines(const std::vector<std::string>& lines);
  void HighlightLine(bool on);

  // Puts `text` into the editor, in parts when it is long (TFillOptions).
  void FillEditor(QString text);
  // Appends the next part of the text being filled in.
  void FillNextPart();
  // Appends the rest of the text being filled in at once.
  void CompleteFill();
  // Ends a fill with the rest left out: another text takes the editor.
  void AbandonFill();
  void AppendFillText(qsizetype end);
  void EndFill();

  // The controls, in tab order (the label takes no focus).
  QPlainTextEdit SourceCode{this};
  QPushButton btnInspectSource{this};
  QTreeWidget twTree{this};
  QPushButton btnLoadSource{this};
  QLabel lbPHPEXE{this};
  QPushButton btnSetPHPExe{this};
  QPlainTextEdit PHPOutPut{this};
  QCheckBox cbCheckSyntax{this};
  QCheckBox cbCheckForRuntimeErrors{this};

  std::unique_ptr<TDialogs> dialogs_;
  std::unique_ptr<TPHPSource> source_;
  TTextEncoding encoding_ = TTextEncoding::Utf8;
  TAnchors anchors_{kDesignClientSize};

  // The engine's text of the editor's current text, and its position map;
  // null once the editor text changes.
  std::shared_ptr<const std::string> engine_text_;
  TPositionMap map_;
  // The declaration line highlighted after a navigation.
  bool highlighted_ = false;

  bool busy_ = false;
  // The control that had the focus when an analysis began, and the widget
  // the focus went to when it was disabled.
  QPointer<QWidget> refocus_;
  QPointer<QWidget> refocus_from_;
  // Shown above the output once the analysis of a loaded file has ended.
  QString load_notice_;
  // The tree of the running analysis, made while the check runs and shown
  // once it has passed (or the user chose to go on).
  std::vector<std::unique_ptr<QTreeWidgetItem>> pending_tree_;

  // The text the editor is taking in (null when none), and how much of it
  // it has; the timer appends the next part.
  TFillOptions fill_options_;
  QString fill_text_;
  qsizetype fill_done_ = 0;
  QTimer fill_timer_;
  // A part is being appended: the engine already has the text.
  bool appending_ = false;
  // The analysis ended during the fill; AnalysisFinished follows its end.
  bool finish_pending_ = false;
  // The analysis and the check; last, so that it ends before what it uses.
  std::jthread worker_;
};

}  // namespace quarvel::app
