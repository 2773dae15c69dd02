// The window's choice of analysis: the patterns, PHP's tokens, or the
// patterns' tree compared with the tokens, where a declaration the tokens do
// not have is drawn apart with its reason, and what only the tokens found
// stands under "Übersehen", a click away.
#include <QBrush>
#include <QComboBox>
#include <QFont>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>

#include "engine/source.h"
#include "engine/structure_tree.h"
#include "form_driver.h"

using namespace quarvel;
using namespace quarvel::app;

namespace {

// A closure the patterns list as a function, a define() they miss, a
// parameter list they cut, and a method they read fine.
const QString kMisread = QStringLiteral(
    "<?php\n"
    "$f = function ($x) { return $x; };\n"
    "define( 'LOOSE', 1 );\n"
    "function g($a = array(), $b = 2) {}\n"
    "class K { public function m() {} }\n");

// The engine's trees of `text`, each way.
struct TReference {
  explicit TReference(const std::string& text) {
    for (TPHPSource* source : {&patterns, &tokens}) source->SetClosedBlocksOnly(false);
    tokens.SetAnalysis(TAnalysis::Tokens);
    patterns.SetCode(text);
    tokens.SetCode(text);
  }
  TPHPSource patterns;
  TPHPSource tokens;
};

}  // namespace

class AnalysisChoiceTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TFormDriver> ui_;
  QTemporaryDir dir_;

  QComboBox& Choice() { return ui_->Get<QComboBox>("cbAnalysis"); }

  // Picks the entry `index` as the user does, from the keyboard, a step at
  // a time: each step analyses again (the choice is disabled meanwhile).
  void Choose(int index) {
    Choice().setFocus();
    for (int step = 0; step < 3 && Choice().currentIndex() != index; ++step) {
      QVERIFY(Choice().isEnabled());
      QTest::keyClick(&Choice(), Choice().currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
      QVERIFY(ui_->Form().IsBusy());
      ui_->WaitUntilIdle();
    }
    QCOMPARE(Choice().currentIndex(), index);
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

  // Each choice analyses the text again and shows the engine's own tree of
  // that analysis, node for node.
  void eachChoiceShowsItsTree() {
    ui_->SetText(kMisread);
    const TReference reference(ui_->Bytes().toStdString());
    ui_->Analyse();
    QCOMPARE(ui_->Dump(), Dump(BuildStructureTree(reference.patterns)));
    const QString patternsTree = ui_->Dump();

    Choose(1);
    QCOMPARE(ui_->Form().AnalysisChoice(), TWindowAnalysis::Tokens);
    QCOMPARE(ui_->Dump(), Dump(BuildStructureTree(reference.tokens)));
    QVERIFY(ui_->Find({"Konstanten", "LOOSE = 1"}).isValid());

    Choose(2);
    QCOMPARE(ui_->Dump(), Dump(BuildComparedTree(reference.patterns, reference.tokens)));
    // The patterns' tree comes first, unchanged, then "Übersehen".
    QVERIFY(ui_->Dump().startsWith(patternsTree));
    const int roots = ui_->Model().rowCount();
    QCOMPARE(ui_->Model().index(roots - 1, 0).data().toString(), QStringLiteral("Übersehen"));

    Choose(0);
    QCOMPARE(ui_->Dump(), patternsTree);
  }

  // In the comparison a node the tokens do not have is grey and italic and
  // says why; one they read otherwise says how; the rest look as always.
  void theComparisonMarksWhatThePatternsMisread() {
    ui_->SetText(kMisread);
    Choose(2);
    const QModelIndex closure = ui_->Find({"Methoden ohne Klassenbezug", "function ($x)"});
    QVERIFY(closure.isValid());
    QCOMPARE(closure.data(Qt::ForegroundRole).value<QBrush>().color(), kApartColour);
    QVERIFY(closure.data(Qt::FontRole).value<QFont>().italic());
    QCOMPARE(closure.data(Qt::ToolTipRole).toString(),
             QStringLiteral("eine Closure (anonyme Funktion)"));

    const QModelIndex cut = ui_->Find({"Methoden ohne Klassenbezug", "function g($a = array()"});
    QVERIFY(cut.isValid());
    QCOMPARE(cut.data(Qt::ForegroundRole).value<QBrush>().color(), kReadOtherwiseColour);
    QVERIFY(!cut.data(Qt::FontRole).isValid());
    QCOMPARE(cut.data(Qt::ToolTipRole).toString(),
             QStringLiteral("PHP-Tokens lesen: function g($a = array(), $b = 2)"));

    for (const QModelIndex& alike :
         {ui_->Find({"K"}), ui_->Find({"K", "Public", "public function m()"})}) {
      QVERIFY(alike.isValid());
      QVERIFY(!alike.data(Qt::ForegroundRole).isValid());
      QVERIFY(!alike.data(Qt::ToolTipRole).isValid());
    }
  }

  // A click on what only the tokens found puts the caret on it.
  void aClickOnAnOverlookedDeclarationGoesThere() {
    ui_->SetText(kMisread);
    Choose(2);
    const QModelIndex root = ui_->Find({"Übersehen"});
    QCOMPARE(root.data(Qt::ToolTipRole).toString(), QString::fromUtf8(kOverlookedToolTip));
    const QModelIndex loose = ui_->Find({"Übersehen", "Konstanten", "LOOSE = 1"});
    ui_->ClickNode(loose);
    QVERIFY(ui_->AtCaret().startsWith("define( 'LOOSE'"));
    QVERIFY(ui_->Editor().hasFocus());
  }

  // A Latin-1 file: the tree's own words and reasons read as German, the
  // names from the text as the text's characters.
  void theComparisonOfALatin1File() {
    const QString path = dir_.filePath(QStringLiteral("latin1.php"));
    WriteFile(path,
              "<?php\nclass Gr\xfc\xdf"
              "e { }\n");
    ui_->Form().SetAnalysisChoice(TWindowAnalysis::Compare);
    QVERIFY(ui_->Form().LoadSourceFile(path));
    ui_->WaitUntilIdle();
    const QModelIndex cut = ui_->Find({"Gr"});
    QVERIFY(cut.isValid());
    QCOMPARE(cut.data(Qt::ToolTipRole).toString(), QStringLiteral("heißt laut PHP-Tokens Grüße"));
    QVERIFY(ui_->Find({"Übersehen", "Grüße"}).isValid());
  }

  // The choice holds for what follows: a file loaded later is compared too.
  void theChoiceHoldsForTheNextFile() {
    Choose(2);
    const QString path = dir_.filePath(QStringLiteral("spaeter.php"));
    WriteFile(path, "<?php\ndefine( 'LATER', 1 );\n");
    QVERIFY(ui_->Form().LoadSourceFile(path));
    ui_->WaitUntilIdle();
    QCOMPARE(Choice().currentIndex(), 2);
    QVERIFY(ui_->Find({"Übersehen", "Konstanten", "LATER = 1"}).isValid());
  }
};

QTEST_MAIN(AnalysisChoiceTest)
#include "analysis_choice_test.moc"
