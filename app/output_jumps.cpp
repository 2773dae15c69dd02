/*
 * Finds the line numbers that the interpreter's output gives for the editor's text, and uses them
 * twice. MarkErrorLines goes through a list of output lines and sets markers in a margin of the
 * editor; TOutputJumps filters the pane's events and hands the line named by one paragraph to a
 * callback. Both ask LineNamedIn, so marks and jumps follow the same matching rules. The numbers
 * found are 1-based, while the editor's marker calls count from 0.
 */
#include "app/output_jumps.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextBlock>

#include "app/code_editor.h"

namespace quarvel::app {

namespace {

// The marker of an error line and the margin that shows it (the line
// numbers are margin 0; the navigation mark is marker 1, a background).
constexpr int kErrorMarker = 2;
constexpr int kErrorMargin = 1;
constexpr int kErrorMarginWidth = 14;

// The number at the start of `text`, or 0 (a line number is at least 1).
int NumberAt(QStringView text) {
  // Nine digits always fit an int; of a longer number only the first nine are read.
  qsizetype digits = 0;
  while (digits < text.size() && digits < 9 && text[digits].isDigit()) ++digits;
  return digits == 0 ? 0 : text.left(digits).toInt();
}

// A character that may belong to a path: the name found must not be the
// end of a longer one.
bool InPath(QChar c) {
  return c.isLetterOrNumber() || c == u'/' || c == u'\\' || c == u'.' || c == u'_' || c == u'-';
}

// The line that `outputLine` names in the file called `name`, or 0.
int LineNamedBy(QStringView outputLine, const QString& name) {
  // An empty name would be found at every position.
  if (name.isEmpty()) return 0;
  for (qsizetype at = outputLine.indexOf(name); at >= 0; at = outputLine.indexOf(name, at + 1)) {
    // For the name "a.php" this passes over "ba.php" and "/x/a.php", which are other files.
    if (at > 0 && InPath(outputLine[at - 1])) continue;
    const QStringView after = outputLine.mid(at + name.size());
    int line = 0;
    if (after.startsWith(u" on line ")) {
      line = NumberAt(after.mid(9));
    } else if (after.startsWith(u'(')) {
      // A stack trace's "#0 /path/file.php(12): f()".
      line = NumberAt(after.mid(1));
      // For "(12): f()" the line is 12, two digits long, so the bracket must close at index 3.
      // "(12, 5)" gives 0.
      const qsizetype close = 1 + QString::number(line).size();
      if (after.size() <= close || after[close] != u')') line = 0;
    } else if (after.startsWith(u':')) {
      line = NumberAt(after.mid(1));
    }
    // An occurrence without a number does not end the search: the name may come again later in the
    // same output line.
    if (line > 0) return line;
  }
  return 0;
}

}  // namespace

int LineNamedIn(QStringView outputLine, const QStringList& names) {
  for (const QString& name : names) {
    if (const int line = LineNamedBy(outputLine, name)) return line;
  }
  return 0;
}

void MarkErrorLines(TCodeEditor& editor, const QStringList& outputLines, const QStringList& names) {
  ClearErrorMarks(editor);
  const int lines = editor.lines();
  bool marked = false;
  for (const QString& output : outputLines) {
    const int line = LineNamedIn(output, names);
    if (line <= 0 || line > lines) continue;
    // The margin is set up at the first line that lies within the text, so it keeps the width 0
    // from ClearErrorMarks when there is nothing to mark.
    if (!marked) {
      editor.markerDefine(QsciScintilla::Circle, kErrorMarker);
      editor.setMarkerBackgroundColor(QColor(0xd0, 0x20, 0x20), kErrorMarker);
      editor.setMarkerForegroundColor(QColor(0x80, 0x00, 0x00), kErrorMarker);
      editor.setMarginType(kErrorMargin, QsciScintilla::SymbolMargin);
      editor.setMarginMarkerMask(kErrorMargin, 1 << kErrorMarker);
      editor.setMarginWidth(kErrorMargin, kErrorMarginWidth);
      marked = true;
    }
    // Several output lines may name the same line, and Scintilla would add the marker again each
    // time.
    if (!(editor.markersAtLine(line - 1) & (1 << kErrorMarker))) {
      editor.markerAdd(line - 1, kErrorMarker);
    }
  }
}

void ClearErrorMarks(TCodeEditor& editor) {
  editor.markerDeleteAll(kErrorMarker);
  editor.setMarginWidth(kErrorMargin, 0);
}

QList<int> ErrorMarkedLines(const TCodeEditor& editor) {
  QList<int> lines;
  // SCI_MARKERNEXT includes the line it starts from, hence line + 1 for the next search, and it
  // returns -1 after the last mark.
  for (long line = editor.SendScintilla(QsciScintillaBase::SCI_MARKERNEXT, 0UL, 1L << kErrorMarker);
       line >= 0; line = editor.SendScintilla(QsciScintillaBase::SCI_MARKERNEXT,
                                              static_cast<unsigned long>(line + 1),
                                              1L << kErrorMarker)) {
    lines << static_cast<int>(line);
  }
  return lines;
}

TOutputJumps::TOutputJumps(QPlainTextEdit& pane, std::function<QStringList()> names,
                           std::function<void(int)> jump)
    : QObject(&pane), pane_(pane), names_(std::move(names)), jump_(std::move(jump)) {
  // Key presses reach the pane itself but mouse events its viewport, so both are watched. The pane
  // is also the parent and deletes this object; whatever the callbacks refer to must live as long.
  pane_.installEventFilter(this);
  pane_.viewport()->installEventFilter(this);
}

bool TOutputJumps::eventFilter(QObject* watched, QEvent* event) {
  if (watched == pane_.viewport() && event->type() == QEvent::MouseButtonDblClick) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton &&
        JumpFromLine(pane_.cursorForPosition(mouse->position().toPoint()).blockNumber())) {
      // The event is swallowed only after a jump; otherwise the pane handles the double click or
      // key as usual.
      return true;
    }
  } else if (watched == &pane_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
        JumpFromLine(pane_.textCursor().blockNumber())) {
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

bool TOutputJumps::JumpFromLine(int block) {
  const QTextBlock text = pane_.document()->findBlockByNumber(block);
  if (!text.isValid()) return false;
  // The names are asked for at each jump, so a changed file path takes effect without a new
  // filter.
  const int line = LineNamedIn(text.text(), names_());
  if (line <= 0) return false;
  jump_(line);
  return true;
}

}  // namespace quarvel::app
