/*
 * Builds the index's record of one document in passes over the same declaration list. Flatten
 * makes the symbol entries first, and a second walk in the same order hangs a hover header and a
 * doc comment span on each. A third walk counts entries to tie each class to its parents and
 * collects class bodies, which the namespace scan then takes. Offsets from that scan are turned
 * into line numbers last, and text kept in the record is UTF-8 even where the document is Latin-1.
 */
#include "lsp/file_symbols.h"

#include <algorithm>
#include <cstdint>

#include "lsp/document.h"
#include "lsp/hover_text.h"

namespace quarvel::lsp {

namespace {

constexpr std::size_t kMaxKeptHeader = 4096;

// The word after `keyword ` in a class's detail ("abstract extends A
// implements B, C"), up to the next keyword.
std::string DetailPart(std::string_view detail, std::string_view keyword) {
  // Only a whole word counts: it begins the detail or follows a space, and a space comes after it.
  // In "abstract extends A implements B, C", "extends" is found at 9, the rest from 17 is "A
  // implements B, C", and the cut at " implements " leaves "A".
  std::size_t at = 0;
  for (;;) {
    at = detail.find(keyword, at);
    if (at == std::string_view::npos) return {};
    if ((at == 0 || detail[at - 1] == ' ') && at + keyword.size() < detail.size() &&
        detail[at + keyword.size()] == ' ')
      break;
    at += keyword.size();
  }
  std::string_view rest = detail.substr(at + keyword.size() + 1);
  for (std::string_view next : {" implements ", " extends "}) {
    const std::size_t end = rest.find(next);
    if (end != std::string_view::npos) rest = rest.substr(0, end);
  }
  return std::string(rest);
}

}  // namespace

std::vector<std::string> SplitNames(std::string_view list) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start < list.size()) {
    std::size_t end = list.find(',', start);
    if (end == std::string_view::npos) end = list.size();
    // Empty pieces are dropped after trimming, so "A, ,B" gives A and B, and a trailing comma adds
    // nothing.
    std::string_view name = list.substr(start, end - start);
    while (!name.empty() && static_cast<unsigned char>(name.front()) <= 32) name.remove_prefix(1);
    while (!name.empty() && static_cast<unsigned char>(name.back()) <= 32) name.remove_suffix(1);
    if (!name.empty()) names.emplace_back(name);
    start = end + 1;
  }
  return names;
}

TFileSymbols MakeFileSymbols(const TDocument& document, std::string uri) {
  TFileSymbols file;
  file.uri = std::move(uri);
  const std::vector<TDeclaration>& declarations = document.Declarations();
  const TLineIndex& lines = document.Lines();
  file.symbols = Flatten(declarations, lines, document.Encoding());
  file.encoding = document.Encoding();
  // The hover of each, in the order Flatten made them.
  {
    std::size_t i = 0;
    auto keepHover = [&](const TDeclaration& d) {
      // The counter moves before the include is turned away, since includes have an entry too;
      // otherwise every later header would land on the wrong symbol.
      TSymbolEntry& entry = file.symbols[i++];
      if (d.kind == TEntityKind::Include) return;
      std::string header = ToUtf8(HoverHeader(d, document.Text()), document.Encoding());
      if (header.size() > kMaxKeptHeader) {
        // A constant's value may be megabytes: the index keeps its start.
        std::size_t end = kMaxKeptHeader;
        while (end > 0 && (static_cast<unsigned char>(header[end]) & 0xC0) == 0x80) --end;
        // The byte at `end` is the first one dropped, and the loop has stepped back to where a
        // character begins. A three-byte character at 4095 to 4097 is thus left out whole, and
        // 4095 bytes stay before the ellipsis.
        header.resize(end);
        header += "\xE2\x80\xA6";
      }
      // Offsets are 32-bit: a file whose headers would pass 4 GiB keeps no
      // more of them (its hovers then need the file opened).
      if (file.headers.size() + header.size() <= UINT32_MAX) {
        entry.headerStart = static_cast<std::uint32_t>(file.headers.size());
        entry.headerLength = static_cast<std::uint32_t>(header.size());
        file.headers += header;
      }
      if (const auto span = DocCommentSpan(document.Text(),
                                           static_cast<std::size_t>(std::max(d.start, 0LL)))) {
        // The span counts bytes of the document as it is encoded, not of the UTF-8 header, which
        // is why the record also keeps the encoding.
        entry.docStart = span->first;
        entry.docLength = static_cast<std::uint32_t>(
            std::min<std::size_t>(span->second - span->first, UINT32_MAX));
      }
    };
    for (const TDeclaration& d : declarations) {
      keepHover(d);
      for (const TDeclaration& child : d.children) keepHover(child);
    }
  }

  std::vector<std::pair<std::size_t, std::size_t>> bodies;
  std::uint32_t index = 0;
  for (const TDeclaration& d : declarations) {
    if (IsClassLike(d.kind)) {
      if (d.bodyStart >= 0)
        bodies.emplace_back(static_cast<std::size_t>(d.bodyStart),
                            static_cast<std::size_t>(d.bodyEnd));
      // `index` is the class's own place in `symbols`: a class at 0 with three children puts the
      // next declaration at 4.
      TClassParents parents{index, ToUtf8(DetailPart(d.detail, "extends"), document.Encoding()),
                            ToUtf8(DetailPart(d.detail, "implements"), document.Encoding())};
      if (!parents.extends.empty() || !parents.implements.empty())
        file.parents.push_back(std::move(parents));
    }
    index += 1 + static_cast<std::uint32_t>(d.children.size());
  }
  file.names = ScanNamespacesFromLines(document.Text(), lines.LineStarts(), bodies);
  // From here on the offsets are lines, so this scan no longer suits code that expects byte
  // offsets, such as CommentAndImportFolds.
  for (TNamespaceStatement& n : file.names.namespaces)
    n.offset = static_cast<std::size_t>(lines.LineOf(static_cast<long long>(n.offset)));
  for (TUseImport& u : file.names.uses) {
    u.offset = static_cast<std::size_t>(lines.LineOf(static_cast<long long>(u.offset)));
    u.end = static_cast<std::size_t>(lines.LineOf(static_cast<long long>(u.end)));
  }
  // Names are read as UTF-8, as the symbols are.
  if (document.Encoding() == TTextEncoding::Latin1) {
    for (TNamespaceStatement& n : file.names.namespaces)
      n.name = ToUtf8(n.name, TTextEncoding::Latin1);
    for (TUseImport& u : file.names.uses) {
      u.name = ToUtf8(u.name, TTextEncoding::Latin1);
      u.alias = ToUtf8(u.alias, TTextEncoding::Latin1);
    }
  }
  file.headers.shrink_to_fit();
  file.parents.shrink_to_fit();
  file.names.namespaces.shrink_to_fit();
  file.names.uses.shrink_to_fit();
  return file;
}

}  // namespace quarvel::lsp
