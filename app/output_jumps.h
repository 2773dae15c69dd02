// From the interpreter's output to the text: a line of the output pane that
// names a line of the editor's file ("... in /path/file.php on line 12",
// "/path/file.php(12)", "/path/file.php:12") leads there on a double click
// or Enter, and each line named gets an error mark in the editor's margin.
// Lines that name another file (an included one) lead nowhere: its line
// numbers are not the editor's.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

class QPlainTextEdit;

namespace quarvel::app {

class TCodeEditor;

// The 1-based line of the editor's text that `outputLine` names, or 0.
// `names` are the names the output may give the text: its file's path as
// given and with its links resolved, or the stand-in name of a text without
// a file.
int LineNamedIn(QStringView outputLine, const QStringList& names);

// Error marks in the editor's margin (a margin of their own, shown only
// while there are marks) on every line that an output line names.
void MarkErrorLines(TCodeEditor& editor, const QStringList& outputLines, const QStringList& names);
void ClearErrorMarks(TCodeEditor& editor);
// The 0-based lines that carry an error mark.
QList<int> ErrorMarkedLines(const TCodeEditor& editor);

// Watches the output pane for a double click or Enter on a line and calls
// `jump` with the 1-based line it names, by the names `names()` returns.
class TOutputJumps : public QObject {
  Q_OBJECT

 public:
  TOutputJumps(QPlainTextEdit& pane, std::function<QStringList()> names,
               std::function<void(int line)> jump);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool JumpFromLine(int block);

  QPlainTextEdit& pane_;
  std::function<QStringList()> names_;
  std::function<void(int)> jump_;
};

}  // namespace quarvel::app
