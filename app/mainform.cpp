#include "app/mainform.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStringList>
#include <QStyle>
#include <QTextCursor>
#include <QVBoxLayout>

#include <QHBoxLayout>

#include <algorithm>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app/engine_path.h"
#include "app/kind_icons.h"
#include "app/output_jumps.h"
#include "app/unsaved_question.h"
#include "engine/entity.h"
#include "engine/process.h"
#include "engine/source.h"
#include "engine/syntax_check.h"
#include "engine/text_util.h"

namespace quarvel::app {

namespace {

// The editor's text before FormCreate puts the engine's version into line 3.
constexpr char kStartText[] =
    "<?php\n"
    "  /*\n"
    "    [ %s ] - Demo Applikation\n"
    "    Geben Sie hier Ihren Code ein und \n"
    "    drücken Sie \"Quellcode analysieren\", damit\n"
    "    der PHP Quarvel ihn analysiert.  \n"
    "    Oder drücken Sie auf \"PHP Quellcode laden...\", um\n"
    "    eine bestehende PHP-Datei zu laden.\n"
    "  */\n"
    "\n\n\n\n\n\n\n\n"
    "?>";

constexpr char kQuestionFailedCheck[] =
    "Es sind Fehler im aktuellen Code vorhanden. Vorgang fortsetzen?";

// The interpreter is php.exe on Windows; elsewhere php, php8.2 and the like,
// which have no extension to add. The dialog's filter on Windows is
// "PHP.exe|php.exe": that name, in any case (Windows compares file names
// without case).
#ifdef Q_OS_WIN
constexpr char kInterpreterSuffix[] = "exe";
constexpr char kInterpreterFilter[] = "PHP.exe (php.exe)";
#else
constexpr char kInterpreterSuffix[] = "";
constexpr char kInterpreterFilter[] = "PHP.exe (php.exe php php[0-9]*)";
#endif

// Where Tahoma and Courier New are missing, the nearest fonts of the same
// width take their place, so that the texts fit their controls.
QFont WindowFont() {
  QFont font(QStringList{QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"),
                         QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
  font.setPixelSize(11);
  return font;
}

QFont EditorFont() {
  QFont font(QStringList{QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"),
                         QStringLiteral("DejaVu Sans Mono")});
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(12);
  font.setBold(true);
  return font;
}

// Bytes from outside (a message, an interpreter line) as text: UTF-8 when
// they are UTF-8, else one character per byte.
QString TextOf(std::string_view bytes) { return DecodeFileText(bytes).Text; }

void SetUpTextPane(QPlainTextEdit& pane) {
  pane.setLineWrapMode(QPlainTextEdit::NoWrap);
  pane.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  pane.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  pane.setTabChangesFocus(true);
  pane.setFocusPolicy(Qt::StrongFocus);
}

// The most of the interpreter's output the pane shows; the rest is counted.
constexpr qsizetype kMaxShownOutput = qsizetype{4} << 20;

// The name the interpreter's lines give a text that has no file.
constexpr char kTextWithoutFile[] = "(Editor)";

constexpr char kPhpFilter[] = "PHP-Dateien (*.php *.php3 *.php4 *.php5 *.phtml)";

}  // namespace

TMainForm::TMainForm(std::unique_ptr<TDialogs> dialogs, QWidget* parent)
    : QWidget(parent), dialogs_(std::move(dialogs)) {
  CreateControls();
  SetUpTreeColumn();
  LayOutControls();
  ConnectControls();
  CreateFileCommands();
  FormCreate();
}

TMainForm::~TMainForm() {
  // Ends a running interpreter and waits for the worker, before the engine
  // it uses goes.
  analysis_.reset();
}

void TMainForm::CreateControls() {
  setFont(WindowFont());
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);

  SourceCode.setObjectName(QStringLiteral("SourceCode"));
  SourceCode.SetTextFont(EditorFont());
  SourceCode.setFocusPolicy(Qt::StrongFocus);

  btnInspectSource.setObjectName(QStringLiteral("btnInspectSource"));
  btnInspectSource.setText(QStringLiteral("Quellcode analysieren"));

  twTree.setObjectName(QStringLiteral("twTree"));
  tree_model_ = std::make_unique<TStructureModel>(nullptr, TTextEncoding::Utf8);
  twTree.setModel(tree_model_.get());
  twTree.setHeaderHidden(true);
  twTree.setIndentation(19);
  twTree.setEditTriggers(QAbstractItemView::NoEditTriggers);
  twTree.setTextElideMode(Qt::ElideNone);
  twTree.setUniformRowHeights(true);
  // Long labels scroll sideways instead of being cut.
  twTree.header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  twTree.header()->setStretchLastSection(false);

  btnLoadSource.setObjectName(QStringLiteral("btnLoadSource"));
  btnLoadSource.setText(QStringLiteral("PHP Quellcode laden..."));

  lbPHPEXE.setObjectName(QStringLiteral("lbPHPEXE"));
  lbPHPEXE.setTextFormat(Qt::PlainText);

  btnSetPHPExe.setObjectName(QStringLiteral("btnSetPHPExe"));
  btnSetPHPExe.setText(QStringLiteral("PHP.EXE bestimmen..."));

  PHPOutPut.setObjectName(QStringLiteral("PHPOutPut"));
  SetUpTextPane(PHPOutPut);
  PHPOutPut.setReadOnly(true);
  PHPOutPut.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

  cbCheckSyntax.setObjectName(QStringLiteral("cbCheckSyntax"));
  cbCheckSyntax.setText(QStringLiteral("Syntax prüfen"));
  cbCheckSyntax.setChecked(true);

  cbCheckForRuntimeErrors.setObjectName(QStringLiteral("cbCheckForRuntimeErrors"));
  cbCheckForRuntimeErrors.setText(QStringLiteral("Auf Laufzeitfehler prüfen"));
  cbCheckForRuntimeErrors.setChecked(false);
  cbCheckForRuntimeErrors.setEnabled(true);

  // In the order of TWindowAnalysis.
  cbAnalysis.setObjectName(QStringLiteral("cbAnalysis"));
  cbAnalysis.addItems({QStringLiteral("Muster (PHP 5)"), QStringLiteral("Genau (PHP-Tokens)"),
                       QStringLiteral("Abgleich")});
  cbAnalysis.setItemData(0, QStringLiteral("Reguläre Ausdrücke über dem Text (PHP 5), wie bisher"),
                         Qt::ToolTipRole);
  cbAnalysis.setItemData(1, QStringLiteral("Nach den lexikalischen Regeln von PHP"),
                         Qt::ToolTipRole);
  cbAnalysis.setItemData(
      2,
      QStringLiteral("Der Baum der Muster; grau, was PHP-Tokens nicht als Deklaration lesen, "
                     "unter \"Übersehen\", was nur sie finden"),
      Qt::ToolTipRole);
  cbAnalysis.setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
}

void TMainForm::LayOutControls() {
  constexpr Qt::Edges kAll = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge;
  constexpr Qt::Edges kRightBottom = Qt::RightEdge | Qt::BottomEdge;
  // The editor at 8, 8, 575 x 488 and the tree's column at 590, 8,
  // 266 x 488, with the splitter's handle between them: the editor takes
  // what the window grows, the column keeps the width the user gave it.
  anchors_.Add(spEditorTree, {8, 8, 848, 488}, kAll);
  spEditorTree.setSizes({575, 266});
  anchors_.Add(btnInspectSource, {733, 503, 123, 25}, kRightBottom);
  anchors_.Add(btnLoadSource, {589, 503, 123, 25}, kRightBottom);
  anchors_.Add(btnSetPHPExe, {589, 559, 123, 25}, kRightBottom);
  anchors_.Add(PHPOutPut, {8, 503, 575, 97}, Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);
  anchors_.Add(cbCheckSyntax, {717, 563, 139, 17}, kRightBottom);
  anchors_.Add(cbCheckForRuntimeErrors, {717, 583, 147, 17}, kRightBottom);
  anchors_.Add(lbPHPEXE, {589, 543, 267, 13}, kRightBottom);
  anchors_.Add(cbAnalysis, {589, 586, 123, 20}, kRightBottom);

  setTabOrder(&SourceCode, &btnInspectSource);
  setTabOrder(&btnInspectSource, &edTreeFilter);
  setTabOrder(&edTreeFilter, &twTree);
  setTabOrder(&twTree, &btnLoadSource);
  setTabOrder(&btnLoadSource, &btnSetPHPExe);
  setTabOrder(&btnSetPHPExe, &PHPOutPut);
  setTabOrder(&PHPOutPut, &cbCheckSyntax);
  setTabOrder(&cbCheckSyntax, &cbCheckForRuntimeErrors);
  setTabOrder(&cbCheckForRuntimeErrors, &cbAnalysis);
  setTabOrder(&cbAnalysis, &cbAutoAnalyse);

  setMinimumSize(kMinimumClientSize);
  resize(kDesignClientSize);
  if (const QScreen* screen = this->screen()) {
    move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->availableGeometry())
             .topLeft());
  }
}

