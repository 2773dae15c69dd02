// The window as an editor that keeps the user's work: save and save as
// (byte-exact round trips, the file's line breaks and encoding kept, atomic,
// failures that say why), the question before unsaved changes go (closing,
// loading another file, the end of the session), the title, the keys, and
// loads that never wait on a FIFO or a device.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QScopeGuard>
#include <QSessionManager>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

#include "app/file_document.h"
#include "app/termination_signals.h"
#include "engine/source.h"
#include "form_driver.h"

#ifndef Q_OS_WIN
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace quarvel;
using namespace quarvel::app;

namespace {

const QString kCaptionText = QString::fromUtf8(app::kCaption);

#ifdef Q_OS_WIN
const QByteArray kSystemBreak = "\r\n";
#else
const QByteArray kSystemBreak = "\n";
#endif

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "(nicht lesbar)";
  return file.readAll();
}

}  // namespace

class FileCommandsTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  std::unique_ptr<TFormDriver> ui_;

  QString Write(const QString& name, const QByteArray& bytes) {
    const QString path = dir_.filePath(name);
    WriteFile(path, bytes);
    return path;
  }
  void Load(const QString& path) {
    QVERIFY(ui_->Form().LoadSourceFile(path));
    ui_->WaitUntilIdle();
  }
  // Types `text` at the end of the first line, after a new line.
  void TypeNewSecondLine(const QString& text) {
    ui_->Editor().setFocus();
    ui_->SetCaret(ui_->Editor().SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, 0UL));
    QTest::keyClick(&ui_->Editor(), Qt::Key_Return);
    // keyClicks takes ASCII only: each character as the key event of its
    // own text.
    for (const QChar c : text) {
      QTest::sendKeyEvent(QTest::Click, &ui_->Editor(), Qt::Key(c.toUpper().unicode()), QString(c),
                          Qt::NoModifier);
    }
  }
  // Keys of the window's commands, pressed where the focus is.
  void Keys(const QKeySequence& keys) {
    QWidget* focus = QApplication::focusWidget();
    QTest::keySequence(focus ? focus : &ui_->Form(), keys);
  }
  // The files of the test folder, but for the ones named.
  QStringList OtherFiles(const QString& folder, const QStringList& known) {
    QStringList others;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
      if (!known.contains(name)) others << name;
    }
    return others;
  }

 private slots:
  void initTestCase() { QVERIFY(dir_.isValid()); }

  void init() {
    ui_ = std::make_unique<TFormDriver>();
    ui_->CheckSyntax().setChecked(false);
  }

  void cleanup() {
    QCOMPARE(ui_->Dialogs().Unexpected, 0);
    ui_.reset();
  }

  // A file loaded and saved without an edit is the same file, byte for
  // byte; edited, it keeps its line breaks and its encoding (the typed
  // "ä" in UTF-8 or Latin-1), with or without a last line break; a file
  // with mixed line breaks is saved in its most frequent style after the
  // user has been told.
  void saveRoundTrips_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("edited");  // after "$a = 'ä';" as a new second line
    QTest::addColumn<bool>("mixed");
    QTest::newRow("LF") << QByteArray("<?php\nclass A { }\n?>\n")
                        << QByteArray("<?php\n$a = '\xc3\xa4';\nclass A { }\n?>\n") << false;
    QTest::newRow("CR LF") << QByteArray("<?php\r\nclass A { }\r\n?>\r\n")
                           << QByteArray("<?php\r\n$a = '\xc3\xa4';\r\nclass A { }\r\n?>\r\n")
                           << false;
    QTest::newRow("CR") << QByteArray("<?php\rclass A { }\r?>\r")
                        << QByteArray("<?php\r$a = '\xc3\xa4';\rclass A { }\r?>\r") << false;
    QTest::newRow("mixed, LF most") << QByteArray("<?php\r\nclass A { }\n\rfunction f() { }\n")
                                    << QByteArray(
                                           "<?php\n$a = '\xc3\xa4';\nclass A { }\n\nfunction f() "
                                           "{ }\n")
                                    << true;
    QTest::newRow("UTF-8 with BOM")
        << QByteArray("\xef\xbb\xbf<?php\n// Gr\xc3\xbc\xc3\x9f\x65\n")
        << QByteArray("\xef\xbb\xbf<?php\n$a = '\xc3\xa4';\n// Gr\xc3\xbc\xc3\x9f\x65\n") << false;
    QTest::newRow("UTF-8 without BOM")
        << QByteArray("<?php\n// Gr\xc3\xbc\xc3\x9f\x65\n")
        << QByteArray("<?php\n$a = '\xc3\xa4';\n// Gr\xc3\xbc\xc3\x9f\x65\n") << false;
    QTest::newRow("Latin-1") << QByteArray("<?php\r\n// Gr\xfc\xdf\x65\r\n")
                             << QByteArray("<?php\r\n$a = '\xe4';\r\n// Gr\xfc\xdf\x65\r\n")
                             << false;
    QTest::newRow("no final line break")
        << QByteArray("<?php\nclass A { }") << QByteArray("<?php\n$a = '\xc3\xa4';\nclass A { }")
        << false;
  }
  void saveRoundTrips() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, edited);
    QFETCH(bool, mixed);
    const QString path = Write(QStringLiteral("rund.php"), bytes);
    Load(path);
    QCOMPARE(ui_->Form().FilePath(), QFileInfo(path).absoluteFilePath());
    QVERIFY(!ui_->Form().IsModified());
    QFile::remove(path);  // written anew, not left as it was
    QVERIFY(ui_->Form().Save());
    QCOMPARE(ReadAll(path), bytes);

    TypeNewSecondLine(QStringLiteral("$a = 'ä';"));
    QVERIFY(ui_->Form().IsModified());
    ui_->Dialogs().Answers = {true};
    QVERIFY(ui_->Form().Save());
    QCOMPARE(ReadAll(path), edited);
    QCOMPARE(ui_->Dialogs().Count("ask"), mixed ? 1 : 0);
    if (mixed) {
      QVERIFY2(ui_->Dialogs().Calls.back().Text.contains(QStringLiteral("gemischte Zeilenumbrüche")),
               qPrintable(ui_->Dialogs().Calls.back().Text));
      QVERIFY(ui_->Dialogs().Calls.back().Text.contains(QStringLiteral("LF")));
    }
    QVERIFY(!ui_->Form().IsModified());
    QCOMPARE(OtherFiles(dir_.path(), {QStringLiteral("rund.php")}), QStringList());
  }

  // "No" to the mixed line breaks keeps the file as it was, the text as
  // typed; the question comes once.
  void mixedLineBreaksCanBeKept() {
    const QByteArray bytes("<?php\r\n\nclass A { }\r\n");
    const QString path = Write(QStringLiteral("gemischt.php"), bytes);
    Load(path);
    TypeNewSecondLine(QStringLiteral("//"));
    ui_->Dialogs().Answers = {false};
    QVERIFY(!ui_->Form().Save());
    QCOMPARE(ReadAll(path), bytes);
    QVERIFY(ui_->Form().IsModified());
    QCOMPARE(ui_->Dialogs().Count("error"), 0);
    ui_->Dialogs().Answers = {true};
    QVERIFY(ui_->Form().Save());
    QCOMPARE(ReadAll(path), QByteArray("<?php\r\n//\r\n\r\nclass A { }\r\n"));
    TypeNewSecondLine(QStringLiteral("//"));
    QVERIFY(ui_->Form().Save());
    QCOMPARE(ui_->Dialogs().Count("ask"), 2);
  }

  // A text without a file: Ctrl+S asks for one (in the system's line
  // breaks), the title names it and drops the mark; Ctrl+Shift+S writes a
  // second file, which the text then belongs to. A cancelled dialog writes
  // nothing.
  void saveAsAndTheTitle() {
    QCOMPARE(ui_->Form().windowTitle(), kCaptionText);
    ui_->SetText(QStringLiteral("<?php\nclass A { }\n"));
    ui_->Editor().setFocus();
    QTest::keyClicks(&ui_->Editor(), QStringLiteral("//"));
    QCOMPARE(ui_->Form().windowTitle(), u'*' + kCaptionText);

    ui_->Dialogs().Files = {std::nullopt};
    Keys(QKeySequence(Qt::CTRL | Qt::Key_S));
    QCOMPARE(ui_->Dialogs().Count("save"), 1);
    QCOMPARE(ui_->Dialogs().Calls.back().Title, QStringLiteral("Speichern unter..."));
    QCOMPARE(ui_->Dialogs().Calls.back().Filter,
             QStringLiteral("PHP-Dateien (*.php *.php3 *.php4 *.php5 *.phtml)"));
    QCOMPARE(ui_->Dialogs().Calls.back().Suffix, QStringLiteral("php"));
    QVERIFY(ui_->Form().IsModified());
    QVERIFY(ui_->Form().FilePath().isEmpty());

    const QString first = dir_.filePath(QStringLiteral("erste.php"));
    ui_->Dialogs().Files = {first};
    Keys(QKeySequence(Qt::CTRL | Qt::Key_S));
    QCOMPARE(ReadAll(first), "//<?php" + kSystemBreak + "class A { }" + kSystemBreak);
    QCOMPARE(ui_->Form().windowTitle(), QStringLiteral("erste.php – ") + kCaptionText);

    // Ctrl+S again writes to the same file without a dialog.
    QTest::keyClick(&ui_->Editor(), Qt::Key_Backspace);
    QCOMPARE(ui_->Form().windowTitle(), QStringLiteral("*erste.php – ") + kCaptionText);
    Keys(QKeySequence(Qt::CTRL | Qt::Key_S));
    QCOMPARE(ui_->Dialogs().Count("save"), 2);
    QCOMPARE(ReadAll(first), "/<?php" + kSystemBreak + "class A { }" + kSystemBreak);

    const QString second = dir_.filePath(QStringLiteral("zweite.php"));
    ui_->Dialogs().Files = {second};
    Keys(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    QCOMPARE(ui_->Dialogs().Calls.back().Text, QFileInfo(first).absoluteFilePath());
    QCOMPARE(ReadAll(second), ReadAll(first));
    QCOMPARE(ui_->Form().FilePath(), QFileInfo(second).absoluteFilePath());
    QCOMPARE(ui_->Form().windowTitle(), QStringLiteral("zweite.php – ") + kCaptionText);

    // The analysis's timing follows the name.
    ui_->Analyse();
    QVERIFY2(ui_->Form().windowTitle().startsWith(QStringLiteral("zweite.php – ") + kCaptionText +
                                                  QStringLiteral("[Code in ")),
             qPrintable(ui_->Form().windowTitle()));
  }

  // The two commands head the editor's context menu, with their keys.
  void saveCommandsInTheContextMenu() {
    QStringList shown;
    QTimer::singleShot(0, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      for (QAction* action : menu->actions().mid(0, 3)) {
        shown << action->text() + u'|' + action->shortcut().toString();
      }
      menu->close();
    });
    emit ui_->Editor().customContextMenuRequested(QPoint(10, 10));
    QCOMPARE(shown, (QStringList{QStringLiteral("Speichern|Ctrl+S"),
                                 QStringLiteral("Speichern unter...|Ctrl+Shift+S"),
                                 QStringLiteral("|")}));
  }

  // A save that fails says why, names the file, leaves the file as it was
  // and no temporary file beside it, and keeps the text and its mark.
  void failedSaveSaysWhyAndKeepsEverything_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("reason");
    QTest::newRow("read-only") << QStringLiteral("read-only")
                               << QStringLiteral("schreibgeschützt");
    QTest::newRow("folder gone") << QStringLiteral("folder gone")
                                 << QStringLiteral("existiert nicht");
    QTest::newRow("a folder in its place")
        << QStringLiteral("folder in place") << QStringLiteral("Ordner");
