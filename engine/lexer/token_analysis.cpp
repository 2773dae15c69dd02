/*
 * Finds the declarations in a PHP text and records them in a TPHPSource: classes and their kin
 * with their members, functions, constants and includes. The lexer's tokens pass through
 * TSignificantTokens, which drops what carries no syntax and lets the reader look a few tokens
 * ahead. TTokenReader::Run takes them in order, tracks where statements start, and hands over to a
 * method such as ClassLike, Member or Function when a declaration begins. Open braces stand on a
 * stack of frames, and Close finishes the declaration whose brace ends. Much of what is recorded
 * is a view, so declarations are handed the shared text as well.
 */
#include "engine/lexer/token_analysis.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/lexer/php_lexer.h"
#include "engine/patterns.h"
#include "engine/source.h"
#include "engine/text_util.h"

namespace quarvel {

namespace {

using Id = TTokenId;

// Bytes from 0x80 up count, as in PHP, so a UTF-8 name passes byte by byte without being decoded.
// Digits pass too; IsWord rules out a leading one itself.
bool IsNameByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c >= 0x80;
}

// A token the analysis reads, with whether an open tag stands between it and
// the token before (an open tag starts a statement).
struct TSignificant {
  TToken token;
  bool afterOpenTag = false;
};

// The tokens of a text without white space, comments and inline HTML, with
// a few tokens of look-ahead. Open tags are left out too; the token after one
// says so.
class TSignificantTokens {
 public:
  explicit TSignificantTokens(std::string_view text) : text_(text), lexer_(text) {}

  // The k-th token ahead (0: the next, at most kAhead - 1), or none at the
  // end of the text.
  const TSignificant* Peek(std::size_t k = 0) {
    // Pulls only until the k-th token is there. k must stay below kAhead, or Pull would overwrite
    // tokens not yet taken. The pointer goes into the ring and holds only until its slot is
    // refilled, so copy a token that is needed after more are taken.
    while (count_ <= k) {
      if (!Pull()) return nullptr;
    }
    return &ahead_[(first_ + k) % kAhead];
  }
  bool AtEnd() { return Peek() == nullptr; }
  // Takes the next token; call only where Peek answered one.
  TSignificant Take() {
    // Fills the ring if nothing was looked at yet. At the end of the text count_ would be 0 here
    // and the decrement below would wrap around, hence the rule to check first.
    Peek();
    const TSignificant next = ahead_[first_];
    first_ = (first_ + 1) % kAhead;
    --count_;
    last_ = next.token;
    return next;
  }
  // The last token taken.
  const TToken& Last() const { return last_; }

  std::string_view Text(const TToken& token) const {
    return text_.substr(token.offset, token.length);
  }
  bool IsChar(const TToken& token, char c) const {
    return token.id == Id::Char && text_[token.offset] == c;
  }
  bool NextIsChar(char c) {
    const TSignificant* next = Peek();
    return next && IsChar(next->token, c);
  }
  bool NextIs(Id id) {
    const TSignificant* next = Peek();
    return next && next->token.id == id;
  }
  // A word that may name a method or constant: keywords included.
  bool IsWord(const TToken& token) const {
    if (token.id == Id::Char || token.length == 0) return false;
    const auto first = static_cast<unsigned char>(text_[token.offset]);
    if (first >= '0' && first <= '9') return false;
    // Testing the bytes and not the kind lets `list` pass as a method name, while `$x`, `A\B` and
    // quoted strings fail on their `$`, backslash or quote.
    for (char c : Text(token))
      if (!IsNameByte(static_cast<unsigned char>(c))) return false;
    return true;
  }

 private:
  // Puts one token behind those already in the ring; false once the lexer is used up. openTag
  // survives the tokens skipped here, so a comment between the open tag and `class` does not lose
  // the mark.
  bool Pull() {
    TToken token;
    bool openTag = false;
    while (lexer_.Next(token)) {
      switch (token.id) {
        case Id::T_WHITESPACE:
        case Id::T_COMMENT:
        case Id::T_DOC_COMMENT:
        case Id::T_INLINE_HTML: continue;
        // Only the plain open tag is dropped. `<?=` comes through as an ordinary token, so the
        // expression after it is not taken for the start of a statement.
        case Id::T_OPEN_TAG: openTag = true; continue;
        default:
          ahead_[(first_ + count_) % kAhead] = {token, openTag};
          ++count_;
          return true;
      }
    }
    return false;
  }

  // The reader looks at most three tokens ahead.
  static constexpr std::size_t kAhead = 4;
  std::string_view text_;
  TPhpLexer lexer_;
  // A ring: count_ tokens wait from slot first_ on, wrapping at kAhead. With first_ at 3, the
  // token at k = 2 lies in slot (3 + 2) % 4 = 1.
  std::array<TSignificant, kAhead> ahead_{};
  std::size_t first_ = 0;
  std::size_t count_ = 0;
  TToken last_;
};

// What an open brace stands for, so that its closing brace ends the right
// declaration.
enum class TScope : std::uint8_t { Block, ClassBody, AnonymousClassBody, FunctionBody, Namespace };

// Member modifiers as read before a declaration.
struct TModifiers {
  int first = -1;  // offset of the first modifier; -1 when none
  std::uint8_t visibility = vPublic;
  bool isAbstract = false;
  bool isFinal = false;
  bool isStatic = false;
  bool any = false;

