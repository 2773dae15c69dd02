#include "app/code_editor.h"

#include <Qsci/qscilexerhtml.h>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMetaObject>
#include <QResizeEvent>
#include <QShortcut>

#include <algorithm>
#include <cstring>

#include "app/find_bar.h"
#include "app/text_search.h"

namespace quarvel::app {

namespace {

using Sci = QsciScintillaBase;

// The marker on the line a navigation reached: the line's background.
constexpr int kMarkMarker = 1;

// Whether a line break of `bytes` is not CR LF.
bool HasOtherLineBreak(std::string_view bytes) {
  std::size_t pairs = 0;
  const char* data = bytes.data();
  const char* end = data + bytes.size();
  for (const char* at = data;
       (at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at))));
       ++at) {
    if (at == data || at[-1] != '\r') return true;
    ++pairs;
  }
  return static_cast<std::size_t>(std::count(data, end, '\r')) != pairs;
}

// The editor's accessible while no assistive technology listens: its role
// and name. The editor's own one counts the characters from the start of the
// text at every move of the caret, which a long text cannot afford; with an
// assistive technology active it is made as usual.
QAccessibleInterface* PlainAccessible(const QString& className, QObject* object) {
  if (className != QLatin1String("quarvel::app::TCodeEditor") || QAccessible::isActive() ||
      !object->isWidgetType()) {
    return nullptr;
  }
  return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::EditableText);
}

}  // namespace

TCodeEditor::TCodeEditor(QWidget* parent)
    : QsciScintilla(parent),
      lexer_(std::make_unique<QsciLexerHTML>()),
      bar_(std::make_unique<TFindBar>(this)) {
  SetUpTextArea();
  SetUpLineNumbers();
  SetUpNavigationMark();
  SetUpColouring();
  SetUpBar();
  SetUpShortcuts();
}

void TCodeEditor::SetUpTextArea() {
  static const bool accessibleInstalled = [] {
    QAccessible::installFactory(PlainAccessible);
    return true;
  }();
  (void)accessibleInstalled;
  // Every insertion and deletion is told to assistive technologies with
  // its character offset from the start of the text, counted anew each time:
  // only when one listens. The window hears of each edit before it is made,
  // with its byte position, which costs nothing.
  if (!QAccessible::isActive()) {
    SendScintilla(SCI_SETMODEVENTMASK,
                  static_cast<unsigned long>(SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE));
  }
  connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
          [this](int position, int type, const char*, int length, int, int, int, int, int, int) {
            Modified(position, type, length);
          });
  // What is drawn is coloured first; the text before it is coloured while
  // the window is idle.
  SendScintilla(SCI_SETIDLESTYLING, static_cast<unsigned long>(SC_IDLESTYLING_TOVISIBLE));
  setUtf8(true);
  setEolMode(EolWindows);
  SendScintilla(SCI_SETPASTECONVERTENDINGS, 1UL);
  setWrapMode(WrapNone);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The horizontal scroll range follows the longest line drawn so far.
  SendScintilla(SCI_SETSCROLLWIDTH, 1UL);
  SendScintilla(SCI_SETSCROLLWIDTHTRACKING, 1UL);
  // A caret that can be found in the bold text.
  setCaretWidth(2);
  setBraceMatching(SloppyBraceMatch);
  // A new line starts with the indent of the one before it.
  setAutoIndent(true);
}

void TCodeEditor::SetUpLineNumbers() {
  setMarginType(0, NumberMargin);
  setMarginLineNumbers(0, true);
  setMarginWidth(1, 0);
  UpdateMarginWidth();
  connect(this, &QsciScintilla::linesChanged, this, &TCodeEditor::UpdateMarginWidth);
}