#ifndef Q_OS_WIN
    // A full disk, as the file size limit makes it: the write stops part-way.
    QTest::newRow("disk full") << QStringLiteral("disk full")
                               << QStringLiteral("kann nicht gespeichert werden");
#endif
  }
  void failedSaveSaysWhyAndKeepsEverything() {
    QFETCH(QString, how);
    QFETCH(QString, reason);
    const QString folder = dir_.filePath(how);
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/datei.php");
    const QByteArray bytes("<?php\nclass A { }\n");
    WriteFile(path, bytes);
    Load(path);
    // Long enough to outgrow the size limit.
    TypeNewSecondLine(QString(3000, u'x'));
    const QByteArray typed = ui_->Bytes();

    auto restore = qScopeGuard([&] {
      QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    });
#ifndef Q_OS_WIN
    struct rlimit oldLimit {};
    ::getrlimit(RLIMIT_FSIZE, &oldLimit);
    auto restoreLimit = qScopeGuard([&] {
      ::setrlimit(RLIMIT_FSIZE, &oldLimit);
      ::signal(SIGXFSZ, SIG_DFL);
    });
#endif
    if (how == QStringLiteral("read-only")) {
      QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    } else if (how == QStringLiteral("folder gone")) {
      QVERIFY(QDir(folder).removeRecursively());
    } else if (how == QStringLiteral("folder in place")) {
      QVERIFY(QFile::remove(path));
      QVERIFY(QDir().mkpath(path));
    } else {
#ifndef Q_OS_WIN
      ::signal(SIGXFSZ, SIG_IGN);
      struct rlimit small = oldLimit;
      small.rlim_cur = 1024;
      QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
#endif
    }

    QVERIFY(!ui_->Form().Save());
#ifndef Q_OS_WIN
    restoreLimit.dismiss();
    ::setrlimit(RLIMIT_FSIZE, &oldLimit);
    ::signal(SIGXFSZ, SIG_DFL);
#endif
    QCOMPARE(ui_->Dialogs().Count("error"), 1);
    const QString message = ui_->Dialogs().Calls.back().Text;
    QVERIFY2(message.contains(path) && message.contains(reason), qPrintable(message));
    QCOMPARE(ui_->Bytes(), typed);
    QVERIFY(ui_->Form().IsModified());
    QVERIFY(ui_->Form().windowTitle().startsWith(u'*'));
    if (how == QStringLiteral("read-only") || how == QStringLiteral("disk full")) {
      QCOMPARE(ReadAll(path), bytes);
    }
    if (QFileInfo(folder).isDir()) {
      QCOMPARE(OtherFiles(folder, {QStringLiteral("datei.php")}), QStringList());
    }
  }

