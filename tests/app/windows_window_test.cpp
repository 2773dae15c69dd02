// The window's own Windows behaviour: the interpreter is C:\PHP\PHP.exe
// until another is chosen, the dialog asks for "PHP.exe|php.exe", and paths
// beyond ASCII (beyond the system's ANSI code page too) reach the engine
// whole: a stand-in interpreter in such a folder runs on a file with such a
// name, and its output is shown. The end of the session (WM_QUERYENDSESSION)
// asks before unsaved changes go.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "app/termination_signals.h"
#include "engine/source.h"
#include "form_driver.h"
#include "tests/support/session_window_windows.h"

namespace {

// Sends WM_QUERYENDSESSION to `window` from a thread of its own, as Windows
// sends it from outside, and pumps this thread's messages until it is
// answered; the answer.
LRESULT QueryEndSession(HWND window) {
  std::atomic<bool> answered = false;
  LRESULT answer = 0;
  std::thread sender([&] {
    answer = ::SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
    answered = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!answered && std::chrono::steady_clock::now() < deadline) {
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
  }
  sender.join();
  return answer;
}

}  // namespace

using namespace quarvel;
using namespace quarvel::app;

class WindowsWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  std::unique_ptr<TFormDriver> ui_;

 private slots:
  void initTestCase() { QVERIFY(dir_.isValid()); }
  void init() { ui_ = std::make_unique<TFormDriver>(); }
  void cleanup() {
    QCOMPARE(ui_->Dialogs().Unexpected, 0);
    ui_.reset();
  }

  // Under Wine the suites run on Qt's offscreen platform, as on Linux; a
  // setting that does not reach the program would leave them on the Windows
  // platform of the X server they run beside.
  void runsOnTheOffscreenPlatform() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
  }

  void defaultInterpreterAndItsDialog() {
    QCOMPARE(ui_->InterpreterLabel().text(), QStringLiteral("PHP.EXE: C:\\PHP\\PHP.exe"));
    QCOMPARE(ui_->Form().Source().PHPExe(), std::string("C:\\PHP\\PHP.exe"));
    ui_->Dialogs().Files = {std::nullopt};
    ui_->Click("btnSetPHPExe");
    QCOMPARE(ui_->Dialogs().Count("open"), 1);
    QCOMPARE(ui_->Dialogs().Calls.front().Filter, QStringLiteral("PHP.exe (php.exe)"));
    QCOMPARE(ui_->Dialogs().Calls.front().Suffix, QStringLiteral("exe"));
  }

  // A batch file as the interpreter would run through cmd.exe, which reads
  // `&`, `%` and `^` in the file's name as commands: the check is not run,
  // the window says why, and the batch file never runs (it would leave a
  // file behind).
  void batchFileInterpreterIsRefused_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow(".bat") << QStringLiteral("php.bat");
    QTest::newRow(".CMD") << QStringLiteral("PHP.CMD");
  }
  void batchFileInterpreterIsRefused() {
    QFETCH(QString, name);
    const QString folder = dir_.filePath(QStringLiteral("batch"));
    QVERIFY(QDir().mkpath(folder));
    const QString witness = folder + QStringLiteral("/ran.txt");
    const QString batch = folder + u'/' + name;
    WriteFile(batch, ("@echo ran > \"" + QDir::toNativeSeparators(witness) + "\"\r\n").toUtf8());
    ui_->ChooseInterpreter(batch);

    const QString path = folder + QStringLiteral("/a&b %PATH% ^c.php");
    WriteFile(path, "<?php\nclass Stapel { }\n");
    ui_->CheckSyntax().setChecked(true);
    QVERIFY(ui_->Form().LoadSourceFile(path));
    ui_->WaitUntilIdle();
    const QString output = ui_->Output().toPlainText();
    QVERIFY2(output.startsWith(QStringLiteral("Syntaxprüfung nicht ausgeführt (")) &&
                 output.contains(QStringLiteral("cmd.exe")),
             qPrintable(output));
    QVERIFY(ui_->Find({"Stapel"}).isValid());
    QVERIFY(!QFile::exists(witness));
  }

  void pathsBeyondAscii_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("Latin-1") << QStringLiteral("Zürich Straße");
    QTest::newRow("beyond the code page") << QStringLiteral("Ελληνικά ✓ 東京");
    QTest::newRow("beyond 16 bits") << QStringLiteral("Smiley \U0001F600");
  }
  void pathsBeyondAscii() {
    QFETCH(QString, name);
    const QString folder = dir_.filePath(name);
    QVERIFY(QDir().mkpath(folder));
    const QString exe = folder + QStringLiteral("/php.exe");
    QVERIFY(QFile::copy(QStringLiteral(QUARVEL_STANDIN), exe));
    WriteFile(folder + QStringLiteral("/php.txt"), "exit 0\nNo syntax errors detected\n");

    ui_->ChooseInterpreter(exe);  // the label shows it with backslashes
    QCOMPARE(QString::fromStdString(ui_->Form().Source().PHPExe()), QDir::toNativeSeparators(exe));

    const QString path = folder + u'/' + name + QStringLiteral(".php");
    WriteFile(path, "<?php\nclass Pfad { }\n");
    ui_->CheckSyntax().setChecked(true);
    QVERIFY(ui_->Form().LoadSourceFile(path));
    ui_->WaitUntilIdle();
    QCOMPARE(ui_->Output().toPlainText(), QStringLiteral("No syntax errors detected"));
    QVERIFY(ui_->Find({"Pfad"}).isValid());
  }

  // The end of the session asks "Änderungen speichern?" while there are
  // unsaved changes: "Abbrechen" answers FALSE (the session waits), and
  // "Speichern" saves in the file's CR LF before it answers TRUE. Without
  // changes it answers at once.
  void endOfSessionAsks() {
    AskBeforeSessionEnd([this] { return ui_->Form().MayDiscardChanges(); });
    const HWND window = test::SessionWindow(::GetCurrentProcessId());
    QVERIFY(window != nullptr);
    const QString path = dir_.filePath(QStringLiteral("sitzung.php"));
    WriteFile(path, "<?php\r\nclass A { }\r\n");
    ui_->CheckSyntax().setChecked(false);
    QVERIFY(ui_->Form().LoadSourceFile(path));
    ui_->WaitUntilIdle();
    QCOMPARE(QueryEndSession(window), LRESULT(TRUE));
    QCOMPARE(ui_->Dialogs().Count("unsaved"), 0);

    ui_->SetCaret(0);
    QTest::keyClicks(&ui_->Editor(), QStringLiteral("//"));
    ui_->Dialogs().SaveAnswers = {TSaveAnswer::Cancel, TSaveAnswer::Save};
    QCOMPARE(QueryEndSession(window), LRESULT(FALSE));
    QVERIFY(ui_->Form().IsModified());
    QCOMPARE(QueryEndSession(window), LRESULT(TRUE));
    QCOMPARE(ui_->Dialogs().Count("unsaved"), 2);
    QVERIFY(!ui_->Form().IsModified());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("//<?php\r\nclass A { }\r\n"));
    AskBeforeSessionEnd({});
  }
};

QTEST_MAIN(WindowsWindowTest)
#include "windows_window_test.moc"
