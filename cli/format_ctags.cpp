/*
 * Turns the declarations of an analysed source into tag lines and builds the sorted tags file from
 * them. CtagsEntries passes global constants, functions and interfaces, then classes, traits and
 * enums to a TTagWriter, each owner followed by its members. The writer maps a declaration's
 * offset to its line, whose text becomes the search pattern. TTagsFile gathers the lines of
 * several sources under a lock, and FormatCtagsFile sorts them at the end, so the order of adding
 * does not matter.
 */
#include "cli/format_ctags.h"

#include <algorithm>

#include "engine/source.h"
#include "frontend/php_namespaces.h"

namespace quarvel {

namespace {

// A longer line is cut (at a character boundary) and its pattern then ends
// without the end-of-line anchor, as the line's beginning is enough to find it.
constexpr std::size_t kMaxPatternBytes = 200;

class TTagWriter {
 public:
  // The writer holds only views of the text and the path, so both must outlive it.
  TTagWriter(const TPHPSource& source, std::string_view path) : text_(source.Code()), path_(path) {
    line_starts_.push_back(0);
    for (std::size_t i = 0; i < text_.size(); ++i) {
      // Steps onto the LF of a CR LF so that the pair counts as one break: "a\r\nb" gives the line
      // starts 0 and 3.
      if (text_[i] == '\r' && i + 1 < text_.size() && text_[i + 1] == '\n') ++i;
      if (text_[i] == '\r' || text_[i] == '\n') line_starts_.push_back(i + 1);
    }
  }

  // Appends one tag line, or nothing when the name is empty or the kind has no letter. An offset
  // outside the text is clamped to its nearest end.
  void Add(std::string_view name, char kind, int offset, std::string_view scope = {}) {
    if (name.empty() || kind == 0) return;
    for (char c : name)
      if (c == '\t' || c == '\n' || c == '\r') return;  // would break the line's fields
    const std::size_t at = std::min<std::size_t>(offset < 0 ? 0 : offset, text_.size());
    // upper_bound finds the first line start after the offset, and the line before that one holds
    // it. With starts 0 and 3, offset 3 gives index 1, written as line:2. The first start is 0, so
    // the index cannot go below zero.
    const std::size_t line =
        std::upper_bound(line_starts_.begin(), line_starts_.end(), at) - line_starts_.begin() - 1;
    std::size_t end = line + 1 < line_starts_.size() ? line_starts_[line + 1] : text_.size();
    const std::size_t start = line_starts_[line];
    while (end > start && (text_[end - 1] == '\n' || text_[end - 1] == '\r')) --end;
    std::string_view content = text_.substr(start, end - start);
    bool cut = false;
    if (content.size() > kMaxPatternBytes) {
      // content[n] is the first byte dropped; while it is a UTF-8 continuation byte, the cut would
      // split a character. For a two-byte character at 199 and 200, n moves back to 199 and the
      // whole character is left out.
      std::size_t n = kMaxPatternBytes;
      while (n > 0 && (static_cast<unsigned char>(content[n]) & 0xC0) == 0x80) --n;
      content = content.substr(0, n);
      cut = true;
    }
    std::string entry(name);
    entry += '\t';
    entry += path_;
    entry += "\t/^";
    for (char c : content) {
      // An unescaped slash would end the pattern early, and a backslash would be taken as an
      // escape.
      if (c == '\\' || c == '/') entry += '\\';
      entry += c;
    }
    entry += cut ? "/;\"\t" : "$/;\"\t";
    entry += kind;
    entry += "\tline:" + std::to_string(line + 1);
    if (!scope.empty()) {
      entry += '\t';
      entry += scope;
    }
    entries_.push_back(std::move(entry));
  }

  // A template, so that interfaces and classes can share it. Members carry their owner as scope,
  // such as "class:Foo", and no namespace field.
  template <class ClassLike>
  void AddMembers(const ClassLike& owner, std::string_view scopeKind) {
    std::string scope(scopeKind);
    scope += ':';
    scope += owner.Name();
    for (int i = 0; i < owner.GetConstantCount(); ++i) {
      const TPHPConstant& constant = owner.GetConstant(i);
      Add(constant.Name(), Letter(TEntityKind::ClassConstant), constant.Offset(), scope);
    }
    for (int i = 0; i < owner.GetVariableCount(); ++i) {
      const TPHPVariable& variable = owner.GetVariable(i);
      Add(variable.Name(), Letter(TEntityKind::Variable), variable.Offset(), scope);
    }
    for (int i = 0; i < owner.GetMethodCount(); ++i) {
      const TPHPMethod& method = owner.GetMethod(i);
      Add(method.Name(), Letter(method.EntityKind()), method.Offset(), scope);
    }
  }

