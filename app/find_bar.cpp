/*
 * One row of widgets serves two tasks, finding text and going to a line, and SetMode() relabels it
 * for each. The bar neither searches nor moves a caret: the buttons and Enter lead to Accept(),
 * which emits a request signal according to the mode. For a line number, SetMode() must come
 * first, since it stores the line count that Line() checks against.
 */
#include "app/find_bar.h"

#include <QHBoxLayout>
#include <QKeyEvent>

#include <limits>

namespace quarvel::app {

TFindBar::TFindBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FindBar"));
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Window);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4, 2, 4, 2);
  layout->setSpacing(4);
  field_.setObjectName(QStringLiteral("FindField"));
  field_.setClearButtonEnabled(true);
  // A pasted search text is taken whole, however long: cut short, it would
  // find text that is not what was asked for.
  field_.setMaxLength(std::numeric_limits<int>::max());
  next_.setObjectName(QStringLiteral("FindNext"));
  next_.setText(QStringLiteral("Weiter"));
  next_.setToolTip(QStringLiteral("Nächster Treffer (F3)"));
  previous_.setObjectName(QStringLiteral("FindPrevious"));
  previous_.setText(QStringLiteral("Zurück"));
  previous_.setToolTip(QStringLiteral("Vorheriger Treffer (Umschalt+F3)"));
  close_.setObjectName(QStringLiteral("FindClose"));
  close_.setText(QStringLiteral("Schließen"));
  close_.setToolTip(QStringLiteral("Leiste schließen (Esc)"));
  status_.setObjectName(QStringLiteral("FindStatus"));
  status_.setTextFormat(Qt::PlainText);
  for (QPushButton* button : {&next_, &previous_, &close_}) {
    button->setAutoDefault(false);
    // A click leaves the focus in the field, so Enter and Esc still reach eventFilter()
    // afterwards.
    button->setFocusPolicy(Qt::NoFocus);
  }
  // The widgets are members that the layout makes children of the bar. They are destroyed before
  // the QWidget base, which then finds none of them left to delete.
  layout->addWidget(&label_);
  layout->addWidget(&field_, 1);
  layout->addWidget(&next_);
  layout->addWidget(&previous_);
  layout->addWidget(&status_);
  layout->addWidget(&close_);
  field_.installEventFilter(this);
  connect(&next_, &QPushButton::clicked, this, [this] { Accept(false); });
  connect(&previous_, &QPushButton::clicked, this, [this] { Accept(true); });
  connect(&close_, &QPushButton::clicked, this, &TFindBar::CloseRequested);
  // textEdited fires for the user's changes only, not for clear() or setText(); a message about
  // the old text goes with the first change.
  connect(&field_, &QLineEdit::textEdited, this, [this] { status_.clear(); });
  SetMode(TMode::Find);
}

void TFindBar::SetMode(TMode mode, int lines) {
  mode_ = mode;
  lines_ = lines;
  status_.clear();
  const bool find = mode == TMode::Find;
  label_.setText(find ? QStringLiteral("Suchen:") : QStringLiteral("Gehe zu Zeile:"));
  field_.setPlaceholderText(find ? QString() : QStringLiteral("1 bis %1").arg(lines));
  next_.setText(find ? QStringLiteral("Weiter") : QStringLiteral("Gehe zu"));
  next_.setToolTip(find ? QStringLiteral("Nächster Treffer (F3)") : QString());
  previous_.setVisible(find);
  // This also drops the last search text; a switch to Find leaves the field as it is.
  if (!find) field_.clear();
}

int TFindBar::Line() const {
  bool ok = false;
  const int line = field_.text().trimmed().toInt(&ok);
  // 0 can mean "no valid line" because lines count from 1. With 120 lines, " 57 " gives 57, while
  // "121", "abc" and an empty field give 0.
  return ok && line >= 1 && line <= lines_ ? line : 0;
}

// In line mode `backwards` has no effect, so Shift+Enter acts like Enter.
void TFindBar::Accept(bool backwards) {
  if (mode_ == TMode::GoToLine) {
    const int line = Line();
    if (line == 0) {
      SetStatus(QStringLiteral("Zeile 1 bis %1").arg(lines_));
      return;
    }
    emit GoToLineRequested(line);
    return;
  }
  if (backwards) {
    emit PreviousRequested();
  } else {
    emit NextRequested();
  }
}

bool TFindBar::eventFilter(QObject* watched, QEvent* event) {
  // Esc belongs to the bar while its field has the focus, before any
  // shortcut of the window.
  if (watched == &field_ && event->type() == QEvent::ShortcutOverride &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    // Accepting the override makes Qt deliver Esc as an ordinary KeyPress, which the branch below
    // turns into CloseRequested.
    event->accept();
    return true;
  }
  if (watched == &field_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      Accept(key->modifiers() & Qt::ShiftModifier);
      return true;
    }
    if (key->key() == Qt::Key_Escape) {
      emit CloseRequested();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace quarvel::app
