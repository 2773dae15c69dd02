/*
 * Runs the file dialogs and message boxes modally on the stack and turns their outcome into a
 * plain return value, so the caller waits until the user has answered. In both file dialogs, an
 * end other than Accepted or an empty selection becomes nullopt; otherwise the first selected path
 * is returned. Nothing is kept from one call to the next.
 */
#include "app/dialogs.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace quarvel::app {

std::optional<QString> TQtDialogs::OpenFile(QWidget* parent, const TOpenFileRequest& request) {
  QFileDialog dialog(parent, request.Title);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // A typed name that does not exist is handed back too; the caller reports
  // it in its own words.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(request.Filter);
  dialog.setDefaultSuffix(request.DefaultSuffix);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  return files.first();
}

std::optional<QString> TQtDialogs::SaveFile(QWidget* parent, const TSaveFileRequest& request) {
  QFileDialog dialog(parent, request.Title);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(request.Filter);
  dialog.setDefaultSuffix(request.DefaultSuffix);
  // An absolute path also moves the dialog to its folder; with an empty one the dialog keeps its
  // default folder and no name.
  if (!request.Path.isEmpty()) dialog.selectFile(request.Path);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  return files.first();
}

TSaveAnswer TQtDialogs::AskSaveChanges(QWidget* parent, const QString& text) {
  return AskSaveChangesBox(parent, text);
}

bool TQtDialogs::AskYesNo(QWidget* parent, const QString& text, const QString& caption) {
  QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, parent);
  box.setTextFormat(Qt::PlainText);
  // Esc counts as No, because Qt takes the only button with the No role as the escape button.
  return box.exec() == QMessageBox::Yes;
}

void TQtDialogs::Warn(QWidget* parent, const QString& text, const QString& caption) {
  QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void TQtDialogs::ShowError(QWidget* parent, const QString& text) {
  // The caller passes no caption here, so the application's name is the title.
  QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), text, QMessageBox::Ok,
                  parent);
  // Messages carry file names and engine text: never read as markup.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace quarvel::app
