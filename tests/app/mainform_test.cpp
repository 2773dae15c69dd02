// The window driven as a user drives it: typing, clicks on buttons, check
// boxes and tree nodes, files on disk, a real php and a stand-in
// interpreter; the dialogs are answered by TScriptedDialogs.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/mainform.h"
#include "app/text_encoding.h"
#include "app/translations.h"
#include "engine/process.h"
#include "engine/regex.h"
#include "engine/source.h"
#include "engine/structure_tree.h"
#include "scripted_dialogs.h"

using namespace quarvel;
using namespace quarvel::app;

namespace {

// The worked example, thirteen lines.
const QString kWorkedExample = QStringLiteral(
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

// Umlauts (and a character beyond the BMP) before, inside and after the
// declarations; the names themselves stay ASCII.
const QString kUmlauts = QStringLiteral(
    "<?php\n"
    "// Grüße aus Köln: äöü ÄÖÜ ß \U0001F600\n"
    "define('GRUEN', 'grün');\n"
    "class Baer extends Tier {\n"
    "  public $name = 'Bärbel';\n"
    "  public function fuettern($oel) { return 'Müsli'; }\n"
    "}\n"
    "function groesse() { return 'ÄÖÜ'; }\n"
    "// Ende: äöü\n"
    "?>\n");

QByteArray Latin1(const QString& text) { return text.toLatin1(); }

QString Dump(const std::vector<TTreeNode>& nodes, int depth = 0) {
  QString out;
  for (const TTreeNode& node : nodes) {
    out += QString(depth * 2, u' ') + QString::fromUtf8(node.Label) +
           QStringLiteral(" @%1\n").arg(node.Data);
    out += Dump(node.Children, depth + 1);
  }
  return out;
}

QString Dump(const QTreeWidgetItem* item, int depth) {
  QString out = QString(depth * 2, u' ') + item->text(0) +
                QStringLiteral(" @%1\n").arg(item->data(0, Qt::UserRole).toLongLong());
  for (int i = 0; i < item->childCount(); ++i) out += Dump(item->child(i), depth + 1);
  return out;
}

QString Dump(const QTreeWidget& tree) {
  QString out;
  for (int i = 0; i < tree.topLevelItemCount(); ++i) out += Dump(tree.topLevelItem(i), 0);
  return out;
}

std::vector<const QTreeWidgetItem*> AllItems(const QTreeWidget& tree) {
  std::vector<const QTreeWidgetItem*> items;
  std::vector<const QTreeWidgetItem*> stack;
  for (int i = tree.topLevelItemCount() - 1; i >= 0; --i) stack.push_back(tree.topLevelItem(i));
  while (!stack.empty()) {
    const QTreeWidgetItem* item = stack.back();
    stack.pop_back();
    items.push_back(item);
    for (int i = item->childCount() - 1; i >= 0; --i) stack.push_back(item->child(i));
  }
  return items;
}

// The node reached by following labels from the root level.
QTreeWidgetItem* Find(QTreeWidget& tree, const QStringList& path) {
  QTreeWidgetItem* found = nullptr;
  for (const QString& label : path) {
    const int count = found ? found->childCount() : tree.topLevelItemCount();
    QTreeWidgetItem* next = nullptr;
    for (int i = 0; i < count && !next; ++i) {
      QTreeWidgetItem* candidate = found ? found->child(i) : tree.topLevelItem(i);
      if (candidate->text(0) == label) next = candidate;
    }
    if (!next) return nullptr;
    found = next;
  }
  return found;
}

void WriteFile(const QString& path, const QByteArray& bytes, bool executable = false) {
  QFile file(path);
  QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
  QCOMPARE(file.write(bytes), bytes.size());
  file.close();
  if (executable) {
    QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser));
  }
}

const QString kCaptionText = QString::fromUtf8(app::kCaption);

}  // namespace

class MainFormTest : public QObject {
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
  QPlainTextEdit& Editor() { return Get<QPlainTextEdit>("SourceCode"); }
  QTreeWidget& Tree() { return Get<QTreeWidget>("twTree"); }
  QPlainTextEdit& Output() { return Get<QPlainTextEdit>("PHPOutPut"); }
  QCheckBox& CheckSyntax() { return Get<QCheckBox>("cbCheckSyntax"); }
  QCheckBox& CheckRuntime() { return Get<QCheckBox>("cbCheckForRuntimeErrors"); }
  QLabel& InterpreterLabel() { return Get<QLabel>("lbPHPEXE"); }

  void Click(const char* button) { QTest::mouseClick(&Get<QPushButton>(button), Qt::LeftButton); }
  // The analysis and the check run in the background; waits for their end.
  void WaitUntilIdle() { QTRY_VERIFY_WITH_TIMEOUT(!form_->IsBusy(), 60000); }
  void Analyse() {
    Click("btnInspectSource");
    WaitUntilIdle();
  }

