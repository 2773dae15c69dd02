#include "app/mainform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QHeaderView>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStringList>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "app/position_map.h"
#include "engine/process.h"
#include "engine/source.h"
#include "engine/structure_tree.h"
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
// which have no extension to add.
#ifdef Q_OS_WIN
constexpr char kInterpreterSuffix[] = "exe";
#else
constexpr char kInterpreterSuffix[] = "";
#endif

// Node data: the declaration's byte offset in the analysed text, 0 for
// nodes that stand for no declaration.
constexpr int kOffsetRole = Qt::UserRole;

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

// A detached item for `node` with its subtree; the tree takes it in one go.
std::unique_ptr<QTreeWidgetItem> MakeItem(const TTreeNode& node, TTextEncoding encoding) {
  auto item = std::make_unique<QTreeWidgetItem>(QStringList{DecodeBytes(node.Label, encoding)});
  item->setData(0, kOffsetRole, QVariant::fromValue<qint64>(node.Data));
  for (const TTreeNode& child : node.Children) item->addChild(MakeItem(child, encoding).release());
  return item;
}

// The most of the interpreter's output the pane shows; the rest is counted.
constexpr qsizetype kMaxShownOutput = qsizetype{4} << 20;

// Where `lines` more lines of `text` from `from` on end: just after their
// last '\n', so that a CR LF stays in one piece; the text's end when it has
// fewer.
qsizetype AfterLines(const QString& text, qsizetype from, int lines) {
  for (int i = 0; i < lines; ++i) {
    from = text.indexOf(u'\n', from);
    if (from < 0) return text.size();
    ++from;
  }
  return from;
}

}  // namespace

// One analysis: what it starts from, and what the engine and the interpreter
// gave. The worker thread fills the results; the window reads each part
// only after the worker has posted it.
struct TMainForm::TAnalysis {
  std::shared_ptr<const std::string> Text;
  bool Check = false;
  bool RuntimeErrors = false;

  TTextEncoding Encoding = TTextEncoding::Utf8;

  std::string Error;  // the analysis failed with this message
  int Elapsed = 0;    // milliseconds of SetCode
  // The tree's items, not yet in the view; ItemsError when making them
  // failed part-way.
  std::vector<std::unique_ptr<QTreeWidgetItem>> Items;
  std::string ItemsError;

  bool Passed = true;
  std::string CheckError;  // the check could not be done
};

TMainForm::TMainForm(std::unique_ptr<TDialogs> dialogs, QWidget* parent)
    : QWidget(parent), dialogs_(std::move(dialogs)) {
  CreateControls();
  LayOutControls();
  ConnectControls();
  FormCreate();
}

TMainForm::~TMainForm() {
  // Ends a running interpreter and waits for the worker, before the engine
  // it uses goes.
  if (worker_.joinable()) {
    worker_.request_stop();
    worker_.join();
  }
}

void TMainForm::CreateControls() {
  setFont(WindowFont());
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);

  SourceCode.setObjectName(QStringLiteral("SourceCode"));
  SourceCode.setFont(EditorFont());
  SetUpTextPane(SourceCode);
  SourceCode.setPlainText(QString::fromUtf8(kStartText));
  // A caret that can be found in the bold text.
  SourceCode.setCursorWidth(2);

  btnInspectSource.setObjectName(QStringLiteral("btnInspectSource"));
  btnInspectSource.setText(QStringLiteral("Quellcode analysieren"));

  twTree.setObjectName(QStringLiteral("twTree"));
  twTree.setColumnCount(1);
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
}

void TMainForm::LayOutControls() {
  constexpr Qt::Edges kAll = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge;
  constexpr Qt::Edges kRightBottom = Qt::RightEdge | Qt::BottomEdge;
  anchors_.Add(SourceCode, {8, 8, 575, 488}, kAll);
  anchors_.Add(btnInspectSource, {733, 503, 123, 25}, kRightBottom);
  anchors_.Add(twTree, {590, 8, 266, 488}, Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
  anchors_.Add(btnLoadSource, {589, 503, 123, 25}, kRightBottom);
  anchors_.Add(btnSetPHPExe, {589, 559, 123, 25}, kRightBottom);
  anchors_.Add(PHPOutPut, {8, 503, 575, 97}, Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);
  anchors_.Add(cbCheckSyntax, {717, 563, 139, 17}, kRightBottom);
  anchors_.Add(cbCheckForRuntimeErrors, {717, 583, 147, 17}, kRightBottom);
  anchors_.Add(lbPHPEXE, {589, 543, 267, 13}, kRightBottom);

  setTabOrder(&SourceCode, &btnInspectSource);
  setTabOrder(&btnInspectSource, &twTree);
  setTabOrder(&twTree, &btnLoadSource);
  setTabOrder(&btnLoadSource, &btnSetPHPExe);
  setTabOrder(&btnSetPHPExe, &PHPOutPut);
  setTabOrder(&PHPOutPut, &cbCheckSyntax);
  setTabOrder(&cbCheckSyntax, &cbCheckForRuntimeErrors);

  setMinimumSize(kMinimumClientSize);
  resize(kDesignClientSize);
  if (const QScreen* screen = this->screen()) {
    move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->availableGeometry())
             .topLeft());
  }
}

