// The question before unsaved changes would be lost: on closing the window,
// on loading another file and at the end of the desktop session.
#pragma once

#include <QString>

class QWidget;

namespace quarvel::app {

enum class TSaveAnswer { Save, Discard, Cancel };

// The question's caption and text.
inline constexpr char kUnsavedCaption[] = "Änderungen speichern?";
// The text names the file, or says that the text has none yet.
QString UnsavedQuestionText(const QString& path);

// The question as a message box with "Speichern", "Verwerfen" and
// "Abbrechen"; Esc and the close button answer "Abbrechen".
TSaveAnswer AskSaveChangesBox(QWidget* parent, const QString& text);

}  // namespace quarvel::app
