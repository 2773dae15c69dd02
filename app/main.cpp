// quarvel: the PHP Quarvel window. `quarvel FILE` opens it with FILE loaded
// and analysed.
#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>

#include <cstdio>

#include "app/mainform.h"
#include "app/termination_signals.h"
#include "app/translations.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("PHP Tessorin"));
  QGuiApplication::setDesktopFileName(QStringLiteral("quarvel"));
  quarvel::app::InstallGermanQtTranslations(application);

  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Shows the structure of PHP source: includes, define constants, functions, "
                     "interfaces and classes."));
  parser.addHelpOption();
  const QCommandLineOption analysisOption(
      QStringLiteral("analysis"),
      QStringLiteral("Analysis to start with: patterns (the default), tokens or compare"),
      QStringLiteral("ANALYSIS"), QStringLiteral("patterns"));
  parser.addOption(analysisOption);
  parser.addPositionalArgument(QStringLiteral("FILE"),
                               QStringLiteral("PHP file to load and analyse at start"),
                               QStringLiteral("[FILE]"));
  parser.process(application);
  const QStringList files = parser.positionalArguments();
  if (files.size() > 1) {
    std::fputs("quarvel: at most one FILE\n", stderr);
    return 2;
  }

  quarvel::app::TWindowAnalysis analysis = quarvel::app::TWindowAnalysis::Patterns;
  const QString analysisName = parser.value(analysisOption);
  if (!quarvel::app::WindowAnalysisFromName(analysisName.toStdString(), analysis)) {
    std::fprintf(stderr, "quarvel: unknown analysis \"%s\" (patterns, tokens or compare)\n",
                 analysisName.toLocal8Bit().constData());
    return 2;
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
  form.show();
  if (!files.isEmpty()) {
    // Once the window is up, so that a message box has it as its parent.
    QTimer::singleShot(0, &form, [&form, file = files.first()] { form.LoadSourceFile(file); });
  }
  return application.exec();
}
