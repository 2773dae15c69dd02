// The editor as a code view: a loaded file is its bytes with CR LF line
// breaks, typing and paste keep to CR LF, the bar at the foot finds text and
// goes to lines, and every analysis brings a new tree model, also while the
// user scrolls a large tree.
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QPersistentModelIndex>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "app/find_bar.h"
#include "engine/source.h"
#include "form_driver.h"

using namespace quarvel;
using namespace quarvel::app;

namespace {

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

}  // namespace

class EditorTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  std::unique_ptr<TFormDriver> ui_;

  QString Write(const QString& name, const QByteArray& bytes) {
    const QString path = dir_.filePath(name);
    WriteFile(path, bytes);
    return path;
  }
  TFindBar& Bar() { return *ui_->Editor().Bar(); }
  void Key(QKeySequence key) { QTest::keySequence(QApplication::focusWidget(), key); }

 private slots:
  void initTestCase() { QVERIFY(dir_.isValid()); }

  void init() {
    ui_ = std::make_unique<TFormDriver>();
    ui_->CheckSyntax().setChecked(false);
  }

  void cleanup() {
    QCOMPARE(ui_->Dialogs().Unexpected, 0);
    QCOMPARE(ui_->Dialogs().Count(QStringLiteral("error")), 0);
    ui_.reset();
  }

  // The text is drawn in the window's 12-pixel font, coloured or plain: a
  // font sized in pixels once reached Scintilla as size -1, and Windows drew
  // it a few pixels high.
  void textIsDrawnInTheEditorsFont_data() {
    QTest::addColumn<bool>("plain");
    QTest::newRow("coloured") << false;
    QTest::newRow("plain") << true;
  }
  void textIsDrawnInTheEditorsFont() {
    QFETCH(bool, plain);
    if (plain) ui_->Editor().SetColourLimit(10);
    QVERIFY(ui_->Form().LoadSourceFile(
        Write(QStringLiteral("schrift.php"), "<?php\nclass Schrift { }\n")));
    ui_->WaitUntilIdle();
    TCodeEditor& editor = ui_->Editor();
    QCOMPARE(editor.font().pixelSize(), 12);
    const long expected = QFontMetrics(editor.font()).height();
    const long height = editor.SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0UL);
    QVERIFY2(height >= expected - 1 && height <= expected + 2,
             qPrintable(QStringLiteral("%1 against %2").arg(height).arg(expected)));
    QVERIFY(editor.SendScintilla(QsciScintillaBase::SCI_STYLEGETSIZEFRACTIONAL,
                                 QsciScintillaBase::STYLE_DEFAULT) > 0);
  }

  // The editor's text is the file's text, decoded as UTF-8 or else Latin-1,
  // with every line break CR LF; its bytes are those of the file with CR LF.
  // It starts as a fresh text: caret and view at the top, no undo step, not
  // modified, writable.
  // A text above the colour limit ("plain") has a document without styles.
  void loadedTextIsTheFilesText_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("latin1");
    QTest::addColumn<bool>("plain");
    const QByteArray latin1 = LongFile(QStringLiteral("Ende"), 100)
                                  .replace(QByteArray("äöü"), QByteArray("\xE4\xF6\xFC"));
    QTest::newRow("LF") << LongFile(QStringLiteral("Ende"), 300) << false << false;
    QTest::newRow("CR LF") << LongFile(QStringLiteral("Ende"), 300, "\r\n") << false << false;
    QTest::newRow("CR") << LongFile(QStringLiteral("Ende"), 300, "\r") << false << false;
    QByteArray mixed = LongFile(QStringLiteral("Ende"), 100);
    mixed.replace("Zeile 1", "Zeile\reins");
    mixed.replace("Zeile 2", "Zeile\r\n\rzwei\r");
    QTest::newRow("lone CR and CR LF among LF") << mixed << false << false;
    QTest::newRow("Latin-1") << latin1 << true << false;
    QTest::newRow("LF, plain") << LongFile(QStringLiteral("Ende"), 300) << false << true;
    QTest::newRow("Latin-1, plain") << latin1 << true << true;
  }
  void loadedTextIsTheFilesText() {
    QFETCH(QByteArray, file);
    QFETCH(bool, latin1);
    QFETCH(bool, plain);
    if (plain) ui_->Editor().SetColourLimit(1000);
    QVERIFY(ui_->Form().LoadSourceFile(Write(QStringLiteral("datei.php"), file)));
    ui_->WaitUntilIdle();

    // Line breaks made CR LF by hand: each CR LF, lone CR and lone LF.
    QByteArray expected;
    for (qsizetype i = 0; i < file.size(); ++i) {
      if (file[i] == '\r' || file[i] == '\n') {
        expected += "\r\n";
        if (file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n') ++i;
      } else {
        expected += file[i];
      }
    }
    QCOMPARE(ui_->Bytes(), expected);
    QCOMPARE(ui_->Editor().text(),
             latin1 ? QString::fromLatin1(expected) : QString::fromUtf8(expected));
    QCOMPARE(ui_->Code(), expected);

    QCOMPARE(ui_->Caret(), 0);
    QCOMPARE(ui_->FirstVisibleLine(), 0);
    QVERIFY(!ui_->Editor().isModified());
    QVERIFY(!ui_->Editor().isUndoAvailable());
    QVERIFY(!ui_->Editor().isReadOnly());
    ui_->Editor().undo();
    QCOMPARE(ui_->Bytes(), expected);
    // Typing works, and its undo takes back just the typing.
    ui_->Editor().setFocus();
    QTest::keyClicks(&ui_->Editor(), QStringLiteral("x"));
    QVERIFY(ui_->Bytes().startsWith('x'));
    QVERIFY(ui_->Editor().isModified());
    ui_->Editor().undo();
    QCOMPARE(ui_->Bytes(), expected);
    ui_->Editor().redo();
    QCOMPARE(ui_->Bytes(), 'x' + expected);
    QTest::keyClick(&ui_->Editor(), Qt::Key_Return);
    QCOMPARE(ui_->Bytes(), "x\r\n" + expected);
    QCOMPARE(ui_->Editor().lexer() == nullptr, plain);
    QCOMPARE((ui_->Editor().SendScintilla(QsciScintillaBase::SCI_GETDOCUMENTOPTIONS) &
              QsciScintillaBase::SC_DOCUMENTOPTION_STYLES_NONE) != 0,
             plain);
  }

  // After a plain text, a short one is coloured again; before it, the
  // plain text was not.
  void colouringFollowsTheTextSize() {
    auto styleOfClass = [this] {
      const qsizetype at = ui_->Bytes().indexOf("class");
      ui_->Editor().SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
      return ui_->Editor().SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT,
                                         static_cast<unsigned long>(at));
    };
    const QByteArray file = LongFile(QStringLiteral("Ende"), 100);
    ui_->Editor().SetColourLimit(file.size() - 1);
    QVERIFY(ui_->Form().LoadSourceFile(Write(QStringLiteral("gross.php"), file)));
    ui_->WaitUntilIdle();
    QCOMPARE(styleOfClass(), 0);
    ui_->Editor().SetColourLimit(kColourLimitBytes);
    QVERIFY(ui_->Form().LoadSourceFile(Write(QStringLiteral("klein.php"), file)));
    ui_->WaitUntilIdle();
    QVERIFY(styleOfClass() != 0);
    ui_->ClickNode(ui_->Find({"Ende"}));
    QVERIFY(ui_->AtCaret().startsWith("class Ende"));
    QCOMPARE(ui_->Editor().MarkedLine(), ui_->CaretLine());
  }

  // A load shows the new text from its start, also after the view was
  // scrolled down and to the right in the text before.
  void aLoadShowsTheTextFromItsStart() {
    auto xOffset = [this] {
      return ui_->Editor().SendScintilla(QsciScintillaBase::SCI_GETXOFFSET);
    };
    const QByteArray file = LongFile(QStringLiteral("Ende"), 300) + QByteArray(3000, 'x');
    QVERIFY(ui_->Form().LoadSourceFile(Write(QStringLiteral("breit.php"), file)));
    ui_->WaitUntilIdle();
    ui_->Editor().GoToOffset(ui_->Editor().Length());
    QVERIFY(ui_->FirstVisibleLine() > 0);
    QVERIFY(xOffset() > 0);
    for (const char* name : {"zweite.php", "breit.php"}) {
      QVERIFY(ui_->Form().LoadSourceFile(Write(QString::fromLatin1(name), file)));
      ui_->WaitUntilIdle();
      QCOMPARE(ui_->Caret(), 0);
      QCOMPARE(ui_->FirstVisibleLine(), 0);
      QCOMPARE(xOffset(), 0);
      ui_->Editor().GoToOffset(ui_->Editor().Length());
    }
  }

  // A new line typed or pasted is CR LF, and so is a line break the program
  // put in another way; the analysis gets the bytes the editor then holds.
  void typedAndPastedLineBreaksAreCrLf() {
    ui_->SetText(QString());
    ui_->Editor().setFocus();
    QTest::keyClicks(&ui_->Editor(), QStringLiteral("<?php"));
    QTest::keyClick(&ui_->Editor(), Qt::Key_Return);
    QApplication::clipboard()->setText(QStringLiteral("class A { }\nclass B { }\rclass C { }\r\n"));
    ui_->Editor().paste();
    QCOMPARE(ui_->Bytes(), "<?php\r\nclass A { }\r\nclass B { }\r\nclass C { }\r\n");

    ui_->Editor().setText(QStringLiteral("<?php\nclass D { }\rclass E { }\n"));
    ui_->Analyse();
    QCOMPARE(ui_->Bytes(), "<?php\r\nclass D { }\r\nclass E { }\r\n");
    QCOMPARE(ui_->Code(), ui_->Bytes());
    ui_->ClickNode(ui_->Find({"E"}));
    QVERIFY(ui_->AtCaret().startsWith("class E"));
  }

  // Ctrl+F opens the bar at the foot of the editor, which keeps its place;
  // Enter and F3 find the next match, Shift+F3 the previous one, both around
  // the end; any case matches; Esc closes the bar.
  void findBar() {
    // (Case counts for ASCII letters only.)
    const QByteArray text = "<?php\r\n// Grün\r\nclass Gruen { }\r\n// grün ist GRüN\r\n?>\r\n";
    ui_->SetText(QString::fromUtf8(text));
    const QRect place = ui_->Editor().geometry();
    const int viewHeight = ui_->Editor().viewport()->height();
    ui_->Editor().setFocus();
    QVERIFY(Bar().isHidden());
    Key(QKeySequence(Qt::CTRL | Qt::Key_F));
    QVERIFY(Bar().isVisible());
    QTRY_VERIFY(Bar().Field().hasFocus());
    QCOMPARE(ui_->Editor().geometry(), place);
    const QRect bar = Bar().geometry();
    QVERIFY(ui_->Editor().rect().contains(bar));
    QVERIFY(bar.top() >= ui_->Editor().viewport()->geometry().bottom());
    QCOMPARE(Bar().findChild<QLabel*>()->text(), QStringLiteral("Suchen:"));

    const QList<qsizetype> matches = {text.indexOf("Grün"), text.indexOf("grün"),
                                      text.indexOf("GRüN")};
    QTest::keyClicks(&Bar().Field(), QStringLiteral("gr"));
    Bar().Field().insert(QStringLiteral("ün"));
    QTest::keyClick(&Bar().Field(), Qt::Key_Return);
    auto selected = [this] {
      return ui_->Editor().SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART);
    };
    QCOMPARE(selected(), matches[0]);
    QCOMPARE(ui_->Editor().selectedText(), QStringLiteral("Grün"));
    Key(QKeySequence(Qt::Key_F3));
    QCOMPARE(selected(), matches[1]);
    Key(QKeySequence(Qt::Key_F3));
    QCOMPARE(selected(), matches[2]);
    Key(QKeySequence(Qt::Key_F3));  // around the end
    QCOMPARE(selected(), matches[0]);
    Key(QKeySequence(Qt::SHIFT | Qt::Key_F3));  // around the start
    QCOMPARE(selected(), matches[2]);
    QTest::keyClick(&Bar().Field(), Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(selected(), matches[1]);

    Bar().Field().setText(QStringLiteral("fehlt"));
    Key(QKeySequence(Qt::Key_F3));
    QCOMPARE(Bar().Status(), QStringLiteral("Nicht gefunden"));
    QCOMPARE(selected(), matches[1]);

    QTest::keyClick(&Bar().Field(), Qt::Key_Escape);
    QVERIFY(Bar().isHidden());
    QTRY_VERIFY(ui_->Editor().hasFocus());
    QCOMPARE(ui_->Editor().viewport()->height(), viewHeight);
    // F3 with the bar closed finds the last text again.
    Bar().Field().setText(QStringLiteral("class"));
    Key(QKeySequence(Qt::Key_F3));
    QCOMPARE(selected(), text.indexOf("class"));

    // The editor takes Esc also while the focus is in the text, not in the
    // bar's field.
    Key(QKeySequence(Qt::CTRL | Qt::Key_F));
    QVERIFY(Bar().isVisible());
    ui_->Editor().setFocus();
    QTRY_VERIFY(ui_->Editor().hasFocus());
    QTest::keyClick(&ui_->Editor(), Qt::Key_Escape);
    QVERIFY(Bar().isHidden());
    QVERIFY(ui_->Editor().hasFocus());
  }

  // The same in a Latin-1 text: the typed text is searched as its Latin-1
  // bytes.
  void findInALatin1Text() {
    const QByteArray file = "<?php\r\n// K\xe4se\r\nclass K\xe4se { }\r\n";
    QVERIFY(ui_->Form().LoadSourceFile(Write(QStringLiteral("latin1.php"), file)));
    ui_->WaitUntilIdle();
    ui_->Editor().setFocus();
    Key(QKeySequence(Qt::CTRL | Qt::Key_F));
    QTest::keyClicks(&Bar().Field(), QStringLiteral("class K"));
    Bar().Field().insert(QStringLiteral("äse"));
    QTest::keyClick(&Bar().Field(), Qt::Key_Return);
    QCOMPARE(ui_->Editor().SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART),
             file.indexOf("class"));
    QCOMPARE(ui_->Editor().selectedText(), QStringLiteral("class Käse"));
  }

  // Ctrl+G asks for a line; Enter puts the caret at its start, centred and
  // marked, and closes the bar. A number that is no line says the range.
  void goToLine() {
    ui_->SetText(QString::fromUtf8(LongFile(QStringLiteral("Ende"), 1000)));
    ui_->Editor().setFocus();
    Key(QKeySequence(Qt::CTRL | Qt::Key_G));
    QVERIFY(Bar().isVisible());
    QCOMPARE(Bar().findChild<QLabel*>()->text(), QStringLiteral("Gehe zu Zeile:"));
    QTRY_VERIFY(Bar().Field().hasFocus());
    for (const char* wrong : {"0", "1007", "zehn"}) {
      Bar().Field().setText(QString::fromLatin1(wrong));
      QTest::keyClick(&Bar().Field(), Qt::Key_Return);
      QVERIFY2(Bar().isVisible(), wrong);
      QCOMPARE(Bar().Status(), QStringLiteral("Zeile 1 bis 1006"));
    }
    Bar().Field().setText(QStringLiteral("500"));
    QTest::keyClick(&Bar().Field(), Qt::Key_Return);
    QVERIFY(Bar().isHidden());
    QCOMPARE(ui_->CaretLine(), 499);
    QVERIFY(ui_->AtCaret().startsWith("// Zeile 498:"));
    QVERIFY(qAbs(499 - (ui_->FirstVisibleLine() + ui_->LinesOnScreen() / 2)) <= 1);
    QCOMPARE(ui_->Editor().MarkedLine(), 499);
    QTRY_VERIFY(ui_->Editor().hasFocus());
  }

  // Each analysis shows a new model; nothing of the old one is left in the
  // view.
  void reanalysisSwapsTheTree() {
    ui_->SetText(QStringLiteral("<?php\nclass Alt { }\n"));
    ui_->Analyse();
    const QAbstractItemModel* before = &ui_->Model();
    const QPersistentModelIndex old = ui_->Find({"Alt"});
    QVERIFY(old.isValid());
    ui_->Tree().setCurrentIndex(old);

    ui_->SetText(QStringLiteral("<?php\nclass Neu { function f() { } }\n"));
    ui_->Analyse();
    QVERIFY(&ui_->Model() != before);
    QVERIFY(!old.isValid());
    QVERIFY(!ui_->Tree().currentIndex().isValid());
    QVERIFY(!ui_->Find({"Alt"}).isValid());
    const QModelIndex method = ui_->Find({"Neu", "Public", "function f()"});
    QVERIFY(method.isValid());
    QVERIFY(ui_->Tree().isExpanded(method.parent()));
    ui_->ClickNode(method);
    QVERIFY(ui_->AtCaret().startsWith("function f()"));

    // The same text once more: again a new model, with the same tree.
    const QString tree = ui_->Dump();
    const QAbstractItemModel* previous = &ui_->Model();
    const QPersistentModelIndex shown = ui_->Find({"Neu"});
    ui_->Analyse();
    QVERIFY(&ui_->Model() != previous);
    QVERIFY(!shown.isValid());
    QCOMPARE(ui_->Dump(), tree);
    ui_->SetCaret(0);
    ui_->ClickNode(ui_->Find({"Neu", "Public", "function f()"}));
    QVERIFY(ui_->AtCaret().startsWith("function f()"));
  }

  // A tree of 100,000 nodes replaced while the user scrolls it: every node
  // the view then shows belongs to the new tree, and leads to its
  // declaration in the new text.
  void largeTreeSwappedWhileScrolling() {
    auto text = [](const char* name) {
      QByteArray php = "<?php\r\n";
      for (int i = 0; i < 20000; ++i)
        php += QByteArray("class ") + name + QByteArray::number(i) + " { }\r\n";
      return php;
    };
    ui_->SetText(QString::fromLatin1(text("Alt")));
    ui_->Analyse();
    QVERIFY(static_cast<TStructureModel&>(ui_->Model()).NodeCount() >= 100000);
    QScrollBar& scroll = *ui_->Tree().verticalScrollBar();
    scroll.setValue(scroll.maximum() / 2);

    ui_->SetText(QString::fromLatin1(text("Neu")));
    ui_->Click("btnInspectSource");
    for (int step = 0; ui_->Form().IsBusy(); ++step) {
      scroll.setValue((step * 997) % (scroll.maximum() + 1));
      QTest::qWait(1);
    }
    QTRY_VERIFY(scroll.maximum() > 0);
    scroll.setValue(scroll.maximum() / 3);
    const QPoint middle(30, ui_->Tree().viewport()->height() / 2);
    QTRY_VERIFY(ui_->Tree().indexAt(middle).isValid());
    const QModelIndex shown = ui_->Tree().indexAt(middle);
    QModelIndex top = shown;
    while (top.parent().isValid()) top = top.parent();
    QVERIFY2(top.data().toString().startsWith(QStringLiteral("Neu")),
             qPrintable(top.data().toString()));
    ui_->ClickNode(top);
    QVERIFY(ui_->AtCaret().startsWith("class " + top.data().toString().toLatin1() + " {"));
  }
};

QTEST_MAIN(EditorTest)
#include "editor_test.moc"