  // Takes `token` when it is a modifier; false otherwise.
  bool Take(const TToken& token) {
    // `var` and `readonly` set no flag of their own but still count through `any`, which is what
    // makes Member read `var $x;` as a property.
    switch (token.id) {
      case Id::T_PUBLIC: visibility = vPublic; break;
      case Id::T_PRIVATE: visibility = vPrivate; break;
      case Id::T_PROTECTED: visibility = vProtected; break;
      case Id::T_ABSTRACT: isAbstract = true; break;
      case Id::T_FINAL: isFinal = true; break;
      case Id::T_STATIC: isStatic = true; break;
      case Id::T_VAR:
      case Id::T_READONLY: break;
      default: return false;
    }
    // Only the first modifier sets the offset, so the text of `final public function f()` starts
    // at `final`.
    if (first < 0) first = static_cast<int>(token.offset);
    any = true;
    return true;
  }
};

// Where an expression lies and what ended it.
struct TExpression {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;  // end of its last token; == begin when empty
  // The expression is one constant string, quotes and all.
  bool single = false;
  bool empty = true;
};

// A value that is one quoted string shows without its quotes, as the
// patterns show it; any other value as written.
std::string_view Unquoted(std::string_view value, const TExpression& e) {
  // `'abc'` gives abc. `'a' . 'b'` also begins and ends with a quote, but single is false there,
  // so it stays whole instead of losing its outer quotes.
  if (e.single && value.size() >= 2) {
    const char quote = value.front();
    if ((quote == '\'' || quote == '"') && value.back() == quote)
      return value.substr(1, value.size() - 2);
  }
  return value;
}

// Appends code as one to four UTF-8 bytes, with six bits in each byte after the first. U+20AC
// takes three: 0xE0 | 2, 0x80 | 2 and 0x80 | 0x2C, so E2 82 AC. The code has to be at most
// 0x10FFFF, which StringValue checks before it calls.
void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The value of a constant string as PHP reads it: the text between its
// quotes with its escapes undone (single quotes: only \\ and \'; double
// quotes: the usual escapes, octal, \x and \u{}).
std::string StringValue(std::string_view quoted) {
  std::string value;
  if (quoted.size() < 2) return value;
  const char quote = quoted.front();
  const std::string_view body = quoted.substr(1, quoted.size() - 2);
  auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
  auto hexValue = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (c != '\\' || i + 1 >= body.size()) {
      value += c;
      continue;
    }
    const char e = body[i + 1];
    if (quote == '\'') {
      // For an escaped backslash or quote, i steps onto the second byte and only that one is
      // copied. Otherwise the backslash itself is copied and the byte after it is read in the next
      // round, so '\n' stays two characters.
      if (e == '\\' || e == '\'') ++i;
      value += body[i];
      continue;
    }
    ++i;
    switch (e) {
      case 'n': value += '\n'; break;
      case 't': value += '\t'; break;
      case 'r': value += '\r'; break;
      case 'v': value += '\v'; break;
      case 'e': value += '\x1b'; break;
      case 'f': value += '\f'; break;
      case '\\':
      case '$':
      case '"': value += e; break;
      case 'x':
        // Takes one or two hexadecimal digits: `\x41` gives 4 * 16 + 1 = 65, an `A`. Without a
        // digit the two characters stay as text.
        if (i + 1 < body.size() && hexValue(body[i + 1]) >= 0) {
          int code = hexValue(body[++i]);
          if (i + 1 < body.size() && hexValue(body[i + 1]) >= 0)
            code = code * 16 + hexValue(body[++i]);
          value += static_cast<char>(code);
        } else {
          value += "\\x";
        }
        break;
      case 'u': {
        const std::size_t close = body.find('}', i);
        unsigned long code = 0;
        bool valid = i + 1 < body.size() && body[i + 1] == '{' && close != std::string_view::npos &&
                     close > i + 2 && close - i <= 8;
        for (std::size_t k = i + 2; valid && k < close; ++k) {
          valid = hexValue(body[k]) >= 0;
          // A bad digit adds 0, since -1 would become a huge unsigned number; valid is already
          // false and ends the loop.
          code = code * 16 + static_cast<unsigned long>(std::max(hexValue(body[k]), 0));
        }
        if (!valid || code > 0x10FFFF) {
          // i still stands on the `u`, so the brace and what follows it are read as ordinary text
          // in the next rounds.
          value += "\\u";
          break;
        }
        AppendUtf8(value, static_cast<std::uint32_t>(code));
        i = close;
        break;
      }
      default:
        if (isOctal(e)) {
          int code = e - '0';
          // Takes up to three octal digits in all: `\101` gives 1 * 64 + 0 * 8 + 1 = 65. Three
          // digits can reach 511, so the value is cut to its low byte and `\400` gives byte 0.
          for (int k = 0; k < 2 && i + 1 < body.size() && isOctal(body[i + 1]); ++k)
            code = code * 8 + (body[++i] - '0');
          value += static_cast<char>(code & 0xFF);
        } else {
          value += '\\';
          value += e;
        }
        break;
    }
  }
  return value;
}

}  // namespace

// The reading of one text. Declarations are made as their first tokens are
// read and finished at the token that ends them, so the text is read once,
// token by token, with a stack of the open braces.
class TTokenReader {
 public:
  explicit TTokenReader(TPHPSource& source)
      : source_(source), shared_(source.text_), text_(*shared_), tokens_(text_) {}

  void Run();

 private:
  // One open brace. The pointers are borrowed: the lists of the source and its classes own the
  // declarations, and as these are separate heap objects, a growing list does not move them.
  struct TFrame {
    TScope scope;
    TPHPCustomClass* owner = nullptr;  // ClassBody
    TPHPMethod* method = nullptr;      // FunctionBody (none for a method of an anonymous class)
  };

  std::string_view Span(std::uint32_t begin, std::uint32_t end) const {
    return text_.substr(begin, end - begin);
  }
  static std::uint32_t End(const TToken& token) { return token.offset + token.length; }
  bool AtClassBody() const {
    return !frames_.empty() && (frames_.back().scope == TScope::ClassBody ||
                                frames_.back().scope == TScope::AnonymousClassBody);
  }

  void Open(TScope scope, TPHPCustomClass* owner = nullptr, TPHPMethod* method = nullptr) {
    frames_.push_back({scope, owner, method});
  }
  void Close(std::uint32_t end);
  void SkipAttribute();
  TExpression Expression(bool stopAtComma);

