// Answers the window's dialogs from a script and records every question, so
// a test can play the user.
#pragma once

#include <QString>

#include <deque>
#include <optional>
#include <vector>

#include "app/dialogs.h"

namespace quarvel::app {

class TScriptedDialogs final : public TDialogs {
 public:
  struct TCall {
    QString Kind;  // "open", "save", "unsaved", "ask", "warn" or "error"
    QString Title;
    QString Text;
    QString Filter;
    QString Suffix;
  };

  std::vector<TCall> Calls;
  // The next answers: a path (or nothing for Cancel) per file dialog (open
  // or save), Yes (true) or No per question, and one answer per "Änderungen
  // speichern?". A dialog with no answer left counts as unexpected and is
  // cancelled or answered No.
  std::deque<std::optional<QString>> Files;
  std::deque<bool> Answers;
  std::deque<TSaveAnswer> SaveAnswers;
  int Unexpected = 0;

  std::optional<QString> OpenFile(QWidget*, const TOpenFileRequest& request) override {
    Calls.push_back({"open", request.Title, {}, request.Filter, request.DefaultSuffix});
    if (Files.empty()) {
      ++Unexpected;
      return std::nullopt;
    }
    if (!Files.front()) {
      Files.pop_front();
      return std::nullopt;
    }
    QString answer = *Files.front();
    Files.pop_front();
    return answer;
  }
  std::optional<QString> SaveFile(QWidget*, const TSaveFileRequest& request) override {
    Calls.push_back({"save", request.Title, request.Path, request.Filter, request.DefaultSuffix});
    if (Files.empty()) {
      ++Unexpected;
      return std::nullopt;
    }
    if (!Files.front()) {
      Files.pop_front();
      return std::nullopt;
    }
    QString answer = *Files.front();
    Files.pop_front();
    return answer;
  }
  TSaveAnswer AskSaveChanges(QWidget*, const QString& text) override {
    Calls.push_back({"unsaved", QString::fromUtf8(kUnsavedCaption), text, {}, {}});
    if (SaveAnswers.empty()) {
      ++Unexpected;
      return TSaveAnswer::Cancel;
    }
    const TSaveAnswer answer = SaveAnswers.front();
    SaveAnswers.pop_front();
    return answer;
  }
  bool AskYesNo(QWidget*, const QString& text, const QString& caption) override {
    Calls.push_back({"ask", caption, text, {}, {}});
    if (Answers.empty()) {
      ++Unexpected;
      return false;
    }
    bool answer = Answers.front();
    Answers.pop_front();
    return answer;
  }
  void Warn(QWidget*, const QString& text, const QString& caption) override {
    Calls.push_back({"warn", caption, text, {}, {}});
  }
  void ShowError(QWidget*, const QString& text) override {
    Calls.push_back({"error", {}, text, {}, {}});
  }

  int Count(const QString& kind) const {
    int n = 0;
    for (const TCall& call : Calls) n += call.Kind == kind;
    return n;
  }
};

}  // namespace quarvel::app