void TMainForm::ConnectControls() {
  connect(&btnInspectSource, &QPushButton::clicked, this, &TMainForm::btnInspectSourceClick);
  connect(&btnLoadSource, &QPushButton::clicked, this, &TMainForm::btnLoadSourceClick);
  connect(&btnSetPHPExe, &QPushButton::clicked, this, &TMainForm::btnSetPHPExeClick);
  // Like the click of a check box, also when the tick is set by the program.
  connect(&cbCheckSyntax, &QCheckBox::toggled, this, &TMainForm::cbCheckSyntaxClick);
  connect(&twTree, &QTreeWidget::itemClicked, this, &TMainForm::twTreeClick);
  // Enter and Space on a node navigate as a click does.
  twTree.installEventFilter(this);
  // The engine's text of the editor is worked out again after a change;
  // the parts of a loaded text are no change to the engine's text.
  connect(&SourceCode, &QPlainTextEdit::textChanged, this, [this] {
    if (!appending_) engine_text_.reset();
  });
  fill_timer_.setInterval(0);
  connect(&fill_timer_, &QTimer::timeout, this, &TMainForm::FillNextPart);
  // The highlight of a declaration's line lasts until the caret moves.
  connect(&SourceCode, &QPlainTextEdit::cursorPositionChanged, this,
          [this] { HighlightLine(false); });
  auto* stop = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  stop->setContext(Qt::WindowShortcut);
  connect(stop, &QShortcut::activated, this, &TMainForm::StopCheck);
}

void TMainForm::FormCreate() {
  source_ = std::make_unique<TPHPSource>();
  source_->SetPHPExe(DefaultPHPExe());
  // An unclosed last PHP block is analysed too.
  source_->SetClosedBlocksOnly(false);
  lbPHPEXE.setText(QStringLiteral("PHP.EXE: ") + QFile::decodeName(source_->PHPExe().c_str()));

  setWindowTitle(QString::fromUtf8(kCaption));
  QCoreApplication::setApplicationName(QString::fromUtf8(kApplicationTitle));
  // A display name would be appended to every window caption (" — name");
  // the caption is shown exactly as set.
  QGuiApplication::setApplicationDisplayName(QString());

  QString text = SourceCode.toPlainText();
  text.replace(QStringLiteral("%s"), QString::fromUtf8(TPHPSource::VersionText()));
  SourceCode.setPlainText(text);
}

QString TMainForm::EditorText() const {
  QString text = SourceCode.document()->toRawText();
  text.replace(QChar::ParagraphSeparator, u'\n');
  return text;
}

void TMainForm::UpdateEngineText() {
  if (engine_text_) return;
  engine_text_ = std::make_shared<const std::string>(
      TPositionMap::Encode(SourceCode.document()->toRawText(), encoding_, map_));
}

void TMainForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  anchors_.Apply(event->size());
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // The window may close while the interpreter runs: it is ended, and the
  // worker is waited for when the window goes.
  StopCheck();
  CompleteFill();
  QWidget::closeEvent(event);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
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
  if (busy_) return;
  CompleteFill();
  UpdateEngineText();
  StartAnalysis(engine_text_);
}