  void Member(const TSignificant& first);
  void Namespace();
  void ClassLike(const TToken& keyword, int start, bool isAbstract);
  bool Function(const TToken& keyword, const TModifiers& modifiers, TPHPCustomClass* owner,
                bool inClassBody);
  void Parameters(TPHPMethod* method, TPHPCustomClass* owner, bool promote);
  void Properties(const TToken& first, const TModifiers& modifiers, TPHPCustomClass* owner);
  void Constants(int start, TPHPCustomClass* owner, bool global);
  void EnumCase(const TToken& keyword, TPHPCustomClass* owner);
  void Include(const TToken& keyword);
  bool Define(const TToken& word);
  void SkipTraitUse();

  TPHPSource& source_;
  // Members are initialised in the order declared, and each of these three is built from the one
  // before: text_ views the text shared_ holds, and tokens_ reads text_. Keep the order.
  SharedText shared_;
  std::string_view text_;
  TSignificantTokens tokens_;
  std::vector<TFrame> frames_;
  // One entry per open parenthesis: whether it holds the condition of a
  // control structure, after whose closing parenthesis a statement starts.
  std::vector<bool> parens_;
  // Set by a keyword such as `if` and handed to the next `(`, which clears it.
  bool controlNext_ = false;
  bool statementStart_ = true;
  // `?` read since the statement began whose `:` has not come yet.
  std::size_t ternaries_ = 0;
  std::string_view namespace_;
  // A class header read after `new`: its body is the next brace at this
  // parenthesis depth.
  bool anonymousPending_ = false;
  std::size_t anonymousDepth_ = 0;
  // `abstract`, `final` or `readonly` read before a class keyword.
  int classModifierStart_ = -1;
  // Means something only while classModifierStart_ is not -1.
  bool classAbstract_ = false;
};

void AnalyseTokens(TPHPSource& source) { TTokenReader(source).Run(); }

// Ends the innermost open brace; end is the offset just past its `}`, or the text's size when the
// text ran out. A `}` with no frame open is ignored. Blocks and anonymous class bodies record
// nothing, but they need frames so that their braces do not end the declaration around them.
void TTokenReader::Close(std::uint32_t end) {
  if (frames_.empty()) return;
  const TFrame frame = frames_.back();
  frames_.pop_back();
  switch (frame.scope) {
    case TScope::ClassBody: {
      // The class was recorded only up to its opening brace so far; its view is now set again,
      // from its first modifier or keyword through the closing brace.
      TPHPCustomClass& owner = *frame.owner;
      owner.body_end_ = static_cast<int>(end);
      owner.SetView(owner.owner_, shared_, Span(static_cast<std::uint32_t>(owner.offset_), end),
                    owner.offset_);
      break;
    }
    case TScope::FunctionBody:
      if (frame.method) {
        TPHPMethod& method = *frame.method;
        method.body_end_ = static_cast<int>(end);
        // The body runs from its `{` to its `}`, both included, while the view below starts at the
        // first modifier or at `function`.
        method.body_ = Span(static_cast<std::uint32_t>(method.body_start_), end);
        method.SetView(method.owner_, shared_,
                       Span(static_cast<std::uint32_t>(method.offset_), end), method.offset_);
      }
      break;
    // Only a braced namespace has a frame; the name set by `namespace A;` outlasts the braces that
    // follow it.
    case TScope::Namespace: namespace_ = {}; break;
    case TScope::Block:
    case TScope::AnonymousClassBody: break;
  }
}

// Called once `#[` has been taken, hence the depth of 1. Only square brackets are counted: in
// `#[A([1, 2])]` the inner pair goes to 2 and back, and the last `]` ends it.
void TTokenReader::SkipAttribute() {
  int depth = 1;
  while (depth > 0 && !tokens_.AtEnd()) {
    const TToken token = tokens_.Take().token;
    if (token.id == Id::T_ATTRIBUTE || tokens_.IsChar(token, '[')) ++depth;
    if (tokens_.IsChar(token, ']')) --depth;
  }
}

// Reads an expression up to a `;`, a close tag or (with `stopAtComma`) a
// comma at its own level, or a closing bracket it did not open; none of
// these is taken.
TExpression TTokenReader::Expression(bool stopAtComma) {
  // What lies inside is taken here and not seen by Run, so a class or an include within an
  // expression is not recorded. With no token taken, begin and end both stand at the token that
  // stopped it.
  TExpression e;
  const TSignificant* next = tokens_.Peek();
  e.begin = e.end = next ? next->token.offset : static_cast<std::uint32_t>(text_.size());
  std::vector<char> open;
  int count = 0;
  while ((next = tokens_.Peek())) {
    const TToken& token = next->token;
    if (token.id == Id::T_CLOSE_TAG) break;
    if (token.id == Id::Char) {
      const char c = text_[token.offset];
      const bool inBraces = !open.empty() && open.back() == '{';
      // Inside braces a `;` belongs to a closure's body. Inside an unclosed parenthesis or square
      // bracket it still ends the expression, so a missing `)` costs one statement and not the
      // rest of the text.
      if (c == ';' && !inBraces) break;
      if (open.empty() && c == ',' && stopAtComma) break;
      if (c == ')' || c == ']' || c == '}') {
        if (open.empty()) break;
        open.pop_back();
      } else if (c == '(' || c == '[' || c == '{') {
        open.push_back(c);
      }
    } else if (token.id == Id::T_CURLY_OPEN || token.id == Id::T_DOLLAR_OPEN_CURLY_BRACES) {
      // `{$` and `${` end with a plain `}`, and `#[` below with a plain `]`, so each is entered as
      // the bracket its closing one matches.
      open.push_back('{');
    } else if (token.id == Id::T_ATTRIBUTE) {
      open.push_back('[');
    }
    const TToken taken = tokens_.Take().token;
    e.end = End(taken);
    e.empty = false;
    // True after a first token that is a constant string, and false again as soon as a second
    // token is taken, as in `'a' . 'b'`.
    e.single = ++count == 1 && taken.id == Id::T_CONSTANT_ENCAPSED_STRING;
  }
  return e;
}

