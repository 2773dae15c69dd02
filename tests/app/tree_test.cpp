// The tree beside the editor while the user works in the text: it says when
// it is out of date, a click finds the declaration where it is now (or says
// it is gone), it analyses again when typing pauses if asked to, it follows
// the caret, it can be filtered and searched by name, every kind has its
// icon, and the splitter sets its width. Also the editor's colours at any
// size and its find bar with texts that used to freeze or fool it.
#include <cstdint>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "app/find_bar.h"
#include "app/kind_icons.h"
#include "app/tree_sync.h"
#include "engine/source.h"
#include "form_driver.h"

using namespace quarvel;
using namespace quarvel::app;

namespace {

// The worked example of the tree, one declaration of each kind the
// patterns know.
const QString kSample = QStringLiteral(
    "<?php\n"
    "include_once 'lib.php';\n"
    "define('VERSION', '1.0');\n"
    "interface Shape {\n"
    "  const SIDES = '0';\n"
    "  public function area();\n"
    "}\n"
    "class Square extends Base implements Shape {\n"
    "  private static $count = 0;\n"
    "  public function area() { return 1; }\n"
    "}\n"
    "function tool($a, $b = 2) { }\n"
    "?>\n");

const QStringList kSquare{QStringLiteral("Square (Base) [Shape]")};

}  // namespace

class TreeTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  std::unique_ptr<TFormDriver> ui_;

  QLineEdit& Filter() { return ui_->Get<QLineEdit>("edTreeFilter"); }
  QLabel& State() { return ui_->Get<QLabel>("lbTreeState"); }
  QCheckBox& Auto() { return ui_->Get<QCheckBox>("cbAutoAnalyse"); }
  TFindBar& Bar() { return *ui_->Editor().Bar(); }
  void Key(QKeySequence key) { QTest::keySequence(QApplication::focusWidget(), key); }

  // Inserts `text` (line breaks CR LF) before the first `before` in the
  // editor, as one edit of the user's.
  void InsertBefore(const QByteArray& before, const QByteArray& text) {
    const qsizetype at = ui_->Bytes().indexOf(before);
    QVERIFY(at >= 0);
    ui_->Editor().SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, static_cast<std::uintptr_t>(at),
                                WithCrLf(text).constData());
  }
  qint64 Offset(const QByteArray& text) { return ui_->Bytes().indexOf(text); }
  // The labels of the nodes the view shows, each before its children,
  // indented two blanks per depth.
  QStringList Shown() {
    QStringList shown;
    for (const QModelIndex& node : ui_->AllNodes()) {
      int depth = 0;
      for (QModelIndex up = node.parent(); up.isValid(); up = up.parent()) ++depth;
      shown << QString(depth * 2, u' ') + node.data().toString();
    }
    return shown;
  }
  QString CurrentLabel() { return ui_->Tree().currentIndex().data().toString(); }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    // No icon theme: every icon is the drawn one, as on Windows.
    QIcon::setThemeName(QStringLiteral("quarvel-ohne-thema"));
    QIcon::setFallbackThemeName(QStringLiteral("quarvel-ohne-thema"));
  }

  void init() {
    ui_ = std::make_unique<TFormDriver>();
    ui_->CheckSyntax().setChecked(false);
    ui_->SetText(kSample);
  }

  void cleanup() {
    QCOMPARE(ui_->Dialogs().Unexpected, 0);
    QCOMPARE(ui_->Dialogs().Count(QStringLiteral("error")), 0);
    ui_.reset();
  }

  // After edits, the tree is marked out of date, and a click puts the caret
  // on the declaration where it is now. A method added, analysed and taken
  // back by undo is reported gone, and the caret stays where it was: it
  // once landed on whatever line now had the method's old offset.
  void clickFindsTheDeclarationWhereItIsNow() {
    ui_->Analyse();
    QVERIFY(State().text().isEmpty());
    // Each node, and whether the lines added before "interface Shape" move
    // its declaration (the interface's begins right where they go).
    const QList<std::pair<QStringList, bool>> nodes = {
        {{"Methoden ohne Klassenbezug", "function tool($a, $b = 2)"}, true},
        {{kSquare[0], "Public", "public function area()"}, true},
        {{kSquare[0], "Private", "private static $count = 0; [statisch]"}, true},
        {{"Include Dateien", "include_once =>  'lib.php'"}, false},
        {{"Interfaces", "Shape"}, true}};
    QList<qint64> before;
    for (const auto& [path, moves] : nodes) {
      ui_->ClickNode(ui_->Find(path));
      before << ui_->Caret();
    }
    const QByteArray added = WithCrLf("// eine Zeile mehr\n// und noch eine\n");
    InsertBefore("interface Shape", added);
    QCOMPARE(State().text(), QStringLiteral("Baum veraltet"));
    for (qsizetype i = 0; i < nodes.size(); ++i) {
      ui_->ClickNode(ui_->Find(nodes[i].first));
      QCOMPARE(ui_->Caret(), before[i] + (nodes[i].second ? added.size() : 0));
    }

    InsertBefore("}\r\nfunction tool", "  public function neu() { }\n");
    ui_->Analyse();
    QVERIFY(State().text().isEmpty());
    QVERIFY(ui_->Find({kSquare[0], "Public", "public function neu()"}).isValid());
    ui_->Editor().undo();
    QVERIFY(!ui_->Bytes().contains("neu"));
    QCOMPARE(State().text(), QStringLiteral("Baum veraltet"));
    ui_->SetCaret(3);
    ui_->ClickNode(ui_->Find({kSquare[0], "Public", "public function neu()"}));
    QCOMPARE(ui_->Caret(), 3);
    QCOMPARE(State().text(), QStringLiteral("„neu“ steht nicht mehr im Text"));
    // The class around it is still found.
    ui_->ClickNode(ui_->Find(kSquare));
    QCOMPARE(ui_->Caret(), Offset("class Square"));

    // A declaration whose first character was deleted is gone too.
    const qint64 tool = Offset("function tool");
    ui_->Editor().SendScintilla(QsciScintillaBase::SCI_DELETERANGE,
                                static_cast<unsigned long>(tool), 1L);
    ui_->SetCaret(3);
    ui_->ClickNode(ui_->Find({"Methoden ohne Klassenbezug", "function tool($a, $b = 2)"}));
    QCOMPARE(ui_->Caret(), 3);
    // A new analysis makes the tree up to date again.
    ui_->Analyse();
    QVERIFY(State().text().isEmpty());
  }

  // "Automatisch analysieren", off at the start, analyses once typing
  // pauses, without the interpreter (here a stand-in that leaves a mark),
  // even with "Syntax prüfen" ticked.
  void automaticAnalysisWhenTypingPauses() {
    // A stand-in interpreter leaves a mark when it runs (a shell script: not
    // on Windows, where any check writes to the output pane all the same).
    const QString mark = dir_.filePath(QStringLiteral("gelaufen"));
#ifndef Q_OS_WIN
    const QString interpreter = dir_.filePath(QStringLiteral("php-markiert"));
    WriteFile(interpreter, ("#!/bin/sh\ntouch '" + mark + "'\necho 'Keine Fehler'\n").toUtf8(),
              true);
    ui_->ChooseInterpreter(interpreter);
#endif
    ui_->Analyse();
    QVERIFY(!Auto().isChecked());
    QCOMPARE(Auto().text(), QStringLiteral("Automatisch analysieren"));
    ui_->CheckSyntax().setChecked(true);

    ui_->Editor().setFocus();
    ui_->SetCaret(Offset("?>"));
    QTest::keyClicks(&ui_->Editor(), QStringLiteral("class Neu { }"));
    // Off: the pause passes and nothing is analysed.
    QTest::qWait(kAutoAnalysisPauseMs * 2);
    QVERIFY(!ui_->Find({"Neu"}).isValid());
    QCOMPARE(State().text(), QStringLiteral("Baum veraltet"));

    Auto().setChecked(true);
    QTRY_VERIFY_WITH_TIMEOUT(ui_->Find({"Neu"}).isValid(), 10000);
    ui_->WaitUntilIdle();
    QVERIFY(State().text().isEmpty());
    // The title keeps the mark of the unsaved edit beside the new timing.
    QVERIFY(ui_->Form().windowTitle().startsWith(u'*'));
    QVERIFY(ui_->Form().windowTitle().endsWith(QStringLiteral(" ms analysiert]")));
    QVERIFY(!QFile::exists(mark));
    QVERIFY(ui_->Output().toPlainText().isEmpty());
    QVERIFY(ui_->Editor().hasFocus());
    // Typed on: analysed again.
    QTest::keyClicks(&ui_->Editor(), QStringLiteral(" class Zwei { }"));
    QTRY_VERIFY_WITH_TIMEOUT(ui_->Find({"Zwei"}).isValid(), 10000);
    ui_->WaitUntilIdle();
    QVERIFY(!QFile::exists(mark));
    // The button still runs the check.
    ui_->Analyse();
    QVERIFY(!ui_->Output().toPlainText().isEmpty());
#ifndef Q_OS_WIN
    QVERIFY(QFile::exists(mark));
    QCOMPARE(ui_->Output().toPlainText(), QStringLiteral("Keine Fehler"));
#endif
  }

  // The innermost declaration around the caret is selected, the focus
  // stays in the editor; also after edits moved the declarations.
  void treeFollowsTheCaret() {
    ui_->Analyse();
    ui_->Editor().setFocus();
    QTRY_VERIFY(ui_->Editor().hasFocus());
    const struct {
      QByteArray at;
      QString label;
    } cases[] = {
        {"return 1", QStringLiteral("public function area()")},
        {"$b = 2", QStringLiteral("function tool($a, $b = 2)")},
        {"static $count", QStringLiteral("private static $count = 0; [statisch]")},
        {"SIDES", QStringLiteral("SIDES = 0")},
        {"'lib.php'", QStringLiteral("include_once =>  'lib.php'")},
    };
    for (const auto& c : cases) {
      ui_->SetCaret(Offset(c.at));
      QTRY_COMPARE(CurrentLabel(), c.label);
      QVERIFY(ui_->Editor().hasFocus());
    }
    // Outside any declaration: nothing is selected.
    ui_->SetCaret(1);
    QTRY_VERIFY(!ui_->Tree().currentIndex().isValid());
    // Lines added above: the same declaration by its new place.
    InsertBefore("interface Shape", "// neu\n// neu\n// neu\n");
    ui_->SetCaret(Offset("return 1"));
    QTRY_COMPARE(CurrentLabel(), QStringLiteral("public function area()"));
    QCOMPARE(ui_->Tree().currentIndex().parent().parent().data().toString(), kSquare[0]);
  }

  // The filter shows the nodes whose name holds the text, with their
  // parents; the labels' modifiers are no part of the name. Ctrl+Shift+F
  // goes to it, Esc empties it.
  void filterShowsMatchingNamesWithTheirParents() {
    ui_->Analyse();
    ui_->Editor().setFocus();
    Key(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    QTRY_VERIFY(Filter().hasFocus());
    QTest::keyClicks(&Filter(), QStringLiteral("ARE"));
    QCOMPARE(Shown(), (QStringList{"Interfaces", "  Shape", "    Public",
                                   "      public function area()", kSquare[0], "  Public",
                                   "    public function area()"}));
    Filter().setText(QStringLiteral("count"));
    QCOMPARE(Shown(), (QStringList{kSquare[0], "  Private",
                                   "    private static $count = 0; [statisch]"}));
    Filter().setText(QStringLiteral("lib"));
    QCOMPARE(Shown(), (QStringList{"Include Dateien", "  include_once =>  'lib.php'"}));
    Filter().setText(QStringLiteral("public"));
    QCOMPARE(Shown(), QStringList{});
    // A click on a filtered node navigates as usual.
    Filter().setText(QStringLiteral("tool"));
    ui_->ClickNode(ui_->Find({"Methoden ohne Klassenbezug", "function tool($a, $b = 2)"}));
    QCOMPARE(ui_->Caret(), Offset("function tool"));
    // A new analysis keeps the filter.
    ui_->Analyse();
    QCOMPARE(Shown(), (QStringList{"Methoden ohne Klassenbezug", "  function tool($a, $b = 2)"}));

    Filter().setFocus();
    QTest::keyClick(&Filter(), Qt::Key_Escape);
    QVERIFY(Filter().text().isEmpty());
    QCOMPARE(ui_->Model().rowCount(), 5);
    QCOMPARE(ui_->AllNodes().size(), std::size_t{23});
  }

  // Type-ahead goes by the declaration's name, not by the label's first
  // word ("public").
  void typeAheadMatchesTheName() {
    ui_->Analyse();
    ui_->Tree().setFocus();
    ui_->Tree().setCurrentIndex(ui_->Model().index(0, 0));
    QTest::keyClicks(&ui_->Tree(), QStringLiteral("are"));
    QCOMPARE(CurrentLabel(), QStringLiteral("public function area()"));
    QCOMPARE(ui_->Tree().currentIndex().parent().parent().data().toString(),
             QStringLiteral("Shape"));
    // The same letter again: the next one of that name.
    QTest::qWait(QApplication::keyboardInputInterval() + 100);
    QTest::keyClicks(&ui_->Tree(), QStringLiteral("a"));
    QCOMPARE(CurrentLabel(), QStringLiteral("public function area()"));
    QCOMPARE(ui_->Tree().currentIndex().parent().parent().data().toString(), kSquare[0]);
    QTest::qWait(QApplication::keyboardInputInterval() + 100);
    QTest::keyClicks(&ui_->Tree(), QStringLiteral("co"));  // $count, without its "$"
    QCOMPARE(CurrentLabel(), QStringLiteral("private static $count = 0; [statisch]"));
    QTest::qWait(QApplication::keyboardInputInterval() + 100);
    QTest::keyClicks(&ui_->Tree(), QStringLiteral("p"));  // no name begins so
    QCOMPARE(CurrentLabel(), QStringLiteral("private static $count = 0; [statisch]"));
  }

  // Each kind has its icon; without an icon theme the program draws them,
  // each kind in a look of its own. Parameter nodes have none.
  void eachKindHasItsIcon() {
    ui_->Analyse();
    for (const QModelIndex& node : ui_->AllNodes()) {
      const int kind = node.data(kKindRole).toInt();
      const QVariant icon = node.data(Qt::DecorationRole);
      if (kind == kParameterNode) {
        QVERIFY2(!icon.isValid(), qPrintable(node.data().toString()));
      } else {
        QVERIFY2(!icon.value<QIcon>().isNull(), qPrintable(node.data().toString()));
      }
    }
    QCOMPARE(ui_->Find({kSquare[0]}).data(kKindRole).toInt(), int(TEntityKind::Class));
    QCOMPARE(ui_->Find({"Interfaces", "Shape"}).data(kKindRole).toInt(),
             int(TEntityKind::Interface));

    const TEntityKind kinds[] = {TEntityKind::Include,  TEntityKind::Define,
                                 TEntityKind::Function, TEntityKind::Interface,
                                 TEntityKind::Class,    TEntityKind::Variable,
                                 TEntityKind::ClassMethod, TEntityKind::Trait,
                                 TEntityKind::Enum};
    QList<QImage> drawn;
    for (const TEntityKind kind : kinds) {
      const QImage image = KindIcon(kind).pixmap(16, 16).toImage();
      QCOMPARE(image, DrawnKindIcon(kind).pixmap(16, 16).toImage());
      QVERIFY(qAlpha(image.pixel(8, 8)) > 0);
      QVERIFY2(!drawn.contains(image), ThemeIconName(kind));
      drawn << image;
    }
  }

  // The editor and the tree's column keep their places in the window; the
  // splitter between them sets the column's width, which it keeps when the
  // window grows.
  void splitterSetsTheTreesWidth() {
    auto place = [this](const char* name) {
      QWidget& widget = ui_->Get<QWidget>(name);
      return QRect(widget.mapTo(&ui_->Form(), QPoint(0, 0)), widget.size());
    };
    QCOMPARE(place("SourceCode"), QRect(8, 8, 575, 488));
    QCOMPARE(place("pnTree"), QRect(590, 8, 266, 488));
    QVERIFY(place("edTreeFilter").bottom() < place("twTree").top());
    QVERIFY(place("twTree").bottom() < place("cbAutoAnalyse").top());
    QVERIFY(place("pnTree").contains(place("cbAutoAnalyse")));

    auto& splitter = ui_->Get<QSplitter>("spEditorTree");
    splitter.setSizes({475, 366});
    QCOMPARE(place("pnTree"), QRect(490, 8, 366, 488));
    ui_->Form().resize(1062, 709);
    QTRY_COMPARE(ui_->Form().size(), QSize(1062, 709));
    QCOMPARE(place("SourceCode"), QRect(8, 8, 675, 588));
    QCOMPARE(place("pnTree"), QRect(690, 8, 366, 588));
  }

  // A filter over 200,000 nodes, narrowed, widened and emptied: emptying
  // it once crashed the window, the filter putting back the rows one by one
  // beside the view's persistent indexes.
  void filterOnALargeTree() {
    QString text = QStringLiteral("<?php\n");
    for (int i = 0; i < 20000; ++i) {
      text += QStringLiteral("class K%1 { public $v%1 = 1; function a%1($x) { } "
                             "function b%1() { } function c%1() { } }\n")
                  .arg(i);
    }
    ui_->SetText(text);
    ui_->Analyse();
    const std::size_t all = ui_->AllNodes().size();
    QCOMPARE(all, std::size_t{200004});
    // "b1" is in the names b1, b10 to b19, ... b10000 to b19999: each with
    // its class and group.
    for (const auto& [filter, shown] : {std::pair{"b1", std::size_t{3 * 11111}},
                                        std::pair{"b12", std::size_t{3 * 1111}},
                                        std::pair{"b", std::size_t{3 * 20000}},
                                        std::pair{"", all}}) {
      Filter().setText(QString::fromLatin1(filter));
      QCOMPARE(ui_->AllNodes().size(), shown);
    }
  }

  // A text far above the old colour limit (256 KB) is coloured, also at its
  // end right after a jump there.
  void longTextsAreColoured() {
    QByteArray file = "<?php\n";
    while (file.size() < (1 << 20)) file += "// Kommentarzeile mit etwas Text darin\n";
    file += "class Ende { }\n?>\n";
    const QString path = dir_.filePath(QStringLiteral("lang.php"));
    WriteFile(path, file);
    QVERIFY(ui_->Form().LoadSourceFile(path));
    ui_->WaitUntilIdle();
    QVERIFY(ui_->Editor().lexer() != nullptr);
    ui_->ClickNode(ui_->Find({"Ende"}));
    const auto at = static_cast<unsigned long>(Offset("class Ende"));
    QTRY_VERIFY(ui_->Editor().SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, at) != 0);
    QVERIFY(ui_->Editor().SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, at) !=
            ui_->Editor().SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, at - 3));
  }

  // A character Latin-1 cannot hold is not in a Latin-1 text: it once
  // became "?" and found the one of "<?php".
  void findACharacterTheTextCannotHold() {
    const QString path = dir_.filePath(QStringLiteral("latin1.php"));
    WriteFile(path, "<?php\n$preis = '10 EUR f\xfcr K\xe4se';\n");
    QVERIFY(ui_->Form().LoadSourceFile(path));
    ui_->WaitUntilIdle();
    QCOMPARE(ui_->Editor().Encoding(), TTextEncoding::Latin1);
    ui_->Editor().setFocus();
    Key(QKeySequence(Qt::CTRL | Qt::Key_F));
    Bar().Field().setText(QStringLiteral("€"));
    QTest::keyClick(&Bar().Field(), Qt::Key_Return);
    QCOMPARE(Bar().Status(), QStringLiteral("Nicht gefunden"));
    QCOMPARE(ui_->Editor().selectedText(), QString());
    Bar().Field().setText(QStringLiteral("KÄSE"));  // Ä is no ASCII letter
    QTest::keyClick(&Bar().Field(), Qt::Key_Return);
    QCOMPARE(Bar().Status(), QStringLiteral("Nicht gefunden"));
    Bar().Field().setText(QStringLiteral("KäSE"));
    QTest::keyClick(&Bar().Field(), Qt::Key_Return);
    QCOMPARE(ui_->Editor().selectedText(), QStringLiteral("Käse"));
  }

  // A pasted search text of 1 MB is taken whole: cut to the field's old
  // limit of 32,767 characters it matched text that is not in the file.
  void findTakesASearchTextOfAnyLength() {
    const QByteArray run(32767, 'x');
    ui_->SetText(QStringLiteral("<?php\n// %1\n?>\n").arg(QString::fromLatin1(run)));
    ui_->Editor().setFocus();
    Key(QKeySequence(Qt::CTRL | Qt::Key_F));
    const QString pasted = QString::fromLatin1(run) + QString(1 << 20, u'y');
    QApplication::clipboard()->setText(pasted);
    Bar().Field().paste();
    QCOMPARE(Bar().Text().size(), pasted.size());
    QTest::keyClick(&Bar().Field(), Qt::Key_Return);
    QCOMPARE(Bar().Status(), QStringLiteral("Nicht gefunden"));
    QCOMPARE(ui_->Editor().selectedText(), QString());
  }

  // Above the foreground limit a search runs in the background: the call
  // returns at once, the bar says so, and the match is selected when it
  // ends. A 32 K search text over a 100 K line once froze the window.
  void longSearchesRunInTheBackground() {
    const QByteArray line(100000, 'a');
    ui_->SetText(QStringLiteral("<?php\n// %1\n?>\n").arg(QString::fromLatin1(line)));
    ui_->Editor().SetForegroundSearchLimit(0);
    ui_->Editor().setFocus();
    Key(QKeySequence(Qt::CTRL | Qt::Key_F));
    const qint64 lineStart = Offset("aaa");
    for (const bool present : {false, true}) {
      QString needle = QString(32767, u'a') + (present ? u'a' : u'b');
      Bar().Field().setText(needle);
      ui_->SetCaret(0);
      QVERIFY(!ui_->Editor().FindNext());
      QVERIFY(ui_->Editor().IsSearching());
      QCOMPARE(Bar().Status(), QStringLiteral("Suche läuft … (Esc bricht ab)"));
      QTRY_VERIFY_WITH_TIMEOUT(!ui_->Editor().IsSearching(), 30000);
      if (present) {
        QVERIFY(Bar().Status().isEmpty());
        QCOMPARE(ui_->Editor().SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART),
                 lineStart);
        QCOMPARE(ui_->Editor().selectedText().size(), 32768);
      } else {
        QCOMPARE(Bar().Status(), QStringLiteral("Nicht gefunden"));
      }
    }
    // Esc while it runs stops the search and keeps the bar; the next Esc
    // closes it.
    ui_->Editor().FindNext();
    QVERIFY(ui_->Editor().IsSearching());
    QTest::keyClick(&Bar().Field(), Qt::Key_Escape);
    QVERIFY(Bar().isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!ui_->Editor().IsSearching(), 30000);
    QTest::keyClick(&Bar().Field(), Qt::Key_Escape);
    QVERIFY(Bar().isHidden());
    Key(QKeySequence(Qt::CTRL | Qt::Key_F));
    // A result for a text edited while it was searched is not shown.
    Bar().Field().setText(QStringLiteral("aaaa"));
    ui_->SetCaret(0);
    ui_->Editor().FindNext();
    ui_->Editor().SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, std::uintptr_t{0}, "// ");
    QTRY_VERIFY_WITH_TIMEOUT(!ui_->Editor().IsSearching(), 30000);
    QCOMPARE(Bar().Status(), QStringLiteral("Text geändert: bitte erneut suchen"));
  }
};

QTEST_MAIN(TreeTest)
#include "tree_test.moc"
