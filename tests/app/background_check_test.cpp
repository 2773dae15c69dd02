// The external check off the window's thread: a stand-in interpreter that
// sleeps keeps running while the window repaints, takes input and can stop
// it; and no interpreter outlives the window, whether it closes or the
// program gets a termination signal (on Windows: the end of the session).
// The stand-in is a shell script on POSIX systems, on Windows a copy of
// php_standin_windows.exe.
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <csignal>
#include <memory>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string_view>
#else
#include <signal.h>
#include <sys/types.h>
#endif

#include "app/mainform.h"
#include "engine/source.h"
#include "scripted_dialogs.h"

using namespace quarvel;
using namespace quarvel::app;

namespace {

#ifdef Q_OS_WIN

bool Running(qint64 pid) {
  const HANDLE process =
      ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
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

// The hidden window by which the program `pid` learns of the end of the
// session, or null.
HWND SessionWindow(qint64 pid) {
  struct TSearch {
    DWORD Pid;
    HWND Found;
  } search{static_cast<DWORD>(pid), nullptr};
  ::EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* search = reinterpret_cast<TSearch*>(data);
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        wchar_t name[64] = {};
        ::GetClassNameW(window, name, 64);
        if (owner != search->Pid || std::wstring_view(name) != L"QuarvelSessionEnd") return TRUE;
        search->Found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.Found;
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
  std::unique_ptr<TMainForm> form_;
  TScriptedDialogs* dialogs_ = nullptr;
  qint64 sleeper_ = 0;

  template <class T>
  T& Get(const char* name) {
    T* widget = form_->findChild<T*>(QString::fromLatin1(name));
    if (!widget) qFatal("no %s", name);
    return *widget;
  }
  QPlainTextEdit& Editor() { return Get<QPlainTextEdit>("SourceCode"); }
  QPlainTextEdit& Output() { return Get<QPlainTextEdit>("PHPOutPut"); }
  QTreeWidget& Tree() { return Get<QTreeWidget>("twTree"); }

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
    QFile file(folder + QStringLiteral("/php.txt"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
      qFatal("cannot write %s", qPrintable(file.fileName()));
    file.write("sleep\n");
#else
    const QString path = folder + QStringLiteral("/php");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
      qFatal("cannot write %s", qPrintable(path));
    // exec keeps the process id.
    file.write("#!/bin/sh\necho $$ > \"$(dirname \"$0\")/interpreter.pid\"\nexec sleep 60\n");
    file.close();
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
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

  // What the check keeps in the temporary folder (the copy of the text).
  QStringList TemporaryCopies() const {
    return QDir(temp_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  }

  void StartCheck(const QString& text) {
    dialogs_->Files.push_back(Sleeper());
    QTest::mouseClick(&Get<QPushButton>("btnSetPHPExe"), Qt::LeftButton);
    Editor().setPlainText(text);
    QTest::mouseClick(&Get<QPushButton>("btnInspectSource"), Qt::LeftButton);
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
    auto dialogs = std::make_unique<TScriptedDialogs>();
    dialogs_ = dialogs.get();
    form_ = std::make_unique<TMainForm>(std::move(dialogs));
    form_->show();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  }

  void cleanup() {
    if (form_) QCOMPARE(dialogs_->Unexpected, 0);
    form_.reset();
    // A failed test leaves no sleeper behind.
    if (sleeper_ > 0 && Running(sleeper_)) Kill(sleeper_);
  }

  // While the interpreter runs the window handles events: a timer fires,
  // typing reaches the editor, a click on a node moves the caret; the
  // analysis controls are off and the pane says what runs. Esc stops the run
  // as the time bound would: the run fails with its own line, the question
  // follows, and Yes gives the new tree.
  void checkRunsInTheBackgroundAndEscStopsIt() {
    QTest::mouseClick(&Get<QCheckBox>("cbCheckSyntax"), Qt::LeftButton);  // off
    Editor().setPlainText(QStringLiteral("<?php\nclass Alt { }\n"));
    QTest::mouseClick(&Get<QPushButton>("btnInspectSource"), Qt::LeftButton);
    QTRY_VERIFY(!form_->IsBusy());
    QTest::mouseClick(&Get<QCheckBox>("cbCheckSyntax"), Qt::LeftButton);  // on again

    StartCheck(QStringLiteral("<?php\nclass Neu { }\n"));
    QVERIFY(form_->IsBusy());
    QCOMPARE(Output().toPlainText(), QString::fromUtf8(kInterpreterRunning));
    for (const char* control : {"btnInspectSource", "btnLoadSource", "btnSetPHPExe",
                                "cbCheckSyntax", "cbCheckForRuntimeErrors"}) {
      QVERIFY2(!Get<QWidget>(control).isEnabled(), control);
    }
    QVERIFY(Tree().findItems(QStringLiteral("Alt"), Qt::MatchExactly).size() == 1);

    bool fired = false;
    QTimer::singleShot(20, [&] { fired = true; });
    QTRY_VERIFY_WITH_TIMEOUT(fired, 2000);
    Editor().moveCursor(QTextCursor::End);
    QTest::keyClicks(&Editor(), QStringLiteral("// getippt"));
    QVERIFY(Editor().toPlainText().endsWith(QStringLiteral("// getippt")));
    QTreeWidgetItem* old = Tree().findItems(QStringLiteral("Alt"), Qt::MatchExactly).front();
    Tree().setCurrentItem(old);
    QTest::keyClick(&Tree(), Qt::Key_Return);
    QCOMPARE(Editor().textCursor().position(), 6);
    QVERIFY(Running(sleeper_));
    QVERIFY(form_->IsBusy());

    dialogs_->Answers = {true};
    QElapsedTimer stopped;
    stopped.start();
    QTest::keyClick(form_.get(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!form_->IsBusy(), 10000);
    QVERIFY2(stopped.elapsed() < 10000, "the stop took as long as the time bound");
    QVERIFY(!Running(sleeper_));
    QCOMPARE(dialogs_->Count("ask"), 1);
    QCOMPARE(dialogs_->Calls.back().Title, QStringLiteral("Bestätigung"));
    QCOMPARE(Output().toPlainText(), QStringLiteral("Der PHP-Interpreter wurde abgebrochen."));
    QVERIFY(Tree().findItems(QStringLiteral("Neu"), Qt::MatchExactly).size() == 1);
    QVERIFY(Tree().findItems(QStringLiteral("Alt"), Qt::MatchExactly).isEmpty());
    for (const char* control : {"btnInspectSource", "btnLoadSource", "btnSetPHPExe",
                                "cbCheckSyntax", "cbCheckForRuntimeErrors"}) {
      QVERIFY2(Get<QWidget>(control).isEnabled(), control);
    }
    QCOMPARE(TemporaryCopies(), QStringList());
  }

  // The window closed and gone while the interpreter runs: the interpreter
  // ends with it, and its temporary copy of the text is removed.
  void closingTheWindowEndsTheInterpreter() {
    StartCheck(QStringLiteral("<?php\nclass Offen { }\n"));
    QCOMPARE(TemporaryCopies().size(), 1);
    form_->close();
    QElapsedTimer timer;
    timer.start();
    form_.reset();
    QVERIFY(timer.elapsed() < 10000);
    QVERIFY(!Running(sleeper_));
    QCOMPARE(TemporaryCopies(), QStringList());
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
    form_.reset();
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
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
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
    QCOMPARE(TemporaryCopies().size(), 1);  // the copy, in a folder of its own

    if (how == QStringLiteral("kill")) {
      program.kill();
      QVERIFY(program.waitForFinished(10000));
      QCOMPARE(program.exitStatus(), QProcess::CrashExit);
      QTRY_VERIFY_WITH_TIMEOUT(!Running(sleeper_), 5000);
      for (const QString& left : TemporaryCopies()) QDir(temp_ + u'/' + left).removeRecursively();
      return;
    }
#ifdef Q_OS_WIN
    // As Windows does at logoff: the question, then the end. Once the
    // program has answered the end, Windows may end it at any moment, so by
    // then nothing may be left.
    HWND window = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((window = SessionWindow(program.processId())) != nullptr, 10000);
    DWORD_PTR answer = 0;
    QVERIFY(::SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_BLOCK,
                                  20000, &answer));
    QCOMPARE(answer, DWORD_PTR(TRUE));
    QVERIFY(::SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_BLOCK,
                                  20000, &answer));
    QVERIFY(!Running(sleeper_));
    QCOMPARE(TemporaryCopies(), QStringList());
#else
    const int signal = how == QStringLiteral("SIGTERM") ? SIGTERM
                       : how == QStringLiteral("SIGINT") ? SIGINT
                                                         : SIGHUP;
    QVERIFY(::kill(static_cast<pid_t>(program.processId()), signal) == 0);
#endif
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(!Running(sleeper_));
    QCOMPARE(TemporaryCopies(), QStringList());
  }
};

QTEST_MAIN(BackgroundCheckTest)
#include "background_check_test.moc"