// Each round takes one token, and the method of a declaration may take many more. statementStart_
// is read into `start` and cleared, and the branch for the token sets it again if a statement can
// begin next. This tells `include 'a.php';` from `$x = include 'a.php';`: only the first is
// recorded.
void TTokenReader::Run() {
  while (!tokens_.AtEnd()) {
    // Read before Take, which replaces it. It tells `Foo::class`, `new class` and `use function`
    // from declarations.
    const TToken previous = tokens_.Last();
    const TSignificant current = tokens_.Take();
    const TToken& token = current.token;
    const bool start = statementStart_ || current.afterOpenTag;
    statementStart_ = false;
    const bool classModifier =
        token.id == Id::T_ABSTRACT || token.id == Id::T_FINAL || token.id == Id::T_READONLY;
    // Modifiers count only directly before `class` or another modifier; a different token in
    // between drops them.
    if (!classModifier && token.id != Id::T_CLASS) classModifierStart_ = -1;

    // Directly in a class body a token starts a member. The closing brace goes on to the switch,
    // where Close ends the class.
    if (AtClassBody() && !tokens_.IsChar(token, '}')) {
      Member(current);
      continue;
    }
    switch (token.id) {
      case Id::Char:
        switch (text_[token.offset]) {
          case '{':
            ternaries_ = 0;
            // In `new class(function () { }) { }` the closure's brace opens one parenthesis deeper
            // than `new` stood, so only the brace at the saved depth is the class body.
            if (anonymousPending_ && parens_.size() == anonymousDepth_) {
              anonymousPending_ = false;
              Open(TScope::AnonymousClassBody);
            } else {
              Open(TScope::Block);
            }
            statementStart_ = true;
            break;
          case '}':
            Close(End(token));
            ternaries_ = 0;
            statementStart_ = true;
            break;
          case ';':
            anonymousPending_ = false;
            ternaries_ = 0;
            statementStart_ = true;
            break;
          // In `$a ? 1 : 2` this raises the count to 1 and the colon brings it back to 0. The
          // colon of `case 1:` finds 0 and no open parenthesis, so a statement starts after it; in
          // `f(name: 1)` a parenthesis is open.
          case '?': ++ternaries_; break;
          case ':':
            // The colon of a ternary or of a named argument ends no
            // statement; that of alternative syntax, `case` and `default` does.
            if (ternaries_ > 0) {
              --ternaries_;
            } else if (parens_.empty()) {
              statementStart_ = true;
            }
            break;
          // `@` passes on what it found, so `@include 'a.php';` still counts as an include
          // statement.
          case '@': statementStart_ = start; break;
          case '(':
            // Moves the mark of the control keyword onto this parenthesis and clears it, so that
            // parentheses inside the condition are plain ones.
            parens_.push_back(controlNext_);
            controlNext_ = false;
            break;
          case ')':
            if (!parens_.empty()) {
              // True after `if ($x)`, so the include in `if ($x) include 'a.php';` starts a
              // statement; false after the `)` of a call.
              statementStart_ = parens_.back();
              parens_.pop_back();
            }
            break;
          default: break;
        }
        break;
      case Id::T_CURLY_OPEN:
      // These end with a plain `}`. Without a frame of its own that brace would close the function
      // or block around the string.
      case Id::T_DOLLAR_OPEN_CURLY_BRACES: Open(TScope::Block); break;
      case Id::T_CLOSE_TAG:
      case Id::T_ELSE:
      case Id::T_DO: statementStart_ = true; break;
      case Id::T_IF:
      case Id::T_ELSEIF:
      case Id::T_WHILE:
      case Id::T_FOR:
      case Id::T_FOREACH:
      case Id::T_SWITCH:
      case Id::T_DECLARE: controlNext_ = true; break;
      case Id::T_ATTRIBUTE: SkipAttribute(); break;
      case Id::T_NAMESPACE:
        if (start) Namespace();
        break;
      case Id::T_ABSTRACT:
      case Id::T_FINAL:
      case Id::T_READONLY:
        // The first modifier of a new run, so an `abstract` left over from an earlier class is
        // cleared here.
        if (classModifierStart_ < 0) {
          classModifierStart_ = static_cast<int>(token.offset);
          classAbstract_ = false;
        }
        if (token.id == Id::T_ABSTRACT) classAbstract_ = true;
        break;
      case Id::T_CLASS:
        // An anonymous class has no name and gets no record. Its body still needs its own scope,
        // so that its methods are not taken for global functions.
        if (previous.id == Id::T_NEW) {
          anonymousPending_ = true;
          anonymousDepth_ = parens_.size();
        } else if (previous.id != Id::T_PAAMAYIM_NEKUDOTAYIM &&
                   previous.id != Id::T_OBJECT_OPERATOR &&
                   previous.id != Id::T_NULLSAFE_OBJECT_OPERATOR) {
          const bool modified = classModifierStart_ >= 0;
          ClassLike(token, modified ? classModifierStart_ : static_cast<int>(token.offset),
                    modified && classAbstract_);
        }
        classModifierStart_ = -1;
        break;
      case Id::T_INTERFACE:
      case Id::T_TRAIT:
      case Id::T_ENUM:
        if (previous.id != Id::T_PAAMAYIM_NEKUDOTAYIM && previous.id != Id::T_OBJECT_OPERATOR &&
            previous.id != Id::T_NULLSAFE_OBJECT_OPERATOR) {
          ClassLike(token, static_cast<int>(token.offset), false);
        }
        break;
      case Id::T_FUNCTION:
        if (previous.id != Id::T_USE) Function(token, TModifiers(), &source_, false);
        break;
      case Id::T_INCLUDE:
      case Id::T_INCLUDE_ONCE:
      case Id::T_REQUIRE:
      case Id::T_REQUIRE_ONCE:
        if (start) Include(token);
        break;
      case Id::T_STRING:
      case Id::T_NAME_FULLY_QUALIFIED:
        // Only a call that starts a statement counts: `defined('A') or define('A', 1);` records
        // nothing.
        if (start && Define(token)) statementStart_ = false;
        break;
      case Id::T_CONST:
        if (start && previous.id != Id::T_USE)
          Constants(static_cast<int>(token.offset), &source_, true);
        break;
      default: break;
    }
  }
  // Declarations still open at the end of the text end with it.
  while (!frames_.empty()) Close(static_cast<std::uint32_t>(text_.size()));
}

