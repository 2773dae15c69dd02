/*
 * Makes the Markdown shown for a declaration: a PHP code block with its header, then the text of
 * its doc comment. The header of a constant is taken from the source where possible, and other
 * headers are put together from the kind, name and detail. The doc comment is found by walking
 * back from the declaration's start, then stripped of its stars. Header and comment span can also
 * be had separately, as the file index does to keep them without the source text.
 */
#include "lsp/hover_text.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace quarvel::lsp {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Runs of blanks and line breaks made one space: a header written over
// several lines reads as one.
std::string OneLine(std::string_view s) {
  std::string out;
  bool blank = false;
  // A blank is only remembered, and written once another character follows, so a run becomes one
  // space and none is left at the end.
  for (char c : Trimmed(s)) {
    if (IsBlank(c)) {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

bool IsModifier(std::string_view word) {
  for (std::string_view m : {"public", "protected", "private", "static", "abstract", "final", "var",
                             "function", "const", "class", "interface"})
    if (word.size() == m.size() && std::equal(word.begin(), word.end(), m.begin(),
                                              [](char a, char b) { return (a | 0x20) == b; }))
      return true;
  return false;
}

// A constant's own text (`const A = 'x'`, `define('A', 'x')`): the value
// with its quotes, which the analysis leaves out.
std::optional<std::string> ConstantAsWritten(const TDeclaration& d, std::string_view text) {
  if (d.kind != TEntityKind::ClassConstant && d.kind != TEntityKind::Define) return std::nullopt;
  // The offsets must lie within this text; if they don't, the caller falls back to the header
  // built from the detail.
  if (d.start < 0 || d.end <= d.start || static_cast<std::size_t>(d.end) > text.size())
    return std::nullopt;
  std::string code = OneLine(
      text.substr(static_cast<std::size_t>(d.start), static_cast<std::size_t>(d.end - d.start)));
  while (!code.empty() && (code.back() == ';' || code.back() == ' ')) code.pop_back();
  // Six characters hold either "const " or "define". The space already has bit 0x20 and stays as
  // it is. Code that begins otherwise, such as "B = 2", is turned down, as it would not read as a
  // declaration by itself.
  std::string lower = code.substr(0, 6);
  for (char& c : lower) c = static_cast<char>(c | 0x20);
  if (!lower.starts_with("const ") && !lower.starts_with("define")) return std::nullopt;
  return code;
}

}  // namespace

std::string DeclarationHeader(const TDeclaration& d) {
  const std::string detail = OneLine(d.detail);
  switch (d.kind) {
    case TEntityKind::Class:
    case TEntityKind::Interface:
    case TEntityKind::Trait:
    case TEntityKind::Enum: {
      std::string header;
      std::string_view rest = detail;
      // "abstract" has to go before the keyword and the rest after the name: Foo with "abstract
      // extends A" becomes "abstract class Foo extends A".
      if (rest.starts_with("abstract")) {
        header = "abstract ";
        rest = Trimmed(rest.substr(8));
      }
      header += d.kind == TEntityKind::Interface ? "interface "
                : d.kind == TEntityKind::Trait   ? "trait "
                : d.kind == TEntityKind::Enum    ? "enum "
                                                 : "class ";
      header += d.name;
      if (!rest.empty()) {
        header += ' ';
        header += rest;
      }
      return header;
    }
    case TEntityKind::Function:
    case TEntityKind::ClassMethod:
    case TEntityKind::InterfaceMethod: {
      // The detail: modifiers, "&" for a reference, then "(parameters)".
      const std::size_t paren = detail.find('(');
      // Without a parenthesis the whole detail is taken as modifiers and the parameters become
      // "()". With "public static &($a)" and the name get, the "&" moves to the name: "public
      // static function &get($a)".
      std::string_view flags = Trimmed(std::string_view(detail).substr(0, paren));
      const std::string_view parameters =
          paren == std::string::npos ? "()" : std::string_view(detail).substr(paren);
      bool byRef = false;
      if (flags.ends_with('&')) {
        byRef = true;
        flags = Trimmed(flags.substr(0, flags.size() - 1));
      }
      std::string header(flags);
      if (!header.empty()) header += ' ';
      header += "function ";
      if (byRef) header += '&';
      header += d.name;
      header += parameters;
      return header;
    }
    case TEntityKind::ClassConstant: return "const " + d.name + " " + detail;
    case TEntityKind::Define: {
      std::string_view value = detail;
      // The detail's "= " belongs to an assignment, not to a call: A with "= 5" gives "define('A',
      // 5)".
      if (value.starts_with("= ")) value.remove_prefix(2);
      return "define('" + d.name + "', " + std::string(value) + ")";
    }
    case TEntityKind::Variable: {
      // "public static = value": the modifiers, the name, the default.
      const std::size_t equals = detail.find("= ");
      std::string header(Trimmed(std::string_view(detail).substr(0, equals)));
      if (!header.empty()) header += ' ';
      header += d.name;
      if (equals != std::string::npos) {
        header += " = ";
        header += detail.substr(equals + 2);
      }
      return header;
    }
    case TEntityKind::Include: return OneLine(d.detail) + " " + OneLine(d.name);
  }
  return d.name;
}

std::optional<std::pair<std::size_t, std::size_t>> DocCommentSpan(std::string_view text,
                                                                  std::size_t start) {
  std::size_t at = std::min(start, text.size());
  // Back over blanks and modifier words to the end of the comment.
  for (;;) {
    while (at > 0 && IsBlank(text[at - 1])) --at;
    std::size_t word = at;
    while (word > 0 && ((text[word - 1] | 0x20) >= 'a' && (text[word - 1] | 0x20) <= 'z')) --word;
    if (word < at && IsModifier(text.substr(word, at - word))) {
      at = word;
      continue;
    }
    break;
  }
  if (at < 5 || text.substr(at - 2, 2) != "*/") return std::nullopt;
  // Comments do not nest: this one opens at the first "/**" after the
  // comment before it ends. A "/*" inside it ("lib/*.php") opens nothing.
  const std::size_t close = at - 2;
  const std::size_t before = close >= 2 ? text.rfind("*/", close - 1) : std::string_view::npos;
  std::size_t from = before == std::string_view::npos ? 0 : before + 2;
  // One that starts its line is preferred: a "/**" in code or a string
  // before it would not be one.
  std::size_t open = std::string_view::npos;
  for (std::size_t p = text.find("/**", from); p != std::string_view::npos && p + 3 <= close;
       p = text.find("/**", p + 1)) {
    if (open == std::string_view::npos) open = p;
    std::size_t lineStart = p;
    while (lineStart > 0 && (text[lineStart - 1] == ' ' || text[lineStart - 1] == '\t')) --lineStart;
    if (lineStart == 0 || text[lineStart - 1] == '\n' || text[lineStart - 1] == '\r') {
      open = p;
      break;
    }
  }
  if (open == std::string_view::npos) return std::nullopt;
  if (text.substr(open + 3, close - (open + 3)).starts_with('*'))
    return std::nullopt;  // "/***" rulers are no doc comment
  return std::make_pair(open, at);
}

std::string DocCommentText(std::string_view comment, TTextEncoding encoding) {
  if (!comment.starts_with("/**")) return {};
  std::string_view body = comment.substr(3);
  bool cut = true;
  if (body.ends_with("*/")) {
    body.remove_suffix(2);
    cut = false;
  }
  if (body.size() > kMaxDocComment) {
    std::size_t end = kMaxDocComment;
    // Not inside a UTF-8 sequence.
    if (encoding == TTextEncoding::Utf8)
      while (end > 0 && (static_cast<unsigned char>(body[end]) & 0xC0) == 0x80) --end;
    body = body.substr(0, end);
    cut = true;
  }
  // Each line without its leading blanks and "*".
  std::vector<std::string_view> lines;
  std::size_t p = 0;
  // The "<=" lets the piece after the last line break count as a line even when it is empty.
  while (p <= body.size()) {
    std::size_t end = body.find('\n', p);
    if (end == std::string_view::npos) end = body.size();
    std::string_view line = body.substr(p, end - p);
    if (line.ends_with('\r')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.starts_with('*')) {
      line.remove_prefix(1);
      // Only one space goes with the star, so that deeper indentation, as in code examples,
      // survives: " *   code" gives "  code".
      if (line.starts_with(' ')) line.remove_prefix(1);
    }
    while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
    lines.push_back(line);
    p = end + 1;
  }
  // Empty lines at both ends go, while those in the middle stay and separate paragraphs in
  // Markdown.
  std::size_t first = 0;
  while (first < lines.size() && lines[first].empty()) ++first;
  while (lines.size() > first && lines.back().empty()) lines.pop_back();
  std::string out;
  for (std::size_t i = first; i < lines.size(); ++i) {
    if (i > first) out += '\n';
    out += lines[i];
  }
  // Latin-1 has no ellipsis character, so three dots stand in. The text is returned in the
  // document's encoding, not converted.
  if (cut) out += encoding == TTextEncoding::Utf8 ? "\xE2\x80\xA6" : "...";
  return out;
}

std::string DocComment(std::string_view text, std::size_t start, TTextEncoding encoding) {
  const auto span = DocCommentSpan(text, start);
  if (!span) return {};
  return DocCommentText(text.substr(span->first, span->second - span->first), encoding);
}

std::string HoverHeader(const TDeclaration& d, std::string_view text) {
  // The result keeps the encoding of `text`; MakeFileSymbols converts it before storing it.
  return ConstantAsWritten(d, text).value_or(DeclarationHeader(d));
}

std::string HoverMarkdown(std::string_view header, std::string_view doc,
                          std::string_view container) {
  std::string out = "```php\n";
  // The container goes inside the code block as a PHP comment, so that the block still reads as
  // PHP.
  if (!container.empty()) {
    out += "// ";
    out += container;
    out += '\n';
  }
  out += header;
  out += "\n```";
  if (!doc.empty()) {
    out += "\n\n";
    out += doc;
  }
  return out;
}

std::string HoverMarkdown(const TDeclaration& d, std::string_view text,
                          std::string_view container, TTextEncoding encoding) {
  // A negative start is taken as 0, where no comment can precede it, so only the header is shown.
  return HoverMarkdown(
      HoverHeader(d, text),
      DocComment(text, static_cast<std::size_t>(std::max<long long>(d.start, 0)), encoding),
      container);
}

}  // namespace quarvel::lsp