void TMainForm::StartAnalysis(std::shared_ptr<const std::string> text) {
  SetBusy(true);
  PHPOutPut.clear();
  auto analysis = std::make_shared<TAnalysis>();
  analysis->Text = std::move(text);
  analysis->Check = cbCheckSyntax.isChecked();
  analysis->RuntimeErrors = cbCheckForRuntimeErrors.isChecked();
  analysis->Encoding = encoding_;
  if (worker_.joinable()) worker_.join();
  worker_ = std::jthread([this, analysis](std::stop_token stop) {
    std::vector<TTreeNode> tree;
    QElapsedTimer timer;  // monotonic
    timer.start();
    try {
      source_->SetCode(*analysis->Text);
      analysis->Elapsed = static_cast<int>(timer.elapsed());
      tree = BuildStructureTree(*source_);
    } catch (const std::exception& e) {
      analysis->Error = e.what();
      QMetaObject::invokeMethod(
          this, [this, analysis] { AnalysisDone(analysis); }, Qt::QueuedConnection);
      return;
    }
    // The interpreter checks the text while this thread makes the tree's
    // items (detached, so that no view is touched off the window's thread).
    std::jthread checker;
    if (analysis->Check) {
      checker = std::jthread([this, analysis, stop] {
        try {
          analysis->Passed = source_->CheckSyntax(analysis->RuntimeErrors, std::string(), stop);
        } catch (const std::exception& e) {
          analysis->CheckError = e.what();
        }
      });
    }
    try {
      for (const TTreeNode& root : tree) {
        analysis->Items.push_back(MakeItem(root, analysis->Encoding));
      }
    } catch (const std::exception& e) {
      analysis->ItemsError = e.what();
    }
    tree.clear();
    QMetaObject::invokeMethod(
        this, [this, analysis] { AnalysisDone(analysis); }, Qt::QueuedConnection);
    if (!checker.joinable()) return;
    checker.join();
    QMetaObject::invokeMethod(
        this, [this, analysis] { CheckDone(analysis); }, Qt::QueuedConnection);
  });
}

void TMainForm::AnalysisDone(const std::shared_ptr<TAnalysis>& analysis) {
  if (!analysis->Error.empty()) {
    if (worker_.joinable()) worker_.join();
    dialogs_->ShowError(this, TextOf(analysis->Error));
    Finish();
    return;
  }
  setWindowTitle(QString::fromUtf8(kCaption) +
                 QStringLiteral("[Code in %1 ms analysiert]").arg(analysis->Elapsed));
  if (analysis->Check) {
    PHPOutPut.setPlainText(QString::fromUtf8(kInterpreterRunning));
    if (fill_options_.WaitForCheck) fill_timer_.stop();  // until Finish
  }

  // The view takes the items once the interpreter has given its verdict.
  pending_tree_ = std::move(analysis->Items);
  // The items made so far are shown.
  if (!analysis->ItemsError.empty()) dialogs_->ShowError(this, TextOf(analysis->ItemsError));
  if (analysis->Check) return;
  if (worker_.joinable()) worker_.join();
  ShowTree();
  Finish();
}

void TMainForm::CheckDone(const std::shared_ptr<TAnalysis>& analysis) {
  if (worker_.joinable()) worker_.join();
  if (ShowCheck(*analysis)) {
    ShowTree();
  } else {
    pending_tree_.clear();
  }
  Finish();
}

bool TMainForm::ShowCheck(const TAnalysis& analysis) {
  if (!analysis.CheckError.empty()) {
    PHPOutPut.clear();
    dialogs_->ShowError(this, TextOf(analysis.CheckError));
    return false;
  }
  if (!source_->CheckNotRunReason().empty()) {
    // The lists may still hold an earlier run's lines; this run produced
    // none, so only the reason is shown.
    const QString exe = QFile::decodeName(source_->PHPExe().c_str());
    PHPOutPut.setPlainText(
        QFileInfo(exe).isFile()
            ? QStringLiteral("Syntaxprüfung nicht ausgeführt (%1)")
                  .arg(TextOf(source_->CheckNotRunReason()))
            : QStringLiteral("Syntaxprüfung nicht ausgeführt: PHP-Interpreter nicht gefunden (%1)")
                  .arg(exe));
    return true;
  }
  if (analysis.Passed) {
    ShowLines(source_->Output());
    return true;
  }
  ShowLines(source_->Errors());
  return dialogs_->AskYesNo(this, QString::fromUtf8(kQuestionFailedCheck),
                            QStringLiteral("Bestätigung"));
}

void TMainForm::StopCheck() {
  if (worker_.joinable()) worker_.request_stop();
}

void TMainForm::Finish() {
  if (!load_notice_.isEmpty()) {
    QTextCursor start(PHPOutPut.document());
    start.insertText(load_notice_ +
                     (PHPOutPut.document()->isEmpty() ? QString() : QStringLiteral("\n")));
    load_notice_.clear();
  }
  SetBusy(false);
  if (IsFilling()) {
    finish_pending_ = true;
    fill_timer_.start();
    return;
  }
  emit AnalysisFinished();
}

