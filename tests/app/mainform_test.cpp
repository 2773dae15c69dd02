// The window driven as a user drives it: typing, clicks on buttons, check
// boxes and tree nodes, files on disk, a real php and a stand-in
// interpreter; the dialogs are answered by TScriptedDialogs.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/translations.h"
#include "engine/process.h"
#include "engine/regex.h"
#include "engine/source.h"
#include "form_driver.h"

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

const QString kCaptionText = QString::fromUtf8(app::kCaption);

}  // namespace

class MainFormTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TFormDriver> ui_;
  QTemporaryDir dir_;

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

  void init() { ui_ = std::make_unique<TFormDriver>(); }

  // Where a control is in the window's client area (some sit in the tree's
  // column or in the splitter).
  QRect PlaceOf(const char* name) {
    QWidget& widget = ui_->Get<QWidget>(name);
    return QRect(widget.mapTo(&ui_->Form(), QPoint(0, 0)), widget.size());
  }

  void cleanup() {
    QCOMPARE(ui_->Dialogs().Unexpected, 0);
    ui_.reset();
  }

  void startState() {
    QCOMPARE(ui_->Form().windowTitle(), kCaptionText);
    QVERIFY(kCaptionText.endsWith(u' '));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("PHP Quarvel Demo"));
    // Nothing is appended to the caption by the toolkit.
    QVERIFY(QGuiApplication::applicationDisplayName().isEmpty());

    QCOMPARE(ui_->Get<QPushButton>("btnInspectSource").text(),
             QStringLiteral("Quellcode analysieren"));
    QCOMPARE(ui_->Get<QPushButton>("btnLoadSource").text(),
             QStringLiteral("PHP Quellcode laden..."));
    QCOMPARE(ui_->Get<QPushButton>("btnSetPHPExe").text(), QStringLiteral("PHP.EXE bestimmen..."));
    QCOMPARE(ui_->InterpreterLabel().text(),
             QStringLiteral("PHP.EXE: ") + QString::fromStdString(DefaultPHPExe()));
    QCOMPARE(ui_->Form().Source().PHPExe(), DefaultPHPExe());
    QCOMPARE(ui_->Form().Source().ClosedBlocksOnly(), false);

    QCOMPARE(ui_->CheckSyntax().text(), QStringLiteral("Syntax prüfen"));
    QVERIFY(ui_->CheckSyntax().isChecked());
    QCOMPARE(ui_->CheckRuntime().text(), QStringLiteral("Auf Laufzeitfehler prüfen"));
    QVERIFY(!ui_->CheckRuntime().isChecked());
    QVERIFY(ui_->CheckRuntime().isEnabled());
    // The analysis: the patterns unless the user chooses another.
    const QComboBox& analysis = ui_->Get<QComboBox>("cbAnalysis");
    QCOMPARE(analysis.count(), 3);
    QCOMPARE(analysis.itemText(0), QStringLiteral("Muster (PHP 5)"));
    QCOMPARE(analysis.itemText(1), QStringLiteral("Genau (PHP-Tokens)"));
    QCOMPARE(analysis.itemText(2), QStringLiteral("Abgleich"));
    QCOMPARE(analysis.currentIndex(), 0);

    QCOMPARE(ui_->Model().rowCount(), 0);
    QCOMPARE(ui_->Tree().indentation(), 19);
    QVERIFY(ui_->Output().toPlainText().isEmpty());
    QVERIFY(ui_->Output().isReadOnly());
    QVERIFY(!ui_->Editor().isReadOnly());
    QCOMPARE(ui_->Output().lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(ui_->Editor().wrapMode(), QsciScintilla::WrapNone);
    for (QAbstractScrollArea* pane :
         std::initializer_list<QAbstractScrollArea*>{&ui_->Editor(), &ui_->Output()}) {
      QCOMPARE(pane->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
      QCOMPARE(pane->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }

    // The start text, as bytes: UTF-8, lines joined by CR LF.
    QCOMPARE(ui_->Editor().Encoding(), TTextEncoding::Utf8);
    const QStringList lines = QString::fromUtf8(ui_->Bytes()).split(QStringLiteral("\r\n"));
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

    QCOMPARE(ui_->Form().font().pixelSize(), 11);
    QCOMPARE(ui_->Editor().font().pixelSize(), 12);
    QVERIFY(ui_->Editor().font().bold());
    QCOMPARE(ui_->Output().font(), ui_->Form().font());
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
        // The tree's column: the filter field, the tree, the check box of
        // the automatic analysis.
        {"pnTree", {590, 8, 266, 488}, {790, 8, 266, 588}},
        {"btnLoadSource", {589, 503, 123, 25}, {789, 603, 123, 25}},
        {"btnSetPHPExe", {589, 559, 123, 25}, {789, 659, 123, 25}},
        {"PHPOutPut", {8, 503, 575, 97}, {8, 603, 775, 97}},
        {"cbCheckSyntax", {717, 563, 139, 17}, {917, 663, 139, 17}},
        {"cbCheckForRuntimeErrors", {717, 583, 147, 17}, {917, 683, 147, 17}},
        {"lbPHPEXE", {589, 543, 267, 13}, {789, 643, 267, 13}},
        {"cbAnalysis", {589, 586, 123, 20}, {789, 686, 123, 20}},
    };
    QCOMPARE(ui_->Form().size(), QSize(862, 609));
    for (const Place& p : places) QCOMPARE(PlaceOf(p.name), p.design);
    ui_->Form().resize(1062, 709);
    QTRY_COMPARE(ui_->Form().size(), QSize(1062, 709));
    for (const Place& p : places) QCOMPARE(PlaceOf(p.name), p.grown);
  }

  void tabVisitsTheControlsInOrder() {
    ui_->Editor().setFocus();
    QTRY_VERIFY(ui_->Editor().hasFocus());
    QStringList visited{QApplication::focusWidget()->objectName()};
    for (int i = 0; i < 11; ++i) {
      // Tab indents in the editor: Ctrl+Tab leaves it.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab,
                      i == 0 ? Qt::ControlModifier : Qt::NoModifier);
      visited << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(visited, (QStringList{"SourceCode", "btnInspectSource", "edTreeFilter", "twTree",
                                   "btnLoadSource", "btnSetPHPExe", "PHPOutPut", "cbCheckSyntax",
                                   "cbCheckForRuntimeErrors", "cbAnalysis", "cbAutoAnalyse",
                                   "SourceCode"}));
  }

  // The analysis button, pressed from the keyboard, has the focus again
  // when the analysis has ended (it is disabled while it runs).
  void keyboardFocusStaysOnTheAnalysisButton() {
    ui_->CheckSyntax().setChecked(false);
    auto& button = ui_->Get<QPushButton>("btnInspectSource");
    button.setFocus();
    QTRY_VERIFY(button.hasFocus());
    QTest::keyClick(&button, Qt::Key_Space);
    ui_->WaitUntilIdle();
    QVERIFY(ui_->Model().rowCount() > 0);
    QTRY_VERIFY(button.hasFocus());
  }

  void workedExampleGivesItsTree() {
    ui_->Editor().setFocus();
    ui_->Editor().selectAll();
    QTest::keyClick(&ui_->Editor(), Qt::Key_Delete);
    for (const QString& line : kWorkedExample.split(u'\n', Qt::SkipEmptyParts)) {
      // A new line starts with the indent of the one before it: the typed
      // line replaces it with its own.
      QTest::keyClick(&ui_->Editor(), Qt::Key_Home, Qt::ShiftModifier);
      QTest::keyClicks(&ui_->Editor(), line);
      QTest::keyClick(&ui_->Editor(), Qt::Key_Return);
    }
    // Return gives CR LF; the analysis reads the editor's bytes.
    const std::string text = WithCrLf(kWorkedExample.toUtf8()).toStdString();
    QCOMPARE(ui_->Editor().Bytes(), text);
    ui_->Analyse();
    QCOMPARE(ui_->Form().Source().Code(), text);
    auto at = [&](const char* start) { return QString::number(text.find(start)); };
    const QString expected =
        "Include Dateien @0\n"
        "  include_once =>  'lib.php' @" +
        at("include_once") +
        "\n"
        "Konstanten @0\n"
        "  VERSION = 1.0 @" +
        at("define(") +
        "\n"
        "Methoden ohne Klassenbezug @0\n"
        "  function tool($a, $b = 2) @" +
        at("function tool") +
        "\n"
        "    $a @0\n"
        "    $b = 2 @0\n"
        "Interfaces @0\n"
        "  Shape @" +
        at("interface Shape") +
        "\n"
        "    Konstanten @0\n"
        "      SIDES = 0 @" +
        at("const SIDES") +
        "\n"
        "    Public @0\n"
        "      public function area() @" +
        at("public function area();") +
        "\n"
        "    Private @0\n"
        "    Protected @0\n"
        "Square (Base) [Shape] @" +
        at("class Square") +
        "\n"
        "  Konstanten @0\n"
        "  Public @0\n"
        "    public function area() @" +
        at("public function area() {") +
        "\n"
        "  Private @0\n"
        "    private static $count = 0; [statisch] @" +
        at("private static") +
        "\n"
        "  Protected @0\n";
    QCOMPARE(ui_->Dump(), expected);

    // The same nodes as the engine's own tree of the same text.
    TPHPSource reference;
    reference.SetClosedBlocksOnly(false);
    reference.SetCode(text);
    QCOMPARE(ui_->Dump(), Dump(BuildStructureTree(reference)));

    for (const QModelIndex& node : ui_->AllNodes()) {
      if (ui_->Model().hasChildren(node)) {
        QVERIFY2(ui_->Tree().isExpanded(node), qPrintable(node.data().toString()));
      }
    }
    QVERIFY(QRegularExpression(
                // Typed and not saved: the mark first.
                QStringLiteral("^\\*PHP Quarvel Demo Applikation \\(Erweiterter PHP5 Support\\) "
                               "\\[Code in \\d+ ms analysiert\\]$"))
                .match(ui_->Form().windowTitle())
                .hasMatch());
  }

  // The caret lands on the declaration's first byte, whatever the text's
  // encoding and line breaks: typed text (UTF-8), and files with LF, CR,
  // CR LF and Latin-1 bytes, whose line breaks the editor holds as CR LF.
  void clickOnADeclarationPutsTheCaretOnIt_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("load");  // from a file, else typed
    QTest::addColumn<QStringList>("node");
    QTest::addColumn<QByteArray>("declaration");
    const QByteArray worked = kWorkedExample.toUtf8();
    const QByteArray umlauts = kUmlauts.toUtf8();
    QTest::newRow("worked example, class")
        << worked << false << QStringList{"Square (Base) [Shape]"}
        << QByteArray("class Square extends");
    QTest::newRow("worked example, interface method")
        << worked << false << QStringList{"Interfaces", "Shape", "Public", "public function area()"}
        << QByteArray("public function area();");
    QTest::newRow("UTF-8, constant after an emoji")
        << umlauts << false << QStringList{"Konstanten", "GRUEN = grün"}
        << QByteArray("define('GRUEN'");
    QTest::newRow("UTF-8, method after a string with umlauts")
        << umlauts << false
        << QStringList{"Baer (Tier)", "Public", "public function fuettern($oel)"}
        << QByteArray("public function fuettern");
    QTest::newRow("UTF-8 file with LF, function between umlaut texts")
        << umlauts << true << QStringList{"Methoden ohne Klassenbezug", "function groesse()"}
        << QByteArray("function groesse()");
    QString latin1 = kUmlauts;
    latin1.remove(QStringLiteral(" \U0001F600"));
    QTest::newRow("Latin-1 file with CR LF, function")
        << WithCrLf(latin1.toLatin1()) << true
        << QStringList{"Methoden ohne Klassenbezug", "function groesse()"}
        << QByteArray("function groesse()");
    QTest::newRow("Latin-1 file with CR, constant")
        << latin1.toLatin1().replace('\n', '\r') << true
        << QStringList{"Konstanten", "GRUEN = grün"} << QByteArray("define('GRUEN'");
    QTest::newRow("CR LF file, variable")
        << WithCrLf(worked) << true
        << QStringList{"Square (Base) [Shape]", "Private", "private static $count = 0; [statisch]"}
        << QByteArray("private static $count");
    QTest::newRow("CR file, class")
        << QByteArray(worked).replace('\n', '\r') << true << QStringList{"Square (Base) [Shape]"}
        << QByteArray("class Square");
    QString farDown = QStringLiteral("<?php\n");
    for (int i = 0; i < 400; ++i) farDown += QStringLiteral("// Zeile %1: äöü\n").arg(i);
    farDown += QStringLiteral("class Unten { }\n?>\n");
    QTest::newRow("far down the text")
        << farDown.toUtf8() << false << QStringList{"Unten"} << QByteArray("class Unten");
  }
  void clickOnADeclarationPutsTheCaretOnIt() {
    QFETCH(QByteArray, text);
    QFETCH(bool, load);
    QFETCH(QStringList, node);
    QFETCH(QByteArray, declaration);
    ui_->CheckSyntax().setChecked(false);
    if (load) {
      const QString path = dir_.filePath(QStringLiteral("click.php"));
      WriteFile(path, text);
      QVERIFY(ui_->Form().LoadSourceFile(path));
      ui_->WaitUntilIdle();
      QCOMPARE(ui_->Editor().Encoding(),
               text.contains('\xE4') ? TTextEncoding::Latin1 : TTextEncoding::Utf8);
    } else {
      ui_->SetText(QString::fromUtf8(text));
      ui_->Analyse();
    }
    // The editor holds the analysed bytes: the text with CR LF.
    QCOMPARE(ui_->Bytes(), WithCrLf(text));
    QCOMPARE(ui_->Code(), ui_->Bytes());
    ui_->Tree().setFocus();

    ui_->ClickNode(ui_->Find(node));
    QVERIFY2(ui_->AtCaret().startsWith(declaration), ui_->AtCaret().left(30).constData());
    QVERIFY(!ui_->Editor().hasSelectedText());
    QTRY_VERIFY(ui_->Editor().hasFocus());
    QVERIFY(ui_->CaretLine() >= ui_->FirstVisibleLine() &&
            ui_->CaretLine() < ui_->FirstVisibleLine() + ui_->LinesOnScreen());

    // Every declaration node: the caret is at its offset.
    for (const QModelIndex& each : ui_->AllNodes()) {
      const qint64 offset = TFormDriver::Data(each);
      if (offset == 0) continue;
      ui_->ClickNode(each);
      QCOMPARE(ui_->Caret(), offset);
    }
  }

  // Enter and Space on a node navigate as a click does; a line out of view
  // comes to the middle of the editor, and the declaration's line stays
  // marked until the caret moves.
  void keysOnANodeNavigateAndTheLineIsCentredAndMarked_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("Enter") << int(Qt::Key_Enter);
    QTest::newRow("Space") << int(Qt::Key_Space);
  }
  void keysOnANodeNavigateAndTheLineIsCentredAndMarked() {
    QFETCH(int, key);
    ui_->CheckSyntax().setChecked(false);
    QString text = QStringLiteral("<?php\n");
    for (int i = 0; i < 1000; ++i) {
      text +=
          i == 500 ? QStringLiteral("class Mitte { }\n") : QStringLiteral("// Zeile %1\n").arg(i);
    }
    ui_->SetText(text);
    ui_->Analyse();
    QCOMPARE(ui_->Editor().MarkedLine(), -1);

    ui_->Tree().setFocus();
    ui_->Tree().setCurrentIndex(ui_->Find({"Mitte"}));
    QTest::keyClick(&ui_->Tree(), Qt::Key(key));
    QVERIFY(ui_->AtCaret().startsWith("class Mitte"));
    QTRY_VERIFY(ui_->Editor().hasFocus());
    const int line = ui_->CaretLine();
    QCOMPARE(line, 501);
    const int middle = ui_->FirstVisibleLine() + ui_->LinesOnScreen() / 2;
    QVERIFY2(qAbs(line - middle) <= 1,
             qPrintable(QStringLiteral("caret on line %1, middle %2").arg(line).arg(middle)));
    QCOMPARE(ui_->Editor().MarkedLine(), line);
    // The mark outlives the editor's own notice of the caret's move.
    QTest::qWait(0);
    QCOMPARE(ui_->Editor().MarkedLine(), line);
    QTest::keyClick(&ui_->Editor(), Qt::Key_Down);
    QTRY_COMPARE(ui_->Editor().MarkedLine(), -1);

    // A line already in view stays where it is.
    const int top = ui_->FirstVisibleLine();
    QTest::keyClick(&ui_->Editor(), Qt::Key_Down);
    QTest::keyClick(&ui_->Editor(), Qt::Key_Down);
    ui_->Tree().setFocus();
    QTest::keyClick(&ui_->Tree(), Qt::Key(key));
    QVERIFY(ui_->AtCaret().startsWith("class Mitte"));
    QCOMPARE(ui_->FirstVisibleLine(), top);
    QCOMPARE(ui_->Editor().MarkedLine(), line);
  }

  // The window does not shrink below the size at which every control keeps
  // room: none overlaps another, the text panes and the tree keep a usable
  // size.
  void minimumSizeKeepsEveryControlUsable() {
    ui_->Form().resize(300, 200);
    QTRY_COMPARE(ui_->Form().size(), kMinimumClientSize);
    const char* names[] = {
        "SourceCode",    "btnInspectSource", "twTree",       "btnLoadSource",
        "btnSetPHPExe",  "PHPOutPut",        "cbCheckSyntax", "cbCheckForRuntimeErrors",
        "lbPHPEXE",      "edTreeFilter",     "cbAutoAnalyse"};
    for (const char* a : names) {
      const QRect place = PlaceOf(a);
      QVERIFY2(place.top() >= 0 && place.bottom() < ui_->Form().height(), a);
      QVERIFY2(place.left() >= 0 && place.right() < ui_->Form().width() + 2, a);  // as designed
      for (const char* b : names) {
        if (a != b)
          QVERIFY2(!place.intersects(PlaceOf(b)),
                   qPrintable(QString(a) + " " + b));
      }
    }
    for (const char* pane : {"SourceCode", "twTree", "PHPOutPut"}) {
      QVERIFY2(ui_->Get<QWidget>(pane).width() >= 200 && ui_->Get<QWidget>(pane).height() >= 90,
               pane);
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
    ui_->CheckSyntax().setChecked(false);
    ui_->SetText(kWorkedExample);
    const QString huge = dir_.filePath(QStringLiteral("riesig.php"));
    {
      QFile file(huge);
      QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
      QVERIFY(file.resize(kMaxFileBytes + 1));  // sparse: no disk space taken
    }
    QVERIFY(!ui_->Form().LoadSourceFile(huge));
    QCOMPARE(ui_->Dialogs().Count("error"), 1);
    QVERIFY2(ui_->Dialogs().Calls.back().Text.contains(huge) &&
                 ui_->Dialogs().Calls.back().Text.contains(QStringLiteral("zu groß")),
             qPrintable(ui_->Dialogs().Calls.back().Text));
    QCOMPARE(ui_->Bytes(), WithCrLf(kWorkedExample.toUtf8()));
    QVERIFY(!ui_->Form().IsBusy());
    QFile::remove(huge);

    // 100 MB of output: the process layer keeps 16 MiB, the pane shows the
    // first 4 MiB of it and counts the other lines.
    const QString chatty = dir_.filePath(QStringLiteral("php-chatty"));
    WriteFile(chatty, "#!/bin/sh\nyes 'Zeile der Ausgabe' | head -c 100000000\nexit 1\n", true);
    ui_->ChooseInterpreter(chatty);
    ui_->CheckSyntax().setChecked(true);
    ui_->Dialogs().Answers = {false};
    ui_->Analyse();
    QCOMPARE(ui_->Dialogs().Count("ask"), 1);
    const QString shown = ui_->Output().toPlainText();
    QVERIFY(shown.startsWith(QStringLiteral("Zeile der Ausgabe\nZeile der Ausgabe\n")));
    QVERIFY(shown.size() <= (4 << 20) + 200);
    QVERIFY2(
        QRegularExpression(QStringLiteral("\n… \\d+ weitere Zeilen der Ausgabe nicht angezeigt$"))
            .match(shown)
            .hasMatch(),
        qPrintable(shown.right(100)));
    QCOMPARE(ui_->Bytes(), WithCrLf(kWorkedExample.toUtf8()));
  }

  // U+2029 and U+FDD0/U+FDD1 in a UTF-8 file are characters like any other:
  // the editor keeps their bytes, and the positions after them agree.
  void charactersOtherEditorsBreakLinesAtStayInTheLine() {
    ui_->CheckSyntax().setChecked(false);
    const QString path = dir_.filePath(QStringLiteral("umbruch.php"));
    const QByteArray file =
        QStringLiteral("<?php\n// a\u2029b\uFDD0c\uFDD1d\nclass Danach { }\n").toUtf8();
    WriteFile(path, file);
    QVERIFY(ui_->Form().LoadSourceFile(path));
    ui_->WaitUntilIdle();
    QCOMPARE(ui_->Editor().lines(), 4);  // the last line is empty
    QCOMPARE(ui_->Bytes(), WithCrLf(file));
    QCOMPARE(ui_->Code(), ui_->Bytes());
    ui_->ClickNode(ui_->Find({"Danach"}));
    QVERIFY(ui_->AtCaret().startsWith("class Danach"));
  }

  void clickOnANodeWithoutDeclarationChangesNothing() {
    ui_->CheckSyntax().setChecked(false);
    ui_->SetText(kWorkedExample);
    ui_->Analyse();
    ui_->SetCaret(3);
    ui_->Tree().setFocus();
    const QStringList nodes[] = {{"Interfaces"},
                                 {"Include Dateien"},
                                 {"Square (Base) [Shape]", "Public"},
                                 {"Square (Base) [Shape]", "Konstanten"},
                                 {"Methoden ohne Klassenbezug", "function tool($a, $b = 2)", "$a"}};
    for (const QStringList& node : nodes) {
      ui_->ClickNode(ui_->Find(node));
      QCOMPARE(ui_->Caret(), 3);
      QVERIFY(ui_->Tree().hasFocus());
    }
  }

  // Replaced without a new analysis: the class is no longer in the text.
  // Its old offset, beyond the end of the shorter text, once put the caret
  // at the end; now the window says that it is gone and the caret stays.
  void clickOnARemovedDeclarationSaysItIsGone() {
    ui_->CheckSyntax().setChecked(false);
    ui_->SetText(kWorkedExample);
    ui_->Analyse();
    ui_->SetText(QStringLiteral("<?php\n// kurz"));
    ui_->SetCaret(3);
    ui_->ClickNode(ui_->Find({"Square (Base) [Shape]"}));
    QCOMPARE(ui_->Caret(), 3);
    QCOMPARE(ui_->Get<QLabel>("lbTreeState").text(),
             QStringLiteral("„Square“ steht nicht mehr im Text"));
  }

  void checkBoxesAreCoupled() {
    ui_->CheckRuntime().setChecked(true);
    QTest::mouseClick(&ui_->CheckSyntax(), Qt::LeftButton);
    QVERIFY(!ui_->CheckSyntax().isChecked());
    QVERIFY(!ui_->CheckRuntime().isEnabled());
    QVERIFY(ui_->CheckRuntime().isChecked());
    QTest::mouseClick(&ui_->CheckSyntax(), Qt::LeftButton);
    QVERIFY(ui_->CheckRuntime().isEnabled());
    QVERIFY(ui_->CheckRuntime().isChecked());
  }

  void failedCheckAsksWhetherToGoOn() {
    ui_->CheckSyntax().setChecked(false);
    ui_->SetText(kWorkedExample);
    ui_->Analyse();
    const QString oldTree = ui_->Dump();
    QVERIFY(ui_->Output().toPlainText().isEmpty());  // no check ran

    ui_->ChooseInterpreter(FailingInterpreter());
    ui_->CheckSyntax().setChecked(true);
    ui_->SetText(QStringLiteral("<?php\nclass Neu { }\n"));
    ui_->Dialogs().Answers = {false};
    ui_->Form().setWindowTitle(QStringLiteral("vorher"));
    ui_->Analyse();
    QCOMPARE(ui_->Dialogs().Count("ask"), 1);
    QCOMPARE(ui_->Dialogs().Calls.back().Title, QStringLiteral("Bestätigung"));
    QCOMPARE(ui_->Dialogs().Calls.back().Text,
             QStringLiteral("Es sind Fehler im aktuellen Code vorhanden. Vorgang fortsetzen?"));
    QCOMPARE(ui_->Output().toPlainText(),
             QStringLiteral("Aufruf: -l\nPHP Parse error: syntax error in Zeile 2"));
    QCOMPARE(ui_->Dump(), oldTree);
    QVERIFY(ui_->Form().windowTitle().startsWith(kCaptionText + "[Code in "));

    // Yes: the tree of the new text, and the run mode follows the tick.
    ui_->CheckRuntime().setChecked(true);
    ui_->Dialogs().Answers = {true};
    ui_->Analyse();
    QCOMPARE(ui_->Dialogs().Count("ask"), 2);
    QVERIFY(ui_->Output().toPlainText().startsWith(QStringLiteral("Aufruf: -f\n")));
    QVERIFY(ui_->Find({"Neu"}).isValid());
    QVERIFY(!ui_->Find({"Square (Base) [Shape]"}).isValid());
  }

  void checkWithTheRealInterpreter() {
    const QString php = QStandardPaths::findExecutable(QStringLiteral("php"));
    QVERIFY2(!php.isEmpty(), "php (Debian php-cli) is not on PATH");
    ui_->ChooseInterpreter(php);

    ui_->SetText(kWorkedExample);
    ui_->Analyse();
    QVERIFY2(
        ui_->Output().toPlainText().startsWith(QStringLiteral("No syntax errors detected in ")),
        qPrintable(ui_->Output().toPlainText()));
    QVERIFY(ui_->Find({"Square (Base) [Shape]"}).isValid());
    const QString goodTree = ui_->Dump();

    ui_->SetText(QStringLiteral("<?php\nfunction kaputt( {\n"));
    ui_->Dialogs().Answers = {false};
    ui_->Analyse();
    QCOMPARE(ui_->Dialogs().Count("ask"), 1);
    QVERIFY2(ui_->Output().toPlainText().contains(QStringLiteral("Parse error")),
             qPrintable(ui_->Output().toPlainText()));
    QCOMPARE(ui_->Dump(), goodTree);

    // A run with -f: what the script prints, umlauts included.
    ui_->CheckRuntime().setChecked(true);
    ui_->SetText(QStringLiteral("<?php\necho \"Grüße\\n\";\nfunction f() { }\n"));
    ui_->Analyse();
    QCOMPARE(ui_->Output().toPlainText(), QStringLiteral("Grüße"));
    QVERIFY(ui_->Find({"Methoden ohne Klassenbezug", "function f()"}).isValid());
  }

  void checkThatCannotRunSaysSoAndTheAnalysisGoesOn() {
    const QString interpreter = FailingInterpreter();
    ui_->ChooseInterpreter(interpreter);
    ui_->Dialogs().Answers = {true};
    ui_->SetText(kWorkedExample);
    ui_->Analyse();
    QCOMPARE(ui_->Dialogs().Count("ask"), 1);

    // Gone: the earlier run's lines are not shown again.
    QVERIFY(QFile::remove(interpreter));
    ui_->SetText(QStringLiteral("<?php\nclass Neu { }\n"));
    ui_->Analyse();
    QCOMPARE(ui_->Output().toPlainText(),
             QStringLiteral("Syntaxprüfung nicht ausgeführt: PHP-Interpreter nicht gefunden (%1)")
                 .arg(interpreter));
    QVERIFY(ui_->Find({"Neu"}).isValid());

    // There but not executable.
    WriteFile(interpreter, "#!/bin/sh\nexit 1\n");
    ui_->SetText(QStringLiteral("<?php\nclass Alt { }\n"));
    ui_->Analyse();
    QVERIFY2(
        ui_->Output().toPlainText().startsWith(QStringLiteral("Syntaxprüfung nicht ausgeführt (")),
        qPrintable(ui_->Output().toPlainText()));
    QCOMPARE(ui_->Output().blockCount(), 1);
    QVERIFY(ui_->Find({"Alt"}).isValid());
    QCOMPARE(ui_->Dialogs().Count("ask"), 1);
  }

  void choosingTheInterpreter() {
    const QString before = ui_->InterpreterLabel().text();
    const std::string exeBefore = ui_->Form().Source().PHPExe();

    ui_->Dialogs().Files = {std::nullopt, dir_.filePath("fehlt/php"), dir_.path()};
    ui_->Click("btnSetPHPExe");  // cancelled
    ui_->Click("btnSetPHPExe");  // missing
    ui_->Click("btnSetPHPExe");  // a folder
    QCOMPARE(ui_->Dialogs().Count("warn"), 2);
    for (const auto& call : ui_->Dialogs().Calls) {
      if (call.Kind == "open") {
        QCOMPARE(call.Title, QStringLiteral("PHP.exe bestimmen"));
        QCOMPARE(call.Filter, QStringLiteral("PHP.exe (php.exe php php[0-9]*)"));
        QVERIFY(call.Suffix.isEmpty());
      } else {
        QCOMPARE(call.Title, QStringLiteral("Warnung"));
        QCOMPARE(call.Text, QStringLiteral("Die angegebene Datei wurde nicht gefunden."));
      }
    }
    QCOMPARE(ui_->InterpreterLabel().text(), before);
    QCOMPARE(ui_->Form().Source().PHPExe(), exeBefore);

    // Any existing file is taken, whatever its name, with its full path.
    const QString any = dir_.filePath(QStringLiteral("irgendein Name.txt"));
    WriteFile(any, "x");
    QDir::setCurrent(dir_.path());
    ui_->Dialogs().Files = {QStringLiteral("irgendein Name.txt")};
    ui_->Click("btnSetPHPExe");
    QCOMPARE(ui_->InterpreterLabel().text(), QStringLiteral("PHP.EXE: ") + any);
    QCOMPARE(ui_->Form().Source().PHPExe(), QFile::encodeName(any).toStdString());
  }

  void loadingAFile() {
    ui_->CheckSyntax().setChecked(false);
    const QString path = dir_.filePath(QStringLiteral("umbrueche.php"));
    WriteFile(path, "<?php\rclass A { }\nfunction f() { }\r\n\r?>");

    ui_->Dialogs().Files = {std::nullopt};
    ui_->Click("btnLoadSource");
    QCOMPARE(ui_->Model().rowCount(), 0);
    QCOMPARE(ui_->Form().windowTitle(), kCaptionText);

    ui_->Dialogs().Files = {path};
    ui_->Click("btnLoadSource");
    ui_->WaitUntilIdle();
    const auto& open = ui_->Dialogs().Calls.back();
    QCOMPARE(open.Title, QStringLiteral("PHP Datei öffnen..."));
    QCOMPARE(open.Filter, QStringLiteral("PHP-Dateien (*.php *.php3 *.php4 *.php5 *.phtml)"));
    QCOMPARE(open.Suffix, QStringLiteral("php"));
    QCOMPARE(ui_->Bytes(), "<?php\r\nclass A { }\r\nfunction f() { }\r\n\r\n?>");
    QCOMPARE(ui_->Code(), ui_->Bytes());
    QCOMPARE(TFormDriver::Data(ui_->Find({"A"})), 7);
    QVERIFY(ui_->Find({"Methoden ohne Klassenbezug", "function f()"}).isValid());
    // The file's name before the caption.
    QVERIFY(ui_->Form().windowTitle().startsWith(QStringLiteral("umbrueche.php – ") + kCaptionText +
                                                 "[Code in "));
  }

  void aFileThatCannotBeReadChangesNothing() {
    ui_->CheckSyntax().setChecked(false);
    ui_->SetText(kWorkedExample);
    ui_->Analyse();
    const QString tree = ui_->Dump();
    const QString title = ui_->Form().windowTitle();

    const QString missing = dir_.filePath(QStringLiteral("gibt-es-nicht.php"));
    ui_->Dialogs().Files = {missing, dir_.path()};
    ui_->Click("btnLoadSource");
    ui_->Click("btnLoadSource");
    QCOMPARE(ui_->Dialogs().Count("error"), 2);
    QVERIFY(ui_->Dialogs().Calls[1].Text.contains(missing));
    QVERIFY(ui_->Dialogs().Calls[3].Text.contains(dir_.path()));
    QCOMPARE(ui_->Bytes(), WithCrLf(kWorkedExample.toUtf8()));
    QCOMPARE(ui_->Dump(), tree);
    QCOMPARE(ui_->Form().windowTitle(), title);
  }

  // A binary file is loaded as text all the same, with a notice above the
  // interpreter's lines.
  void binaryFileIsLoadedWithANotice() {
    ui_->ChooseInterpreter(FailingInterpreter());
    const QString path = dir_.filePath(QStringLiteral("bild.php"));
    QByteArray bytes("<?php class Bild { } ?>\x00\x01\xff\xd8\x00JFIF", 33);
    WriteFile(path, bytes);
    ui_->Dialogs().Answers = {true, true};
    QVERIFY(ui_->Form().LoadSourceFile(path));
    ui_->WaitUntilIdle();
    // Nothing of the file is lost: the editor holds its bytes, NULs too.
    QCOMPARE(ui_->Bytes(), bytes);
    QCOMPARE(ui_->Code(), bytes);
    QVERIFY(ui_->Find({"Bild"}).isValid());
    const QStringList lines = ui_->Output().toPlainText().split(u'\n');
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines[0].startsWith(
                 QStringLiteral("Hinweis: Die Datei \"%1\" enthält Nullbytes").arg(path)),
             qPrintable(lines[0]));
    QCOMPARE(lines[1], QStringLiteral("Aufruf: -l"));

    // Only for the file it was loaded with.
    ui_->Analyse();
    QCOMPARE(ui_->Output().toPlainText().split(u'\n').size(), 2);
  }

  // A search that exhausts the regex library's match limit: its message is
  // shown; caption, tree, output and editor keep their content. The same
  // text analyses completely once the limit is back.
  void regexErrorIsShownAndChangesNothing() {
    ui_->CheckSyntax().setChecked(false);
    ui_->SetText(kWorkedExample);
    ui_->Analyse();
    const QString tree = ui_->Dump();
    const QString title = ui_->Form().windowTitle();

    const QString changed = kWorkedExample + QStringLiteral("<?php function extra() { } ?>\n");
    ui_->SetText(changed);
    SetMatchLimit(5);
    ui_->Analyse();
    SetMatchLimit(0);
    QCOMPARE(ui_->Dialogs().Count("error"), 1);
    QVERIFY2(
        ui_->Dialogs().Calls.back().Text.contains(QStringLiteral("Unknown PCRE error code -47")),
        qPrintable(ui_->Dialogs().Calls.back().Text));
    QCOMPARE(ui_->Dump(), tree);
    QCOMPARE(ui_->Form().windowTitle(), title);
    QCOMPARE(ui_->Bytes(), WithCrLf(changed.toUtf8()));

    ui_->Analyse();
    QVERIFY(ui_->Dump().contains(QStringLiteral("function extra()")));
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
        &ui_->Form(), {QStringLiteral("PHP Datei öffnen..."),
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
    QVERIFY(!dialogs.AskYesNo(&ui_->Form(), QStringLiteral("<b>Fortsetzen?</b>"),
                              QStringLiteral("Bestätigung")));
    QVERIFY(seen);
  }
};

QTEST_MAIN(MainFormTest)
#include "mainform_test.moc"
