// The modal dialogs the window asks: the file-open dialog and the message
// boxes. The window reaches them only through TDialogs, so that a test can
// answer them in place of a user.
#pragma once

#include <QString>

#include <optional>

#include "app/unsaved_question.h"

class QWidget;

namespace quarvel::app {

struct TOpenFileRequest {
  QString Title;
  // One Qt name filter, e.g. "PHP-Dateien (*.php *.phtml)".
  QString Filter;
  // Added to a typed name that has no extension; empty adds nothing.
  QString DefaultSuffix;
};

struct TSaveFileRequest {
  QString Title;
  QString Filter;
  QString DefaultSuffix;
  // The path the dialog starts with (the file's own, or empty).
  QString Path;
};

class TDialogs {
 public:
  virtual ~TDialogs() = default;

  // The chosen path, or nothing when the user cancelled. The name need not
  // exist: the caller decides what a missing file means.
  virtual std::optional<QString> OpenFile(QWidget* parent, const TOpenFileRequest& request) = 0;
  // The path to save under, or nothing when the user cancelled. An
  // existing file is only chosen after the dialog has asked to replace it.
  virtual std::optional<QString> SaveFile(QWidget* parent, const TSaveFileRequest& request) = 0;
  // "Änderungen speichern?" with Speichern / Verwerfen / Abbrechen.
  virtual TSaveAnswer AskSaveChanges(QWidget* parent, const QString& text) = 0;
  // A Yes/No question with the question icon; true for Yes.
  virtual bool AskYesNo(QWidget* parent, const QString& text, const QString& caption) = 0;
  // A notice with an OK button and the warning icon.
  virtual void Warn(QWidget* parent, const QString& text, const QString& caption) = 0;
  // An error report (a failed load or analysis) with the error icon.
  virtual void ShowError(QWidget* parent, const QString& text) = 0;
};

// The Qt dialogs: QFileDialog and QMessageBox.
class TQtDialogs final : public TDialogs {
 public:
  std::optional<QString> OpenFile(QWidget* parent, const TOpenFileRequest& request) override;
  std::optional<QString> SaveFile(QWidget* parent, const TSaveFileRequest& request) override;
  TSaveAnswer AskSaveChanges(QWidget* parent, const QString& text) override;
  bool AskYesNo(QWidget* parent, const QString& text, const QString& caption) override;
  void Warn(QWidget* parent, const QString& text, const QString& caption) override;
  void ShowError(QWidget* parent, const QString& text) override;
};

}  // namespace quarvel::app