void TMainForm::SetBusy(bool busy) {
  busy_ = busy;
  const std::initializer_list<QWidget*> controls = {
      &btnInspectSource, &btnLoadSource, &btnSetPHPExe, &cbCheckSyntax, &cbCheckForRuntimeErrors};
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

void TMainForm::ShowTree() {
  // One update: the tree redraws once, expanded.
  twTree.setUpdatesEnabled(false);
  twTree.clear();
  QList<QTreeWidgetItem*> items;
  items.reserve(static_cast<qsizetype>(pending_tree_.size()));
  for (std::unique_ptr<QTreeWidgetItem>& item : pending_tree_) items.append(item.release());
  pending_tree_.clear();
  twTree.insertTopLevelItems(0, items);
  twTree.expandAll();
  twTree.setUpdatesEnabled(true);
}

void TMainForm::twTreeClick() {
  const QTreeWidgetItem* item = twTree.currentItem();
  if (!item) return;
  const qint64 offset = item->data(0, kOffsetRole).toLongLong();
  if (offset == 0) return;
  UpdateEngineText();
  const QTextDocument* document = SourceCode.document();
  // While the editor still takes in a long text, a target in the part it
  // holds is reached at once; one in the part still to come (or on the last
  // line so far, which may be cut) first completes the fill.
  auto filled = [this, document](int line) {
    return !IsFilling() || line < document->blockCount() - 1;
  };
  int position = map_.Position(offset, [&](int line) {
    if (!filled(line)) CompleteFill();
    return document->findBlockByNumber(line).text();
  });
  if (IsFilling() && position >= document->lastBlock().position()) {
    CompleteFill();
    position = map_.Position(
        offset, [document](int line) { return document->findBlockByNumber(line).text(); });
  }

  // Lines without wrapping: the scroll bar counts lines from the top.
  const int line = document->findBlock(position).blockNumber();
  const int top = SourceCode.verticalScrollBar()->value();
  const int shown = SourceCode.viewport()->height() / SourceCode.fontMetrics().lineSpacing();
  const bool inView = line >= top && line < top + shown;

  QTextCursor cursor(SourceCode.document());
  cursor.setPosition(position);
  SourceCode.setTextCursor(cursor);
  if (inView) {
    SourceCode.ensureCursorVisible();
  } else {
    SourceCode.centerCursor();
  }
  HighlightLine(true);
  SourceCode.setFocus(Qt::OtherFocusReason);
}

void TMainForm::HighlightLine(bool on) {
  if (!on && !highlighted_) return;
  highlighted_ = on;
  QList<QTextEdit::ExtraSelection> selections;
  if (on) {
    QTextEdit::ExtraSelection line;
    line.format.setBackground(palette().color(QPalette::Highlight).lighter(170));
    line.format.setProperty(QTextFormat::FullWidthSelection, true);
    line.cursor = SourceCode.textCursor();
    line.cursor.clearSelection();
    selections.append(line);
  }
  SourceCode.setExtraSelections(selections);
}

bool TMainForm::LoadSourceFile(const QString& path) {
  if (busy_) return false;
  const QFileInfo info(path);
  if (info.isDir()) {
    dialogs_->ShowError(
        this, QStringLiteral("Die Datei \"%1\" kann nicht geöffnet werden: Sie ist ein Ordner.")
                  .arg(path));
    return false;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    dialogs_->ShowError(this, QStringLiteral("Die Datei \"%1\" kann nicht geöffnet werden: %2")
                                  .arg(path, file.errorString()));
    return false;
  }
  if (file.size() > kMaxFileBytes) {
    dialogs_->ShowError(
        this,
        QStringLiteral("Die Datei \"%1\" ist zu groß (%2 MB): Der Editor lädt höchstens %3 MB.")
            .arg(path)
            .arg(file.size() >> 20)
            .arg(kMaxFileBytes >> 20));
    return false;
  }
  const QByteArray bytes = file.read(kMaxFileBytes + 1);
  if (file.error() != QFileDevice::NoError) {
    dialogs_->ShowError(this, QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden: %2")
                                  .arg(path, file.errorString()));
    return false;
  }
  if (bytes.size() > kMaxFileBytes) {  // it grew since its size was read
    dialogs_->ShowError(
        this, QStringLiteral("Die Datei \"%1\" ist zu groß: Der Editor lädt höchstens %2 MB.")
                  .arg(path)
                  .arg(kMaxFileBytes >> 20));
    return false;
  }
  // Every line break becomes CR LF: the engine's text.
  auto text = std::make_shared<const std::string>(NormalizeLineBreaks(
      std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
  const TTextEncoding encoding = TextEncodingOf(*text);

  // A NUL byte is no part of a PHP text; the interpreter's copy ends there.
  if (text->find('\0') != std::string::npos) {
    load_notice_ = QStringLiteral(
                       "Hinweis: Die Datei \"%1\" enthält Nullbytes und ist wohl keine Textdatei; "
                       "die Syntaxprüfung sieht den Text nur bis zum ersten Nullbyte.")
                       .arg(path);
  }
  encoding_ = encoding;
  // The editor makes a line break of U+2029 and of two reserved characters
  // too; a text that holds one goes to the engine as the editor gives it
  // back.
  const bool editorBreaks =
      encoding == TTextEncoding::Utf8 &&
      (text->find("\xE2\x80\xA9") != std::string::npos ||
       text->find("\xEF\xB7\x90") != std::string::npos ||
       text->find("\xEF\xB7\x91") != std::string::npos);
  if (editorBreaks) {
    AbandonFill();
    SourceCode.setPlainText(DecodeBytes(*text, encoding));
    HighlightLine(false);
    UpdateEngineText();
    StartAnalysis(engine_text_);
    return true;
  }
  // Else the engine analyses the file's text, and the interpreter checks it,
  // while the editor takes it in.
  StartAnalysis(text);
  FillEditor(DecodeBytes(*text, encoding));  // CR LF: one line break
  HighlightLine(false);
  map_ = TPositionMap::FromEngineText(*text, encoding);
  engine_text_ = std::move(text);
  return true;
}

void TMainForm::FillEditor(QString text) {
  AbandonFill();
  if (AfterLines(text, 0, fill_options_.ChunkLines) == text.size()) {
    SourceCode.setPlainText(text);
    return;
  }
  // No undo step and no change of the engine's text for the parts; at the
  // end the editor is as after one setPlainText.
  SourceCode.document()->setUndoRedoEnabled(false);
  SourceCode.setReadOnly(true);
  fill_done_ = AfterLines(text, 0, fill_options_.FirstLines);
  SourceCode.setPlainText(text.first(fill_done_));
  fill_text_ = std::move(text);
  fill_timer_.start();  // (paused while the interpreter checks the text)
}

void TMainForm::FillNextPart() {
  AppendFillText(AfterLines(fill_text_, fill_done_, fill_options_.ChunkLines));
  if (fill_done_ == fill_text_.size()) EndFill();
}

void TMainForm::CompleteFill() {
  if (!IsFilling()) return;
  AppendFillText(fill_text_.size());
  EndFill();
}

void TMainForm::AbandonFill() {
  if (!IsFilling()) return;
  finish_pending_ = false;
  EndFill();
}

void TMainForm::AppendFillText(qsizetype end) {
  // A cursor of its own: the editor's caret stays at the start, and the
  // view at the top.
  QTextCursor cursor(SourceCode.document());
  cursor.movePosition(QTextCursor::End);
  appending_ = true;
  cursor.insertText(fill_text_.sliced(fill_done_, end - fill_done_));
  appending_ = false;
  fill_done_ = end;
}

void TMainForm::EndFill() {
  fill_timer_.stop();
  fill_text_ = QString();
  fill_done_ = 0;
  QTextDocument* document = SourceCode.document();
  document->setUndoRedoEnabled(true);
  document->setModified(false);
  SourceCode.setReadOnly(false);
  if (finish_pending_) {
    finish_pending_ = false;
    emit AnalysisFinished();
  }
}

void TMainForm::btnLoadSourceClick() {
  const std::optional<QString> path =
      dialogs_->OpenFile(this, {QStringLiteral("PHP Datei öffnen..."),
                                QStringLiteral("PHP-Dateien (*.php *.php3 *.php4 *.php5 *.phtml)"),
                                QStringLiteral("php")});
  if (!path) return;
  LoadSourceFile(*path);
}

void TMainForm::btnSetPHPExeClick() {
  const std::optional<QString> chosen = dialogs_->OpenFile(
      this, {QStringLiteral("PHP.exe bestimmen"), QStringLiteral("PHP.exe (php.exe php php[0-9]*)"),
             QString::fromUtf8(kInterpreterSuffix)});
  if (!chosen) return;
  const QFileInfo info(*chosen);
  if (!info.isFile()) {
    dialogs_->Warn(this, QStringLiteral("Die angegebene Datei wurde nicht gefunden."),
                   QStringLiteral("Warnung"));
    return;
  }
  const QString path = info.absoluteFilePath();
  source_->SetPHPExe(QFile::encodeName(path).toStdString());
  lbPHPEXE.setText(QStringLiteral("PHP.EXE: ") + path);
}

void TMainForm::cbCheckSyntaxClick() {
  cbCheckForRuntimeErrors.setEnabled(cbCheckSyntax.isChecked());
}

}  // namespace quarvel::app
