// quarvel: the PHP Quarvel window. `quarvel FILE` opens it with FILE loaded
// and analysed. Its command line speaks German, like the window.
#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include <cstdio>

#include "app/mainform.h"
#include "app/termination_signals.h"
#include "app/translations.h"
#include "engine/source.h"

namespace {

// Usage errors end the program with 2, as in quarvel-cli.
constexpr int kUsage = 2;

void PrintUsageError(const QString& message) {
  std::fprintf(stderr, "quarvel: %s\nquarvel --help zeigt die Optionen.\n",
               message.toLocal8Bit().constData());
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("quarvel"));
  QGuiApplication::setDesktopFileName(QStringLiteral("quarvel"));
  // Qt's own texts (the help's headings, the built-in options) come German
  // from Qt's translations.
  quarvel::app::InstallGermanQtTranslations(application);

  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Zeigt die Struktur von PHP-Quellcode: Includes, Konstanten, Funktionen, "
                     "Interfaces und Klassen."));
  parser.addHelpOption();
  const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                   QStringLiteral("Zeigt die Versionsangabe an."));
  parser.addOption(version);
  const QCommandLineOption analysisOption(
      QStringLiteral("analysis"),
      QStringLiteral(
          "Die Analyse, mit der das Fenster beginnt: patterns (\u201eMuster (PHP 5)\u201c, "
          "die Vorgabe), tokens (\u201eGenau (PHP-Tokens)\u201c) oder compare "
          "(\u201eAbgleich\u201c)."),
      QStringLiteral("patterns|tokens|compare"), QStringLiteral("patterns"));
  parser.addOption(analysisOption);
  parser.addPositionalArgument(
      QStringLiteral("DATEI"),
      QStringLiteral("PHP-Datei, die beim Start geladen und analysiert wird."),
      QStringLiteral("[DATEI]"));
  if (!parser.parse(QCoreApplication::arguments())) {
    PrintUsageError(parser.errorText());
    return kUsage;
  }
  // Answers --help and --help-all (with Qt's own options) and ends there.
  parser.process(application);
  if (parser.isSet(version)) {
    std::printf("quarvel (%s)\n", quarvel::TPHPSource::VersionText().c_str());
    return 0;
  }
  // Checked here, so that a wrong value stops the program before the window
  // shows.
  quarvel::app::TWindowAnalysis analysis = quarvel::app::TWindowAnalysis::Patterns;
  const QString analysisName = parser.value(analysisOption);
  if (!quarvel::app::WindowAnalysisFromName(analysisName.toStdString(), analysis)) {
    PrintUsageError(
        QStringLiteral("unbekannte Analyse \u201e%1\u201c (patterns, tokens oder compare)")
            .arg(analysisName));
    return kUsage;
  }
  const QStringList files = parser.positionalArguments();
  if (files.size() > 1) {
    PrintUsageError(QStringLiteral("höchstens eine DATEI"));
    return kUsage;
  }

  quarvel::app::TMainForm form;
  form.SetAnalysisChoice(analysis);
  // A termination signal (on Windows: the end of the session) ends a running
  // interpreter and closes the window (and any question box over it) as the
  // user would. Windows may end the process as soon as this returns: the
  // interpreter and the copy of the text are gone by then.
  quarvel::app::HandleTerminationSignals([&form] {
    form.EndCheck();
    QCoreApplication::quit();
  });
  // The end of the desktop session asks before unsaved changes are lost.
  quarvel::app::AskBeforeSessionEnd([&form] { return form.MayDiscardChanges(); });
  form.show();
  if (!files.isEmpty()) {
    // Once the window is up, so that a message box has it as its parent.
    QTimer::singleShot(0, &form, [&form, file = files.first()] { form.LoadSourceFile(file); });
  }
  return application.exec();
}
