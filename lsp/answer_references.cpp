#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text_util.h"
#include "lsp/answers.h"
#include "lsp/file_bytes.h"
#include "lsp/file_symbols.h"
#include "lsp/member_access.h"
#include "lsp/name_uses.h"
#include "lsp/references.h"
#include "lsp/uri.h"
#include "lsp/workspace_view.h"

namespace quarvel::lsp {

namespace {

// Whether `text` holds `name` as a word of its own (ASCII letters without
// case): a file that does not is not read token by token. `$name` counts
// only for a member variable: a class, function or constant never follows
// a `$`. A plain loop over a table: this runs over every file of the
// workspace.
class TNameFilter {
 public:
  TNameFilter(std::string_view name, bool afterDollar)
      : name_(AsciiLower(name)), after_dollar_(afterDollar) {
    for (int c = 0; c < 256; ++c) lower_[c] = AsciiLower(static_cast<char>(c));
  }

  bool In(std::string_view text) const {
    if (name_.empty()) return true;
    if (text.size() < name_.size()) return false;
    const char first = name_[0];
    const std::size_t last = text.size() - name_.size();
    for (std::size_t i = 0; i <= last; ++i) {
      if (Lower(text[i]) != first) continue;
      std::size_t k = 1;
      while (k < name_.size() && Lower(text[i + k]) == name_[k]) ++k;
      if (k < name_.size()) continue;
      const std::size_t end = i + name_.size();
      if (end < text.size() && IsNameByte(text[end])) continue;
      if (i > 0 && (IsNameByte(text[i - 1]) || (!after_dollar_ && text[i - 1] == '$'))) continue;
      return true;
    }
    return false;
  }

 private:
  char Lower(char c) const { return lower_[static_cast<unsigned char>(c)]; }
  std::string name_;
  bool after_dollar_;
  char lower_[256];
};

// The largest file read, as for the index.
constexpr std::size_t kMaxFileBytes = std::size_t{256} << 20;

bool Contains(TRange range, TPosition p) {
  auto before = [](TPosition a, TPosition b) {
    return a.line < b.line || (a.line == b.line && a.character <= b.character);
  };
  return before(range.start, p) && before(p, range.end);
}

}  // namespace

TResult AnswerReferences(TRequest& request, const Json& params) {
  const TTextDocumentPosition at = ReadTextDocumentPosition(params);
  const bool withDeclarations =
      params.value("context", Json::object()).value("includeDeclaration", false);
  std::optional<TDocument> scratch;
  const TDocument& document = request.Document(at.uri, scratch);
  request.WaitForIndex();
  const TFileSymbols current = MakeFileSymbols(document, at.uri);
  const std::size_t offset = document.Lines().ToOffset(at.position);
  const auto& open = request.OpenDocuments();
  // A name in a string or comment stands for nothing, but for the name of a
  // define constant, which is a string.
  const auto onDefine = [&] {
    for (const TSymbolEntry& e : current.symbols)
      if (e.kind == TEntityKind::Define && Contains(e.selection, at.position)) return true;
    return false;
  };
  if (!IsCodeAt(document.Text(), offset) && !onDefine()) return Json::array();

  Json locations = Json::array();
  TWorkspaceView(request.Index(), open)
      .WithFiles(at.uri, &current, [&](std::vector<const TFileSymbols*>& files) {
        const TSymbolLookup lookup(files, [&request] { return request.Cancelled(); });
        TReferenceTargets targets(lookup, current, document.Text(), offset, at.position);
        if (targets.Empty()) return;
        const TNameFilter filter(targets.Name(), targets.PropertyTargets());
        // In path order, each file's uses in text order.
        std::sort(files.begin(), files.end(),
                  [](const TFileSymbols* a, const TFileSymbols* b) { return a->uri < b->uri; });
        std::string buffer;  // each file's bytes, read into the same memory
        for (const TFileSymbols* file : files) {
          // Every file of the workspace is read: a cancellation is heeded
          // between two.
          if (request.Cancelled())
            throw TResponseError{TErrorCode::RequestCancelled, "request cancelled"};
          if (withDeclarations) {
            for (const TSymbolRef& d : targets.Declarations())
              if (d.file == file) locations.push_back(Location(file->uri, d.Entry().selection));
          }
          const TDocument* text = nullptr;
          if (file == &current) {
            text = &document;
          } else if (const auto it = open.find(file->uri); it != open.end()) {
            text = &it->second;
          }
          std::optional<std::string_view> bytes;
          if (text) {
            bytes = text->Text();
          } else if (const std::optional<std::string> path = UriToPath(file->uri)) {
            bytes = ReadFileBytes(*path, buffer, kMaxFileBytes);
          }
          // Only a file that holds the name is taken apart, and only one
          // that uses it is made a document, for its lines.
          if (!bytes || !filter.In(*bytes)) continue;
          const auto uses = targets.UsesIn(*bytes);
          if (uses.empty()) continue;
          std::optional<TDocument> read;
          if (!text) {
            read.emplace(std::string(*bytes), TextEncodingOf(*bytes), request.Positions());
            text = &*read;
          }
          for (const auto& [begin, end] : uses) {
            locations.push_back(Location(
                file->uri,
                text->Lines().ToRange(static_cast<long long>(begin), static_cast<long long>(end))));
          }
        }
      });
  return locations;
}

}  // namespace quarvel::lsp
