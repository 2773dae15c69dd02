// The namespace statements and `use` imports of a PHP text, read with a
// pattern of their own, beside the engine's analysis (which knows neither).
// The server names the namespace of each symbol and resolves a class name
// the way the file's own lines do; the tags file gets a namespace field.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

// `namespace X;` or `namespace X {` (X empty for the global block): in force
// from its offset to the next one.
struct TNamespaceStatement {
  std::string name;  // without a leading '\'
  std::size_t offset = 0;
};

// One name of a `use A\B [as C], ...;` line: `alias` is C, else B.
struct TUseImport {
  std::string alias;
  std::string name;        // A\B, without a leading '\'
  std::size_t offset = 0;  // of the `use` keyword
  std::size_t end = 0;     // one past its ';'
};

struct TNamespaceScan {
  std::vector<TNamespaceStatement> namespaces;  // in text order
  std::vector<TUseImport> uses;                 // in text order

  // The namespace in force at `offset` ("" for the global one).
  std::string_view NamespaceAt(std::size_t offset) const;
  // The full name (without a leading '\') that the class name `name`, as
  // written at `offset`, stands for: a fully qualified name as it is, a
  // first part that a `use` line imports replaced by the import, otherwise
  // the name inside the namespace in force. Aliases ignore case, as PHP's
  // class names do.
  std::string ResolveClass(std::string_view name, std::size_t offset) const;
};

// Every namespace statement and class import of `text` that starts a line
// (after blanks). `use function` and `use const` lines import no class and
// are left out; so are `use` lines inside one of the `[begin, end)` ranges
// of `skip` (class bodies, where `use` names a trait).
TNamespaceScan ScanNamespaces(std::string_view text,
                              const std::vector<std::pair<std::size_t, std::size_t>>& skip = {});
// The same, for a text whose line starts are known already (ascending
// offsets; starts after a lone CR are passed over, as lines end at LF
// here): no second search for the line breaks.
TNamespaceScan ScanNamespacesFromLines(
    std::string_view text, std::span<const std::size_t> lineStarts,
    const std::vector<std::pair<std::size_t, std::size_t>>& skip = {});

// `a` and `b` equal but for the case of ASCII letters.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

}  // namespace quarvel
