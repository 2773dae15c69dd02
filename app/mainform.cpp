#include "app/mainform.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QHeaderView>
#include <QResizeEvent>
#include <QScreen>
#include <QStringList>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>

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

// Appends `node` and its subtree as the last child of `parent`, or as the
// last root node when `parent` is null. Each item joins the tree as soon as
// it is made, so that what was added stays when a later node fails.
void AddNode(QTreeWidget& tree, QTreeWidgetItem* parent, const TTreeNode& node,
             TTextEncoding encoding) {
  auto owned = std::make_unique<QTreeWidgetItem>(QStringList{DecodeBytes(node.Label, encoding)});
  owned->setData(0, kOffsetRole, QVariant::fromValue<qint64>(node.Data));
  QTreeWidgetItem* item = owned.get();
  if (parent) {
    parent->addChild(owned.release());
  } else {
    tree.addTopLevelItem(owned.release());
  }
  for (const TTreeNode& child : node.Children) AddNode(tree, item, child, encoding);
}

}  // namespace

TMainForm::TMainForm(std::unique_ptr<TDialogs> dialogs, QWidget* parent)
    : QWidget(parent), dialogs_(std::move(dialogs)) {
  setFont(WindowFont());
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);

  SourceCode.setObjectName(QStringLiteral("SourceCode"));
  SourceCode.setFont(EditorFont());
  SetUpTextPane(SourceCode);
  SourceCode.setPlainText(QString::fromUtf8(kStartText));

  btnInspectSource.setObjectName(QStringLiteral("btnInspectSource"));
  btnInspectSource.setText(QStringLiteral("Quellcode analysieren"));

  twTree.setObjectName(QStringLiteral("twTree"));
  twTree.setColumnCount(1);
  twTree.setHeaderHidden(true);
  twTree.setIndentation(19);
  twTree.setEditTriggers(QAbstractItemView::NoEditTriggers);
  twTree.setTextElideMode(Qt::ElideNone);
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

  resize(kDesignClientSize);
  if (const QScreen* screen = this->screen()) {
    move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->availableGeometry())
             .topLeft());
  }

  connect(&btnInspectSource, &QPushButton::clicked, this, &TMainForm::btnInspectSourceClick);
  connect(&btnLoadSource, &QPushButton::clicked, this, &TMainForm::btnLoadSourceClick);
  connect(&btnSetPHPExe, &QPushButton::clicked, this, &TMainForm::btnSetPHPExeClick);
  // Like the click of a check box, also when the tick is set by the program.
  connect(&cbCheckSyntax, &QCheckBox::toggled, this, &TMainForm::cbCheckSyntaxClick);
  connect(&twTree, &QTreeWidget::itemClicked, this, &TMainForm::twTreeClick);

  FormCreate();
}

TMainForm::~TMainForm() = default;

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
  QString text;
  const QTextDocument* document = SourceCode.document();
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    if (block != document->begin()) text += u'\n';
    text += block.text();
  }
  return text;
}

void TMainForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  anchors_.Apply(event->size());
}

void TMainForm::btnInspectSourceClick() {
  PHPOutPut.clear();
  const std::string text = EncodeForEngine(EditorText(), encoding_);
  QElapsedTimer timer;  // monotonic
  timer.start();
  try {
    source_->SetCode(text);
  } catch (const std::exception& e) {
    dialogs_->ShowError(this, TextOf(e.what()));
    return;
  }
  const auto elapsed = static_cast<int>(timer.elapsed());
  setWindowTitle(QString::fromUtf8(kCaption) +
                 QStringLiteral("[Code in %1 ms analysiert]").arg(elapsed));

  if (!RunCheck()) return;
  RebuildTree();
}

bool TMainForm::RunCheck() {
  if (!cbCheckSyntax.isChecked()) return true;
  bool passed = true;
  try {
    passed = source_->CheckSyntax(cbCheckForRuntimeErrors.isChecked(), std::string());
  } catch (const std::exception& e) {
    dialogs_->ShowError(this, TextOf(e.what()));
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
  if (passed) {
    ShowLines(source_->Output());
    return true;
  }
  ShowLines(source_->Errors());
  return dialogs_->AskYesNo(this, QString::fromUtf8(kQuestionFailedCheck),
                            QStringLiteral("Bestätigung"));
}

void TMainForm::ShowLines(const std::vector<std::string>& lines) {
  QStringList shown;
  shown.reserve(static_cast<qsizetype>(lines.size()));
  for (const std::string& line : lines) shown << TextOf(line);
  PHPOutPut.setPlainText(shown.join(u'\n'));
}

void TMainForm::RebuildTree() {
  // Begin and end of one update: the tree redraws once, and is expanded and
  // redrawn also when adding nodes fails part-way.
  struct TUpdate {
    QTreeWidget& Tree;
    explicit TUpdate(QTreeWidget& tree) : Tree(tree) { Tree.setUpdatesEnabled(false); }
    ~TUpdate() {
      Tree.expandAll();
      Tree.setUpdatesEnabled(true);
    }
  } update(twTree);
  twTree.clear();
  try {
    for (const TTreeNode& root : BuildStructureTree(*source_)) {
      AddNode(twTree, nullptr, root, encoding_);
    }
  } catch (const std::exception& e) {
    dialogs_->ShowError(this, TextOf(e.what()));
  }
}

void TMainForm::twTreeClick() {
  const QTreeWidgetItem* item = twTree.currentItem();
  if (!item) return;
  const qint64 offset = item->data(0, kOffsetRole).toLongLong();
  if (offset == 0) return;
  QTextCursor cursor = SourceCode.textCursor();
  cursor.setPosition(EditorPositionFromOffset(EditorText(), encoding_, offset));
  SourceCode.setTextCursor(cursor);
  SourceCode.ensureCursorVisible();
  SourceCode.setFocus(Qt::OtherFocusReason);
}

bool TMainForm::LoadSourceFile(const QString& path) {
  QFile file(path);
  if (QFileInfo(path).isDir()) {
    dialogs_->ShowError(
        this, QStringLiteral("Die Datei \"%1\" kann nicht geöffnet werden: Sie ist ein Ordner.")
                  .arg(path));
    return false;
  }
  if (!file.open(QIODevice::ReadOnly)) {
    dialogs_->ShowError(this, QStringLiteral("Die Datei \"%1\" kann nicht geöffnet werden: %2")
                                  .arg(path, file.errorString()));
    return false;
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    dialogs_->ShowError(this, QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden: %2")
                                  .arg(path, file.errorString()));
    return false;
  }
  // Every line break becomes one; the engine gets them back as CR LF.
  const std::string text =
      NormalizeLineBreaks(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  TDecodedText decoded = DecodeFileText(text);
  decoded.Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  SourceCode.setPlainText(decoded.Text);
  encoding_ = decoded.Encoding;
  btnInspectSource.click();
  return true;
}

void TMainForm::btnLoadSourceClick() {
  const std::optional<QString> path = dialogs_->OpenFile(
      this, {QStringLiteral("PHP Datei öffnen..."),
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
