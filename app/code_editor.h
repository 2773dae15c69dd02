// The window's PHP editor: a Scintilla editor that holds exactly the bytes
// the engine analyses (every line break CR LF; UTF-8, or a single-byte text
// read as Latin-1), so that a declaration's byte offset is an editor
// position. It adds a line-number margin, PHP colouring, brace matching, a
// mark on the line a navigation reached, and a bar at its foot to find text
// or go to a line.
#pragma once

#include <Qsci/qsciscintilla.h>

#include <QFont>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "app/text_encoding.h"

class QsciLexerHTML;

namespace quarvel::app {

class TFindBar;

// Every text is coloured: Scintilla colours what is drawn, and what lies
// before it while the window is idle, a piece at a time, so that a jump to
// the end of a long text is drawn at once and coloured a moment later.
inline constexpr std::int64_t kColourLimitBytes = std::numeric_limits<std::int64_t>::max();
// Texts up to this size are searched on the window's thread (a few
// milliseconds); longer ones on a thread of their own, which Esc stops.
inline constexpr std::int64_t kForegroundSearchBytes = std::int64_t{1} << 20;

class TCodeEditor : public QsciScintilla {
  Q_OBJECT

 public:
  explicit TCodeEditor(QWidget* parent = nullptr);
  ~TCodeEditor() override;

  // The font of the text and of the line numbers, in every colour.
  void SetTextFont(const QFont& font);

  // Texts longer than `bytes` stay plain (none unless set: kColourLimitBytes).
  void SetColourLimit(std::int64_t bytes) { colour_limit_ = bytes; }
  // Texts longer than `bytes` are searched in the background
  // (kForegroundSearchBytes unless set).
  void SetForegroundSearchLimit(std::int64_t bytes) { foreground_search_ = bytes; }

  // Replaces the whole text by `bytes` (line breaks already CR LF) in one
  // step: caret and view at the start, no undo step, not modified. The text
  // gets a document of its own, sized once; a text that stays plain has no
  // style byte beside each byte of text.
  void SetBytes(std::string_view bytes, TTextEncoding encoding);
  // The editor's bytes as they are.
  std::string Bytes() const;
  // The editor's bytes for the engine: a line break that is not yet CR LF
  // (text set through QsciScintilla::setText) is made CR LF in the editor
  // first.
  std::string EngineText();
  // How the bytes are read: UTF-8 or one byte per character.
  TTextEncoding Encoding() const { return encoding_; }
  std::int64_t Length() const;

  // Puts the caret at byte `offset` (clamped to the text, and moved back to
  // the start of a character it falls inside), with an empty selection;
  // a line out of view is centred, one in view stays where it is; the line
  // is marked until the caret moves.
  void GoToOffset(std::int64_t offset);
  // GoToOffset on the start of the 1-based line `line` (clamped).
  void GoToLine(int line);
  // The line the mark is on, or -1.
  int MarkedLine() const;

  // The bar at the foot of the editor.
  void OpenFindBar();
  void OpenGoToLineBar();
  // Closes the bar; false when it was not open.
  bool CloseBar();
  TFindBar* Bar() const { return bar_.get(); }
  // Finds the bar's text after (before) the selection, wrapping around, and
  // selects it; the bar says "Nicht gefunden" when it is not there. A text
  // above the foreground limit is searched in the background: the match is
  // selected when the search ends (SearchFinished), and Esc stops it.
  // Returns whether a match was selected by the time it returns.
  bool FindNext();
  bool FindPrevious();
  // A search runs in the background.
  bool IsSearching() const { return search_serial_ != done_serial_; }
  // Stops a search in the background; false when none ran.
  bool StopSearch();

 signals:
  // Bytes [position, position + removed) are about to be replaced by
  // `inserted` bytes (typing, deleting, pasting, undo and redo).
  void Edited(std::int64_t position, std::int64_t removed, std::int64_t inserted);
  // The whole text was replaced by SetBytes; it now has `length` bytes.
  void TextReplaced(std::int64_t length);
  // A search in the background has ended.
  void SearchFinished();

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The steps of the constructor.
  void SetUpTextArea();
  void SetUpLineNumbers();
  void SetUpNavigationMark();
  void SetUpColouring();
  void SetUpBar();
  void SetUpShortcuts();

  bool Find(bool forward);
  // The searched text in the editor's encoding; none when the encoding
  // cannot hold one of its characters.
  std::optional<std::string> Needle(const QString& text) const;
  // Selects the match at `start`, or says that there is none.
  bool ShowHit(std::int64_t start, std::size_t length);
  void Modified(int position, int type, int length);
  void SetBarShown(bool shown);
  void PlaceBar();
  void UpdateMarginWidth();
  void ApplyFont();
  std::int64_t CharStart(std::int64_t position) const;
  bool NewDocument(std::size_t bytes, bool plain);

  TTextEncoding encoding_ = TTextEncoding::Utf8;
  std::unique_ptr<QsciLexerHTML> lexer_;
  std::unique_ptr<TFindBar> bar_;
  std::int64_t colour_limit_ = kColourLimitBytes;
  QFont text_font_;  // the text's font (SetTextFont)
  int margin_digits_ = 0;
  // Where the caret was put by the last navigation; the mark goes when it
  // moves away.
  std::int64_t marked_position_ = -1;
  // The document the editor was made with, held while another one is shown
  // and shown again when the editor goes, as the base class expects.
  void* first_document_ = nullptr;
  std::int64_t foreground_search_ = kForegroundSearchBytes;
  // The background search: the number of the last one started and of the
  // last one that ended, and the count of edits, which a result must find
  // unchanged to be shown.
  std::uint64_t search_serial_ = 0;
  std::uint64_t done_serial_ = 0;
  std::uint64_t edits_ = 0;
  // Last, so that a search ends before what it reports to.
  std::jthread search_;
};

}  // namespace quarvel::app
