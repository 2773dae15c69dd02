// The external check off the window's thread: a stand-in interpreter that
// sleeps keeps running while the window repaints, takes input and can stop
// it; and no interpreter outlives the window, whether it closes or the
// program gets a termination signal (on Windows: the end of the session).
// The stand-in is a shell script on POSIX systems, on Windows a copy of
// php_standin_windows.exe.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <memory>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "tests/support/session_window_windows.h"
#else
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#endif

#include "engine/source.h"
#include "form_driver.h"

using namespace quarvel;
using namespace quarvel::app;

namespace {

#ifdef Q_OS_WIN

bool Running(qint64 pid) {
  const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (!process) return false;
  const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  ::CloseHandle(process);
  return running;
}

void Kill(qint64 pid) {
  if (const HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid))) {
    ::TerminateProcess(process, 1);
    ::CloseHandle(process);
  }
}

#else

// Whether `pid` is a running process (a zombie counts as ended).
bool Running(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return false;
  const QByteArray line = stat.readAll();
  const qsizetype close = line.lastIndexOf(')');
  return close >= 0 && line.mid(close + 2, 1) != "Z";
}

void Kill(qint64 pid) { ::kill(static_cast<pid_t>(pid), SIGKILL); }

#endif

}  // namespace

class BackgroundCheckTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  // The folder of the temporary copies ($TMPDIR of the check).
  QString temp_;
  std::unique_ptr<TFormDriver> ui_;
  qint64 sleeper_ = 0;

  QString Folder() const { return dir_.filePath(QStringLiteral("bin")); }
  QString PidFile() const { return Folder() + QStringLiteral("/interpreter.pid"); }

  // A stand-in interpreter in `folder` (php.exe on Windows, else php): it
  // writes its process id into interpreter.pid beside it, then sleeps for a
  // minute.
  static QString Sleeper(const QString& folder) {
    QDir().mkpath(folder);
#ifdef Q_OS_WIN
    const QString path = folder + QStringLiteral("/php.exe");
    QFile::remove(path);
    if (!QFile::copy(QStringLiteral(QUARVEL_STANDIN), path))
      qFatal("cannot copy the stand-in to %s", qPrintable(path));
    WriteFile(folder + QStringLiteral("/php.txt"), "sleep\n");
#else
    const QString path = folder + QStringLiteral("/php");
    // exec keeps the process id.
    WriteFile(path, "#!/bin/sh\necho $$ > \"$(dirname \"$0\")/interpreter.pid\"\nexec sleep 60\n",
              true);
#endif
    return path;
  }
  QString Sleeper() { return Sleeper(Folder()); }

  // Waits until the stand-in in `folder` runs and notes its process id.
  void WaitForSleeper(const QString& folder) {
    const QString pidFile = folder + QStringLiteral("/interpreter.pid");
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pidFile) && QFile(pidFile).size() > 0, 20000);
    QFile file(pidFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    sleeper_ = file.readAll().trimmed().toLongLong();
    QVERIFY(sleeper_ > 0);
    QVERIFY(Running(sleeper_));
  }

  // Everything in the temporary folder: while a check runs, the folder with
  // the copy of the text, and on Windows also the file that captures the
  // interpreter's output (removed by the system once its handles close).
  QStringList TemporaryFiles() const {
    return QDir(temp_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  }
  // The folders with a copy of the text.
  QStringList TemporaryCopies() const {
    return QDir(temp_).entryList({QStringLiteral("quarvel*")},
                                 QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
  }

  void StartCheck(const QString& text) {
    ui_->ChooseInterpreter(Sleeper());
    ui_->SetText(text);
    ui_->Click("btnInspectSource");
    WaitForSleeper(Folder());
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    temp_ = dir_.filePath(QStringLiteral("temp"));
    QVERIFY(QDir().mkpath(temp_));
    qputenv("TMPDIR", QFile::encodeName(temp_));
#ifdef Q_OS_WIN
    // Windows' temporary folder (GetTempPathW) comes from TMP.
    qputenv("TMP", QDir::toNativeSeparators(temp_).toUtf8());
    qputenv("TEMP", QDir::toNativeSeparators(temp_).toUtf8());
#endif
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
    if (sleeper_ > 0 && Running(sleeper_)) Kill(sleeper_);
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
    // The pane's line comes through the event loop from the worker, which may
    // have started the interpreter before the line is shown.
    QTRY_COMPARE_WITH_TIMEOUT(ui_->Output().toPlainText(), QString::fromUtf8(kInterpreterRunning),
                              20000);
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
    // The tree answers: "Alt" was in the text before, which the new one
    // replaced.
    QCOMPARE(ui_->Get<QLabel>("lbTreeState").text(),
             QStringLiteral("„Alt“ steht nicht mehr im Text"));
    QCOMPARE(ui_->Caret(), ui_->Editor().Length());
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
    QCOMPARE(TemporaryFiles(), QStringList());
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
    QCOMPARE(TemporaryFiles(), QStringList());

    ui_ = std::make_unique<TFormDriver>();
    QFile::remove(PidFile());
    StartCheck(QStringLiteral("<?php\nclass Offen { }\n"));
    QCOMPARE(TemporaryCopies().size(), 1);
    ui_->CloseAndDelete();
    QVERIFY(!Running(sleeper_));
    QCOMPARE(TemporaryFiles(), QStringList());
  }

  // The program itself, ended while its check runs: by a signal, or on
  // Windows by the end of the session. It quits normally, and neither the
  // interpreter nor the copy stays. Killed, the program can remove nothing;
  // its interpreter dies with it.
  void terminationEndsTheProgramAndItsInterpreter_data() {
    QTest::addColumn<QString>("how");
#ifdef Q_OS_WIN
    QTest::newRow("end of session") << QStringLiteral("WM_ENDSESSION");
#else
    QTest::newRow("SIGTERM") << QStringLiteral("SIGTERM");
    QTest::newRow("SIGINT") << QStringLiteral("SIGINT");
    QTest::newRow("SIGHUP") << QStringLiteral("SIGHUP");
#endif
    QTest::newRow("killed") << QStringLiteral("kill");
  }
  void terminationEndsTheProgramAndItsInterpreter() {
    QFETCH(QString, how);
    ui_->CloseAndDelete();
    const QString file = dir_.filePath(QStringLiteral("datei.php"));
    QFile php(file);
    QVERIFY(php.open(QIODevice::WriteOnly | QIODevice::Truncate));
    php.write("<?php\nclass Signal { }\n");
    php.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
#ifdef Q_OS_WIN
    // The stand-in is the program's default interpreter, C:\PHP\PHP.exe
    // (in Wine's prefix), which the test adds and removes.
    const QString folder = QStringLiteral("C:/PHP");
    if (QFileInfo::exists(folder)) QSKIP("C:\\PHP exists: the test leaves an installed PHP alone");
    const auto removeFolder = qScopeGuard([&] { QDir(folder).removeRecursively(); });
    Sleeper(folder);
#else
    const QString folder = Folder();
    // The stand-in is the `php` the program finds first on PATH.
    environment.insert(QStringLiteral("PATH"), QFileInfo(Sleeper(folder)).path() + u':' +
                                                   environment.value(QStringLiteral("PATH")));
    // Qt's runtime folder would otherwise land in $TMPDIR.
    const QString runtime = dir_.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
#endif
    environment.insert(QStringLiteral("TMPDIR"), temp_);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess program;
    // A failed test leaves no program behind.
    const auto end = qScopeGuard([&] {
      if (program.state() == QProcess::NotRunning) return;
      program.kill();
      program.waitForFinished();
    });
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(QUARVEL_PROGRAM), {file});
    QVERIFY(program.waitForStarted());
    WaitForSleeper(folder);
    // The editor holds the file's bytes: the file itself is checked, in its
    // own folder, and no copy is made.
    QCOMPARE(TemporaryCopies().size(), 0);

    if (how == QStringLiteral("kill")) {
      program.kill();
      QVERIFY(program.waitForFinished(60000));
      QCOMPARE(program.exitStatus(), QProcess::CrashExit);
      QTRY_VERIFY_WITH_TIMEOUT(!Running(sleeper_), 5000);
      for (const QString& left : TemporaryFiles()) {
        const QString path = temp_ + u'/' + left;
        if (!QDir(path).removeRecursively()) QFile::remove(path);
      }
      return;
    }
#ifdef Q_OS_WIN
    // As Windows does at logoff: the question, then the end. Once the
    // program has answered the end, Windows may end it at any moment, so by
    // then nothing may be left.
    HWND window = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        (window = test::SessionWindow(static_cast<DWORD>(program.processId()))) != nullptr, 10000);
    DWORD_PTR answer = 0;
    QVERIFY(::SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_BLOCK,
                                  60000, &answer));
    QCOMPARE(answer, DWORD_PTR(TRUE));
    QVERIFY(::SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_BLOCK, 60000,
                                  &answer));
    QVERIFY(!Running(sleeper_));
    QCOMPARE(TemporaryFiles(), QStringList());