  void ClickNode(QTreeWidgetItem* item) {
    QVERIFY(item);
    Tree().scrollToItem(item);
    QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {}, Tree().visualItemRect(item).center());
    QCOMPARE(Tree().currentItem(), item);
  }

  int Caret() { return Editor().textCursor().position(); }

  // Makes the interpreter at `path` the window's, through its dialog.
  void ChooseInterpreter(const QString& path) {
    dialogs_->Files.push_back(path);
    Click("btnSetPHPExe");
    QCOMPARE(InterpreterLabel().text(), QStringLiteral("PHP.EXE: ") + path);
  }

  // A stand-in interpreter that names its mode switch and fails with two
  // lines.
  QString FailingInterpreter() {
    const QString path = dir_.filePath(QStringLiteral("php-failing"));
    WriteFile(path,
              "#!/bin/sh\n"
              "echo \"Aufruf: $1\"\n"
              "echo 'PHP Parse error: syntax error in Zeile 2'\n"
              "exit 1\n",
              true);
    return path;
  }

 private slots:
  void initTestCase() { QVERIFY(dir_.isValid()); }

  void init() {
    auto dialogs = std::make_unique<TScriptedDialogs>();
    dialogs_ = dialogs.get();
    form_ = std::make_unique<TMainForm>(std::move(dialogs));
    form_->show();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  }

  void cleanup() {
    QCOMPARE(dialogs_->Unexpected, 0);
    form_.reset();
  }

  void startState() {
    QCOMPARE(form_->windowTitle(), kCaptionText);
    QVERIFY(kCaptionText.endsWith(u' '));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("PHP Quarvel Demo"));
    // Nothing is appended to the caption by the toolkit.
    QVERIFY(QGuiApplication::applicationDisplayName().isEmpty());

    QCOMPARE(Get<QPushButton>("btnInspectSource").text(), QStringLiteral("Quellcode analysieren"));
    QCOMPARE(Get<QPushButton>("btnLoadSource").text(), QStringLiteral("PHP Quellcode laden..."));
    QCOMPARE(Get<QPushButton>("btnSetPHPExe").text(), QStringLiteral("PHP.EXE bestimmen..."));
    QCOMPARE(InterpreterLabel().text(),
             QStringLiteral("PHP.EXE: ") + QString::fromStdString(DefaultPHPExe()));
    QCOMPARE(form_->Source().PHPExe(), DefaultPHPExe());
    QCOMPARE(form_->Source().ClosedBlocksOnly(), false);

    QCOMPARE(CheckSyntax().text(), QStringLiteral("Syntax prüfen"));
    QVERIFY(CheckSyntax().isChecked());
    QCOMPARE(CheckRuntime().text(), QStringLiteral("Auf Laufzeitfehler prüfen"));
    QVERIFY(!CheckRuntime().isChecked());
    QVERIFY(CheckRuntime().isEnabled());

    QCOMPARE(Tree().topLevelItemCount(), 0);
    QCOMPARE(Tree().indentation(), 19);
    QVERIFY(Output().toPlainText().isEmpty());
    QVERIFY(Output().isReadOnly());
    QVERIFY(!Editor().isReadOnly());
    for (QPlainTextEdit* pane : {&Editor(), &Output()}) {
      QCOMPARE(pane->lineWrapMode(), QPlainTextEdit::NoWrap);
      QCOMPARE(pane->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
      QCOMPARE(pane->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }

    const QStringList lines = Editor().toPlainText().split(u'\n');
    QCOMPARE(lines.size(), 18);
    QCOMPARE(lines[0], QStringLiteral("<?php"));
    QCOMPARE(lines[2], QStringLiteral("    [ %1 ] - Demo Applikation")
                           .arg(QString::fromStdString(TPHPSource::VersionText())));
    QCOMPARE(lines[3], QStringLiteral("    Geben Sie hier Ihren Code ein und "));
    QCOMPARE(lines[4], QStringLiteral("    drücken Sie \"Quellcode analysieren\", damit"));
    QCOMPARE(lines[5], QStringLiteral("    der PHP Quarvel ihn analysiert.  "));
    QCOMPARE(lines[6], QStringLiteral("    Oder drücken Sie auf \"PHP Quellcode laden...\", um"));
    QCOMPARE(lines[8], QStringLiteral("  */"));
    for (int i = 9; i < 17; ++i) QVERIFY(lines[i].isEmpty());
    QCOMPARE(lines[17], QStringLiteral("?>"));

    QCOMPARE(form_->font().pixelSize(), 11);
    QCOMPARE(Editor().font().pixelSize(), 12);
    QVERIFY(Editor().font().bold());
    QCOMPARE(Output().font(), form_->font());
  }

  void controlsFollowTheWindowEdges() {
    struct Place {
      const char* name;
      QRect design;
      QRect grown;  // client area 200 wider and 100 higher
    };
    const Place places[] = {
        {"SourceCode", {8, 8, 575, 488}, {8, 8, 775, 588}},
        {"btnInspectSource", {733, 503, 123, 25}, {933, 603, 123, 25}},
        {"twTree", {590, 8, 266, 488}, {790, 8, 266, 588}},
        {"btnLoadSource", {589, 503, 123, 25}, {789, 603, 123, 25}},
        {"btnSetPHPExe", {589, 559, 123, 25}, {789, 659, 123, 25}},
        {"PHPOutPut", {8, 503, 575, 97}, {8, 603, 775, 97}},
        {"cbCheckSyntax", {717, 563, 139, 17}, {917, 663, 139, 17}},
        {"cbCheckForRuntimeErrors", {717, 583, 147, 17}, {917, 683, 147, 17}},
        {"lbPHPEXE", {589, 543, 267, 13}, {789, 643, 267, 13}},
    };
    QCOMPARE(form_->size(), QSize(862, 609));
    for (const Place& p : places) QCOMPARE(Get<QWidget>(p.name).geometry(), p.design);
    form_->resize(1062, 709);
    QTRY_COMPARE(form_->size(), QSize(1062, 709));
    for (const Place& p : places) QCOMPARE(Get<QWidget>(p.name).geometry(), p.grown);
  }

  void tabVisitsTheControlsInOrder() {
    Editor().setFocus();
    QTRY_VERIFY(Editor().hasFocus());
    QStringList visited{QApplication::focusWidget()->objectName()};
    for (int i = 0; i < 8; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      visited << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(visited, (QStringList{"SourceCode", "btnInspectSource", "twTree", "btnLoadSource",
                                   "btnSetPHPExe", "PHPOutPut", "cbCheckSyntax",
                                   "cbCheckForRuntimeErrors", "SourceCode"}));
  }

  // The analysis button, pressed from the keyboard, has the focus again
  // when the analysis has ended (it is disabled while it runs).
  void keyboardFocusStaysOnTheAnalysisButton() {
    CheckSyntax().setChecked(false);
    auto& button = Get<QPushButton>("btnInspectSource");
    button.setFocus();
    QTRY_VERIFY(button.hasFocus());
    QTest::keyClick(&button, Qt::Key_Space);
    WaitUntilIdle();
    QVERIFY(Tree().topLevelItemCount() > 0);
    QTRY_VERIFY(button.hasFocus());
  }

  void workedExampleGivesItsTree() {
    Editor().setFocus();
    Editor().selectAll();
    QTest::keyClick(&Editor(), Qt::Key_Delete);
    for (const QString& line : kWorkedExample.split(u'\n', Qt::SkipEmptyParts)) {
      QTest::keyClicks(&Editor(), line);
      QTest::keyClick(&Editor(), Qt::Key_Return);
    }
    QCOMPARE(Editor().toPlainText(), kWorkedExample);
    Analyse();

    std::string text = kWorkedExample.toStdString();
    for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) {
      text.insert(at, 1, '\r');
    }
    QCOMPARE(form_->Source().Code(), text);
    auto at = [&](const char* start) { return QString::number(text.find(start)); };
    const QString expected =
        "Include Dateien @0\n"
        "  include_once =>  'lib.php' @" + at("include_once") + "\n"
        "Konstanten @0\n"
        "  VERSION = 1.0 @" + at("define(") + "\n"
        "Methoden ohne Klassenbezug @0\n"
        "  function tool($a, $b = 2) @" + at("function tool") + "\n"
        "    $a @0\n"
        "    $b = 2 @0\n"
        "Interfaces @0\n"
        "  Shape @" + at("interface Shape") + "\n"
        "    Konstanten @0\n"
        "      SIDES = 0 @" + at("const SIDES") + "\n"
        "    Public @0\n"
        "      public function area() @" + at("public function area();") + "\n"
        "    Private @0\n"
        "    Protected @0\n"
        "Square (Base) [Shape] @" + at("class Square") + "\n"
        "  Konstanten @0\n"
        "  Public @0\n"
        "    public function area() @" + at("public function area() {") + "\n"
        "  Private @0\n"
        "    private static $count = 0; [statisch] @" + at("private static") + "\n"
        "  Protected @0\n";
    QCOMPARE(Dump(Tree()), expected);

    // The same nodes as the engine's own tree of the same text.
    TPHPSource reference;
    reference.SetClosedBlocksOnly(false);
    reference.SetCode(text);
    QCOMPARE(Dump(Tree()), Dump(BuildStructureTree(reference)));

    for (const QTreeWidgetItem* item : AllItems(Tree())) {
      if (item->childCount() > 0) QVERIFY2(item->isExpanded(), qPrintable(item->text(0)));
    }
    QVERIFY(QRegularExpression(
                QStringLiteral("^PHP Quarvel Demo Applikation \\(Erweiterter PHP5 Support\\) "
                               "\\[Code in \\d+ ms analysiert\\]$"))
                .match(form_->windowTitle())
                .hasMatch());
  }

  void clickOnADeclarationPutsTheCaretOnIt_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("file");  // loaded from disk when not empty
    QTest::addColumn<QStringList>("node");
    QTest::addColumn<QString>("declaration");
    QTest::newRow("worked example, class")
        << kWorkedExample << QByteArray() << QStringList{"Square (Base) [Shape]"}
        << QStringLiteral("class Square extends");
    QTest::newRow("worked example, interface method")
        << kWorkedExample << QByteArray()
        << QStringList{"Interfaces", "Shape", "Public", "public function area()"}
        << QStringLiteral("public function area();");
    QTest::newRow("umlauts, constant after an emoji")
        << kUmlauts << QByteArray() << QStringList{"Konstanten", "GRUEN = grün"}
        << QStringLiteral("define('GRUEN'");
    QTest::newRow("umlauts, method after a string with umlauts")
        << kUmlauts << QByteArray() << QStringList{"Baer (Tier)", "Public", "public function fuettern($oel)"}
        << QStringLiteral("public function fuettern");
    QTest::newRow("umlauts, function between umlaut texts")
        << kUmlauts << QByteArray() << QStringList{"Methoden ohne Klassenbezug", "function groesse()"}
        << QStringLiteral("function groesse()");
    QString latin1Text = kUmlauts;
    latin1Text.remove(QStringLiteral(" \U0001F600"));
    QByteArray latin1File = Latin1(latin1Text);
    latin1File.replace("\n", "\r\n");
    QTest::newRow("Latin-1 file with CR LF, function")
        << latin1Text << latin1File << QStringList{"Methoden ohne Klassenbezug", "function groesse()"}
        << QStringLiteral("function groesse()");
    QByteArray crlfFile = kWorkedExample.toUtf8();
    crlfFile.replace("\n", "\r\n");
    QTest::newRow("CR LF file, variable")
        << kWorkedExample << crlfFile
        << QStringList{"Square (Base) [Shape]", "Private", "private static $count = 0; [statisch]"}
        << QStringLiteral("private static $count");
    QString farDown = QStringLiteral("<?php\n");
    for (int i = 0; i < 400; ++i) farDown += QStringLiteral("// Zeile %1: äöü\n").arg(i);
    farDown += QStringLiteral("class Unten { }\n?>\n");
    QTest::newRow("far down the text") << farDown << QByteArray() << QStringList{"Unten"}
                                       << QStringLiteral("class Unten");
  }
  void clickOnADeclarationPutsTheCaretOnIt() {
    QFETCH(QString, text);
    QFETCH(QByteArray, file);
    QFETCH(QStringList, node);
    QFETCH(QString, declaration);
    CheckSyntax().setChecked(false);
    if (file.isEmpty()) {
      Editor().setPlainText(text);
      Analyse();
    } else {
      const QString path = dir_.filePath(QStringLiteral("click.php"));
      WriteFile(path, file);
      QVERIFY(form_->LoadSourceFile(path));
      WaitUntilIdle();
      QCOMPARE(Editor().toPlainText(), text);
      QCOMPARE(form_->Encoding(), file.contains('\xE4') ? TTextEncoding::Latin1 : TTextEncoding::Utf8);
    }
    Tree().setFocus();

    ClickNode(Find(Tree(), node));
    QVERIFY2(form_->EditorText().mid(Caret()).startsWith(declaration),
             qPrintable(form_->EditorText().mid(Caret(), 30)));
    QVERIFY(!Editor().textCursor().hasSelection());
    QTRY_VERIFY(Editor().hasFocus());
    QVERIFY(Editor().viewport()->rect().contains(Editor().cursorRect()));

    // Every declaration node: the text at the caret, encoded for the
    // engine, is the analysed text from the node's offset on.
    const std::string& code = form_->Source().Code();
    for (const QTreeWidgetItem* item : AllItems(Tree())) {
      const qint64 offset = item->data(0, Qt::UserRole).toLongLong();
      if (offset == 0) continue;
      ClickNode(const_cast<QTreeWidgetItem*>(item));
      QCOMPARE(QByteArray::fromStdString(EncodeForEngine(form_->EditorText().mid(Caret()),
                                                         form_->Encoding())),
               QByteArray::fromStdString(code.substr(static_cast<std::size_t>(offset))));
    }
  }

  // Enter and Space on a node navigate as a click does; a line out of view
  // comes to the middle of the editor, and the declaration's line stays
  // highlighted until the caret moves.
  void keysOnANodeNavigateAndTheLineIsCentredAndHighlighted_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
    QTest::newRow("Space") << int(Qt::Key_Space);
  }
  void keysOnANodeNavigateAndTheLineIsCentredAndHighlighted() {
    QFETCH(int, key);
    CheckSyntax().setChecked(false);
    QString text = QStringLiteral("<?php\n");
    for (int i = 0; i < 1000; ++i) {
      text += i == 500 ? QStringLiteral("class Mitte { }\n") : QStringLiteral("// Zeile %1\n").arg(i);
    }
    Editor().setPlainText(text);
    Analyse();
    QVERIFY(Editor().extraSelections().isEmpty());

    Tree().setFocus();
    Tree().setCurrentItem(Find(Tree(), {"Mitte"}));
    QTest::keyClick(&Tree(), Qt::Key(key));
    QVERIFY(form_->EditorText().mid(Caret()).startsWith(QStringLiteral("class Mitte")));
    QTRY_VERIFY(Editor().hasFocus());
    const QRect caret = Editor().cursorRect();
    const int middle = Editor().viewport()->height() / 2;
    QVERIFY2(qAbs(caret.center().y() - middle) <= Editor().fontMetrics().lineSpacing(),
             qPrintable(QStringLiteral("caret at y %1, middle %2").arg(caret.center().y()).arg(middle)));
    QVERIFY(caret.width() >= 2);

    const QList<QTextEdit::ExtraSelection> highlight = Editor().extraSelections();
    QCOMPARE(highlight.size(), 1);
    QCOMPARE(highlight.front().cursor.block().text(), QStringLiteral("class Mitte { }"));
    QVERIFY(highlight.front().format.boolProperty(QTextFormat::FullWidthSelection));
    QTest::keyClick(&Editor(), Qt::Key_Down);
    QVERIFY(Editor().extraSelections().isEmpty());

    // A line already in view stays where it is.
    const int top = Editor().verticalScrollBar()->value();
    QTextCursor cursor = Editor().textCursor();
    cursor.movePosition(QTextCursor::Down, QTextCursor::MoveAnchor, 3);
    Editor().setTextCursor(cursor);
    Tree().setFocus();
    QTest::keyClick(&Tree(), Qt::Key(key));
    QVERIFY(form_->EditorText().mid(Caret()).startsWith(QStringLiteral("class Mitte")));
    QCOMPARE(Editor().verticalScrollBar()->value(), top);
  }

  // The window does not shrink below the size at which every control keeps
  // room: none overlaps another, the text panes and the tree keep a usable
  // size.
  void minimumSizeKeepsEveryControlUsable() {
    form_->resize(300, 200);
    QTRY_COMPARE(form_->size(), kMinimumClientSize);
    const char* names[] = {"SourceCode", "btnInspectSource", "twTree", "btnLoadSource", "btnSetPHPExe",
                           "PHPOutPut", "cbCheckSyntax", "cbCheckForRuntimeErrors", "lbPHPEXE"};
    for (const char* a : names) {
      const QRect place = Get<QWidget>(a).geometry();
      QVERIFY2(place.top() >= 0 && place.bottom() < form_->height(), a);
      QVERIFY2(place.left() >= 0 && place.right() < form_->width() + 2, a);  // as designed
      for (const char* b : names) {
        if (a != b) QVERIFY2(!place.intersects(Get<QWidget>(b).geometry()), qPrintable(QString(a) + " " + b));
      }
    }
    for (const char* pane : {"SourceCode", "twTree", "PHPOutPut"}) {
      QVERIFY2(Get<QWidget>(pane).width() >= 200 && Get<QWidget>(pane).height() >= 90, pane);
    }
  }

  // Qt's own buttons speak German once its translations are installed.
  void qtTextsAreGerman() {
    QVERIFY2(InstallGermanQtTranslations(*QCoreApplication::instance()),
             "Qt's translations (Debian qt6-translations-l10n) are missing");
    QMessageBox box(QMessageBox::Question, QStringLiteral("Bestätigung"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(box.button(QMessageBox::Yes)->text(), QStringLiteral("&Ja"));
    QCOMPARE(box.button(QMessageBox::No)->text(), QStringLiteral("&Nein"));
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    const QList<QPushButton*> buttons = dialog.findChildren<QPushButton*>();
    QVERIFY(std::any_of(buttons.begin(), buttons.end(), [](const QPushButton* b) {
      return b->text() == QStringLiteral("Abbrechen");
    }));
  }

  // A file too big for the editor, and an interpreter that prints far more
  // than the pane shows: each is said in German, the window stays usable,
  // the editor keeps its text.
  void tooMuchTextIsRefusedOrCut() {
    CheckSyntax().setChecked(false);
    Editor().setPlainText(kWorkedExample);
    const QString huge = dir_.filePath(QStringLiteral("riesig.php"));
    {
      QFile file(huge);
      QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      QVERIFY(file.resize(kMaxFileBytes + 1));  // sparse: no disk space taken
    }
    QVERIFY(!form_->LoadSourceFile(huge));
    QCOMPARE(dialogs_->Count("error"), 1);
    QVERIFY2(dialogs_->Calls.back().Text.contains(huge) &&
                 dialogs_->Calls.back().Text.contains(QStringLiteral("zu groß")),
             qPrintable(dialogs_->Calls.back().Text));
    QCOMPARE(Editor().toPlainText(), kWorkedExample);
    QVERIFY(!form_->IsBusy());
    QFile::remove(huge);

    // 100 MB of output: the process layer keeps 16 MiB, the pane shows the
    // first 4 MiB of it and counts the other lines.
    const QString chatty = dir_.filePath(QStringLiteral("php-chatty"));
    WriteFile(chatty, "#!/bin/sh\nyes 'Zeile der Ausgabe' | head -c 100000000\nexit 1\n", true);
    ChooseInterpreter(chatty);
    CheckSyntax().setChecked(true);
    dialogs_->Answers = {false};
    Analyse();
    QCOMPARE(dialogs_->Count("ask"), 1);
    const QString shown = Output().toPlainText();
    QVERIFY(shown.startsWith(QStringLiteral("Zeile der Ausgabe\nZeile der Ausgabe\n")));
    QVERIFY(shown.size() <= (4 << 20) + 200);
    QVERIFY2(QRegularExpression(QStringLiteral("\n… \\d+ weitere Zeilen der Ausgabe nicht angezeigt$"))
                 .match(shown)
                 .hasMatch(),
             qPrintable(shown.right(100)));
    QCOMPARE(Editor().toPlainText(), kWorkedExample);
  }

  // U+2029 and U+FDD0/U+FDD1 in a UTF-8 file break the line in the editor:
  // the engine gets the text as the editor holds it, and the positions
  // agree.
  void charactersTheEditorBreaksLinesAt() {
    CheckSyntax().setChecked(false);
    const QString path = dir_.filePath(QStringLiteral("umbruch.php"));
    WriteFile(path, QStringLiteral("<?php\n// a\u2029b\uFDD0c\uFDD1d\nclass Danach { }\n").toUtf8());
    QVERIFY(form_->LoadSourceFile(path));
    WaitUntilIdle();
    QCOMPARE(Editor().blockCount(), 7);  // the last line is empty
    QCOMPARE(QByteArray::fromStdString(form_->Source().Code()),
             QByteArray::fromStdString(EncodeForEngine(form_->EditorText(), TTextEncoding::Utf8)));
    ClickNode(Find(Tree(), {"Danach"}));
    QVERIFY(form_->EditorText().mid(Caret()).startsWith(QStringLiteral("class Danach")));
  }

  void clickOnANodeWithoutDeclarationChangesNothing() {
    CheckSyntax().setChecked(false);
    Editor().setPlainText(kWorkedExample);
    Analyse();
    QTextCursor cursor = Editor().textCursor();
    cursor.setPosition(3);
    Editor().setTextCursor(cursor);
    Tree().setFocus();
    const QStringList nodes[] = {{"Interfaces"},
                                 {"Include Dateien"},
                                 {"Square (Base) [Shape]", "Public"},
                                 {"Square (Base) [Shape]", "Konstanten"},
                                 {"Methoden ohne Klassenbezug", "function tool($a, $b = 2)", "$a"}};
    for (const QStringList& node : nodes) {
      ClickNode(Find(Tree(), node));
      QCOMPARE(Caret(), 3);
      QVERIFY(Tree().hasFocus());
    }
  }

  void clickBeyondTheEndPutsTheCaretAtTheEnd() {
    CheckSyntax().setChecked(false);
    Editor().setPlainText(kWorkedExample);
    Analyse();
    // Edited without a new analysis: the tree keeps the old offsets.
    Editor().setPlainText(QStringLiteral("<?php\n// kurz"));
    ClickNode(Find(Tree(), {"Square (Base) [Shape]"}));
    QCOMPARE(Caret(), 13);
  }

  void checkBoxesAreCoupled() {
    CheckRuntime().setChecked(true);
    QTest::mouseClick(&CheckSyntax(), Qt::LeftButton);
    QVERIFY(!CheckSyntax().isChecked());
    QVERIFY(!CheckRuntime().isEnabled());
    QVERIFY(CheckRuntime().isChecked());
    QTest::mouseClick(&CheckSyntax(), Qt::LeftButton);
    QVERIFY(CheckRuntime().isEnabled());
    QVERIFY(CheckRuntime().isChecked());
  }

  void failedCheckAsksWhetherToGoOn() {
    CheckSyntax().setChecked(false);
    Editor().setPlainText(kWorkedExample);
    Analyse();
    const QString oldTree = Dump(Tree());
    QVERIFY(Output().toPlainText().isEmpty());  // no check ran

    ChooseInterpreter(FailingInterpreter());
    CheckSyntax().setChecked(true);
    Editor().setPlainText(QStringLiteral("<?php\nclass Neu { }\n"));
    dialogs_->Answers = {false};
    form_->setWindowTitle(QStringLiteral("vorher"));
    Analyse();
    QCOMPARE(dialogs_->Count("ask"), 1);
    QCOMPARE(dialogs_->Calls.back().Title, QStringLiteral("Bestätigung"));
    QCOMPARE(dialogs_->Calls.back().Text,
             QStringLiteral("Es sind Fehler im aktuellen Code vorhanden. Vorgang fortsetzen?"));
    QCOMPARE(Output().toPlainText(),
             QStringLiteral("Aufruf: -l\nPHP Parse error: syntax error in Zeile 2"));
    QCOMPARE(Dump(Tree()), oldTree);
    QVERIFY(form_->windowTitle().startsWith(kCaptionText + "[Code in "));

    // Yes: the tree of the new text, and the run mode follows the tick.
    CheckRuntime().setChecked(true);
    dialogs_->Answers = {true};
    Analyse();
    QCOMPARE(dialogs_->Count("ask"), 2);
    QVERIFY(Output().toPlainText().startsWith(QStringLiteral("Aufruf: -f\n")));
    QVERIFY(Find(Tree(), {"Neu"}));
    QVERIFY(!Find(Tree(), {"Square (Base) [Shape]"}));
  }

  void checkWithTheRealInterpreter() {
    const QString php = QStandardPaths::findExecutable(QStringLiteral("php"));
    QVERIFY2(!php.isEmpty(), "php (Debian php-cli) is not on PATH");
    ChooseInterpreter(php);

    Editor().setPlainText(kWorkedExample);
    Analyse();
    QVERIFY2(Output().toPlainText().startsWith(QStringLiteral("No syntax errors detected in ")),
             qPrintable(Output().toPlainText()));
    QVERIFY(Find(Tree(), {"Square (Base) [Shape]"}));
    const QString goodTree = Dump(Tree());

    Editor().setPlainText(QStringLiteral("<?php\nfunction kaputt( {\n"));
    dialogs_->Answers = {false};
    Analyse();
    QCOMPARE(dialogs_->Count("ask"), 1);
    QVERIFY2(Output().toPlainText().contains(QStringLiteral("Parse error")),
             qPrintable(Output().toPlainText()));
    QCOMPARE(Dump(Tree()), goodTree);

    // A run with -f: what the script prints, umlauts included.
    CheckRuntime().setChecked(true);
    Editor().setPlainText(QStringLiteral("<?php\necho \"Grüße\\n\";\nfunction f() { }\n"));
    Analyse();
    QCOMPARE(Output().toPlainText(), QStringLiteral("Grüße"));
    QVERIFY(Find(Tree(), {"Methoden ohne Klassenbezug", "function f()"}));
  }

  void checkThatCannotRunSaysSoAndTheAnalysisGoesOn() {
    const QString interpreter = FailingInterpreter();
    ChooseInterpreter(interpreter);
    dialogs_->Answers = {true};
    Editor().setPlainText(kWorkedExample);
    Analyse();
    QCOMPARE(dialogs_->Count("ask"), 1);

    // Gone: the earlier run's lines are not shown again.
    QVERIFY(QFile::remove(interpreter));
    Editor().setPlainText(QStringLiteral("<?php\nclass Neu { }\n"));
    Analyse();
    QCOMPARE(Output().toPlainText(),
             QStringLiteral("Syntaxprüfung nicht ausgeführt: PHP-Interpreter nicht gefunden (%1)")
                 .arg(interpreter));
    QVERIFY(Find(Tree(), {"Neu"}));

    // There but not executable.
    WriteFile(interpreter, "#!/bin/sh\nexit 1\n");
    Editor().setPlainText(QStringLiteral("<?php\nclass Alt { }\n"));
    Analyse();
    QVERIFY2(Output().toPlainText().startsWith(QStringLiteral("Syntaxprüfung nicht ausgeführt (")),
             qPrintable(Output().toPlainText()));
    QCOMPARE(Output().blockCount(), 1);
    QVERIFY(Find(Tree(), {"Alt"}));
    QCOMPARE(dialogs_->Count("ask"), 1);
  }

  void choosingTheInterpreter() {
    const QString before = InterpreterLabel().text();
    const std::string exeBefore = form_->Source().PHPExe();

    dialogs_->Files = {std::nullopt, dir_.filePath("fehlt/php"), dir_.path()};
    Click("btnSetPHPExe");  // cancelled
    Click("btnSetPHPExe");  // missing
    Click("btnSetPHPExe");  // a folder
    QCOMPARE(dialogs_->Count("warn"), 2);
    for (const auto& call : dialogs_->Calls) {
      if (call.Kind == "open") {
        QCOMPARE(call.Title, QStringLiteral("PHP.exe bestimmen"));
        QCOMPARE(call.Filter, QStringLiteral("PHP.exe (php.exe php php[0-9]*)"));
        QVERIFY(call.Suffix.isEmpty());
      } else {
        QCOMPARE(call.Title, QStringLiteral("Warnung"));
        QCOMPARE(call.Text, QStringLiteral("Die angegebene Datei wurde nicht gefunden."));
      }
    }
    QCOMPARE(InterpreterLabel().text(), before);
    QCOMPARE(form_->Source().PHPExe(), exeBefore);

    // Any existing file is taken, whatever its name, with its full path.
    const QString any = dir_.filePath(QStringLiteral("irgendein Name.txt"));
    WriteFile(any, "x");
    QDir::setCurrent(dir_.path());
    dialogs_->Files = {QStringLiteral("irgendein Name.txt")};
    Click("btnSetPHPExe");
    QCOMPARE(InterpreterLabel().text(), QStringLiteral("PHP.EXE: ") + any);
    QCOMPARE(form_->Source().PHPExe(), QFile::encodeName(any).toStdString());
  }

  void loadingAFile() {
    CheckSyntax().setChecked(false);
    const QString path = dir_.filePath(QStringLiteral("umbrueche.php"));
    WriteFile(path, "<?php\rclass A { }\nfunction f() { }\r\n\r?>");

    dialogs_->Files = {std::nullopt};
    Click("btnLoadSource");
    QCOMPARE(Tree().topLevelItemCount(), 0);
    QCOMPARE(form_->windowTitle(), kCaptionText);

    dialogs_->Files = {path};
    Click("btnLoadSource");
    WaitUntilIdle();
    const auto& open = dialogs_->Calls.back();
    QCOMPARE(open.Title, QStringLiteral("PHP Datei öffnen..."));
    QCOMPARE(open.Filter, QStringLiteral("PHP-Dateien (*.php *.php3 *.php4 *.php5 *.phtml)"));
    QCOMPARE(open.Suffix, QStringLiteral("php"));
    QCOMPARE(Editor().toPlainText(), QStringLiteral("<?php\nclass A { }\nfunction f() { }\n\n?>"));
    QCOMPARE(form_->Source().Code(), "<?php\r\nclass A { }\r\nfunction f() { }\r\n\r\n?>");
    QCOMPARE(Find(Tree(), {"A"})->data(0, Qt::UserRole).toLongLong(), 7);
    QVERIFY(Find(Tree(), {"Methoden ohne Klassenbezug", "function f()"}));
    QVERIFY(form_->windowTitle().startsWith(kCaptionText + "[Code in "));
  }

  void aFileThatCannotBeReadChangesNothing() {
    CheckSyntax().setChecked(false);
    Editor().setPlainText(kWorkedExample);
    Analyse();
    const QString tree = Dump(Tree());
    const QString title = form_->windowTitle();

    const QString missing = dir_.filePath(QStringLiteral("gibt-es-nicht.php"));
    dialogs_->Files = {missing, dir_.path()};
    Click("btnLoadSource");
    Click("btnLoadSource");
    QCOMPARE(dialogs_->Count("error"), 2);
    QVERIFY(dialogs_->Calls[1].Text.contains(missing));
    QVERIFY(dialogs_->Calls[3].Text.contains(dir_.path()));
    QCOMPARE(Editor().toPlainText(), kWorkedExample);
    QCOMPARE(Dump(Tree()), tree);
    QCOMPARE(form_->windowTitle(), title);
  }

  // A binary file is loaded as text all the same, with a notice above the
  // interpreter's lines.
  void binaryFileIsLoadedWithANotice() {
    ChooseInterpreter(FailingInterpreter());
    const QString path = dir_.filePath(QStringLiteral("bild.php"));
    QByteArray bytes("<?php class Bild { } ?>\x00\x01\xff\xd8\x00JFIF", 33);
    WriteFile(path, bytes);
    dialogs_->Answers = {true, true};
    QVERIFY(form_->LoadSourceFile(path));
    WaitUntilIdle();
    QCOMPARE(form_->Source().Code(), bytes.toStdString());
    QVERIFY(Find(Tree(), {"Bild"}));
    const QStringList lines = Output().toPlainText().split(u'\n');
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines[0].startsWith(QStringLiteral("Hinweis: Die Datei \"%1\" enthält Nullbytes").arg(path)),
             qPrintable(lines[0]));
    QCOMPARE(lines[1], QStringLiteral("Aufruf: -l"));

    // Only for the file it was loaded with.
    Analyse();
    QCOMPARE(Output().toPlainText().split(u'\n').size(), 2);
  }

  // A search that exhausts the regex library's match limit: its message is
  // shown; caption, tree, output and editor keep their content. The same
  // text analyses completely once the limit is back.
  void regexErrorIsShownAndChangesNothing() {
    CheckSyntax().setChecked(false);
    Editor().setPlainText(kWorkedExample);
    Analyse();
    const QString tree = Dump(Tree());
    const QString title = form_->windowTitle();

    const QString changed = kWorkedExample + QStringLiteral("<?php function extra() { } ?>\n");
    Editor().setPlainText(changed);
    SetMatchLimit(5);
    Analyse();
    SetMatchLimit(0);
    QCOMPARE(dialogs_->Count("error"), 1);
    QVERIFY2(dialogs_->Calls.back().Text.contains(QStringLiteral("Unknown PCRE error code -47")),
             qPrintable(dialogs_->Calls.back().Text));
    QCOMPARE(Dump(Tree()), tree);
    QCOMPARE(form_->windowTitle(), title);
    QCOMPARE(Editor().toPlainText(), changed);

    Analyse();
    QVERIFY(Dump(Tree()).contains(QStringLiteral("function extra()")));
  }

  // The dialogs the program really shows, answered through their widgets.
  void qtDialogsAreSetUpAsAsked() {
    TQtDialogs dialogs;
    const QString typed = dir_.filePath(QStringLiteral("neu"));
    bool seen = false;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog);
      seen = true;
      QCOMPARE(dialog->windowTitle(), QStringLiteral("PHP Datei öffnen..."));
      QCOMPARE(dialog->nameFilters(), QStringList{QStringLiteral("PHP-Dateien (*.php *.phtml)")});
      QCOMPARE(dialog->defaultSuffix(), QStringLiteral("php"));
      dialog->selectFile(typed);
      static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, as the Open button does
    });
    const std::optional<QString> chosen = dialogs.OpenFile(
        form_.get(), {QStringLiteral("PHP Datei öffnen..."),
                      QStringLiteral("PHP-Dateien (*.php *.phtml)"), QStringLiteral("php")});
    QVERIFY(seen);
    QCOMPARE(chosen, std::optional<QString>(typed + ".php"));  // need not exist

    seen = false;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      QVERIFY(box);
      seen = true;
      QCOMPARE(box->windowTitle(), QStringLiteral("Bestätigung"));
      QCOMPARE(box->text(), QStringLiteral("<b>Fortsetzen?</b>"));  // shown as typed
      QCOMPARE(box->icon(), QMessageBox::Question);
      QCOMPARE(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
      box->button(QMessageBox::No)->click();
    });
    QVERIFY(!dialogs.AskYesNo(form_.get(), QStringLiteral("<b>Fortsetzen?</b>"),
                              QStringLiteral("Bestätigung")));
    QVERIFY(seen);
  }
};

QTEST_MAIN(MainFormTest)
#include "mainform_test.moc"
