// The window's own Windows behaviour: the interpreter is C:\PHP\PHP.exe
// until another is chosen, the dialog asks for "PHP.exe|php.exe", and paths
// beyond ASCII (beyond the system's ANSI code page too) reach the engine
// whole: a stand-in interpreter in such a folder runs on a file with such a
// name, and its output is shown.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>

#include "engine/source.h"
#include "form_driver.h"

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
};

QTEST_MAIN(WindowsWindowTest)
#include "windows_window_test.moc"
