/*
 * Resolves written PHP names to declarations by searching the symbol lists of many files. Classes,
 * Functions and Defines go through Named, which has Build fill a sorted hash table on first use;
 * they then compare the real names, since hashes can collide. Parents feeds the names a class
 * extends and implements back into Classes, and Member climbs level by level on top of that.
 * Finding members relies on symbol order: a type's entry has an empty container and its members
 * follow it directly. Results point into the given files, which have to outlive them.
 */
#include "lsp/member_lookup.h"

#include <algorithm>

#include "lsp/protocol.h"

namespace quarvel::lsp {

namespace {

bool IsType(TEntityKind kind) { return IsClassLike(kind); }

std::string_view LastPart(std::string_view name) {
  const std::size_t slash = name.rfind('\\');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// FNV-1a over the name, ASCII letters lowered when `ignoreCase`.
std::uint64_t NameHash(std::string_view name, bool ignoreCase) {
  std::uint64_t hash = 14695981039346656037ull;
  for (char c : name) {
    if (ignoreCase && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  }
  return hash;
}

// A binary search, so the list has to stay sorted by entry. Gives null for a type that has no
// record there.
const TClassParents* ParentsOf(TSymbolRef ref) {
  // In the order of their entries.
  const std::vector<TClassParents>& parents = ref.file->parents;
  auto it = std::lower_bound(
      parents.begin(), parents.end(), ref.entry,
      [](const TClassParents& p, std::size_t entry) { return p.entry < entry; });
  return it != parents.end() && it->entry == ref.entry ? &*it : nullptr;
}

// Equal positions count as before, so TypesAt includes both the first and the last position of a
// range.
bool Before(TPosition a, TPosition b) {
  return a.line < b.line || (a.line == b.line && a.character <= b.character);
}

// How many symbols a scan looks at between two looks at a cancellation.
constexpr std::size_t kCancelEvery = 4096;

}  // namespace

void AppendNew(std::vector<TSymbolRef>& out, TSymbolRefSet& seen,
               const std::vector<TSymbolRef>& more) {
  for (const TSymbolRef& ref : more)
    if (seen.insert(ref).second) out.push_back(ref);
}

// Just the pointers are kept, not the symbols, so the files must stay alive and unchanged while
// the lookup is in use: the tables hold indexes into them.
TSymbolLookup::TSymbolLookup(std::vector<const TFileSymbols*> files,
                             std::function<bool()> cancelled)
    : files_(std::move(files)), cancelled_(std::move(cancelled)) {}

void TSymbolLookup::CheckCancelled() const {
  if (cancelled_ && cancelled_())
    throw TResponseError{TErrorCode::RequestCancelled, "request cancelled"};
}

void TSymbolLookup::Build(TTable table) const {
  CheckCancelled();
  std::vector<TNamed>& named = tables_[table];
  std::size_t seen = 0;
  for (std::size_t f = 0; f < files_.size(); ++f) {
    const std::vector<TSymbolEntry>& symbols = files_[f]->symbols;
    for (std::size_t i = 0; i < symbols.size(); ++i) {
      if (++seen % kCancelEvery == 0) CheckCancelled();
      const TSymbolEntry& e = symbols[i];
      const bool take = table == kTypes       ? IsType(e.kind)
                        : table == kFunctions ? e.kind == TEntityKind::Function
                                              : e.kind == TEntityKind::Define;
      if (take)
        named.push_back({NameHash(e.name, table != kDefines), static_cast<std::uint32_t>(f),
                         static_cast<std::uint32_t>(i)});
    }
  }
  // Sorting by hash, then file, then entry puts equal hashes side by side and in file order, which
  // the binary search and the scan in Named both need.
  std::sort(named.begin(), named.end());
  built_[table] = true;
}

std::vector<TSymbolRef> TSymbolLookup::Named(TTable table, std::string_view name) const {
  if (!built_[table]) Build(table);
  const std::vector<TNamed>& named = tables_[table];
  // The case flag must match the one Build used for this table, or equal names would hash
  // differently and not be found.
  const std::uint64_t hash = NameHash(name, table != kDefines);
  // File 0 and entry 0 make this the smallest key with that hash, so the search lands on the first
  // of its run.
  auto it = std::lower_bound(named.begin(), named.end(), TNamed{hash, 0, 0});
  std::vector<TSymbolRef> found;
  for (; it != named.end() && it->hash == hash; ++it) found.push_back({files_[it->file], it->entry});
  return found;
}

std::string TSymbolLookup::FullName(TSymbolRef ref) {
  const TSymbolEntry& entry = ref.Entry();
  // The namespace is the one in force on the declaration's own line, as one file can hold several.
  // `Foo` under `A\B` gives `A\B\Foo`; without a namespace it stays `Foo`.
  std::string full(
      ref.file->names.NamespaceAt(static_cast<std::size_t>(entry.selection.start.line)));
  if (!full.empty()) full += '\\';
  full += entry.name;
  return full;
}

TSymbolRef TSymbolLookup::OwnerOf(TSymbolRef member) {
  // Walks back to the nearest entry with an empty container. An entry that is itself top level is
  // returned as it is.
  std::size_t i = member.entry;
  while (i > 0 && !member.file->symbols[i].container.empty()) --i;
  return {member.file, i};
}

std::vector<TSymbolRef> TSymbolLookup::TypesAt(const TFileSymbols& file, TPosition position) {
  // By position, not line: two classes may share one.
  std::vector<TSymbolRef> found;
  for (std::size_t i = 0; i < file.symbols.size(); ++i) {
    const TSymbolEntry& e = file.symbols[i];
    if (IsType(e.kind) && Before(e.range.start, position) && Before(position, e.range.end))
      found.push_back({&file, i});
  }
  return found;
}

std::vector<TSymbolRef> TSymbolLookup::Classes(std::string_view written,
                                               const TFileSymbols* context, int line) const {
  // Without a context there are no `use` lines to apply, so the name is taken as full and just
  // loses a leading backslash.
  const std::string full =
      context ? context->names.ResolveClass(written, static_cast<std::size_t>(line))
              : std::string(written.starts_with('\\') ? written.substr(1) : written);
  // The name the class is declared with: an alias of a `use` line stands
  // for the imported name.
  const std::string_view name = LastPart(full);
  std::vector<TSymbolRef> all;
  std::vector<TSymbolRef> preferred;
  for (const TSymbolRef& ref : Named(kTypes, name)) {
    if (!SameNameIgnoringCase(ref.Entry().name, name)) continue;
    all.push_back(ref);
    if (SameNameIgnoringCase(FullName(ref), full)) preferred.push_back(ref);
  }
  // An exact full name wins; otherwise every class with the same last part is offered, so a class
  // that resolves to an undeclared full name can still give answers.
  return preferred.empty() ? all : preferred;
}

std::vector<TSymbolRef> TSymbolLookup::Functions(std::string_view written,
                                                 const TFileSymbols* context, int line) const {
  const std::string_view name = LastPart(written);
  // A function name without a namespace part is the namespace's own, else
  // the global one.
  std::string full;
  if (written.starts_with('\\')) {
    full = written.substr(1);
  } else {
    // In namespace `A`, `foo` becomes `A\foo`. If just a global `foo` is declared, nothing matches
    // that in full, and the fallback at the end returns it.
    full = context ? std::string(context->names.NamespaceAt(static_cast<std::size_t>(line))) : "";
    if (!full.empty()) full += '\\';
    full += written;
  }
  std::vector<TSymbolRef> all;
  std::vector<TSymbolRef> preferred;
  for (const TSymbolRef& ref : Named(kFunctions, name)) {
    if (!SameNameIgnoringCase(ref.Entry().name, name)) continue;
    all.push_back(ref);
    if (SameNameIgnoringCase(FullName(ref), full)) preferred.push_back(ref);
  }
  return preferred.empty() ? all : preferred;
}

std::vector<TSymbolRef> TSymbolLookup::Defines(std::string_view name) const {
  std::vector<TSymbolRef> found;
  for (const TSymbolRef& ref : Named(kDefines, name))
    if (ref.Entry().name == name) found.push_back(ref);
  return found;
}

std::vector<TSymbolRef> TSymbolLookup::Parents(TSymbolRef type, bool interfaces) const {
  std::vector<TSymbolRef> found;
  const TClassParents* parents = ParentsOf(type);
  if (!parents) return found;
  // Parent names are resolved at the line of the type's own declaration, so its file's namespace
  // and imports apply, not those of the file where the search began.
  const int line = type.Entry().selection.start.line;
  std::vector<std::string> names = SplitNames(parents->extends);
  if (interfaces) {
    for (std::string& name : SplitNames(parents->implements)) names.push_back(std::move(name));
  }
  // One name can resolve to several declarations and two names to the same one; the set keeps each
  // once, with the extended ones in front.
  TSymbolRefSet seen;
  for (const std::string& name : names) AppendNew(found, seen, Classes(name, type.file, line));
  return found;
}

bool TSymbolLookup::MemberMatches(const TSymbolEntry& e, std::string_view name,
                                  TMemberShape shape) const {
  switch (shape) {
    case TMemberShape::Method:
      return (e.kind == TEntityKind::ClassMethod || e.kind == TEntityKind::InterfaceMethod) &&
             SameNameIgnoringCase(e.name, name);
    case TMemberShape::Property:
      // Variable entries carry their `$` while the searched name does not: `$foo` has 4 bytes,
      // `foo` 3, and the comparison starts at the second byte. Case counts here, unlike for
      // methods.
      return e.kind == TEntityKind::Variable && e.name.size() == name.size() + 1 &&
             std::string_view(e.name).substr(1) == name;
    case TMemberShape::Constant: return e.kind == TEntityKind::ClassConstant && e.name == name;
  }
  return false;
}

void TSymbolLookup::MembersOf(TSymbolRef type, std::string_view name, TMemberShape shape,
                              std::vector<TSymbolRef>& out) const {
  const std::vector<TSymbolEntry>& symbols = type.file->symbols;
  // The members are the run of entries right after the type; the next one with an empty container
  // ends it.
  for (std::size_t i = type.entry + 1; i < symbols.size() && !symbols[i].container.empty(); ++i)
    if (MemberMatches(symbols[i], name, shape)) out.push_back({type.file, i});
}

std::vector<TSymbolRef> TSymbolLookup::Member(TSymbolRef type, std::string_view name,
                                              TMemberShape shape, bool parentsOnly) const {
  // Level by level up the parents, each class or interface once: a class
  // that extends itself, or a cycle across files, ends there.
  TSymbolRefSet seen{type};
  // The start type is already in the seen set, so a cycle leading back to it adds nothing and the
  // levels run out.
  std::vector<TSymbolRef> level{type};
  bool first = true;
  while (!level.empty()) {
    CheckCancelled();
    std::vector<TSymbolRef> found;
    // With parentsOnly the start type's own members are skipped on the first round, but its
    // parents are still gathered below.
    if (!first || !parentsOnly)
      for (TSymbolRef t : level) MembersOf(t, name, shape, found);
    // All matches of the nearest level are returned together. If C extends B and implements I, and
    // both declare `run` but C does not, the result is B's `run`, then I's.
    if (!found.empty()) return found;
    first = false;
    std::vector<TSymbolRef> next;
    for (TSymbolRef t : level) {
      for (TSymbolRef parent : Parents(t, true))
        if (seen.insert(parent).second) next.push_back(parent);
    }
    // Classes before interfaces: what a class inherits wins over what an
    // interface only declares.
    std::stable_partition(next.begin(), next.end(),
                          [](TSymbolRef r) { return r.Entry().kind == TEntityKind::Class; });
    level = std::move(next);
  }
  return {};
}

std::vector<TSymbolRef> TSymbolLookup::MembersNamed(
    std::string_view name, TMemberShape shape, const TFileSymbols* preferFile,
    std::string_view preferClass, const std::function<bool(std::string_view)>& named) const {
  std::vector<TSymbolRef> sameClass, sameFile, rest;
  std::size_t looked = 0;
  for (const TFileSymbols* file : files_) {
    for (std::size_t i = 0; i < file->symbols.size(); ++i) {
      if (++looked % kCancelEvery == 0) CheckCancelled();
      const TSymbolEntry& e = file->symbols[i];
      // The callback is asked last, after the cheaper tests. It must hold a callable, since
      // calling an empty std::function throws.
      if (e.container.empty() || !MemberMatches(e, name, shape) || !named(e.container)) continue;
      if (file == preferFile && e.container == preferClass) {
        sameClass.push_back({file, i});
      } else if (file == preferFile) {
        // Just the rest is capped while scanning; preferred matches may turn up in a later file
        // and must not be crowded out.
        sameFile.push_back({file, i});
      } else if (rest.size() < kMaxAnswers) {
        rest.push_back({file, i});
      }
    }
  }
  std::vector<TSymbolRef> out = std::move(sameClass);
  out.insert(out.end(), sameFile.begin(), sameFile.end());
  out.insert(out.end(), rest.begin(), rest.end());
  // The cut takes from the back, so the least preferred go first: 3 of the class, 5 of the file
  // and 100 others make 108, and the last 8 others are dropped.
  if (out.size() > kMaxAnswers) out.resize(kMaxAnswers);
  return out;
}

}  // namespace quarvel::lsp