void TMainForm::SetUpTreeColumn() {
  spEditorTree.setObjectName(QStringLiteral("spEditorTree"));
  spEditorTree.setHandleWidth(7);
  spEditorTree.setChildrenCollapsible(false);
  spEditorTree.addWidget(&SourceCode);
  spEditorTree.addWidget(&pnTree);
  spEditorTree.setStretchFactor(0, 1);
  spEditorTree.setStretchFactor(1, 0);
  SourceCode.setMinimumWidth(120);
  pnTree.setObjectName(QStringLiteral("pnTree"));
  pnTree.setMinimumWidth(120);

  edTreeFilter.setObjectName(QStringLiteral("edTreeFilter"));
  edTreeFilter.setPlaceholderText(QStringLiteral("Filter (Strg+Umschalt+F)"));
  edTreeFilter.setToolTip(
      QStringLiteral("Zeigt die Deklarationen, deren Name den Text enthält (Esc leert)"));
  edTreeFilter.setClearButtonEnabled(true);
  edTreeFilter.installEventFilter(this);

  cbAutoAnalyse.setObjectName(QStringLiteral("cbAutoAnalyse"));
  cbAutoAnalyse.setText(QStringLiteral("Automatisch analysieren"));
  cbAutoAnalyse.setToolTip(QStringLiteral(
      "Analysiert den Text neu, sobald das Tippen ruht (ohne PHP-Interpreter)"));
  cbAutoAnalyse.setChecked(false);

  lbTreeState.setObjectName(QStringLiteral("lbTreeState"));
  lbTreeState.setTextFormat(Qt::PlainText);
  lbTreeState.setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

  auto* column = new QVBoxLayout(&pnTree);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(3);
  column->addWidget(&edTreeFilter);
  column->addWidget(&twTree, 1);
  auto* foot = new QHBoxLayout;
  foot->setSpacing(6);
  foot->addWidget(&cbAutoAnalyse);
  foot->addWidget(&lbTreeState, 1);
  column->addLayout(foot);

  twTree.setIconSize(QSize(16, 16));
}

