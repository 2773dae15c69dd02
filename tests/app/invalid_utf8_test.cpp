// Files that are not UTF-8 in the window: the editor shows one character per
// byte (Latin-1), loses none of them, and hands the very same bytes back to
// the engine, so that offsets, the tree and the caret still agree.
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <memory>
#include <string>

#include "app/mainform.h"
#include "engine/regex.h"
#include "engine/source.h"
#include "scripted_dialogs.h"

using namespace quarvel;
using namespace quarvel::app;

namespace {

QTreeWidgetItem* FindLabel(QTreeWidget& tree, const QString& label) {
  const auto found = tree.findItems(label, Qt::MatchExactly | Qt::MatchRecursive);
  return found.isEmpty() ? nullptr : found.front();
}

}  // namespace

class InvalidUtf8Test : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TMainForm> form_;
  TScriptedDialogs* dialogs_ = nullptr;
  QTemporaryDir dir_;

  QPlainTextEdit& Editor() { return *form_->findChild<QPlainTextEdit*>("SourceCode"); }
  QTreeWidget& Tree() { return *form_->findChild<QTreeWidget*>("twTree"); }

  QString Write(const QByteArray& bytes) {
    const QString path = dir_.filePath(QStringLiteral("datei.php"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
      qFatal("cannot write %s", qPrintable(path));
    return path;
  }

 private slots:
  void init() {
    auto dialogs = std::make_unique<TScriptedDialogs>();
    dialogs_ = dialogs.get();
    form_ = std::make_unique<TMainForm>(std::move(dialogs));
    form_->findChild<QCheckBox*>("cbCheckSyntax")->setChecked(false);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }

  void cleanup() {
    QCOMPARE(dialogs_->Unexpected, 0);
    form_.reset();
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
    const QByteArray file = "<?php\r\n// " + garbage + "\r\n$s = '" + garbage + "';\r\n" +
                            garbage + "\r\nclass Ziel { function f() { } }\r\n?>\r\n";
    QVERIFY(form_->LoadSourceFile(Write(file)));
    QTRY_VERIFY(!form_->IsBusy());

    QCOMPARE(form_->Encoding(), TTextEncoding::Latin1);
    QString expected = QString::fromLatin1(file);
    expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QCOMPARE(form_->EditorText(), expected);
    QCOMPARE(QByteArray::fromStdString(form_->Source().Code()), file);

    // The node of the class puts the caret on it.
    QTreeWidgetItem* node = FindLabel(Tree(), QStringLiteral("Ziel"));
    QVERIFY(node);
    Tree().setCurrentItem(node);
    emit Tree().itemClicked(node, 0);
    QVERIFY(form_->EditorText().mid(Editor().textCursor().position()).startsWith(
        QStringLiteral("class Ziel")));

    // Analysing the editor's text again changes nothing.
    QTest::mouseClick(form_->findChild<QPushButton*>("btnInspectSource"), Qt::LeftButton);
    QTRY_VERIFY(!form_->IsBusy());
    QCOMPARE(QByteArray::fromStdString(form_->Source().Code()), file);
    QCOMPARE(form_->EditorText(), expected);
  }

  // An analysis that fails on such a file (here through the library's match
  // limit) reports the library's message and keeps the editor's text.
  void failedAnalysisOfALatin1FileKeepsTheText() {
    // Enough declarations that a search of the analysis reaches the limit.
    const QByteArray file = "<?php class K\xe4se { function m() { } } function f($a, $b) { } ?>\xff";
    SetMatchLimit(5);
    const bool loaded = form_->LoadSourceFile(Write(file));
    QTRY_VERIFY(!form_->IsBusy());
    SetMatchLimit(0);
    QVERIFY(loaded);
    QCOMPARE(dialogs_->Count("error"), 1);
    QVERIFY(dialogs_->Calls.back().Text.contains(QStringLiteral("Unknown PCRE error code -47")));
    QCOMPARE(form_->EditorText(), QString::fromLatin1(file));
    QCOMPARE(form_->Encoding(), TTextEncoding::Latin1);
  }
};

QTEST_MAIN(InvalidUtf8Test)
#include "invalid_utf8_test.moc"