void TCodeEditor::SetUpNavigationMark() {
  markerDefine(Background, kMarkMarker);
  setMarkerBackgroundColor(palette().color(QPalette::Highlight).lighter(170), kMarkMarker);
  connect(this, &QsciScintilla::cursorPositionChanged, this, [this] {
    UpdateMarginWidth();
    if (marked_position_ < 0 || SendScintilla(SCI_GETCURRENTPOS) == marked_position_) return;
    markerDeleteAll(kMarkMarker);
    marked_position_ = -1;
  });
}

void TCodeEditor::SetUpColouring() {
  text_font_ = font();
  setLexer(lexer_.get());
  ApplyFont();
}

void TCodeEditor::SetUpBar() {
  bar_->hide();
  connect(bar_.get(), &TFindBar::NextRequested, this, &TCodeEditor::FindNext);
  connect(bar_.get(), &TFindBar::PreviousRequested, this, &TCodeEditor::FindPrevious);
  // Esc stops a search that runs, and closes the bar when none does.
  connect(bar_.get(), &TFindBar::CloseRequested, this, [this] {
    if (!StopSearch()) CloseBar();
  });
  connect(bar_.get(), &TFindBar::GoToLineRequested, this, [this](int line) {
    CloseBar();
    GoToLine(line);
  });
}

// Ctrl+F and Ctrl+G open the bar, F3 and Shift+F3 find on, anywhere in the
// window; Esc closes the open bar while the focus is in the editor (event()).
void TCodeEditor::SetUpShortcuts() {
  const std::pair<QKeySequence, void (TCodeEditor::*)()> keys[] = {
      {QKeySequence(Qt::CTRL | Qt::Key_F), &TCodeEditor::OpenFindBar},
      {QKeySequence(Qt::CTRL | Qt::Key_G), &TCodeEditor::OpenGoToLineBar},
  };
  for (const auto& [key, action] : keys) {
    auto* shortcut = new QShortcut(key, this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, action);
  }
  for (const bool forward : {true, false}) {
    auto* shortcut = new QShortcut(
        forward ? QKeySequence(Qt::Key_F3) : QKeySequence(Qt::SHIFT | Qt::Key_F3), this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, forward] {
      if (bar_->Text().isEmpty()) {
        OpenFindBar();
        return;
      }
      forward ? FindNext() : FindPrevious();
    });
  }
}

void TCodeEditor::Modified(int position, int type, int length) {
  if (type & SC_MOD_BEFOREINSERT) {
    ++edits_;
    emit Edited(position, 0, length);
  } else if (type & SC_MOD_BEFOREDELETE) {
    ++edits_;
    emit Edited(position, length, 0);
  }
}

TCodeEditor::~TCodeEditor() {
  StopSearch();
  if (search_.joinable()) search_.join();
  // The editor forgets the lexer before it goes.
  setLexer(nullptr);
  if (first_document_) {
    SendScintilla(SCI_SETDOCPOINTER, 0UL, first_document_);
    SendScintilla(SCI_RELEASEDOCUMENT, 0UL, first_document_);
  }
}

void TCodeEditor::SetTextFont(const QFont& font) {
  text_font_ = font;
  ApplyFont();
}

void TCodeEditor::ApplyFont() {
  // Scintilla takes a style's size in points only: a font sized in pixels
  // (point size -1) would reach it as -1 and be drawn at whatever size the
  // system gives a font without one (on Windows, a few pixels). The styles
  // get the same pixels in points at this widget's resolution.
  QFont styles = text_font_;
  if (styles.pixelSize() > 0) styles.setPointSizeF(styles.pixelSize() * 72.0 / logicalDpiY());
  if (QsciLexer* current = lexer()) {
    current->setDefaultFont(styles);
    current->setFont(styles, -1);
  }
  setMarginsFont(styles);
  // setFont of the base class sets the styles only without a lexer, and
  // then the widget's font too.
  QsciScintilla::setFont(styles);
  // The widget keeps the text's font as it was given (taking the lexer
  // away sets it back to the application's).
  QWidget::setFont(text_font_);
  UpdateMarginWidth();
}

