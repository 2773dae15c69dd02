/*
 * Words the question about unsaved text and shows it in a modal box, turning the clicked button
 * into an answer. Saving or discarding is left to the caller.
 */
#include "app/unsaved_question.h"

#include <QMessageBox>
#include <QPushButton>

namespace quarvel::app {

QString UnsavedQuestionText(const QString& path) {
  if (path.isEmpty()) {
    return QStringLiteral("Der Text im Editor wurde noch nicht gespeichert. Änderungen speichern?");
  }
  return QStringLiteral("Die Datei \"%1\" wurde geändert. Änderungen speichern?").arg(path);
}

TSaveAnswer AskSaveChangesBox(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Warning, QString::fromUtf8(kUnsavedCaption), text,
                  QMessageBox::NoButton, parent);
  // The text can hold a path; by default Qt guesses the format and could render "<b>a</b>.php" as
  // markup.
  box.setTextFormat(Qt::PlainText);
  // Own captions: the German of the standard buttons differs between Qt's
  // translations ("Nicht speichern", "Verwerfen").
  QPushButton* save = box.addButton(QStringLiteral("Speichern"), QMessageBox::AcceptRole);
  QPushButton* discard = box.addButton(QStringLiteral("Verwerfen"), QMessageBox::DestructiveRole);
  QPushButton* cancel = box.addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
  box.setDefaultButton(save);
  box.setEscapeButton(cancel);
  box.exec();
  if (box.clickedButton() == save) return TSaveAnswer::Save;
  if (box.clickedButton() == discard) return TSaveAnswer::Discard;
  // Any outcome but the two buttons above counts as Cancel, so an unclear one never discards the
  // text.
  return TSaveAnswer::Cancel;
}

}  // namespace quarvel::app
