// A long loaded text goes into the editor in parts while the window stays
// live. The parts are made small here, so that a few hundred lines make
// many of them; the result must be the text one setPlainText gives.
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QThread>
#include <QTreeWidget>

#include <memory>

#include "app/mainform.h"
#include "app/text_encoding.h"
#include "engine/source.h"
#include "scripted_dialogs.h"

using namespace quarvel;
using namespace quarvel::app;

namespace {

constexpr TMainForm::TFillOptions kSmallParts{3, 7, true};

// `lines` comment lines in `lineBreak`, with umlauts, after `<?php`, then
// one class at the end.
QByteArray LongFile(const QString& className, int lines, const QByteArray& lineBreak = "\n") {
  QByteArray file = "<?php" + lineBreak;
  for (int i = 0; i < lines; ++i) {
    file += QStringLiteral("// Zeile %1: äöü").arg(i).toUtf8() + lineBreak;
  }
  file += "class " + className.toUtf8() + " {" + lineBreak + "  function zuletzt() { }" +
          lineBreak + "}" + lineBreak + "?>" + lineBreak;
  return file;
}

template <class T>
T& Get(QWidget& form, const char* name) {
  T* widget = form.findChild<T*>(QString::fromLatin1(name));
  if (!widget) qFatal("no %s", name);
  return *widget;
}

QTreeWidgetItem* FindTopLevel(QTreeWidget& tree, const QString& label) {
  for (int i = 0; i < tree.topLevelItemCount(); ++i) {
    if (tree.topLevelItem(i)->text(0) == label) return tree.topLevelItem(i);
  }
  return nullptr;
}

}  // namespace

class EditorFillTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  std::unique_ptr<TMainForm> form_;
  TScriptedDialogs* dialogs_ = nullptr;

  std::unique_ptr<TMainForm> NewForm(TScriptedDialogs** dialogs) {
    auto scripted = std::make_unique<TScriptedDialogs>();
    *dialogs = scripted.get();
    auto form = std::make_unique<TMainForm>(std::move(scripted));
    Get<QCheckBox>(*form, "cbCheckSyntax").setChecked(false);
    form->show();
    return form;
  }

  QPlainTextEdit& Editor() { return Get<QPlainTextEdit>(*form_, "SourceCode"); }
  QTreeWidget& Tree() { return Get<QTreeWidget>(*form_, "twTree"); }

  QString Write(const QString& name, const QByteArray& bytes) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
      qFatal("cannot write %s", qPrintable(path));
    }
    return path;
  }

  // Hands the window the analysis' results until `done` holds, and nothing
  // else: the editor's fill advances only in the event loop, which does not
  // run meanwhile.
  template <class Done>
  void DeliverAnalysisOnly(Done done) {
    QElapsedTimer bound;
    bound.start();
    while (!done() && bound.elapsed() < 60000) {
      QCoreApplication::sendPostedEvents(form_.get(), QEvent::MetaCall);
      QThread::msleep(1);
    }
    QVERIFY(done());
  }
  void DeliverAnalysisOnly() {
    DeliverAnalysisOnly([this] { return Tree().topLevelItemCount() > 0; });
  }

 private slots:
  void initTestCase() { QVERIFY(dir_.isValid()); }

  void init() {
    form_ = NewForm(&dialogs_);
    form_->SetFillOptions(kSmallParts);
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }

  void cleanup() {
    QCOMPARE(dialogs_->Unexpected, 0);
    QCOMPARE(dialogs_->Count(QStringLiteral("error")), 0);
    form_.reset();
  }

  // The text in parts is the text of one setPlainText (a window with the
  // usual part sizes takes these files in one go), and the editor ends as
  // after it: caret and view at the top, no undo step, not modified,
  // writable.
  void partsMakeTheTextOfOneFill_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("LF") << LongFile(QStringLiteral("Ende"), 100);
    QTest::newRow("CR LF") << LongFile(QStringLiteral("Ende"), 100, "\r\n");
    QByteArray mixed = LongFile(QStringLiteral("Ende"), 100);
    mixed.replace("Zeile 1", "Zeile\reins");
    mixed.replace("Zeile 2", "Zeile\r\n\rzwei\r");
    QTest::newRow("lone CR and CR LF among LF") << mixed;
    QTest::newRow("Latin-1") << LongFile(QStringLiteral("Ende"), 100)
                                    .replace(QByteArray("äöü"), QByteArray("\xE4\xF6\xFC"));
  }
  void partsMakeTheTextOfOneFill() {
    QFETCH(QByteArray, file);
    const QString path = Write(QStringLiteral("parts.php"), file);
    QSignalSpy finished(form_.get(), &TMainForm::AnalysisFinished);
    QVERIFY(form_->LoadSourceFile(path));
    QVERIFY(form_->IsFilling());
    QVERIFY(Editor().isReadOnly());
    QTRY_VERIFY_WITH_TIMEOUT(!form_->IsBusy(), 60000);
    QCOMPARE(finished.count(), 1);

    TScriptedDialogs* oneFillDialogs = nullptr;
    std::unique_ptr<TMainForm> oneFill = NewForm(&oneFillDialogs);
    QVERIFY(oneFill->LoadSourceFile(path));
    QVERIFY(!oneFill->IsFilling());
    QTRY_VERIFY_WITH_TIMEOUT(!oneFill->IsBusy(), 60000);
    const QTextDocument& expected = *Get<QPlainTextEdit>(*oneFill, "SourceCode").document();
    QTextDocument& document = *Editor().document();
    QCOMPARE(document.toRawText(), expected.toRawText());
    QCOMPARE(document.blockCount(), expected.blockCount());
    QCOMPARE(form_->EditorText(), oneFill->EditorText());

    QCOMPARE(Editor().textCursor().position(), 0);
    QCOMPARE(Editor().verticalScrollBar()->value(), 0);
    QVERIFY(!document.isModified());
    QVERIFY(!document.isUndoAvailable());
    QVERIFY(!Editor().isReadOnly());
    Editor().undo();
    QCOMPARE(form_->EditorText(), oneFill->EditorText());
    // Typing works again, and its undo takes back just the typing.
    Editor().setFocus();
    QTest::keyClicks(&Editor(), QStringLiteral("x"));
    QVERIFY(form_->EditorText().startsWith(u'x'));
    Editor().undo();
    QCOMPARE(form_->EditorText(), oneFill->EditorText());
  }

  // The tree is shown as soon as the analysis ends, with most of the text
  // still to come; whatever needs the whole text completes it first, and
  // lands exactly where it would on the complete text.
  void treeComesDuringTheFillAndNavigationCompletesIt_data() {
    QTest::addColumn<QString>("action");
    QTest::newRow("click on a node") << QStringLiteral("click");
    QTest::newRow("Enter on a node") << QStringLiteral("enter");
    QTest::newRow("Quellcode analysieren") << QStringLiteral("analyse");
    QTest::newRow("closing the window") << QStringLiteral("close");
  }
  void treeComesDuringTheFillAndNavigationCompletesIt() {
    QFETCH(QString, action);
    const QByteArray file = LongFile(QStringLiteral("Ende"), 300, "\r\n");
    QSignalSpy finished(form_.get(), &TMainForm::AnalysisFinished);
    QVERIFY(form_->LoadSourceFile(Write(QStringLiteral("late.php"), file)));
    DeliverAnalysisOnly();

    QVERIFY(form_->IsFilling());
    QVERIFY(form_->IsBusy());
    QCOMPARE(finished.count(), 0);
    const QString full =
        QString::fromUtf8(file).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QVERIFY(form_->EditorText().size() < full.size() / 10);
    QVERIFY(full.startsWith(form_->EditorText()));
    QVERIFY(Get<QPushButton>(*form_, "btnInspectSource").isEnabled());

    QTreeWidgetItem* node = FindTopLevel(Tree(), QStringLiteral("Ende"));
    QVERIFY(node);
    if (action == QStringLiteral("click")) {
      Tree().scrollToItem(node);
      QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {},
                        Tree().visualItemRect(node).center());
    } else if (action == QStringLiteral("enter")) {
      Tree().setFocus();
      Tree().setCurrentItem(node);
      QTest::keyClick(&Tree(), Qt::Key_Return);
    } else if (action == QStringLiteral("analyse")) {
      QTest::mouseClick(&Get<QPushButton>(*form_, "btnInspectSource"), Qt::LeftButton);
    } else {
      form_->close();
    }
    QVERIFY(!form_->IsFilling());
    QCOMPARE(form_->EditorText(), full);
    if (action == QStringLiteral("analyse")) {
      QTRY_VERIFY_WITH_TIMEOUT(!form_->IsBusy(), 60000);
      QCOMPARE(QByteArray::fromStdString(form_->Source().Code()), file);
      QVERIFY(FindTopLevel(Tree(), QStringLiteral("Ende")));
    } else {
      const QString atCaret = action == QStringLiteral("close") ? QStringLiteral("<?php")
                                                                : QStringLiteral("class Ende {");
      QVERIFY(form_->EditorText().mid(Editor().textCursor().position()).startsWith(atCaret));
      QVERIFY(!form_->IsBusy());
      QCOMPARE(finished.count(), 1);
    }
    QVERIFY(!Editor().isReadOnly());
    QVERIFY(!Editor().document()->isModified());
    QVERIFY(!Editor().document()->isUndoAvailable());
  }

  // A node in the part the editor already holds is reached at once; the
  // fill goes on.
  void aTargetAlreadyInTheEditorIsReachedWithoutWaiting() {
    const QByteArray file = "<?php\nclass Anfang { }\n" + LongFile(QStringLiteral("Ende"), 300);
    QVERIFY(form_->LoadSourceFile(Write(QStringLiteral("early.php"), file)));
    DeliverAnalysisOnly();
    QVERIFY(form_->IsFilling());
    QTreeWidgetItem* node = FindTopLevel(Tree(), QStringLiteral("Anfang"));
    QVERIFY(node);
    Tree().setFocus();
    Tree().setCurrentItem(node);
    QTest::keyClick(&Tree(), Qt::Key_Return);
    QVERIFY(form_->IsFilling());
    QVERIFY(form_->EditorText().mid(Editor().textCursor().position()).startsWith(
        QStringLiteral("class Anfang {")));
    // The caret stays there while the rest comes in.
    QTRY_VERIFY_WITH_TIMEOUT(!form_->IsFilling(), 60000);
    QVERIFY(form_->EditorText().mid(Editor().textCursor().position()).startsWith(
        QStringLiteral("class Anfang {")));
  }

  // The interpreter runs at idle priority, so the fill waits while it
  // checks the text, and goes on once its verdict and the tree are shown.
  void theFillWaitsForTheCheck() {
    const QString go = dir_.filePath(QStringLiteral("go"));
    // A stand-in interpreter that passes once the file `go` exists (within
    // a minute).
    QByteArray script =
        "#!/bin/sh\ni=0\nwhile [ ! -e 'GO' ] && [ $i -lt 6000 ]; do\n"
        "  sleep 0.01; i=$((i+1))\ndone\necho 'Keine Fehler'\n";
    const QString interpreter =
        Write(QStringLiteral("php-waiting"), script.replace("GO", go.toUtf8()));
    QFile(interpreter).setPermissions(QFile(interpreter).permissions() | QFileDevice::ExeOwner);
    dialogs_->Files.push_back(interpreter);
    QTest::mouseClick(&Get<QPushButton>(*form_, "btnSetPHPExe"), Qt::LeftButton);
    Get<QCheckBox>(*form_, "cbCheckSyntax").setChecked(true);
    auto& output = Get<QPlainTextEdit>(*form_, "PHPOutPut");

    const QByteArray file = LongFile(QStringLiteral("Ende"), 300);
    QVERIFY(form_->LoadSourceFile(Write(QStringLiteral("checked.php"), file)));
    DeliverAnalysisOnly(
        [&] { return output.toPlainText() == QString::fromUtf8(kInterpreterRunning); });
    const QString shown = form_->EditorText();
    QTest::qWait(100);
    QCOMPARE(form_->EditorText(), shown);
    QVERIFY(form_->IsFilling());
    QCOMPARE(Tree().topLevelItemCount(), 0);

    QFile(go).open(QIODevice::WriteOnly);
    QTRY_VERIFY_WITH_TIMEOUT(!form_->IsBusy(), 60000);
    QVERIFY(FindTopLevel(Tree(), QStringLiteral("Ende")));
    QCOMPARE(output.toPlainText(), QStringLiteral("Keine Fehler"));
    QCOMPARE(form_->EditorText(), QString::fromUtf8(file));
  }

  // A file loaded while another is still going in replaces it, whichever
  // way it goes into the editor: nothing of the first text ends up there,
  // and the undo stays empty.
  void aSecondLoadDuringTheFillLeavesOnlyItsText_data() {
    QTest::addColumn<QByteArray>("second");
    QTest::newRow("in parts") << LongFile(QStringLiteral("Zweite"), 50, "\r\n");
    QTest::newRow("in one go") << LongFile(QStringLiteral("Zweite"), 2);
    QTest::newRow("with a line break of the editor's own")
        << LongFile(QStringLiteral("Zweite"), 2).replace("Zeile 1", "Zeile\xE2\x80\xA9" "eins");
  }
  void aSecondLoadDuringTheFillLeavesOnlyItsText() {
    QFETCH(QByteArray, second);
    QVERIFY(form_->LoadSourceFile(
        Write(QStringLiteral("first.php"), LongFile(QStringLiteral("Erste"), 300))));
    DeliverAnalysisOnly();
    QVERIFY(form_->IsFilling());

    QVERIFY(form_->LoadSourceFile(Write(QStringLiteral("second.php"), second)));
    QTRY_VERIFY_WITH_TIMEOUT(!form_->IsBusy(), 60000);
    QTest::qWait(50);  // time for a stray part of the first text to arrive

    QCOMPARE(form_->EditorText(), QString::fromUtf8(second)
                                      .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                                      .replace(QChar::ParagraphSeparator, u'\n'));
    QVERIFY(FindTopLevel(Tree(), QStringLiteral("Zweite")));
    QVERIFY(!FindTopLevel(Tree(), QStringLiteral("Erste")));
    QVERIFY(!Editor().document()->isUndoAvailable());
    QVERIFY(!Editor().document()->isModified());
    QVERIFY(!Editor().isReadOnly());
  }
};

QTEST_MAIN(EditorFillTest)
#include "editor_fill_test.moc"