#else
    const int signal = how == QStringLiteral("SIGTERM")  ? SIGTERM
                       : how == QStringLiteral("SIGINT") ? SIGINT
                                                         : SIGHUP;
    QVERIFY(::kill(static_cast<pid_t>(program.processId()), signal) == 0);
#endif
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(!Running(sleeper_));
    QCOMPARE(TemporaryFiles(), QStringList());
  }

#ifndef Q_OS_WIN
  // `quarvel fifo.php` refuses the FIFO at once instead of waiting in its
  // open for a writer: the window comes up with its message, and SIGTERM
  // ends the program as always.
  void aFifoOnTheCommandLineIsRefused() {
    ui_->CloseAndDelete();
    const QString fifo = dir_.filePath(QStringLiteral("fifo.php"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess program;
    const auto end = qScopeGuard([&] {
      if (program.state() == QProcess::NotRunning) return;
      program.kill();
      program.waitForFinished();
    });
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(QUARVEL_PROGRAM), {fifo});
    QVERIFY(program.waitForStarted());
    // Until the window has tried the file (a writer would unblock a waiting
    // open; none comes).
    QTest::qWait(1500);
    QCOMPARE(program.state(), QProcess::Running);
    QVERIFY(::kill(static_cast<pid_t>(program.processId()), SIGTERM) == 0);
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
  }
#endif
};

QTEST_MAIN(BackgroundCheckTest)
#include "background_check_test.moc"