// With a brace after the name, Close clears the name at the matching `}`; without one it stays
// until the next namespace statement. `namespace {` is the global namespace, so the name becomes
// empty. Anything else after the keyword changes nothing.
void TTokenReader::Namespace() {
  const TSignificant* next = tokens_.Peek();
  if (!next) return;
  if (next->token.id == Id::T_STRING || next->token.id == Id::T_NAME_QUALIFIED) {
    const TToken name = tokens_.Take().token;
    if (tokens_.NextIsChar('{')) {
      tokens_.Take();
      Open(TScope::Namespace);
      statementStart_ = true;
    }
    namespace_ = tokens_.Text(name);
  } else if (tokens_.IsChar(next->token, '{')) {
    tokens_.Take();
    Open(TScope::Namespace);
    statementStart_ = true;
    namespace_ = {};
  }
}

// Reads a header from the name to the `{`, then adds the declaration to its list and opens the
// body. Nothing is recorded before the brace is reached, so a header that is cut off or malformed
// leaves no trace in the source.
void TTokenReader::ClassLike(const TToken& keyword, int start, bool isAbstract) {
  const TSignificant* next = tokens_.Peek();
  if (!next || !tokens_.IsWord(next->token)) return;
  const TToken name = tokens_.Take().token;
  std::unique_ptr<TPHPCustomClass> made;
  TPHPEnum* enumeration = nullptr;
  switch (keyword.id) {
    case Id::T_INTERFACE: made = std::make_unique<TPHPInterface>(); break;
    case Id::T_TRAIT: made = std::make_unique<TPHPTrait>(); break;
    case Id::T_ENUM: {
      auto e = std::make_unique<TPHPEnum>();
      enumeration = e.get();
      made = std::move(e);
      break;
    }
    default: made = std::make_unique<TPHPClass>(); break;
  }
  // The header up to the body's brace: which list each name belongs to.
  enum { kNone, kExtends, kImplements, kBacking } list = kNone;
  // A listEnd of 0 means that the list has no name yet; a real end lies past the keyword and
  // cannot be 0.
  std::uint32_t listBegin = 0, listEnd = 0;
  // Runs when the next list begins and at the brace. For `class A extends B implements C, D {` it
  // stores `B` at `implements` and `C, D` at the brace.
  auto endList = [&] {
    if (list == kNone || listEnd == 0) return;
    const std::string_view names = Span(listBegin, listEnd);
    if (list == kExtends) made->extends_ = names;
    if (list == kImplements) made->implements_ = names;
    if (list == kBacking && enumeration) enumeration->backing_type_ = names;
  };
  for (;;) {
    next = tokens_.Peek();
    if (!next) return;
    const TToken& token = next->token;
    auto begin = [&](decltype(list) which) {
      endList();
      list = which;
      listEnd = 0;
      tokens_.Take();
    };
    if (token.id == Id::T_EXTENDS) {
      begin(kExtends);
    } else if (token.id == Id::T_IMPLEMENTS) {
      begin(kImplements);
    } else if (tokens_.IsChar(token, ':') && keyword.id == Id::T_ENUM) {
      begin(kBacking);
    } else if (tokens_.IsChar(token, '{')) {
      endList();
      break;
    } else if (token.id == Id::T_STRING || token.id == Id::T_NAME_QUALIFIED ||
               token.id == Id::T_NAME_FULLY_QUALIFIED || token.id == Id::T_NAME_RELATIVE ||
               tokens_.IsChar(token, ',')) {
      if (list != kNone && listEnd == 0) listBegin = token.offset;
      listEnd = End(token);
      tokens_.Take();
    } else {
      return;  // not a declaration PHP would take: leave the rest to the reader
    }
  }
  const TToken brace = tokens_.Take().token;
  made->owner_ = &source_;
  made->text_ = shared_;
  made->offset_ = start;
  // For now the code ends at the opening brace, and the body below at the end of the text; Close
  // puts in the real end.
  made->code_ = Span(static_cast<std::uint32_t>(start), End(brace));
  made->name_ = std::string(tokens_.Text(name));
  made->is_abstract_ = isAbstract;
  made->namespace_ = namespace_;
  made->body_start_ = static_cast<int>(brace.offset);
  made->body_end_ = static_cast<int>(text_.size());
  // Taken before release() hands the object to its list, because the frame needs it. The casts
  // below fit the type made above, as both switches go by the same keyword.
  TPHPCustomClass* owner = made.get();
  switch (keyword.id) {
    case Id::T_INTERFACE:
      source_.interfaces_.emplace_back(static_cast<TPHPInterface*>(made.release()));
      break;
    case Id::T_TRAIT: source_.traits_.emplace_back(static_cast<TPHPTrait*>(made.release())); break;
    case Id::T_ENUM: source_.enums_.emplace_back(static_cast<TPHPEnum*>(made.release())); break;
    default: source_.classes_.emplace_back(static_cast<TPHPClass*>(made.release())); break;
  }
  Open(TScope::ClassBody, owner);
  statementStart_ = true;
}