void TMainForm::ConnectControls() {
  connect(&btnInspectSource, &QPushButton::clicked, this, &TMainForm::btnInspectSourceClick);
  connect(&btnLoadSource, &QPushButton::clicked, this, &TMainForm::btnLoadSourceClick);
  connect(&btnSetPHPExe, &QPushButton::clicked, this, &TMainForm::btnSetPHPExeClick);
  // Like the click of a check box, also when the tick is set by the program.
  connect(&cbCheckSyntax, &QCheckBox::toggled, this, &TMainForm::cbCheckSyntaxClick);
  connect(&twTree, &QTreeView::clicked, this, &TMainForm::twTreeClick);
  // A choice made by the user analyses the text again.
  connect(&cbAnalysis, &QComboBox::activated, this, &TMainForm::cbAnalysisChange);
  // Enter and Space on a node navigate as a click does.
  twTree.installEventFilter(this);
  connect(&edTreeFilter, &QLineEdit::textChanged, this, &TMainForm::edTreeFilterChange);
  auto* filterKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), this);
  filterKey->setContext(Qt::WindowShortcut);
  connect(filterKey, &QShortcut::activated, this, [this] {
    edTreeFilter.setFocus(Qt::ShortcutFocusReason);
    edTreeFilter.selectAll();
  });
  connect(&cbAutoAnalyse, &QCheckBox::toggled, &tree_sync_, &TTreeSync::SetAutoAnalysis);
  connect(&tree_sync_, &TTreeSync::StaleChanged, this, &TMainForm::ShowTreeState);
  connect(&tree_sync_, &TTreeSync::AutoAnalysisDue, this, &TMainForm::AutoAnalyse);
  connect(&tree_sync_, &TTreeSync::CaretRested, this, &TMainForm::FollowCaret);
  // Esc ends a running interpreter (the editor takes it first while its bar
  // is open).
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, this, &TMainForm::StopCheck);
}

