// Files that are not UTF-8 in the window: the editor holds their bytes as
// they are (shown one character per byte, Latin-1), loses none of them, and
// the engine analyses the very same bytes, so that offsets, the tree and
// the caret agree.
#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>

#include "engine/regex.h"
#include "engine/source.h"
#include "form_driver.h"

using namespace quarvel;
using namespace quarvel::app;

class InvalidUtf8Test : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TFormDriver> ui_;
  QTemporaryDir dir_;

  QString Write(const QByteArray& bytes) {
    const QString path = dir_.filePath(QStringLiteral("datei.php"));
    WriteFile(path, bytes);
    return path;
  }

 private slots:
  void init() {
    ui_ = std::make_unique<TFormDriver>();
    ui_->CheckSyntax().setChecked(false);
  }

  void cleanup() {
    QCOMPARE(ui_->Dialogs().Unexpected, 0);
    ui_.reset();
  }

  void malformedSequencesAndEveryByteSurviveTheRoundTrip_data() {
    QTest::addColumn<QByteArray>("garbage");
    QTest::newRow("lone continuation byte") << QByteArray("\x80");
    QTest::newRow("truncated sequence at the line end") << QByteArray("\xc3");
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf");
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80");
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xf5\x80\x80\x80\xff\xfe");
    QTest::newRow("valid umlaut beside an invalid byte") << QByteArray("\xc3\xa4\xe4");
    QByteArray all;
    for (int b = 1; b < 256; ++b) {
      if (b != '\r' && b != '\n') all += static_cast<char>(b);
    }
    QTest::newRow("every byte but the line breaks") << all;
    QTest::newRow("NUL bytes beside an invalid byte") << QByteArray("a\0b\0\0c\xff", 7);
  }
  void malformedSequencesAndEveryByteSurviveTheRoundTrip() {
    QFETCH(QByteArray, garbage);
    // The bytes stand in a comment, in a string and before a class.
    const QByteArray file = "<?php\r\n// " + garbage + "\r\n$s = '" + garbage + "';\r\n" + garbage +
                            "\r\nclass Ziel { function f() { } }\r\n?>\r\n";
    QVERIFY(ui_->Form().LoadSourceFile(Write(file)));
    ui_->WaitUntilIdle();

    QCOMPARE(ui_->Editor().Encoding(), TTextEncoding::Latin1);
    QCOMPARE(ui_->Bytes(), file);
    QCOMPARE(ui_->Code(), file);
    // Shown one character per byte (the editor's text ends at a NUL).
    if (!file.contains('\0')) QCOMPARE(ui_->Editor().text(), QString::fromLatin1(file));

    // The node of the class puts the caret on it.
    ui_->ClickNode(ui_->Find({"Ziel"}));
    QVERIFY(ui_->AtCaret().startsWith("class Ziel"));

    // Analysing the editor's text again changes nothing.
    ui_->Analyse();
    QCOMPARE(ui_->Code(), file);
    QCOMPARE(ui_->Bytes(), file);
  }

  // Typing into a Latin-1 text: a character Latin-1 holds is its one byte,
  // any other one is '?'.
  void typingIntoALatin1Text() {
    const QByteArray file = "<?php // \xe4\r\n";
    QVERIFY(ui_->Form().LoadSourceFile(Write(file)));
    ui_->WaitUntilIdle();
    ui_->Editor().setFocus();
    ui_->SetCaret(file.size());
    for (const QString& typed : {QStringLiteral("ü"), QStringLiteral("€")}) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, typed);
      QApplication::sendEvent(&ui_->Editor(), &press);
    }
    QCOMPARE(ui_->Bytes(), file + "\xfc?");
  }

  // An analysis that fails on such a file (here through the library's match
  // limit) reports the library's message and keeps the editor's text.
  void failedAnalysisOfALatin1FileKeepsTheText() {
    // Enough declarations that a search of the analysis reaches the limit.
    const QByteArray file =
        "<?php class K\xe4se { function m() { } } function f($a, $b) { } ?>\xff";
    SetMatchLimit(5);
    const bool loaded = ui_->Form().LoadSourceFile(Write(file));
    ui_->WaitUntilIdle();
    SetMatchLimit(0);
    QVERIFY(loaded);
    QCOMPARE(ui_->Dialogs().Count("error"), 1);
    QVERIFY(
        ui_->Dialogs().Calls.back().Text.contains(QStringLiteral("Unknown PCRE error code -47")));
    QCOMPARE(ui_->Bytes(), file);
    QCOMPARE(ui_->Editor().Encoding(), TTextEncoding::Latin1);
  }
};

QTEST_MAIN(InvalidUtf8Test)
#include "invalid_utf8_test.moc"