// One member of a class-like body, from its first token.
void TTokenReader::Member(const TSignificant& first) {
  // Null for an anonymous class. The methods called below then read the member without recording
  // it, which keeps tokens and frames in step.
  TPHPCustomClass* owner =
      frames_.back().scope == TScope::ClassBody ? frames_.back().owner : nullptr;
  TModifiers modifiers;
  TToken token = first.token;
  for (;;) {
    if (token.id == Id::T_ATTRIBUTE) {
      SkipAttribute();
    } else if (!modifiers.Take(token)) {
      break;
    }
    const TSignificant* next = tokens_.Peek();
    if (!next) return;
    if (tokens_.IsChar(next->token, '}')) return;  // the reader closes the body
    token = tokens_.Take().token;
  }
  switch (token.id) {
    case Id::T_FUNCTION: Function(token, modifiers, owner, true); return;
    case Id::T_CONST:
      Constants(modifiers.any ? modifiers.first : static_cast<int>(token.offset), owner, false);
      return;
    case Id::T_CASE: EnumCase(token, owner); return;
    case Id::T_USE: SkipTraitUse(); return;
    case Id::T_CURLY_OPEN:
    case Id::T_DOLLAR_OPEN_CURLY_BRACES: Open(TScope::Block); return;
    default: break;
  }
  if (tokens_.IsChar(token, '{')) {
    // A bare brace in the class body gets a frame, so that its `}` does not end the class.
    Open(TScope::Block);
  } else if (modifiers.any) {
    // Without a modifier the token cannot begin a property and is passed over.
    Properties(token, modifiers, owner);
  }
}

// `use A, B;` or `use A, B { ... }` in a class body.
void TTokenReader::SkipTraitUse() {
  // If the `;` is missing, the `}` of the class is left for the reader. An adaptation block such
  // as `{ a as protected; }` holds no braces of its own, so its first `}` ends it.
  while (const TSignificant* next = tokens_.Peek()) {
    if (tokens_.IsChar(next->token, '}')) return;
    const TToken token = tokens_.Take().token;
    if (tokens_.IsChar(token, ';') || token.id == Id::T_CLOSE_TAG) return;
    if (tokens_.IsChar(token, '{')) {
      // The adaptation block: up to its closing brace.
      while (!tokens_.AtEnd()) {
        if (tokens_.IsChar(tokens_.Take().token, '}')) return;
      }
      return;
    }
  }
}

bool TTokenReader::Function(const TToken& keyword, const TModifiers& modifiers,
                            TPHPCustomClass* owner, bool inClassBody) {
  // Looks ahead before taking anything: a name and a `(` must follow, with at most a `&` in front.
  // On false only the `function` keyword is gone, and the caller goes on with the closure's tokens
  // as ordinary ones.
  std::size_t k = 0;
  const TSignificant* next = tokens_.Peek(k);
  bool byRef = false;
  if (next && (tokens_.IsChar(next->token, '&') ||
               next->token.id == Id::T_AMPERSAND_NOT_FOLLOWED_BY_VAR_OR_VARARG ||
               next->token.id == Id::T_AMPERSAND_FOLLOWED_BY_VAR_OR_VARARG)) {
    byRef = true;
    next = tokens_.Peek(++k);
  }
  if (!next || !tokens_.IsWord(next->token)) return false;  // a closure
  const TSignificant* paren = tokens_.Peek(k + 1);
  if (!paren || !tokens_.IsChar(paren->token, '(')) return false;
  if (byRef) tokens_.Take();
  const TToken name = tokens_.Take().token;
  tokens_.Take();  // (

  // A method of a class-like, or a global function: a named function inside
  // a function body is global, as in PHP.
  std::unique_ptr<TPHPMethod> made;
  // In an anonymous class owner is null and made stays empty; the signature is still read and the
  // body still opened.
  if (inClassBody) {
    if (owner && owner->EntityKind() == TEntityKind::Interface) {
      made = std::make_unique<TPHPInterfaceMethod>();
    } else if (owner) {
      auto method = std::make_unique<TPHPClassMethod>();
      method->is_abstract_ = modifiers.isAbstract;
      method->is_final_ = modifiers.isFinal;
      method->is_static_ = modifiers.isStatic;
      made = std::move(method);
    }
  } else {
    made = std::make_unique<TPHPMethod>();
    made->namespace_ = namespace_;
    owner = &source_;
  }
  const int start = modifiers.any ? modifiers.first : static_cast<int>(keyword.offset);
  // Fetched before the move into methods_, which leaves made empty.
  TPHPMethod* method = made.get();
  if (method) {
    method->owner_ = owner;
    method->text_ = shared_;
    method->offset_ = start;
    method->name_ = std::string(tokens_.Text(name));
    method->by_ref_ = byRef;
    method->visibility_ = inClassBody ? modifiers.visibility : std::uint8_t{vPublic};
    owner->methods_.push_back(std::move(made));
  }
  // PHP compares method names without regard to case, so `__Construct` is a constructor too. An
  // anonymous class has no owner to receive promoted properties.
  const bool promote = inClassBody && owner && AsciiLower(tokens_.Text(name)) == "__construct";
  Parameters(method, owner, promote);
  std::uint32_t headerEnd = tokens_.Last().offset + tokens_.Last().length;
  if (tokens_.NextIsChar(':')) {
    tokens_.Take();
    const TSignificant* typeStart = tokens_.Peek();
    std::uint32_t typeEnd = 0;
    while (const TSignificant* t = tokens_.Peek()) {
      const TToken& token = t->token;
      const bool typeToken =
          token.id == Id::T_STRING || token.id == Id::T_NAME_QUALIFIED ||
          token.id == Id::T_NAME_FULLY_QUALIFIED || token.id == Id::T_NAME_RELATIVE ||
          token.id == Id::T_ARRAY || token.id == Id::T_CALLABLE || token.id == Id::T_STATIC ||
          token.id == Id::T_AMPERSAND_NOT_FOLLOWED_BY_VAR_OR_VARARG ||
          (token.id == Id::Char &&
           std::string_view("?|&()").find(text_[token.offset]) != std::string_view::npos);
      if (!typeToken) break;
      typeEnd = End(tokens_.Take().token);
    }
    if (typeEnd > 0 && typeStart) {
      headerEnd = typeEnd;
      if (method) method->return_type_ = Span(typeStart->token.offset, typeEnd);
    }
  }
  if (method) {
    method->header_ = Span(static_cast<std::uint32_t>(start), headerEnd);
    method->code_ = method->header_;
    // Marks a method without a body, as in an interface; a brace after the header replaces both
    // values.
    method->body_start_ = -1;
    method->body_end_ = -1;
  }
  if (tokens_.NextIsChar('{')) {
    const TToken brace = tokens_.Take().token;
    if (method) {
      method->body_start_ = static_cast<int>(brace.offset);
      method->body_end_ = static_cast<int>(text_.size());
    }
    Open(TScope::FunctionBody, nullptr, method);
    statementStart_ = true;
  } else {
    std::uint32_t end = headerEnd;
    if (tokens_.NextIsChar(';')) end = End(tokens_.Take().token);
    if (method) {
      method->end_ = static_cast<int>(end);
      method->code_ = Span(static_cast<std::uint32_t>(start), end);
    }
    statementStart_ = true;
  }
  return true;
}