void TMainForm::FormCreate() {
  source_ = std::make_unique<TPHPSource>();
  source_->SetPHPExe(DefaultPHPExe());
  // An unclosed last PHP block is analysed too.
  source_->SetClosedBlocksOnly(false);
  lbPHPEXE.setText(QStringLiteral("PHP.EXE: ") + WindowPath(source_->PHPExe()));
  analysis_ = std::make_unique<TAnalysisRunner>(
      *source_, this,
      TAnalysisRunner::TSteps{[this](const TAnalysisResult& result) { Analysed(result); },
                              [this](TAnalysisResult& result) { AnalysisDone(result); }});

  setWindowTitle(QString::fromUtf8(kCaption));
  QCoreApplication::setApplicationName(QString::fromUtf8(kApplicationTitle));
  // A display name would be appended to every window caption (" — name");
  // the caption is shown exactly as set.
  QGuiApplication::setApplicationDisplayName(QString());

  QString text = QString::fromUtf8(kStartText);
  text.replace(QStringLiteral("%s"), QString::fromUtf8(TPHPSource::VersionText()));
  SourceCode.SetBytes(NormalizeLineBreaks(text.toStdString()), TTextEncoding::Utf8);
}

void TMainForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  anchors_.Apply(event->size());
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (!MayDiscardChanges()) {
    event->ignore();
    return;
  }
  // The window may close while the interpreter runs: it is ended, and the
  // worker is waited for when the window goes.
  StopCheck();
  QWidget::closeEvent(event);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  // Esc empties the filter field (before the window's Esc, which stops the
  // interpreter) while it holds a text.
  if (watched == &edTreeFilter &&
      (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !edTreeFilter.text().isEmpty()) {
    if (event->type() == QEvent::KeyPress) edTreeFilter.clear();
    event->accept();
    return true;
  }
  if (watched == &twTree && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
      twTreeClick();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TMainForm::btnInspectSourceClick() {
  SettleAutoAnalysis();
  if (busy_) return;
  StartAnalysis(SourceCode.EngineText());
}

void TMainForm::StartAnalysis(std::string text) {
  auto_run_ = false;
  SetBusy(true);
  PHPOutPut.clear();
  tree_sync_.AnalysisStarted();
  TAnalysisRequest request{std::move(text), SourceCode.Encoding(), AnalysisChoice(),
                           cbCheckSyntax.isChecked(), cbCheckForRuntimeErrors.isChecked()};
  if (request.check) {
    ClearErrorMarks(SourceCode);
    ChooseCheckTarget(request);
  }
  analysis_->Start(std::move(request));
}

void TMainForm::ChooseCheckTarget(TAnalysisRequest& request) {
  if (!document_.HasPath()) {
    request.checkShownName = kTextWithoutFile;
    return;
  }
  // The file itself when it holds what the editor holds, as quarvel-cli
  // checks it: what it includes is found beside it, and its messages name
  // it. Otherwise a copy, run in the file's folder for the same includes,
  // whose messages are made to name the file.
  const std::string path = EnginePath(document_.Path());
  if (!IsModified() && document_.DiskHolds(document_.BytesToSave(request.text))) {
    request.checkFile = path;
    return;
  }
  const QString folder = QFileInfo(document_.Path()).absolutePath();
  if (QFileInfo(folder).isDir()) request.checkFolder = EnginePath(folder);
  request.checkShownName = path;
}

QStringList TMainForm::CheckedNames() const {
  if (!document_.HasPath()) return {QString::fromUtf8(kTextWithoutFile)};
  // The interpreter may name a script by its path with every link resolved.
  QStringList names{QDir::toNativeSeparators(document_.Path())};
  const QString resolved = QFileInfo(document_.Path()).canonicalFilePath();
  if (!resolved.isEmpty() && !names.contains(QDir::toNativeSeparators(resolved))) {
    names << QDir::toNativeSeparators(resolved);
  }
  return names;
}

void TMainForm::AutoAnalyse() {
  if (busy_) return;  // asked again once the running analysis has ended
  auto_run_ = true;
  busy_ = true;
  tree_sync_.AnalysisStarted();
  analysis_->Start({SourceCode.EngineText(), SourceCode.Encoding(), AnalysisChoice(), false,
                    false});
}

void TMainForm::SettleAutoAnalysis() {
  if (!busy_ || !auto_run_) return;
  analysis_->Wait();
  // Its end was posted to the window: heard now, not after the next start.
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void TMainForm::Analysed(const TAnalysisResult& result) {
  timing_ = QStringLiteral("[Code in %1 ms analysiert]").arg(result.elapsed);
  UpdateTitle();
  PHPOutPut.setPlainText(QString::fromUtf8(kInterpreterRunning));
}

void TMainForm::UpdateTitle() {
  QString title = QString::fromUtf8(kCaption) + timing_;
  if (document_.HasPath()) {
    title.prepend(QFileInfo(document_.Path()).fileName() + QStringLiteral(" – "));
  }
  if (IsModified()) title.prepend(u'*');
  setWindowTitle(title);
}

bool TMainForm::IsModified() const { return SourceCode.isModified(); }

void TMainForm::AnalysisDone(TAnalysisResult& result) {
  if (auto_run_) {
    // Quietly: an error is shown beside the tree, not in a box that would
    // stop the typing.
    if (!result.error.empty()) {
      tree_is_engine_ = false;
      lbTreeState.setText(TextOf(result.error));
      lbTreeState.setToolTip(lbTreeState.text());
    } else {
      timing_ = QStringLiteral("[Code in %1 ms analysiert]").arg(result.elapsed);
      UpdateTitle();
      ShowTree(result);
    }
    Finish();
    return;
  }
  tree_is_engine_ = false;
  if (!result.error.empty()) {
    dialogs_->ShowError(this, TextOf(result.error));
    Finish();
    return;
  }
  if (!result.check) Analysed(result);
  // The nodes made so far are shown.
  if (!result.rowsError.empty()) dialogs_->ShowError(this, TextOf(result.rowsError));
  if (!result.check) {
    PHPOutPut.clear();
    ShowTree(result);
  } else if (ShowCheck(result)) {
    ShowTree(result);
  }
  Finish();
}

bool TMainForm::ShowCheck(const TAnalysisResult& result) {
  if (!result.checkError.empty()) {
    PHPOutPut.clear();
    dialogs_->ShowError(this, TextOf(result.checkError));
    return false;
  }
  const TCheckResult& outcome = result.outcome;
  if (!outcome.reason.empty()) {
    // This run produced no lines: only the reason is shown.
    const QString exe = WindowPath(source_->PHPExe());
    PHPOutPut.setPlainText(
        QFileInfo(exe).isFile()
            ? QStringLiteral("Syntaxprüfung nicht ausgeführt (%1)").arg(TextOf(outcome.reason))
            : QStringLiteral("Syntaxprüfung nicht ausgeführt: PHP-Interpreter nicht gefunden (%1)")
                  .arg(exe));
    return true;
  }
  // A clean run's lines are its output, any other run's its complaints; the
  // pane shows the output of a check that passed and the complaints of one
  // that failed.
  if (outcome.status != TCheckStatus::Failed) {
    static const std::vector<std::string> kNone;
    ShowLines(outcome.cleanExit ? outcome.lines : kNone);
    MarkErrorLines(SourceCode, PHPOutPut.toPlainText().split(u'\n'), CheckedNames());
    return true;
  }
  ShowLines(outcome.lines);
  MarkErrorLines(SourceCode, PHPOutPut.toPlainText().split(u'\n'), CheckedNames());
  return dialogs_->AskYesNo(this, QString::fromUtf8(kQuestionFailedCheck),
                            QStringLiteral("Bestätigung"));
}

void TMainForm::StopCheck() {
  if (analysis_) analysis_->Stop();
}

void TMainForm::EndCheck() {
  if (!analysis_) return;
  analysis_->Stop();
  analysis_->Wait();
}

void TMainForm::Finish() {
  if (!load_notice_.isEmpty()) {
    QTextCursor start(PHPOutPut.document());
    start.insertText(load_notice_ +
                     (PHPOutPut.document()->isEmpty() ? QString() : QStringLiteral("\n")));
    load_notice_.clear();
  }
  if (auto_run_) {
    busy_ = false;
    auto_run_ = false;
  } else {
    SetBusy(false);
  }
  // Edits made meanwhile are analysed once typing pauses again.
  tree_sync_.SetAutoAnalysis(cbAutoAnalyse.isChecked());
  FollowCaret();
  emit AnalysisFinished();
}

void TMainForm::SetBusy(bool busy) {
  busy_ = busy;
  const std::initializer_list<QWidget*> controls = {
      &btnInspectSource, &btnLoadSource,           &btnSetPHPExe,
      &cbCheckSyntax,    &cbCheckForRuntimeErrors, &cbAnalysis};
  QWidget* focus = QApplication::focusWidget();
  const bool controlHasFocus = std::find(controls.begin(), controls.end(), focus) != controls.end();
  for (QWidget* control : controls) control->setEnabled(!busy);
  cbCheckForRuntimeErrors.setEnabled(!busy && cbCheckSyntax.isChecked());
  // Disabling the focused button hands the focus on; it comes back
  // afterwards unless the user has moved it meanwhile.
  if (busy) {
    refocus_ = controlHasFocus ? focus : nullptr;
    refocus_from_ = controlHasFocus ? QApplication::focusWidget() : nullptr;
  } else if (refocus_ && QApplication::focusWidget() == refocus_from_) {
    refocus_->setFocus(Qt::OtherFocusReason);
    refocus_ = nullptr;
  }
}

void TMainForm::ShowLines(const std::vector<std::string>& lines) {
  // An interpreter may print megabytes: the pane shows the first part and
  // counts the rest, so that it stays quick.
  QString shown;
  qsizetype bytes = 0;
  std::size_t count = 0;
  for (const std::string& line : lines) {
    if (bytes + static_cast<qsizetype>(line.size()) > kMaxShownOutput) break;
    if (count > 0) shown += u'\n';
    shown += TextOf(line);
    bytes += static_cast<qsizetype>(line.size()) + 1;
    ++count;
  }
  if (count < lines.size()) {
    shown += QStringLiteral("\n… %1 weitere Zeilen der Ausgabe nicht angezeigt")
                 .arg(lines.size() - count);
  }
  PHPOutPut.setPlainText(shown);
}

void TMainForm::ShowTree(const TAnalysisResult& result) {
  // A new model for the new tree: the view drops every index of the old
  // one, and redraws once, expanded.
  auto model = std::make_unique<TStructureModel>(result.rows, result.encoding);
  twTree.setUpdatesEnabled(false);
  // The old model goes first: the view then drops the indexes of its
  // expanded nodes all at once instead of one by one.
  // The filter lets go of the old model before it goes.
  if (twTree.model() == &tree_filter_) tree_filter_.setSourceModel(nullptr);
  tree_model_ = std::move(model);
  ShowModel();
  twTree.setUpdatesEnabled(true);
  tree_is_engine_ = true;
  tree_shown_ = true;
  followed_position_ = -1;
  tree_sync_.TreeShown();
  ShowTreeState();
}

void TMainForm::ShowModel() {
  QAbstractItemModel* shown = tree_model_.get();
  if (!edTreeFilter.text().isEmpty()) {
    tree_filter_.setSourceModel(tree_model_.get());
    shown = &tree_filter_;
  }
  QItemSelectionModel* oldSelection = twTree.selectionModel();
  twTree.setModel(shown);
  // The view leaves a selection model it replaced to its owner.
  if (twTree.selectionModel() != oldSelection) delete oldSelection;
  twTree.expandAll();
}

void TMainForm::edTreeFilterChange() {
  twTree.setUpdatesEnabled(false);
  tree_filter_.SetText(edTreeFilter.text());
  ShowModel();
  twTree.setUpdatesEnabled(true);
  followed_position_ = -1;
  FollowCaret();
}

void TMainForm::ShowTreeState() {
  const QString state =
      tree_shown_ && tree_sync_.Stale() ? QStringLiteral("Baum veraltet") : QString();
  lbTreeState.setText(state);
  lbTreeState.setToolTip(
      state.isEmpty() ? QString()
                      : QStringLiteral("Der Text wurde seit der Analyse geändert; "
                                       "ein Klick führt zur Deklaration, wo sie jetzt steht"));
}

void TMainForm::FollowCaret() {
  // The engine is read only while no analysis runs, and only when it holds
  // the tree's analysis.
  if (busy_ || !tree_is_engine_ || !tree_model_) return;
  const std::int64_t position = SourceCode.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
  // A caret that has not moved since the tree last followed it leaves the
  // user's choice in the tree alone.
  if (position == followed_position_) return;
  followed_position_ = position;
  // A node the user chose keeps the selection while the caret stands on
  // its declaration (a node of what the patterns overlooked, say).
  if (const QModelIndex chosen = twTree.currentIndex(); chosen.isValid()) {
    const qint64 offset = chosen.data(kOffsetRole).toLongLong();
    if (offset != 0 && tree_sync_.ToCurrent(offset) == position) return;
  }
  const std::int64_t caret = tree_sync_.ToTree(position);
  const TPHPEntity* entity =
      caret <= std::numeric_limits<int>::max() ? source_->FindAt(static_cast<int>(caret)) : nullptr;
  QModelIndex node = entity ? tree_model_->IndexAt(entity->Offset()) : QModelIndex();
  if (node.isValid() && twTree.model() == &tree_filter_) node = tree_filter_.mapFromSource(node);
  if (!node.isValid()) {
    twTree.selectionModel()->clear();
    return;
  }
  if (twTree.currentIndex() == node) return;
  // Selected and shown, the focus left where it is.
  twTree.selectionModel()->setCurrentIndex(node, QItemSelectionModel::ClearAndSelect);
  twTree.scrollTo(node);
}

void TMainForm::twTreeClick() {
  const QModelIndex node = twTree.currentIndex();
  if (!node.isValid()) return;
  const qint64 offset = node.data(kOffsetRole).toLongLong();
  if (offset == 0) return;
  // The declaration where the edits since the analysis have moved it.
  const std::optional<std::int64_t> now = tree_sync_.ToCurrent(offset);
  if (!now) {
    const QString gone = QStringLiteral("„%1“ steht nicht mehr im Text").arg(
        node.data(kNameRole).toString());
    lbTreeState.setText(gone);
    lbTreeState.setToolTip(gone);
    return;
  }
  ShowTreeState();
  SourceCode.GoToOffset(*now);
  SourceCode.setFocus(Qt::OtherFocusReason);
}

bool TMainForm::LoadSourceFile(const QString& path) {
  SettleAutoAnalysis();
  if (busy_) return false;
  // Read without waiting: a FIFO, a device or a socket is refused.
  QString error;
  std::optional<std::string> read = ReadRegularFile(path, kMaxFileBytes, error);
  if (!read) {
    dialogs_->ShowError(this, error);
    return false;
  }
  if (!MayDiscardChanges()) return false;
  document_.Loaded(path, *read);
  std::string text = std::move(*read);
  read.reset();
  // Every line break becomes CR LF: the engine's text, and the editor's.
  NormalizeLineBreaksInPlace(text);
  const TTextEncoding encoding = TextEncodingOf(text);

  // A NUL byte is no part of a PHP text; the interpreter's copy ends there.
  if (text.find('\0') != std::string::npos) {
    load_notice_ = QStringLiteral(
                       "Hinweis: Die Datei \"%1\" enthält Nullbytes und ist wohl keine Textdatei; "
                       "die Syntaxprüfung eines geänderten Textes sieht ihn nur bis zum "
                       "ersten Nullbyte.")
                       .arg(path);
  }
  SourceCode.SetBytes(text, encoding);
  timing_.clear();
  UpdateTitle();
  // The engine analyses the bytes the editor now holds. (Analysing while the
  // editor takes them in would overlap the two, but a second copy of a
  // 10 MB text would then live beside the editor's and the engine's.)
  StartAnalysis(std::move(text));
  return true;
}

void TMainForm::btnLoadSourceClick() {
  const std::optional<QString> path = dialogs_->OpenFile(
      this, {QStringLiteral("PHP Datei öffnen..."), QString::fromUtf8(kPhpFilter),
             QStringLiteral("php")});
  if (!path) return;
  LoadSourceFile(*path);
}

void TMainForm::btnSetPHPExeClick() {
  const std::optional<QString> chosen = dialogs_->OpenFile(
      this, {QStringLiteral("PHP.exe bestimmen"), QString::fromUtf8(kInterpreterFilter),
             QString::fromUtf8(kInterpreterSuffix)});
  if (!chosen) return;
  const QFileInfo info(*chosen);
  if (!info.isFile()) {
    dialogs_->Warn(this, QStringLiteral("Die angegebene Datei wurde nicht gefunden."),
                   QStringLiteral("Warnung"));
    return;
  }
  source_->SetPHPExe(EnginePath(info.absoluteFilePath()));
  lbPHPEXE.setText(QStringLiteral("PHP.EXE: ") + WindowPath(source_->PHPExe()));
}

void TMainForm::cbCheckSyntaxClick() {
  cbCheckForRuntimeErrors.setEnabled(cbCheckSyntax.isChecked());
}

void TMainForm::cbAnalysisChange() { btnInspectSourceClick(); }

void TMainForm::SetAnalysisChoice(TWindowAnalysis analysis) {
  cbAnalysis.setCurrentIndex(static_cast<int>(analysis));
}

TWindowAnalysis TMainForm::AnalysisChoice() const {
  return static_cast<TWindowAnalysis>(std::clamp(cbAnalysis.currentIndex(), 0, 2));
}

void TMainForm::CreateFileCommands() {
  // The commands' keys, anywhere in the window.
  auto command = [this](const char* text, const QKeySequence& key, auto run) {
    auto* action = new QAction(QString::fromUtf8(text), this);
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, run);
    addAction(action);
    return action;
  };
  QAction* save = command("Speichern", QKeySequence(Qt::CTRL | Qt::Key_S), [this] { Save(); });
  QAction* saveAs = command("Speichern unter...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
                            [this] { SaveAs(); });
  command("PHP Quellcode laden...", QKeySequence(Qt::CTRL | Qt::Key_O), [this] {
    SettleAutoAnalysis();
    if (!busy_) btnLoadSourceClick();
  });
  command("Quellcode analysieren", QKeySequence(Qt::Key_F5), [this] { btnInspectSourceClick(); });

  // The fixed layout has no room for more buttons: saving is in the
  // editor's context menu, above its own entries.
  SourceCode.setContextMenuPolicy(Qt::CustomContextMenu);
  connect(&SourceCode, &QWidget::customContextMenuRequested, this,
          [this, save, saveAs](const QPoint& at) {
            std::unique_ptr<QMenu> menu(SourceCode.createStandardContextMenu());
            if (!menu) menu = std::make_unique<QMenu>();
            QAction* first = menu->actions().isEmpty() ? nullptr : menu->actions().first();
            menu->insertAction(first, save);
            menu->insertAction(first, saveAs);
            menu->insertSeparator(first);
            menu->exec(SourceCode.viewport()->mapToGlobal(at));
          });
  connect(&SourceCode, &QsciScintilla::modificationChanged, this, &TMainForm::UpdateTitle);

  // A line of the interpreter's output that names a line of the text leads
  // there.
  new TOutputJumps(
      PHPOutPut, [this] { return CheckedNames(); },
      [this](int line) {
        SourceCode.GoToLine(line);
        SourceCode.setFocus(Qt::OtherFocusReason);
      });
}

bool TMainForm::Save() {
  if (!document_.HasPath()) return SaveAs();
  return SaveTo(document_.Path());
}

bool TMainForm::SaveAs() {
  const std::optional<QString> path = dialogs_->SaveFile(
      this, {QStringLiteral("Speichern unter..."), QString::fromUtf8(kPhpFilter),
             QStringLiteral("php"), document_.Path()});
  if (!path) return false;
  return SaveTo(*path);
}

bool TMainForm::SaveTo(const QString& path) {
  const std::string bytes = document_.BytesToSave(SourceCode.EngineText());
  // A file with mixed line breaks is written in one style once edited: the
  // user hears of it before the first such save, and may keep the file.
  if (document_.Mixed() && !document_.MixedToldOf() && !LineBreaksOf(bytes).mixed) {
    if (!dialogs_->AskYesNo(
            this,
            QStringLiteral("Die Datei \"%1\" enthält gemischte Zeilenumbrüche. Beim Speichern "
                           "enden alle Zeilen mit %2. Trotzdem speichern?")
                .arg(document_.Path(), LineBreakName(document_.LineBreak())),
            QStringLiteral("Zeilenumbrüche"))) {
      return false;
    }
    document_.TellMixed();
  }
  QString error;
  if (!WriteFileAtomically(path, bytes, error)) {
    dialogs_->ShowError(this, error);
    return false;
  }
  document_.Saved(path, bytes);
  SourceCode.setModified(false);
  UpdateTitle();
  return true;
}

bool TMainForm::MayDiscardChanges() {
  if (!IsModified()) return true;
  switch (dialogs_->AskSaveChanges(this, UnsavedQuestionText(document_.Path()))) {
    case TSaveAnswer::Save: return Save();
    case TSaveAnswer::Discard: return true;
    case TSaveAnswer::Cancel: break;
  }
  return false;
}

}  // namespace quarvel::app
