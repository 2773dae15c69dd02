#include "frontend/php_namespaces.h"

#include <algorithm>

#include "engine/regex.h"

namespace quarvel {

namespace {

// A statement (from the start of its line to its ';' or '{'): the keyword,
// the names after it, and the character that ends them. The names run over
// letters, digits, '_', bytes from 0x80, '\', commas and blanks (a `use`
// list may span lines).
const IRegex& StatementPattern() {
  static const IRegexPtr pattern =
      RegexCreate(R"(^[ \t]*(namespace|use)(?![\w\x80-\xff\\])[ \t\r\n]*)"
                  R"(([\w\x80-\xff\\][\w\x80-\xff\\ \t\r\n,]*)?([;{])$)",
                  0);
  return *pattern;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
  return s;
}

std::string_view WithoutLeadingSlash(std::string_view s) {
  while (!s.empty() && s.front() == '\\') s.remove_prefix(1);
  return s;
}

// The words of one comma-separated part, split at blanks.
std::vector<std::string_view> Words(std::string_view part) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < part.size()) {
    while (i < part.size() && static_cast<unsigned char>(part[i]) <= 32) ++i;
    std::size_t j = i;
    while (j < part.size() && static_cast<unsigned char>(part[j]) > 32) ++j;
    if (j > i) words.push_back(part.substr(i, j - i));
    i = j;
  }
  return words;
}

void AddImports(std::string_view list, std::size_t offset, std::size_t end,
                std::vector<TUseImport>& out) {
  std::vector<std::string_view> first = Words(list.substr(0, list.find(',')));
  if (!first.empty() &&
      (SameNameIgnoringCase(first[0], "function") || SameNameIgnoringCase(first[0], "const")))
    return;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t comma = list.find(',', start);
    if (comma == std::string_view::npos) comma = list.size();
    std::vector<std::string_view> words = Words(list.substr(start, comma - start));
    start = comma + 1;
    if (words.empty()) continue;
    TUseImport import;
    import.name = std::string(WithoutLeadingSlash(words[0]));
    if (import.name.empty()) continue;
    if (words.size() >= 3 && SameNameIgnoringCase(words[1], "as")) {
      import.alias = std::string(words[2]);
    } else {
      const std::size_t slash = import.name.rfind('\\');
      import.alias = slash == std::string::npos ? import.name : import.name.substr(slash + 1);
    }
    import.offset = offset;
    import.end = end;
    out.push_back(std::move(import));
  }
}

}  // namespace

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Lower(x) == Lower(y); });
}

std::string_view TNamespaceScan::NamespaceAt(std::size_t offset) const {
  std::string_view current;
  for (const TNamespaceStatement& n : namespaces) {
    if (n.offset > offset) break;
    current = n.name;
  }
  return current;
}

std::string TNamespaceScan::ResolveClass(std::string_view name, std::size_t offset) const {
  if (name.starts_with('\\')) return std::string(WithoutLeadingSlash(name));
  if (SameNameIgnoringCase(name.substr(0, 10), "namespace\\")) {
    std::string full(NamespaceAt(offset));
    if (!full.empty()) full += '\\';
    full += name.substr(10);
    return full;
  }
  const std::size_t slash = name.find('\\');
  const std::string_view head = name.substr(0, slash);
  // The last import of that alias before the offset, within its namespace.
  const TUseImport* found = nullptr;
  const std::string_view space = NamespaceAt(offset);
  for (const TUseImport& import : uses) {
    if (import.offset > offset) break;
    if (SameNameIgnoringCase(import.alias, head) && NamespaceAt(import.offset) == space)
      found = &import;
  }
  if (found) {
    std::string full = found->name;
    if (slash != std::string_view::npos) full += name.substr(slash);
    return full;
  }
  std::string full(space);
  if (!full.empty()) full += '\\';
  full += name;
  return full;
}

namespace {

// The ranges a `use` line is left out in, sorted, each with the furthest
// end of those up to it: whether an offset lies in one is a binary search,
// not a look at every class body of the file.
class TSkipRanges {
 public:
  explicit TSkipRanges(const std::vector<std::pair<std::size_t, std::size_t>>& ranges)
      : ranges_(ranges) {
    std::sort(ranges_.begin(), ranges_.end());
    std::size_t furthest = 0;
    for (auto& range : ranges_) {
      furthest = std::max(furthest, range.second);
      range.second = furthest;
    }
  }
  bool Contains(std::size_t offset) const {
    // The last range that begins at or before `offset`; its end is the
    // furthest of all those.
    auto after = std::upper_bound(
        ranges_.begin(), ranges_.end(), offset,
        [](std::size_t value, const std::pair<std::size_t, std::size_t>& r) {
          return value < r.first;
        });
    return after != ranges_.begin() && offset < std::prev(after)->second;
  }

 private:
  std::vector<std::pair<std::size_t, std::size_t>> ranges_;
};

// The statement, if any, of the line that starts at `begin`: a namespace
// statement or the class imports of a `use` line. Most lines begin with
// neither keyword and are passed over at the first look.
void ScanLine(std::string_view text, std::size_t begin, const TSkipRanges& skip,
              TNamespaceScan& scan) {
  std::size_t at = begin;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  const std::string_view rest = text.substr(at);
  if (!rest.starts_with("namespace") && !rest.starts_with("use")) return;
  // The statement: up to its ';' or '{' (a `use` list may span lines),
  // within 4 KB.
  const std::size_t limit = std::min(text.size(), at + 4096);
  std::size_t end = at;
  while (end < limit && text[end] != ';' && text[end] != '{') ++end;
  if (end == limit) return;
  const IMatch match = StatementPattern().Match(std::string(text.substr(begin, end + 1 - begin)));
  if (!match.Success()) return;
  const std::size_t offset = begin + static_cast<std::size_t>(match.Group(1).Index());
  const std::string_view names = TrimBlanks(match.Group(2).View());
  if (match.Group(1).View() == "namespace") {
    // A name with blanks in it is no namespace statement.
    if (names.find_first_of(" \t\r\n,") != std::string_view::npos) return;
    scan.namespaces.push_back({std::string(WithoutLeadingSlash(names)), offset});
    return;
  }
  if (match.Group(3).View() != ";" || names.empty()) return;  // `use (` of a closure, ...
  if (!skip.Contains(offset)) AddImports(names, offset, end + 1, scan.uses);
}

}  // namespace

TNamespaceScan ScanNamespaces(std::string_view text,
                              const std::vector<std::pair<std::size_t, std::size_t>>& skip) {
  TNamespaceScan scan;
  const TSkipRanges ranges(skip);
  // Each statement is read up to its end: a file's text is not copied whole.
  for (std::size_t line = 0; line < text.size();) {
    ScanLine(text, line, ranges, scan);
    const std::size_t next = text.find('\n', line);
    line = next == std::string_view::npos ? text.size() : next + 1;
  }
  return scan;
}

TNamespaceScan ScanNamespacesFromLines(
    std::string_view text, std::span<const std::size_t> lineStarts,
    const std::vector<std::pair<std::size_t, std::size_t>>& skip) {
  TNamespaceScan scan;
  const TSkipRanges ranges(skip);
  for (const std::size_t start : lineStarts) {
    // Lines begin after a line feed here; a start after a lone CR is
    // inside one of them.
    if (start > 0 && (start >= text.size() || text[start - 1] != '\n')) continue;
    ScanLine(text, start, ranges, scan);
  }
  return scan;
}

}  // namespace quarvel
