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
  if (d.start < 0 || d.end <= d.start || static_cast<std::size_t>(d.end) > text.size())
    return std::nullopt;
  std::string code = OneLine(
      text.substr(static_cast<std::size_t>(d.start), static_cast<std::size_t>(d.end - d.start)));
  while (!code.empty() && (code.back() == ';' || code.back() == ' ')) code.pop_back();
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

std::string DocComment(std::string_view text, std::size_t start) {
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
  if (at < 4 || text.substr(at - 2, 2) != "*/") return {};
  const std::size_t open = text.rfind("/*", at - 2);
  if (open == std::string_view::npos || open + 3 > at - 2 || text[open + 2] != '*') return {};
  std::string_view body = text.substr(open + 3, at - 2 - (open + 3));
  if (body.starts_with('*')) return {};  // "/***" rulers are no doc comment
  // Each line without its leading blanks and "*".
  std::vector<std::string_view> lines;
  std::size_t p = 0;
  while (p <= body.size()) {
    std::size_t end = body.find('\n', p);
    if (end == std::string_view::npos) end = body.size();
    std::string_view line = body.substr(p, end - p);
    if (line.ends_with('\r')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.starts_with('*')) {
      line.remove_prefix(1);
      if (line.starts_with(' ')) line.remove_prefix(1);
    }
    while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
    lines.push_back(line);
    p = end + 1;
  }
  while (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

std::string HoverMarkdown(const TDeclaration& d, std::string_view text,
                          std::string_view container) {
  std::string out = "```php\n";
  if (!container.empty()) {
    out += "// ";
    out += container;
    out += '\n';
  }
  out += ConstantAsWritten(d, text).value_or(DeclarationHeader(d));
  out += "\n```";
  const std::string doc =
      DocComment(text, static_cast<std::size_t>(std::max<long long>(d.start, 0)));
  if (!doc.empty()) {
    out += "\n\n";
    out += doc;
  }
  return out;
}

}  // namespace quarvel::lsp
