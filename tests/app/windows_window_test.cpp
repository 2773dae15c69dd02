// The window's own Windows behaviour: the interpreter is C:\PHP\PHP.exe
// until another is chosen, the dialog asks for "PHP.exe|php.exe", and paths
// beyond ASCII (beyond the system's ANSI code page too) reach the engine
// whole: a stand-in interpreter in such a folder runs on a file with such a
// name, and its output is shown.
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <memory>

#include "app/mainform.h"
#include "engine/source.h"
#include "scripted_dialogs.h"

using namespace quarvel;
using namespace quarvel::app;

class WindowsWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TMainForm> form_;
  TScriptedDialogs* dialogs_ = nullptr;
  QTemporaryDir dir_;

  template <class T>
  T& Get(const char* name) {
    T* widget = form_->findChild<T*>(QString::fromLatin1(name));
    if (!widget) qFatal("no %s", name);
    return *widget;
  }
  void Click(const char* button) { QTest::mouseClick(&Get<QPushButton>(button), Qt::LeftButton); }

 private slots:
  void initTestCase() { QVERIFY(dir_.isValid()); }

  void init() {
    auto dialogs = std::make_unique<TScriptedDialogs>();
    dialogs_ = dialogs.get();
    form_ = std::make_unique<TMainForm>(std::move(dialogs));
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }

  void cleanup() {
    QCOMPARE(dialogs_->Unexpected, 0);
    form_.reset();
  }

  void defaultInterpreterAndItsDialog() {
    QCOMPARE(Get<QLabel>("lbPHPEXE").text(), QStringLiteral("PHP.EXE: C:\\PHP\\PHP.exe"));
    QCOMPARE(form_->Source().PHPExe(), std::string("C:\\PHP\\PHP.exe"));
    dialogs_->Files = {std::nullopt};
    Click("btnSetPHPExe");
    QCOMPARE(dialogs_->Count("open"), 1);
    QCOMPARE(dialogs_->Calls.front().Filter, QStringLiteral("PHP.exe (php.exe)"));
    QCOMPARE(dialogs_->Calls.front().Suffix, QStringLiteral("exe"));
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
    QFile script(folder + QStringLiteral("/php.txt"));
    QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    script.write("exit 0\nNo syntax errors detected\n");
    script.close();

    dialogs_->Files = {exe};
    Click("btnSetPHPExe");
    const QString shown = QDir::toNativeSeparators(exe);
    QCOMPARE(Get<QLabel>("lbPHPEXE").text(), QStringLiteral("PHP.EXE: ") + shown);
    QCOMPARE(QString::fromStdString(form_->Source().PHPExe()), shown);

    const QString path = folder + u'/' + name + QStringLiteral(".php");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("<?php\nclass Pfad { }\n");
    file.close();
    Get<QCheckBox>("cbCheckSyntax").setChecked(true);
    QVERIFY(form_->LoadSourceFile(path));
    QTRY_VERIFY_WITH_TIMEOUT(!form_->IsBusy(), 60000);
    QCOMPARE(Get<QPlainTextEdit>("PHPOutPut").toPlainText(),
             QStringLiteral("No syntax errors detected"));
    QCOMPARE(Get<QTreeWidget>("twTree")
                 .findItems(QStringLiteral("Pfad"), Qt::MatchExactly | Qt::MatchRecursive)
                 .size(),
             1);
  }
};

QTEST_MAIN(WindowsWindowTest)
#include "windows_window_test.moc"