#ifndef Q_OS_WIN
  // The save keeps the file's permissions, and a link stays a link: its
  // target gets the text.
  void saveKeepsPermissionsAndLinks() {
    const QString target = Write(QStringLiteral("ziel.php"), "<?php\n");
    QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0751), 0);
    const QString link = dir_.filePath(QStringLiteral("verweis.php"));
    QVERIFY(QFile::link(target, link));
    Load(link);
    TypeNewSecondLine(QStringLiteral("//"));
    QVERIFY(ui_->Form().Save());
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(ReadAll(target), QByteArray("<?php\n//\n"));
    struct stat status {};
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &status), 0);
    QCOMPARE(status.st_mode & 07777, mode_t{0751});
  }
#endif

  // Closing the window and loading another file ask before unsaved changes
  // go: "Speichern" saves first, "Verwerfen" goes on without, "Abbrechen"
  // changes nothing. Without changes nothing is asked.
  void unsavedChangesAreAskedFor_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("answer");
    for (const char* action : {"close", "load"}) {
      QTest::addRow("%s, Speichern", action) << action << int(TSaveAnswer::Save);
      QTest::addRow("%s, Verwerfen", action) << action << int(TSaveAnswer::Discard);
      QTest::addRow("%s, Abbrechen", action) << action << int(TSaveAnswer::Cancel);
    }
  }
  void unsavedChangesAreAskedFor() {
    QFETCH(QString, action);
    QFETCH(int, answer);
    const QByteArray bytes("<?php\nclass A { }\n");
    const QString path = Write(QStringLiteral("frage.php"), bytes);
    const QString other = Write(QStringLiteral("andere.php"), "<?php\nclass B { }\n");
    Load(path);
    auto act = [&] {
      if (action == QStringLiteral("close")) {
        ui_->Form().close();
      } else {
        ui_->Dialogs().Files = {other};
        Keys(QKeySequence(Qt::CTRL | Qt::Key_O));
        ui_->WaitUntilIdle();
      }
    };
    // Unchanged: no question.
    act();
    QCOMPARE(ui_->Dialogs().Count("unsaved"), 0);
    if (action == QStringLiteral("close")) {
      QVERIFY(!ui_->Form().isVisible());
      ui_->Form().show();
    } else {
      QCOMPARE(ui_->Form().FilePath(), QFileInfo(other).absoluteFilePath());
      Load(path);
    }

    TypeNewSecondLine(QStringLiteral("//"));
    const QByteArray typed = ui_->Bytes();
    ui_->Dialogs().SaveAnswers = {static_cast<TSaveAnswer>(answer)};
    act();
    QCOMPARE(ui_->Dialogs().Count("unsaved"), 1);
    const auto& question = *std::find_if(ui_->Dialogs().Calls.begin(), ui_->Dialogs().Calls.end(),
                                         [](const auto& call) { return call.Kind == "unsaved"; });
    QCOMPARE(question.Title, QStringLiteral("Änderungen speichern?"));
    QVERIFY2(question.Text.contains(QFileInfo(path).absoluteFilePath()), qPrintable(question.Text));

    const bool goesOn = answer != int(TSaveAnswer::Cancel);
    if (action == QStringLiteral("close")) {
      QCOMPARE(ui_->Form().isVisible(), !goesOn);
    } else {
      QCOMPARE(ui_->Form().FilePath(), QFileInfo(goesOn ? other : path).absoluteFilePath());
      if (!goesOn) QCOMPARE(ui_->Bytes(), typed);
    }
    QCOMPARE(ReadAll(path), answer == int(TSaveAnswer::Save) ? QByteArray("<?php\n//\nclass A { }\n")
                                                             : bytes);
  }

  // "Speichern" for a text without a file asks where; cancelling that
  // dialog keeps the window open.
  void savingAnUntitledTextBeforeClosing() {
    ui_->Editor().setFocus();
    QTest::keyClicks(&ui_->Editor(), QStringLiteral("//"));
    ui_->Dialogs().SaveAnswers = {TSaveAnswer::Save, TSaveAnswer::Save};
    ui_->Dialogs().Files = {std::nullopt, dir_.filePath(QStringLiteral("neu.php"))};
    QVERIFY(!ui_->Form().close());
    QVERIFY(ui_->Form().isVisible());
    QVERIFY(ui_->Dialogs().Calls.front().Text.contains(QStringLiteral("noch nicht gespeichert")));
    QVERIFY(ui_->Form().close());
    QVERIFY(ReadAll(dir_.filePath(QStringLiteral("neu.php"))).startsWith("//<?php"));
  }

