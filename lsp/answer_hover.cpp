#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/file.h"
#include "lsp/answers.h"
#include "lsp/declarations.h"
#include "lsp/hover_text.h"
#include "lsp/member_access.h"
#include "lsp/navigation.h"
#include "lsp/uri.h"
#include "lsp/workspace_view.h"

namespace quarvel::lsp {

namespace {

// The hover of declaration `d` (a member of `owner`, or null) read in
// `text`, shown over `range`.
Json HoverOf(const TDeclaration& d, const TDeclaration* owner, std::string_view text,
             TTextEncoding encoding, TRange range) {
  const std::string markdown =
      HoverMarkdown(d, text, owner ? std::string_view(owner->name) : "", encoding);
  return Json{{"contents", {{"kind", "markdown"}, {"value", ToUtf8(markdown, encoding)}}},
              {"range", ToJson(range)}};
}

// The declaration or member of `declarations` whose own name lies around
// byte `at`, and its class for a member.
const TDeclaration* NamedAround(const std::vector<TDeclaration>& declarations, long long at,
                                const TDeclaration** owner) {
  for (const TDeclaration& d : declarations) {
    if (d.kind == TEntityKind::Include) continue;
    *owner = nullptr;
    const TDeclaration* hit = d.nameStart <= at && at <= d.nameEnd ? &d : nullptr;
    for (const TDeclaration& child : d.children) {
      if (!hit && child.nameStart <= at && at <= child.nameEnd) {
        hit = &child;
        *owner = &d;
      }
    }
    if (hit) return hit;
  }
  return nullptr;
}

// Bytes [start, start + length) of the file at `path`, at most a doc
// comment's worth and its end; "" when they cannot be read. A file changed
// since it was indexed gives bytes that are no doc comment, and no text.
std::string ReadSlice(const std::string& path, std::uint64_t start, std::uint32_t length) {
  const std::size_t wanted = std::min<std::size_t>(length, kMaxDocComment + 16);
  // Without blocking: a file swapped for a FIFO since is no source file.
  TSystemError error;
  const TFile file = TFile::Open(path, O_RDONLY | O_NONBLOCK, error);
  struct stat info {};
  if (!file.Valid() || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      ::lseek(file.Get(), static_cast<off_t>(start), SEEK_SET) < 0)
    return {};
  std::string bytes(wanted, '\0');
  std::size_t got = 0;
  while (got < wanted) {
    const long long n = file.Read(bytes.data() + got, wanted - got, error);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  // Whole, it must end as a comment does; cut, DocCommentText marks it so.
  if (got < wanted || (wanted == length && !bytes.ends_with("*/"))) return {};
  return bytes;
}

}  // namespace

TResult AnswerHover(TRequest& request, const Json& params) {
  const TTextDocumentPosition at = ReadTextDocumentPosition(params);
  std::optional<TDocument> scratch;
  const TDocument& document = request.Document(at.uri, scratch);
  request.WaitForIndex();
  const std::size_t offset = document.Lines().ToOffset(at.position);

  // A declaration's own name: that declaration.
  const TDeclaration* owner = nullptr;
  if (const TDeclaration* d =
          NamedAround(document.Declarations(), static_cast<long long>(offset), &owner)) {
    return HoverOf(*d, owner, document.Text(), document.Encoding(),
                   document.Lines().ToRange(d->nameStart, d->nameEnd));
  }
  const TNameAt name = NameAt(document.Text(), offset);
  if (name.name.empty()) return nullptr;
  const TRange nameRange = document.Lines().ToRange(static_cast<long long>(name.begin),
                                                    static_cast<long long>(name.end));

  // Else the first declaration it leads to, read from its document.
  const std::vector<TTarget> targets =
      TWorkspaceView(request.Index(), request.OpenDocuments(),
                     [&request] { return request.Cancelled(); })
          .Targets(at.uri, document, at.position, [](const std::string&) {});
  if (targets.empty()) return nullptr;
  const TTarget& target = targets.front();
  const TDocument* targetDocument = &document;
  if (target.uri != at.uri) {
    const auto open = request.OpenDocuments().find(target.uri);
    if (open != request.OpenDocuments().end()) {
      targetDocument = &open->second;
    } else {
      // A file no editor holds: the header as the index keeps it, and only
      // the doc comment's bytes read again, not the whole file analysed.
      if (target.header.empty()) return nullptr;
      std::string doc;
      if (target.docLength > 0) {
        if (std::optional<std::string> path = UriToPath(target.uri))
          doc = DocCommentText(ReadSlice(*path, target.docStart, target.docLength), target.encoding);
      }
      return Json{{"contents",
                   {{"kind", "markdown"},
                    {"value", HoverMarkdown(target.header, ToUtf8(doc, target.encoding),
                                            target.container)}}},
                  {"range", ToJson(nameRange)}};
    }
  }
  const long long nameStart =
      static_cast<long long>(targetDocument->Lines().ToOffset(target.selection.start));
  owner = nullptr;
  const TDeclaration* d = DeclarationNamedAt(targetDocument->Declarations(), nameStart, &owner);
  if (!d) return nullptr;
  return HoverOf(*d, owner, targetDocument->Text(), targetDocument->Encoding(), nameRange);
}

}  // namespace quarvel::lsp