bool TCodeEditor::NewDocument(std::size_t bytes, bool plain) {
  // The base class returns a message's result as a long, too short for a
  // pointer on 64-bit Windows; Scintilla's own entry point returns all of it.
  using TDirect = intptr_t (*)(intptr_t, unsigned int, uintptr_t, intptr_t);
  const auto direct = reinterpret_cast<TDirect>(SendScintillaPtrResult(SCI_GETDIRECTFUNCTION));
  const auto self = reinterpret_cast<intptr_t>(SendScintillaPtrResult(SCI_GETDIRECTPOINTER));
  if (!direct || !self) return false;
  // Scintilla grows a buffer unless the text leaves room: one byte more.
  const intptr_t document =
      direct(self, SCI_CREATEDOCUMENT, bytes + 1,
             plain ? SC_DOCUMENTOPTION_STYLES_NONE : SC_DOCUMENTOPTION_DEFAULT);
  if (!document) return false;
  if (!first_document_) {
    first_document_ = SendScintillaPtrResult(SCI_GETDOCPOINTER);
    SendScintilla(SCI_ADDREFDOCUMENT, 0UL, first_document_);
  }
  // The editor takes its own reference, the one of the creation is let go.
  direct(self, SCI_SETDOCPOINTER, 0, document);
  direct(self, SCI_RELEASEDOCUMENT, 0, document);
  setEolMode(EolWindows);
  return true;
}

void TCodeEditor::SetBytes(std::string_view bytes, TTextEncoding encoding) {
  encoding_ = encoding;
  // Colouring a long text would slow every jump through it.
  const bool plain = static_cast<std::int64_t>(bytes.size()) > colour_limit_;
  const bool swapped = NewDocument(bytes.size(), plain);
  if (!swapped) SendScintilla(SCI_CLEARALL);
  SendScintilla(SCI_SETUNDOCOLLECTION, 0UL);
  markerDeleteAll(kMarkMarker);
  marked_position_ = -1;
  setUtf8(encoding == TTextEncoding::Utf8);
  QsciLexer* wanted = plain ? nullptr : lexer_.get();
  // The lexer belongs to the document: a new one gets it anew.
  if (swapped || lexer() != wanted) {
    setLexer(wanted);
    ApplyFont();
  }
  SendScintilla(SCI_APPENDTEXT, static_cast<uintptr_t>(bytes.size()), bytes.data());
  SendScintilla(SCI_SETUNDOCOLLECTION, 1UL);
  SendScintilla(SCI_EMPTYUNDOBUFFER);
  SendScintilla(SCI_SETSAVEPOINT);
  // Caret and view at the start, without asking Scintilla to show the caret:
  // that would lay out the first line here and now, and a text of one long
  // line would be measured whole before the analysis could start. The line is
  // laid out when it is first drawn, while the analysis runs.
  SendScintilla(SCI_SETEMPTYSELECTION, 0UL);
  SendScintilla(SCI_SETFIRSTVISIBLELINE, 0UL);
  SendScintilla(SCI_SETXOFFSET, 0UL);
  UpdateMarginWidth();
  ++edits_;
  emit TextReplaced(Length());
}

std::string TCodeEditor::Bytes() const {
  const auto* data = static_cast<const char*>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
  return std::string(data, static_cast<std::size_t>(Length()));
}

std::string TCodeEditor::EngineText() {
  std::string bytes = Bytes();
  if (!HasOtherLineBreak(bytes)) return bytes;
  SendScintilla(SCI_CONVERTEOLS, static_cast<unsigned long>(SC_EOL_CRLF));
  return Bytes();
}

std::int64_t TCodeEditor::Length() const { return SendScintilla(SCI_GETLENGTH); }

