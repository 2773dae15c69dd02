#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text_util.h"
#include "lsp/answers.h"
#include "lsp/declarations.h"
#include "lsp/uri.h"
#include "lsp/workspace_view.h"

namespace quarvel::lsp {

namespace {

// The file an include statement names, when its expression is one plain
// string literal (in parentheses or not): 'x.php' or "x.php" without
// variables or escapes.
std::optional<std::string> PlainIncludePath(std::string_view expression) {
  expression = Trim(expression);
  while (expression.size() >= 2 && expression.front() == '(' && expression.back() == ')')
    expression = Trim(expression.substr(1, expression.size() - 2));
  if (expression.size() < 3) return std::nullopt;
  const char quote = expression.front();
  if ((quote != '\'' && quote != '"') || expression.back() != quote) return std::nullopt;
  std::string_view inside = expression.substr(1, expression.size() - 2);
  if (inside.find(quote) != std::string_view::npos || inside.find('\\') != std::string_view::npos)
    return std::nullopt;
  if (quote == '"' && inside.find('$') != std::string_view::npos) return std::nullopt;
  return std::string(inside);
}

// The path of an include written beside the including file's folder:
// `__DIR__ . '/x.php'` or `dirname(__FILE__) . '/x.php'` (the string plain,
// as above) gives "x.php".
std::optional<std::string> FolderIncludePath(std::string_view expression) {
  expression = Trim(expression);
  while (expression.size() >= 2 && expression.front() == '(' && expression.back() == ')')
    expression = Trim(expression.substr(1, expression.size() - 2));
  std::string_view rest;
  for (std::string_view folder : {"__DIR__", "dirname(__FILE__)"}) {
    if (expression.size() > folder.size() &&
        EqualsIgnoreCase(expression.substr(0, folder.size()), folder)) {
      rest = Trim(expression.substr(folder.size()));
      break;
    }
  }
  if (!rest.starts_with('.')) return std::nullopt;
  std::optional<std::string> path = PlainIncludePath(rest.substr(1));
  // `__DIR__ . 'x.php'` without the '/' names "dirx.php" beside the folder.
  if (!path || !path->starts_with('/')) return std::nullopt;
  while (path->starts_with('/')) path->erase(0, 1);
  if (path->empty()) return std::nullopt;
  return path;
}

bool IsRegularFile(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// The include statement of `declarations` around byte `offset`, if any.
const TDeclaration* IncludeAt(const std::vector<TDeclaration>& declarations, std::size_t offset) {
  for (const TDeclaration& d : declarations) {
    if (d.kind == TEntityKind::Include && static_cast<long long>(offset) >= d.start &&
        static_cast<long long>(offset) <= d.end)
      return &d;
  }
  return nullptr;
}

// The file the include statement `include` of the document at `uri` names:
// an absolute path as it is; a relative one beside the document, else in
// the workspace's roots, the first that is a regular file; one written
// from `__DIR__` or `dirname(__FILE__)` beside the document. Null when its
// expression is neither or no such file exists.
Json IncludeTarget(const TDeclaration& include, const std::string& uri,
                   const std::vector<std::string>& roots) {
  std::vector<std::filesystem::path> candidates;
  std::optional<std::string> included = PlainIncludePath(include.name);
  if (!included) {
    // Beside the including file only.
    included = FolderIncludePath(include.name);
    const std::optional<std::string> path = UriToPath(uri);
    if (!included || !path) return nullptr;
    candidates.push_back(std::filesystem::path(*path).parent_path() / *included);
  }
  std::filesystem::path target(*included);
  if (!candidates.empty()) {
  } else if (target.is_absolute()) {
    candidates.push_back(target);
  } else {
    if (auto path = UriToPath(uri))
      candidates.push_back(std::filesystem::path(*path).parent_path() / target);
    for (const std::string& root : roots)
      candidates.push_back(std::filesystem::path(root) / target);
  }
  for (const std::filesystem::path& candidate : candidates) {
    if (!IsRegularFile(candidate)) continue;
    const std::string path = std::filesystem::absolute(candidate).lexically_normal().string();
    return Json::array({Location(PathToUri(path), TRange{})});
  }
  return nullptr;
}

}  // namespace

TResult AnswerDefinition(TRequest& request, const Json& params) {
  const TTextDocumentPosition at = ReadTextDocumentPosition(params);
  std::optional<TDocument> scratch;
  const TDocument& document = request.Document(at.uri, scratch);
  const std::size_t offset = document.Lines().ToOffset(at.position);

  // On an include statement: the file it names.
  if (const TDeclaration* include = IncludeAt(document.Declarations(), offset))
    return IncludeTarget(*include, at.uri, request.Index().Roots());

  // Otherwise the name under the cursor: a class, function or constant, or
  // a member.
  request.WaitForIndex();
  TWorkspaceIndex& index = request.Index();
  Json locations = Json::array();
  for (const TTarget& target :
       TWorkspaceView(index, request.OpenDocuments(), [&request] { return request.Cancelled(); })
           .Targets(at.uri, document, at.position,
                    [&index](const std::string& path) { index.Refresh(path); })) {
    locations.push_back(Location(target.uri, target.selection));
  }
  return locations;
}

}  // namespace quarvel::lsp