// The parameter list after its `(`, through its `)`: each parameter as
// written; in a constructor a parameter with a visibility is also a property.
void TTokenReader::Parameters(TPHPMethod* method, TPHPCustomClass* owner, bool promote) {
  // Counts brackets inside a parameter, so only a comma or `)` at depth 0 ends one. In `$a = [1,
  // 2], $b` the first comma is at depth 1 and the second at 0, which gives `$a = [1, 2]` and `$b`.
  int depth = 0;
  std::uint32_t begin = 0, end = 0;
  bool have = false;
  TModifiers modifiers;
  TToken variable{};
  bool haveVariable = false;
  std::uint32_t defaultBegin = 0;
  // Ends the parameter read so far and clears its state. With nothing read it adds nothing, so an
  // empty list or a trailing comma leaves no empty parameter.
  auto finish = [&] {
    if (have && method) method->parameters_.emplace_back(Span(begin, end));
    // A lone `readonly` promotes as well, since it sets `any`; the property is then public.
    if (have && promote && modifiers.any && haveVariable && owner) {
      auto property = std::make_unique<TPHPVariable>();
      property->SetView(owner, shared_, Span(begin, end), static_cast<int>(begin));
      property->name_ = std::string(tokens_.Text(variable).substr(1));
      property->visibility_ = modifiers.visibility;
      if (defaultBegin > 0) property->default_value_ = Trim(Span(defaultBegin, end));
      owner->variables_.push_back(std::move(property));
    }
    have = haveVariable = false;
    modifiers = TModifiers();
    defaultBegin = 0;
  };
  while (const TSignificant* next = tokens_.Peek()) {
    const TToken token = next->token;
    if (token.id == Id::T_CLOSE_TAG) break;
    // Looked at but not taken, so that Function can still open the body with this brace.
    if (depth == 0 && tokens_.IsChar(token, '{')) break;  // an unclosed list
    tokens_.Take();
    if (token.id == Id::T_ATTRIBUTE && depth == 0) {
      SkipAttribute();
      continue;
    }
    if (token.id == Id::Char) {
      const char c = text_[token.offset];
      if (depth == 0 && c == ')') break;
      if (depth == 0 && c == ',') {
        finish();
        continue;
      }
      if (c == '(' || c == '[' || c == '{') ++depth;
      if ((c == ')' || c == ']' || c == '}') && depth > 0) --depth;
      if (depth == 0 && c == '=' && haveVariable && defaultBegin == 0) {
        const TSignificant* value = tokens_.Peek();
        defaultBegin = value ? value->token.offset : End(token);
      }
    } else if (token.id == Id::T_CURLY_OPEN || token.id == Id::T_DOLLAR_OPEN_CURLY_BRACES) {
      ++depth;
    }
    if (!have) {
      begin = token.offset;
      have = true;
    }
    if (depth == 0 && !haveVariable) {
      if (token.id == Id::T_VARIABLE) {
        variable = token;
        haveVariable = true;
      } else {
        modifiers.Take(token);
      }
    }
    end = End(token);
  }
  finish();
}

// Reads one property statement from the first token after the modifiers and makes a record for
// each variable. `public int $a = 1, $b;` gives the texts `public int $a = 1` and `$b;`, both with
// the same visibility. Needs at least one modifier, as modifiers.first would otherwise be -1.
void TTokenReader::Properties(const TToken& first, const TModifiers& modifiers,
                              TPHPCustomClass* owner) {
  TToken token = first;
  // The type, as written, up to the first variable.
  while (token.id != Id::T_VARIABLE) {
    const TSignificant* next = tokens_.Peek();
    if (!next || tokens_.IsChar(next->token, ';') || tokens_.IsChar(next->token, '{') ||
        tokens_.IsChar(next->token, '}') || tokens_.IsChar(token, ';')) {
      return;
    }
    token = tokens_.Take().token;
  }
  std::uint32_t begin = static_cast<std::uint32_t>(modifiers.first);
  for (;;) {
    const TToken variable = token;
    std::string_view value;
    std::uint32_t end = End(variable);
    if (tokens_.NextIsChar('=')) {
      tokens_.Take();
      const TExpression e = Expression(true);
      value = Span(e.begin, e.end);
      end = e.end;
    }
    const bool last = !tokens_.NextIsChar(',');
    if (tokens_.NextIsChar(';')) end = End(tokens_.Take().token);
    if (owner) {
      auto property = std::make_unique<TPHPVariable>();
      property->SetView(owner, shared_, Span(begin, end), static_cast<int>(begin));
      property->name_ = std::string(tokens_.Text(variable).substr(1));
      property->default_value_ = value;
      property->visibility_ = modifiers.visibility;
      property->is_static_ = modifiers.isStatic;
      owner->variables_.push_back(std::move(property));
    }
    if (last) break;
    tokens_.Take();  // ,
    if (!tokens_.NextIs(Id::T_VARIABLE)) break;
    token = tokens_.Take().token;
    begin = token.offset;
  }
  statementStart_ = true;
}