std::int64_t TCodeEditor::CharStart(std::int64_t position) const {
  auto byte = [this](std::int64_t at) {
    return static_cast<unsigned char>(SendScintilla(SCI_GETCHARAT, static_cast<unsigned long>(at)));
  };
  const std::int64_t length = Length();
  if (position >= length) return length;
  if (position > 0 && byte(position) == '\n' && byte(position - 1) == '\r') return position - 1;
  if (encoding_ == TTextEncoding::Utf8) {
    for (int back = 0; back < 3 && position > 0 && (byte(position) & 0xC0) == 0x80; ++back) {
      --position;
    }
  }
  return position;
}

void TCodeEditor::GoToOffset(std::int64_t offset) {
  const std::int64_t position = CharStart(std::clamp<std::int64_t>(offset, 0, Length()));
  const long line = SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
  const long first = SendScintilla(SCI_GETFIRSTVISIBLELINE);
  const long shown = std::max(1L, SendScintilla(SCI_LINESONSCREEN));
  const bool inView = line >= first && line < first + shown;
  SendScintilla(SCI_GOTOPOS, static_cast<unsigned long>(position));
  // No wrapping and no folding: document lines are display lines.
  if (!inView) {
    SendScintilla(SCI_SETFIRSTVISIBLELINE,
                  static_cast<unsigned long>(std::max(0L, line - shown / 2)));
  }
  markerDeleteAll(kMarkMarker);
  markerAdd(static_cast<int>(line), kMarkMarker);
  marked_position_ = position;
}

void TCodeEditor::GoToLine(int line) {
  const long lines = SendScintilla(SCI_GETLINECOUNT);
  const long index = std::clamp<long>(line - 1, 0, lines - 1);
  GoToOffset(SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(index)));
}

int TCodeEditor::MarkedLine() const {
  return static_cast<int>(SendScintilla(SCI_MARKERNEXT, 0UL, long{1} << kMarkMarker));
}

void TCodeEditor::OpenFindBar() {
  bar_->SetMode(TFindBar::TMode::Find);
  const QString selected = selectedText();
  if (!selected.isEmpty() && !selected.contains(u'\n') && !selected.contains(u'\r')) {
    bar_->Field().setText(selected);
  }
  SetBarShown(true);
  bar_->Field().setFocus(Qt::ShortcutFocusReason);
  bar_->Field().selectAll();
}

void TCodeEditor::OpenGoToLineBar() {
  bar_->SetMode(TFindBar::TMode::GoToLine, static_cast<int>(SendScintilla(SCI_GETLINECOUNT)));
  SetBarShown(true);
  bar_->Field().setFocus(Qt::ShortcutFocusReason);
}

bool TCodeEditor::CloseBar() {
  if (bar_->isHidden()) return false;
  SetBarShown(false);
  setFocus(Qt::OtherFocusReason);
  return true;
}

void TCodeEditor::SetBarShown(bool shown) {
  setViewportMargins(0, 0, 0, shown ? bar_->sizeHint().height() : 0);
  bar_->setVisible(shown);
  PlaceBar();
}

void TCodeEditor::PlaceBar() {
  if (bar_->isHidden()) return;
  const QRect view = viewport()->geometry();
  bar_->setGeometry(view.left(), view.bottom() + 1, view.width(), bar_->sizeHint().height());
}

bool TCodeEditor::FindNext() { return Find(true); }
bool TCodeEditor::FindPrevious() { return Find(false); }

std::optional<std::string> TCodeEditor::Needle(const QString& text) const {
  if (encoding_ == TTextEncoding::Utf8) return text.toStdString();
  // A Latin-1 text holds the characters up to U+00FF only.
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(text.size()));
  for (const QChar c : text) {
    if (c.unicode() > 0xFF) return std::nullopt;
    bytes += static_cast<char>(c.unicode());
  }
  return bytes;
}

