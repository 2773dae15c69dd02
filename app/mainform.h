// The main window: the PHP editor, the structure tree beside it, the
// interpreter's output below it, and the commands to load a file, choose the
// interpreter and analyse.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QTreeWidget>
#include <QWidget>

#include <memory>

#include "app/anchors.h"
#include "app/dialogs.h"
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

class TMainForm : public QWidget {
  Q_OBJECT

 public:
  // `dialogs` answers every file dialog and message box of the window.
  explicit TMainForm(std::unique_ptr<TDialogs> dialogs = std::make_unique<TQtDialogs>(),
                     QWidget* parent = nullptr);
  ~TMainForm() override;

  // Puts the file's text into the editor and analyses it, as the load
  // command does after its dialog. On failure reports why and returns false;
  // the editor keeps its text.
  bool LoadSourceFile(const QString& path);

  // The editor's text with its lines joined by '\n'; its indexes are the
  // editor's caret positions.
  QString EditorText() const;
  // The encoding in which the editor text goes to the engine.
  TTextEncoding Encoding() const { return encoding_; }
  const TPHPSource& Source() const { return *source_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void FormCreate();
  void btnInspectSourceClick();
  void btnLoadSourceClick();
  void btnSetPHPExeClick();
  void cbCheckSyntaxClick();
  void twTreeClick();

  // Runs the interpreter when "Syntax prüfen" is ticked and shows its lines.
  // False when the user chose not to go on after a failed check.
  bool RunCheck();
  void RebuildTree();
  void ShowLines(const std::vector<std::string>& lines);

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
};

}  // namespace quarvel::app