  // A letter of 0 makes Add skip the entry, so a kind is left out of the tags by its table entry
  // alone.
  static char Letter(TEntityKind kind) { return KindInfo(kind).ctagsLetter; }

  // The namespace field of a class, interface or function at `offset`, or
  // nothing in the global namespace. A '\' of the value is written "\\".
  std::string NamespaceField(int offset) const {
    const std::string_view name = names_.NamespaceAt(static_cast<std::size_t>(std::max(offset, 0)));
    if (name.empty()) return {};
    std::string field = "namespace:";
    for (char c : name) {
      if (c == '\\') field += '\\';
      field += c;
    }
    return field;
  }
  // Must be called before the first NamespaceField, which looks its offsets up in this scan.
  void SetNamespaces(TNamespaceScan names) { names_ = std::move(names); }

  // Moves the lines out, so it is the last call on a writer.
  std::vector<std::string> Take() { return std::move(entries_); }

 private:
  std::string_view text_;
  std::string_view path_;
  std::vector<std::size_t> line_starts_;
  std::vector<std::string> entries_;
  TNamespaceScan names_;
};

}  // namespace

std::vector<std::string> CtagsEntries(const TPHPSource& source, std::string_view path) {
  for (char c : path)
    if (c == '\t' || c == '\n' || c == '\r') return {};  // no field can hold it
  TTagWriter w(source, path);
  // `use` lines are not needed here: only the namespace statements.
  w.SetNamespaces(ScanNamespaces(source.Code()));
  for (int i = 0; i < source.GetConstantCount(); ++i) {
    const TPHPConstant& constant = source.GetConstant(i);
    w.Add(constant.Name(), TTagWriter::Letter(TEntityKind::Define), constant.Offset());
  }
  for (int i = 0; i < source.GetMethodCount(); ++i) {
    const TPHPMethod& function = source.GetMethod(i);
    w.Add(function.Name(), TTagWriter::Letter(TEntityKind::Function), function.Offset(),
          w.NamespaceField(function.Offset()));
  }
  for (int i = 0; i < source.GetInterfaceCount(); ++i) {
    const TPHPInterface& intf = source.GetInterface(i);
    w.Add(intf.Name(), TTagWriter::Letter(TEntityKind::Interface), intf.Offset(),
          w.NamespaceField(intf.Offset()));
    w.AddMembers(intf, "interface");
  }
  // Traits and enums are read through TPHPClass as well, so one loop serves all three. The getters
  // spell out a reference as return type, since a plain lambda would return a copy.
  auto classes = [&](auto count, auto get, TEntityKind kind, std::string_view scopeKind) {
    for (int i = 0; i < count; ++i) {
      const TPHPClass& cls = get(i);
      w.Add(cls.Name(), TTagWriter::Letter(kind), cls.Offset(), w.NamespaceField(cls.Offset()));
      w.AddMembers(cls, scopeKind);
    }
  };
  classes(
      source.GetClassCount(), [&](int i) -> const TPHPClass& { return source.GetClass(i); },
      TEntityKind::Class, "class");
  classes(
      source.GetTraitCount(), [&](int i) -> const TPHPClass& { return source.GetTrait(i); },
      TEntityKind::Trait, "trait");
  classes(
      source.GetEnumCount(), [&](int i) -> const TPHPClass& { return source.GetEnum(i); },
      TEntityKind::Enum, "enum");
  return w.Take();
}

std::string FormatCtagsFile(std::vector<std::string> entries) {
  // The header lines are put in front after sorting. The value 1 of the sorted header promises
  // this bytewise order, which lets editors search the file by bisection.
  std::sort(entries.begin(), entries.end());
  std::string out =
      "!_TAG_FILE_FORMAT\t2\t/extended format; --format=1 will not append ;\" to lines/\n"
      "!_TAG_FILE_SORTED\t1\t/0=unsorted, 1=sorted, 2=foldcase/\n"
      "!_TAG_PROGRAM_NAME\tquarvel-cli\t//\n"
      "!_TAG_PROGRAM_VERSION\t" +
      TPHPSource::VersionText() + "\t//\n";
  for (const std::string& entry : entries) {
    out += entry;
    out += '\n';
  }
  return out;
}

void TTagsFile::Add(std::vector<std::string> entries) {
  std::lock_guard lock(mutex_);
  for (std::string& entry : entries) entries_.push_back(std::move(entry));
}

// Moves the gathered entries out, so call it once, after the last Add.
std::string TTagsFile::Text() {
  std::lock_guard lock(mutex_);
  return FormatCtagsFile(std::move(entries_));
}

}  // namespace quarvel
