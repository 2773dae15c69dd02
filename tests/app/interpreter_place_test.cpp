// The interpreter where the file is, with Debian's php: a file the editor
// holds unchanged is checked and run in place, an edited one through a copy
// run in the file's folder; the lines shown name the user's file, never the
// copy; a line that names a line of the text leads there (double click,
// Enter) and marks it in the margin.
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTest>

#include <memory>

#include "app/output_jumps.h"
#include "engine/source.h"
#include "form_driver.h"

using namespace quarvel;
using namespace quarvel::app;

class InterpreterPlaceTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  std::unique_ptr<TFormDriver> ui_;
  QString php_;
  QString main_;  // dir_/projekt/main.php, beside lib.php

  QString Output() { return ui_->Output().toPlainText(); }
  void Load(const QString& path) {
    QVERIFY(ui_->Form().LoadSourceFile(path));
    ui_->WaitUntilIdle();
  }
  // The 0-based line of the output pane that contains `text`.
  int OutputLineWith(const QString& text) {
    const QStringList lines = Output().split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
      if (lines[i].contains(text)) return i;
    }
    return -1;
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    php_ = QStandardPaths::findExecutable(QStringLiteral("php"));
    if (php_.isEmpty()) QSKIP("no php on PATH");
    const QString folder = dir_.filePath(QStringLiteral("projekt"));
    QVERIFY(QDir().mkpath(folder));
    WriteFile(folder + QStringLiteral("/lib.php"), "<?php\nfunction lib() { return 'aus lib'; }\n");
    main_ = folder + QStringLiteral("/main.php");
  }

  void init() {
    ui_ = std::make_unique<TFormDriver>();
    ui_->ChooseInterpreter(php_);
    ui_->CheckSyntax().setChecked(true);
    ui_->CheckRuntime().setChecked(true);
    WriteFile(main_,
              "<?php\ninclude_once 'lib.php';\necho lib(), ' in ', basename(getcwd()), "
              "' als ', basename(__FILE__), \"\\n\";\n");
  }

  void cleanup() {
    QCOMPARE(ui_->Dialogs().Unexpected, 0);
    ui_.reset();
  }

  // Unchanged, the file itself runs; edited, a copy runs in the file's
  // folder, so that lib.php beside it is found either way.
  void theScriptRunsWhereItsFileIs() {
    Load(main_);
    QCOMPARE(Output(), QStringLiteral("aus lib in projekt als main.php"));

    ui_->Editor().setCursorPosition(0, 5);
    QTest::keyClicks(&ui_->Editor(), QStringLiteral(" // anders"));
    ui_->Analyse();
    QVERIFY2(Output().startsWith(QStringLiteral("aus lib in projekt als ")), qPrintable(Output()));
    QVERIFY(!Output().endsWith(QStringLiteral("als main.php")));  // the copy's own name

    // Undone, the text is the file again.
    for (int i = 0; i < 20 && ui_->Form().IsModified(); ++i) ui_->Editor().undo();
    QVERIFY(!ui_->Form().IsModified());
    ui_->Analyse();
    QCOMPARE(Output(), QStringLiteral("aus lib in projekt als main.php"));
  }

  // An error's lines name the user's file whether the file or a copy was
  // checked, and a text without a file as "(Editor)"; the line they name is
  // marked, and a double click or Enter on them puts the caret there.
  void errorsNameTheFileAndLeadToTheLine_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("file unchanged") << QStringLiteral("unchanged");
    QTest::newRow("file edited") << QStringLiteral("edited");
    QTest::newRow("no file") << QStringLiteral("no file");
  }
  void errorsNameTheFileAndLeadToTheLine() {
    QFETCH(QString, how);
    ui_->CheckRuntime().setChecked(false);
    const QByteArray text("<?php\n$a = 1;\n\n$b = ;\n$c = 3;\n");
    WriteFile(main_, text);
    ui_->Dialogs().Answers = {true};
    QString name = main_;
    if (how == QStringLiteral("no file")) {
      ui_->SetText(QString::fromUtf8(text));
      ui_->Analyse();
      name = QStringLiteral("(Editor)");
    } else {
      Load(main_);
      if (how == QStringLiteral("edited")) {
        ui_->Dialogs().Answers = {true};
        ui_->Editor().setCursorPosition(1, 0);
        QTest::keyClicks(&ui_->Editor(), QStringLiteral("$z = 0; "));
        ui_->Analyse();
      }
    }
    QCOMPARE(ui_->Dialogs().Count("ask"), how == QStringLiteral("edited") ? 2 : 1);
    const QString named = name + QStringLiteral(" on line 4");
    QVERIFY2(Output().contains(named), qPrintable(Output()));
    QVERIFY2(!Output().contains(QStringLiteral("copy.php")), qPrintable(Output()));
    QCOMPARE(ErrorMarkedLines(ui_->Editor()), QList<int>{3});

    // A double click on the line, then Enter on it.
    const int row = OutputLineWith(named);
    QVERIFY(row >= 0);
    QPlainTextEdit& pane = ui_->Output();
    QTextCursor cursor(pane.document()->findBlockByNumber(row));
    pane.setTextCursor(cursor);
    ui_->SetCaret(0);
    QTest::mouseDClick(pane.viewport(), Qt::LeftButton, {},
                       pane.cursorRect(cursor).center() + QPoint(2, 0));
    QCOMPARE(ui_->CaretLine(), 3);
    QVERIFY(ui_->Editor().hasFocus());

    ui_->SetCaret(0);
    pane.setFocus();
    pane.setTextCursor(cursor);
    QTest::keyClick(&pane, Qt::Key_Return);
    QCOMPARE(ui_->CaretLine(), 3);

    // A line that names no line of the text leads nowhere.
    ui_->SetCaret(0);
    pane.setFocus();
    const int other = OutputLineWith(QStringLiteral("Errors parsing"));
    if (other >= 0) {
      pane.setTextCursor(QTextCursor(pane.document()->findBlockByNumber(other)));
      QTest::keyClick(&pane, Qt::Key_Return);
      QCOMPARE(ui_->Caret(), 0);
    }

    // Corrected, the next check leaves no mark.
    ui_->Editor().setSelection(3, 0, 3, 6);
    QTest::keyClicks(&ui_->Editor(), QStringLiteral("$b = 2;"));
    ui_->Analyse();
    QCOMPARE(Output(), QStringLiteral("No syntax errors detected in ") + name);
    QCOMPARE(ErrorMarkedLines(ui_->Editor()), QList<int>{});
  }

  // What makes a line of the output name a line of the text: the name, then
  // " on line N", "(N)" or ":N"; another file, or a longer name that ends in
  // it, is no match.
  void linesNamedInTheOutput_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("named");
    QTest::newRow("parse error") << "PHP Parse error:  syntax error, unexpected token \";\" in "
                                    "/p/main.php on line 4"
                                 << 4;
    QTest::newRow("uncaught") << "PHP Fatal error:  Uncaught Exception: x in /p/main.php:12" << 12;
    QTest::newRow("stack trace") << "#0 /p/main.php(7): f()" << 7;
    QTest::newRow("resolved path") << "Warning: x in /echt/main.php on line 2" << 2;
    QTest::newRow("another file") << "PHP Warning:  x in /p/lib.php on line 3" << 0;
    QTest::newRow("longer name") << "in /q/p/main.php on line 3" << 0;
    QTest::newRow("name continues") << "in /p/main.php.bak on line 3" << 0;
    QTest::newRow("no number") << "Errors parsing /p/main.php" << 0;
    QTest::newRow("not a number") << "#0 /p/main.php(x): f()" << 0;
    QTest::newRow("then another") << "/p/main.php and /p/main.php on line 9" << 9;
  }
  void linesNamedInTheOutput() {
    QFETCH(QString, line);
    QFETCH(int, named);
    QCOMPARE(LineNamedIn(line, {QStringLiteral("/p/main.php"), QStringLiteral("/echt/main.php")}),
             named);
  }
};

QTEST_MAIN(InterpreterPlaceTest)
#include "interpreter_place_test.moc"
