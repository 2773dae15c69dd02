// Finding declarations over the symbols of many files: classes by the name
// a file writes (its namespace and `use` lines preferred), their parents
// through `extends` and `implements` across files, and members there.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/file_symbols.h"
#include "lsp/member_access.h"

namespace quarvel::lsp {

struct TSymbolRef {
  const TFileSymbols* file = nullptr;
  std::size_t entry = 0;
  const TSymbolEntry& Entry() const { return file->symbols[entry]; }
  bool operator==(const TSymbolRef&) const = default;
};

class TSymbolLookup {
 public:
  // The most answers a search over every class gives.
  static constexpr std::size_t kMaxAnswers = 100;

  explicit TSymbolLookup(std::vector<const TFileSymbols*> files) : files_(std::move(files)) {}

  // The classes and interfaces that `written` (as written on `line` of
  // `context`; `context` may be null) names: those whose full name is the
  // one the file's namespace and `use` lines give; when there is none, all
  // of that name.
  std::vector<TSymbolRef> Classes(std::string_view written, const TFileSymbols* context,
                                  int line) const;
  // The functions of that name (the namespace's own preferred), or define
  // constants (exact case).
  std::vector<TSymbolRef> Functions(std::string_view written, const TFileSymbols* context,
                                    int line) const;
  std::vector<TSymbolRef> Defines(std::string_view name) const;

  // The parents of a class or interface: what it extends, then (with
  // `interfaces`) what it implements; each resolved in its own file.
  std::vector<TSymbolRef> Parents(TSymbolRef type, bool interfaces) const;

  // The member `name` of `type`, or else of the nearest ancestors that
  // have one (classes first, then interfaces); from the parents on with
  // `parentsOnly`. A class met again ends the chain there.
  std::vector<TSymbolRef> Member(TSymbolRef type, std::string_view name, TMemberShape shape,
                                 bool parentsOnly = false) const;

  // Every member of that name and shape in the workspace: those of class
  // `preferClass` first, then those of `preferFile`, then the rest in file
  // order; at most kMaxAnswers.
  std::vector<TSymbolRef> MembersNamed(std::string_view name, TMemberShape shape,
                                       const TFileSymbols* preferFile,
                                       std::string_view preferClass) const;

  // The class or interface whose body holds `line` of `file`.
  static std::vector<TSymbolRef> TypesAt(const TFileSymbols& file, int line);
  // `name`'s namespace and name ("A\B\Foo"), from its file's lines.
  static std::string FullName(TSymbolRef ref);
  // The member's class or interface.
  static TSymbolRef OwnerOf(TSymbolRef member);

 private:
  bool MemberMatches(const TSymbolEntry& entry, std::string_view name, TMemberShape shape) const;
  void MembersOf(TSymbolRef type, std::string_view name, TMemberShape shape,
                 std::vector<TSymbolRef>& out) const;

  std::vector<const TFileSymbols*> files_;
};

}  // namespace quarvel::lsp