bool TCodeEditor::Find(bool forward) {
  const QString text = bar_->Text();
  if (text.isEmpty()) return false;
  // A search still running is given up: its result is not shown.
  if (StopSearch()) done_serial_ = ++search_serial_;
  const std::optional<std::string> needle = Needle(text);
  if (!needle) return ShowHit(-1, 0);
  const std::int64_t from =
      SendScintilla(forward ? SCI_GETSELECTIONEND : SCI_GETSELECTIONSTART);
  const auto* data = static_cast<const char*>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
  const std::string_view bytes(data, static_cast<std::size_t>(Length()));
  if (Length() <= foreground_search_) {
    const TSearchHit hit =
        forward ? FindForward(bytes, *needle, from) : FindBackward(bytes, *needle, from);
    return ShowHit(hit.Start, needle->size());
  }
  // A copy of the text is searched, so that typing goes on meanwhile; a
  // result for a text edited since is not shown.
  const std::uint64_t serial = ++search_serial_;
  const std::uint64_t edits = edits_;
  bar_->SetStatus(QStringLiteral("Suche läuft … (Esc bricht ab)"));
  if (search_.joinable()) search_.join();
  search_ = std::jthread([this, serial, edits, forward, from, copy = std::string(bytes),
                          searched = *needle](std::stop_token stop) {
    const TSearchHit hit = forward ? FindForward(copy, searched, from, stop)
                                   : FindBackward(copy, searched, from, stop);
    QMetaObject::invokeMethod(
        this,
        [this, serial, edits, hit, length = searched.size()] {
          if (serial != search_serial_) return;  // a later search took its place
          done_serial_ = serial;
          if (hit.Stopped) {
            bar_->SetStatus(QStringLiteral("Suche abgebrochen"));
          } else if (edits != edits_) {
            bar_->SetStatus(QStringLiteral("Text geändert: bitte erneut suchen"));
          } else {
            ShowHit(hit.Start, length);
          }
          emit SearchFinished();
        },
        Qt::QueuedConnection);
  });
  return false;
}

bool TCodeEditor::StopSearch() {
  if (!IsSearching()) return false;
  search_.request_stop();
  return true;
}

bool TCodeEditor::ShowHit(std::int64_t start, std::size_t length) {
  if (start < 0) {
    bar_->SetStatus(QStringLiteral("Nicht gefunden"));
    return false;
  }
  bar_->SetStatus(QString());
  SendScintilla(SCI_SETSEL, static_cast<unsigned long>(start),
                static_cast<long>(start + static_cast<std::int64_t>(length)));
  return true;
}

void TCodeEditor::UpdateMarginWidth() {
  int digits = 2;
  for (long lines = SendScintilla(SCI_GETLINECOUNT); lines >= 100; lines /= 10) ++digits;
  if (digits == margin_digits_) return;
  margin_digits_ = digits;
  setMarginWidth(0, QString(digits + 1, u'9'));
}

bool TCodeEditor::event(QEvent* event) {
  // Esc closes the open bar while the focus is in the editor or in the bar,
  // before any shortcut of the window: the key comes here, up from the
  // widget that has the focus.
  if ((event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !bar_->isHidden()) {
    if (event->type() == QEvent::KeyPress && !StopSearch()) CloseBar();
    event->accept();
    return true;
  }
  // Tab and Shift+Tab indent and unindent (Scintilla's own keys); Ctrl+Tab
  // and Ctrl+Shift+Tab move the focus to the next and the previous control.
  if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers =
        key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    if (tab && (modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier)) {
      if (event->type() == QEvent::KeyPress) {
        QWidget::focusNextPrevChild(key->key() == Qt::Key_Tab &&
                                    !(modifiers & Qt::ShiftModifier));
      }
      event->accept();
      return true;
    }
  }
  return QsciScintilla::event(event);
}

void TCodeEditor::resizeEvent(QResizeEvent* event) {
  QsciScintilla::resizeEvent(event);
  PlaceBar();
}

}  // namespace quarvel::app
