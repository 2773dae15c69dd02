// Finding declarations over the symbols of many files: classes by the name
// a file writes (its namespace and `use` lines preferred), their parents
// through `extends` and `implements` across files, and members there.
//
// Names are found through tables made once per lookup (class-likes,
// functions and define constants by the hash of their name), so that a walk
// up a chain of parents costs what it visits, not the whole workspace at
// every step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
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

struct TSymbolRefHash {
  std::size_t operator()(const TSymbolRef& ref) const {
    return std::hash<const void*>()(ref.file) * 31 + std::hash<std::size_t>()(ref.entry);
  }
};
using TSymbolRefSet = std::unordered_set<TSymbolRef, TSymbolRefHash>;

// Appends those of `more` not in `seen` yet to `out`.
void AppendNew(std::vector<TSymbolRef>& out, TSymbolRefSet& seen,
               const std::vector<TSymbolRef>& more);

class TSymbolLookup {
 public:
  // The most answers a search over every class gives.
  static constexpr std::size_t kMaxAnswers = 100;

  // `cancelled`, when given, is asked now and then during a long lookup;
  // once it says yes the lookup throws TResponseError(RequestCancelled).
  explicit TSymbolLookup(std::vector<const TFileSymbols*> files,
                         std::function<bool()> cancelled = {});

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

  // The members of that name and shape whose class `named` accepts (by its
  // name): those of class `preferClass` first, then those of `preferFile`,
  // then the rest in file order; at most kMaxAnswers.
  std::vector<TSymbolRef> MembersNamed(std::string_view name, TMemberShape shape,
                                       const TFileSymbols* preferFile,
                                       std::string_view preferClass,
                                       const std::function<bool(std::string_view)>& named) const;

  // The class or interface whose body holds `position` of `file`.
  static std::vector<TSymbolRef> TypesAt(const TFileSymbols& file, TPosition position);
  // `name`'s namespace and name ("A\B\Foo"), from its file's lines.
  static std::string FullName(TSymbolRef ref);
  // The member's class or interface.
  static TSymbolRef OwnerOf(TSymbolRef member);

 private:
  // One declaration in a table by name.
  struct TNamed {
    std::uint64_t hash = 0;
    std::uint32_t file = 0;  // index in files_
    std::uint32_t entry = 0;
    bool operator<(const TNamed& other) const {
      return hash != other.hash ? hash < other.hash
                                : (file != other.file ? file < other.file : entry < other.entry);
    }
  };
  enum TTable { kTypes, kFunctions, kDefines, kTableCount };

  // The declarations of table `table` whose name hashes as `name` does, in
  // file order (the caller compares the names).
  std::vector<TSymbolRef> Named(TTable table, std::string_view name) const;
  void Build(TTable table) const;
  void CheckCancelled() const;
  bool MemberMatches(const TSymbolEntry& entry, std::string_view name, TMemberShape shape) const;
  void MembersOf(TSymbolRef type, std::string_view name, TMemberShape shape,
                 std::vector<TSymbolRef>& out) const;

  std::vector<const TFileSymbols*> files_;
  std::function<bool()> cancelled_;
  // Made when first asked for.
  mutable std::vector<TNamed> tables_[kTableCount];
  mutable bool built_[kTableCount] = {};
};

}  // namespace quarvel::lsp
