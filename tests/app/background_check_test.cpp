// The external check off the window's thread: a stand-in interpreter that
// sleeps keeps running while the window repaints, takes input and can stop
// it; and no interpreter outlives the window, whether it closes or the
// program gets a termination signal.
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

#include <signal.h>
#include <sys/types.h>

#include "app/mainform.h"
#include "engine/source.h"
#include "scripted_dialogs.h"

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

  QString PidFile() const { return dir_.filePath(QStringLiteral("interpreter.pid")); }

  // A stand-in interpreter, called `php` in its own folder: it writes its
  // process id, then sleeps for a minute (exec keeps the id).
  QString Sleeper() {
    const QString folder = dir_.filePath(QStringLiteral("bin"));
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/php");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
      qFatal("cannot write %s", qPrintable(path));
    file.write("#!/bin/sh\necho $$ > '" + PidFile().toUtf8() + "'\nexec sleep 60\n");
    file.close();
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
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
    dialogs_->Files.push_back(Sleeper());
    QTest::mouseClick(&Get<QPushButton>("btnSetPHPExe"), Qt::LeftButton);
    Editor().setPlainText(text);
    QTest::mouseClick(&Get<QPushButton>("btnInspectSource"), Qt::LeftButton);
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
    if (sleeper_ > 0 && Running(sleeper_)) ::kill(static_cast<pid_t>(sleeper_), SIGKILL);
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
    form_.reset();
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
    QVERIFY(program.waitForFinished(10000));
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