// `const A = 1, B = 2;` in a class-like body or at the top level.
void TTokenReader::Constants(int start, TPHPCustomClass* owner, bool global) {
  // The first constant's text starts at the keyword or first modifier, a later one's at its own
  // name. `const A = 1, B = 2;` records `const A = 1` and `B = 2`, and the `;` is left for the
  // reader.
  auto begin = static_cast<std::uint32_t>(start);
  for (;;) {
    const TSignificant* next = tokens_.Peek();
    if (!next || !tokens_.IsWord(next->token)) return;
    TToken name = tokens_.Take().token;
    // A typed constant: the type comes before the name.
    next = tokens_.Peek();
    // In `const int A = 1` a second word follows the first and becomes the name; in `const A = 1`
    // an `=` follows and the first word stays.
    if (next && tokens_.IsWord(next->token)) name = tokens_.Take().token;
    if (!tokens_.NextIsChar('=')) return;
    tokens_.Take();
    const TExpression e = Expression(true);
    const std::string_view value = Span(e.begin, e.end);
    if (owner) {
      std::unique_ptr<TPHPConstant> constant;
      if (global) {
        constant = std::make_unique<TPHPDefineConstant>();
        constant->namespace_ = namespace_;
      } else {
        constant = std::make_unique<TPHPClassConstant>();
      }
      constant->SetView(owner, shared_, Span(begin, e.end), static_cast<int>(begin));
      constant->name_ = std::string(tokens_.Text(name));
      constant->value_ = Unquoted(value, e);
      owner->constants_.push_back(std::move(constant));
    }
    if (!tokens_.NextIsChar(',')) break;
    tokens_.Take();
    next = tokens_.Peek();
    if (!next) break;
    begin = next->token.offset;
  }
  statementStart_ = true;
}

// `case NAME;` or `case NAME = value;` in an enum: a constant of the enum.
void TTokenReader::EnumCase(const TToken& keyword, TPHPCustomClass* owner) {
  // `case Red = 'r';` gives a constant Red with the value r, its text running from `case` through
  // the value. A case without `=` has an empty value. Outside an enum the tokens are read over and
  // nothing is recorded.
  const TSignificant* next = tokens_.Peek();
  if (!next || !tokens_.IsWord(next->token)) return;
  const TToken name = tokens_.Take().token;
  std::uint32_t end = End(name);
  std::string_view value;
  if (tokens_.NextIsChar('=')) {
    tokens_.Take();
    const TExpression e = Expression(false);
    value = Unquoted(Span(e.begin, e.end), e);
    end = e.end;
  }
  if (owner && owner->EntityKind() == TEntityKind::Enum) {
    auto constant = std::make_unique<TPHPClassConstant>();
    constant->SetView(owner, shared_, Span(keyword.offset, end), static_cast<int>(keyword.offset));
    constant->name_ = std::string(tokens_.Text(name));
    constant->value_ = value;
    owner->constants_.push_back(std::move(constant));
  }
}

void TTokenReader::Include(const TToken& keyword) {
  // Reads to the end of the statement. file_name_ is whatever follows the keyword, leading blank,
  // parentheses and quotes included. With no expression the record ends at the keyword and
  // file_name_ is empty.
  const TExpression e = Expression(false);
  auto include = std::make_unique<TPHPIncludeFile>();
  const std::uint32_t end = e.empty ? End(keyword) : e.end;
  include->SetView(&source_, shared_, Span(keyword.offset, end), static_cast<int>(keyword.offset));
  include->keyword_ = tokens_.Text(keyword);
  include->file_name_ = Span(End(keyword), end);
  switch (keyword.id) {
    case Id::T_INCLUDE_ONCE: include->kind_ = ikIncludeOnce; break;
    case Id::T_REQUIRE: include->kind_ = ikRequire; break;
    case Id::T_REQUIRE_ONCE: include->kind_ = ikRequireOnce; break;
    default: include->kind_ = ikInclude; break;
  }
  source_.includes_.push_back(std::move(include));
}

// `define('NAME', value)` with a constant string as its name.
bool TTokenReader::Define(const TToken& word) {
  // Checks the name and the next three tokens before taking any, so on false Run goes on as if
  // nothing was read. A computed name, as in `define($n, 1)`, does not fit and is not recorded.
  std::string_view name = tokens_.Text(word);
  if (!name.empty() && name.front() == '\\') name.remove_prefix(1);
  if (AsciiLower(name) != "define") return false;
  const TSignificant* paren = tokens_.Peek(0);
  const TSignificant* quoted = tokens_.Peek(1);
  const TSignificant* comma = tokens_.Peek(2);
  if (!paren || !quoted || !comma || !tokens_.IsChar(paren->token, '(') ||
      quoted->token.id != Id::T_CONSTANT_ENCAPSED_STRING || !tokens_.IsChar(comma->token, ',')) {
    return false;
  }
  tokens_.Take();
  const TToken nameToken = tokens_.Take().token;
  tokens_.Take();
  const TExpression e = Expression(true);
  // A third argument (case-insensitive) is read over.
  if (tokens_.NextIsChar(',')) {
    tokens_.Take();
    Expression(true);
  }
  std::uint32_t end = e.end;
  if (tokens_.NextIsChar(')')) end = End(tokens_.Take().token);
  auto constant = std::make_unique<TPHPDefineConstant>();
  constant->SetView(&source_, shared_, Span(word.offset, end), static_cast<int>(word.offset));
  // The name is stored as PHP sees it, with its escapes undone. The value stays as written and
  // only loses its quotes when it is one quoted string.
  constant->name_ = StringValue(tokens_.Text(nameToken));
  constant->value_ = Unquoted(Span(e.begin, e.end), e);
  source_.constants_.push_back(std::move(constant));
  return true;
}

}  // namespace quarvel
