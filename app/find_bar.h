// The bar at the foot of the editor: find a text (Ctrl+F, F3, Shift+F3) or
// go to a line (Ctrl+G). Enter in its field finds the next match (Shift+Enter
// the previous one) or goes to the line; Esc closes it.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

namespace quarvel::app {

class TFindBar : public QWidget {
  Q_OBJECT

 public:
  enum class TMode { Find, GoToLine };

  explicit TFindBar(QWidget* parent = nullptr);

  // Shows the bar's controls for `mode`; `lines` is the text's line count
  // for GoToLine.
  void SetMode(TMode mode, int lines = 1);
  TMode Mode() const { return mode_; }

  QLineEdit& Field() { return field_; }
  QString Text() const { return field_.text(); }
  // The line typed for GoToLine, or 0 when it is no line of the text.
  int Line() const;
  // The status beside the field ("Nicht gefunden", the line range), or
  // empty.
  void SetStatus(const QString& status) { status_.setText(status); }
  QString Status() const { return status_.text(); }

 signals:
  void NextRequested();
  void PreviousRequested();
  void GoToLineRequested(int line);
  void CloseRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Accept(bool backwards);

  TMode mode_ = TMode::Find;
  int lines_ = 1;
  QLabel label_{this};
  QLineEdit field_{this};
  QPushButton next_{this};
  QPushButton previous_{this};
  QLabel status_{this};
  QPushButton close_{this};
};

}  // namespace quarvel::app