#ifndef Q_OS_WIN
  // The session manager's request to save reaches the window. Qt's
  // offscreen platform (like any without a session manager) gives no leave
  // to interact: then nothing can be asked, and nothing is saved unasked.
  // The question itself is the one closing asks (above); under Wine the
  // whole way through WM_QUERYENDSESSION is tested (windows_window_test).
  void endOfSessionWithoutLeaveToAsk() {
    QSessionManager* manager = qApp->findChild<QSessionManager*>();
    if (!manager) QSKIP("this Qt has no session manager object");
    QVERIFY(!manager->allowsInteraction());
    int asked = 0;
    AskBeforeSessionEnd([&] {
      ++asked;
      return ui_->Form().MayDiscardChanges();
    });
    const auto forget = qScopeGuard([] {
      QObject::disconnect(qApp, &QGuiApplication::commitDataRequest, nullptr, nullptr);
    });
    const QString path = Write(QStringLiteral("sitzung.php"), "<?php\n");
    Load(path);
    TypeNewSecondLine(QStringLiteral("//"));
    emit qApp->commitDataRequest(*manager);
    QCOMPARE(asked, 0);
    QCOMPARE(ui_->Dialogs().Count("unsaved"), 0);
    QCOMPARE(ReadAll(path), QByteArray("<?php\n"));
    QVERIFY(ui_->Form().IsModified());
  }

  // Neither a FIFO nor a device is opened to wait on: each is refused at
  // once with a message naming it, from the dialog as from the command line
  // (the program test is in background_check_test), and the window goes on.
  void fifoAndDeviceAreRefused_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    const QString fifo = dir_.filePath(QStringLiteral("fifo.php"));
    QTest::newRow("FIFO") << fifo << QStringLiteral("FIFO");
    QTest::newRow("device") << QStringLiteral("/dev/zero") << QStringLiteral("Gerät");
  }
  void fifoAndDeviceAreRefused() {
    QFETCH(QString, path);
    QFETCH(QString, kind);
    if (path.endsWith(QStringLiteral("fifo.php")) && !QFileInfo::exists(path)) {
      QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    ui_->SetText(QStringLiteral("<?php\nclass Bleibt { }\n"));
    ui_->Dialogs().Files = {path};
    Keys(QKeySequence(Qt::CTRL | Qt::Key_O));
    QCOMPARE(ui_->Dialogs().Count("error"), 1);
    const QString message = ui_->Dialogs().Calls.back().Text;
    QVERIFY2(message.contains(path) && message.contains(kind), qPrintable(message));
    QVERIFY(ui_->Form().FilePath().isEmpty());
    ui_->Analyse();
    QVERIFY(ui_->Find({"Bleibt"}).isValid());
  }
#endif

  // Tab and Shift+Tab indent and unindent the selected lines, a new line
  // keeps the indent, Ctrl+Tab and Ctrl+Shift+Tab move the focus, F5
  // analyses.
  void editingKeys() {
    ui_->SetText(QStringLiteral("<?php\nclass A {\nfunction f() { }\n}\n"));
    TCodeEditor& editor = ui_->Editor();
    editor.setFocus();
    QTRY_VERIFY(editor.hasFocus());
    editor.setSelection(1, 0, 3, 0);
    QTest::keyClick(&editor, Qt::Key_Tab);
    QVERIFY(editor.hasFocus());
    QCOMPARE(editor.text(1), QStringLiteral("\tclass A {\r\n"));
    QCOMPARE(editor.text(2), QStringLiteral("\tfunction f() { }\r\n"));
    QCOMPARE(editor.text(3), QStringLiteral("}\r\n"));
    QTest::keyClick(&editor, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(editor.text(1), QStringLiteral("class A {\r\n"));
    QCOMPARE(editor.text(2), QStringLiteral("function f() { }\r\n"));

    editor.setCursorPosition(2, 0);
    QTest::keyClick(&editor, Qt::Key_Tab);
    editor.setCursorPosition(2, editor.text(2).size() - 2);
    QTest::keyClick(&editor, Qt::Key_Return);
    QTest::keyClicks(&editor, QStringLiteral("x"));
    QCOMPARE(editor.text(3), QStringLiteral("\tx\r\n"));

    QTest::keyClick(&editor, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("btnInspectSource"));
    editor.setFocus();
    QTest::keyClick(&editor, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    // The last control of the tab order.
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("cbAutoAnalyse"));

    editor.setFocus();
    QCOMPARE(ui_->Model().rowCount(), 0);
    Keys(QKeySequence(Qt::Key_F5));
    ui_->WaitUntilIdle();
    QVERIFY(ui_->Find({"A"}).isValid());
  }
};

QTEST_MAIN(FileCommandsTest)
#include "file_commands_test.moc"
