// The external check off the window's thread: a stand-in interpreter that
// sleeps keeps running while the window repaints, takes input and can stop
// it; and no interpreter outlives the window, whether it closes or the
// program gets a termination signal.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <memory>

#include <signal.h>
#include <sys/types.h>

#include "engine/source.h"
#include "form_driver.h"

using namespace quarvel;
using namespace quarvel::app;

namespace {

// Whether `pid` is a running process (a zombie counts as ended).
bool Running(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return false;
  const QByteArray line = stat.readAll();
  const qsizetype close = line.lastIndexOf(')');
  return close >= 0 && line.mid(close + 2, 1) != "Z";
}

}  // namespace

class BackgroundCheckTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  // The folder of the temporary copies ($TMPDIR of the check).
  QString temp_;
  std::unique_ptr<TFormDriver> ui_;
  qint64 sleeper_ = 0;

  QString PidFile() const { return dir_.filePath(QStringLiteral("interpreter.pid")); }

  // A stand-in interpreter, called `php` in its own folder: it writes its
  // process id, then sleeps for a minute (exec keeps the id).
  QString Sleeper() {
    const QString folder = dir_.filePath(QStringLiteral("bin"));
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/php");
    WriteFile(path, "#!/bin/sh\necho $$ > '" + PidFile().toUtf8() + "'\nexec sleep 60\n", true);
    return path;
  }

  // Waits until the stand-in runs and notes its process id.
  void WaitForSleeper() {
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(PidFile()) && QFile(PidFile()).size() > 0, 20000);
    QFile file(PidFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    sleeper_ = file.readAll().trimmed().toLongLong();
    QVERIFY(sleeper_ > 0);
    QVERIFY(Running(sleeper_));
  }

  // What the check keeps in the temporary folder (the copy of the text).
  QStringList TemporaryCopies() const {
    return QDir(temp_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  }

  void StartCheck(const QString& text) {
    ui_->ChooseInterpreter(Sleeper());
    ui_->SetText(text);
    ui_->Click("btnInspectSource");
    WaitForSleeper();
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    temp_ = dir_.filePath(QStringLiteral("temp"));
    QVERIFY(QDir().mkpath(temp_));
    qputenv("TMPDIR", QFile::encodeName(temp_));
  }

  void init() {
    QFile::remove(PidFile());
    sleeper_ = 0;
    ui_ = std::make_unique<TFormDriver>();
  }

  void cleanup() {
    if (ui_->HasForm()) QCOMPARE(ui_->Dialogs().Unexpected, 0);
    ui_.reset();
    // A failed test leaves no sleeper behind.
    if (sleeper_ > 0 && Running(sleeper_)) ::kill(static_cast<pid_t>(sleeper_), SIGKILL);
  }

  // While the interpreter runs the window handles events: a timer fires,
  // typing reaches the editor, a click on a node moves the caret; the
  // analysis controls are off and the pane says what runs. Esc stops the run
  // (the pane says it was stopped, not that its time ran out), the question
  // follows, and Yes gives the new tree.
  void checkRunsInTheBackgroundAndEscStopsIt() {
    QTest::mouseClick(&ui_->CheckSyntax(), Qt::LeftButton);  // off
    ui_->SetText(QStringLiteral("<?php\nclass Alt { }\n"));
    ui_->Analyse();
    QTest::mouseClick(&ui_->CheckSyntax(), Qt::LeftButton);  // on again

    StartCheck(QStringLiteral("<?php\nclass Neu { }\n"));
    QVERIFY(ui_->Form().IsBusy());
    QCOMPARE(ui_->Output().toPlainText(), QString::fromUtf8(kInterpreterRunning));
    const char* controls[] = {"btnInspectSource", "btnLoadSource", "btnSetPHPExe", "cbCheckSyntax",
                              "cbCheckForRuntimeErrors"};
    for (const char* control : controls) QVERIFY2(!ui_->Get<QWidget>(control).isEnabled(), control);
    QVERIFY(ui_->Find({"Alt"}).isValid());

    bool fired = false;
    QTimer::singleShot(20, [&] { fired = true; });
    QTRY_VERIFY_WITH_TIMEOUT(fired, 20000);
    ui_->Editor().setFocus();
    ui_->SetCaret(ui_->Editor().Length());
    QTest::keyClicks(&ui_->Editor(), QStringLiteral("// getippt"));
    QVERIFY(ui_->Bytes().endsWith("// getippt"));
    ui_->Tree().setFocus();
    ui_->Tree().setCurrentIndex(ui_->Find({"Alt"}));
    QTest::keyClick(&ui_->Tree(), Qt::Key_Return);
    QCOMPARE(ui_->Caret(), 7);  // "<?php\r\n"
    QVERIFY(Running(sleeper_));
    QVERIFY(ui_->Form().IsBusy());

    ui_->Dialogs().Answers = {true};
    QTest::keyClick(&ui_->Form(), Qt::Key_Escape);
    ui_->WaitUntilIdle();
    QVERIFY(!Running(sleeper_));
    QCOMPARE(ui_->Dialogs().Count("ask"), 1);
    QCOMPARE(ui_->Dialogs().Calls.back().Title, QStringLiteral("Bestätigung"));
    QCOMPARE(ui_->Output().toPlainText(), QStringLiteral("Der PHP-Interpreter wurde abgebrochen."));
    QVERIFY(ui_->Find({"Neu"}).isValid());
    QVERIFY(!ui_->Find({"Alt"}).isValid());
    for (const char* control : controls) QVERIFY2(ui_->Get<QWidget>(control).isEnabled(), control);
    QCOMPARE(TemporaryCopies(), QStringList());
  }

  // The window closed while the interpreter runs: the run is stopped (not
  // left to its time bound) and its copy of the text removed; and a window
  // deleted meanwhile ends the interpreter with it.
  void closingTheWindowEndsTheInterpreter() {
    StartCheck(QStringLiteral("<?php\nclass Offen { }\n"));
    QCOMPARE(TemporaryCopies().size(), 1);
    QSignalSpy finished(&ui_->Form(), &TMainForm::AnalysisFinished);
    ui_->Dialogs().Answers = {false};
    ui_->Form().close();
    QVERIFY(finished.wait(60000));
    QVERIFY(!Running(sleeper_));
    QCOMPARE(ui_->Output().toPlainText(), QStringLiteral("Der PHP-Interpreter wurde abgebrochen."));
    QCOMPARE(ui_->Dialogs().Count("ask"), 1);
    QCOMPARE(TemporaryCopies(), QStringList());

    ui_ = std::make_unique<TFormDriver>();
    QFile::remove(PidFile());
    StartCheck(QStringLiteral("<?php\nclass Offen { }\n"));
    QCOMPARE(TemporaryCopies().size(), 1);
    ui_->CloseAndDelete();
    QVERIFY(!Running(sleeper_));
    QCOMPARE(TemporaryCopies(), QStringList());
  }

  // The program itself, ended by a signal while its check runs: it quits
  // normally, and neither the interpreter nor the copy stays.
  void terminationSignalEndsTheProgramAndItsInterpreter_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
    // Killed, the program can remove nothing; its interpreter dies with it.
    QTest::newRow("SIGKILL") << SIGKILL;
  }
  void terminationSignalEndsTheProgramAndItsInterpreter() {
    QFETCH(int, signal);
    ui_->CloseAndDelete();
    const QString sleeper = Sleeper();
    const QString file = dir_.filePath(QStringLiteral("datei.php"));
    QFile php(file);
    QVERIFY(php.open(QIODevice::WriteOnly | QIODevice::Truncate));
    php.write("<?php\nclass Signal { }\n");
    php.close();

    QProcess program;
    // A failed test leaves no program behind.
    const auto end = qScopeGuard([&] {
      if (program.state() == QProcess::NotRunning) return;
      program.kill();
      program.waitForFinished();
    });
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The stand-in is the `php` the program finds first on PATH.
    environment.insert(QStringLiteral("PATH"), QFileInfo(sleeper).path() + u':' +
                                                   environment.value(QStringLiteral("PATH")));
    environment.insert(QStringLiteral("TMPDIR"), temp_);
    // Qt's runtime folder would otherwise land in $TMPDIR.
    const QString runtime = dir_.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(QUARVEL_PROGRAM), {file});
    QVERIFY(program.waitForStarted());
    WaitForSleeper();
    QCOMPARE(TemporaryCopies().size(), 1);  // the copy, in a folder of its own

    QVERIFY(::kill(static_cast<pid_t>(program.processId()), signal) == 0);
    QVERIFY(program.waitForFinished(60000));
    if (signal == SIGKILL) {
      QCOMPARE(program.exitStatus(), QProcess::CrashExit);
      QTRY_VERIFY_WITH_TIMEOUT(!Running(sleeper_), 5000);
      for (const QString& left : TemporaryCopies()) QDir(temp_ + u'/' + left).removeRecursively();
      return;
    }
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(!Running(sleeper_));
    QCOMPARE(TemporaryCopies(), QStringList());
  }
};

QTEST_MAIN(BackgroundCheckTest)
#include "background_check_test.moc"
