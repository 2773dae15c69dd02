/*
 * Turns the entities of an analysed PHP source into declarations with byte ranges, a name range
 * and a one-line detail, and flattens these into the symbol entries the index and the open
 * documents are searched by. Each entity first gets its range, clamped to the text, then its name
 * is searched for inside that range, then the detail is put together from the analysis and, for
 * property types and parents, from the code as written. Members become children of their
 * class-like. Both levels are sorted by position, and flattening keeps that order with each parent
 * directly before its members.
 */
#include "lsp/declarations.h"

#include <algorithm>

#include "engine/source.h"
#include "engine/text_util.h"
#include "lsp/member_access.h"

namespace quarvel::lsp {

namespace {

// Runs of blanks and line breaks made one space: an outline's detail is one
// line, however the declaration is written.
std::string OneLine(std::string_view text) {
  std::string out;
  bool blank = false;
  // A run of blanks is only remembered and written as one space before the next visible character,
  // so "1,\n   2" becomes "1, 2". The cast to unsigned keeps bytes above 127 from comparing as
  // negative and being taken for blanks.
  for (char c : Trim(text)) {
    if (static_cast<unsigned char>(c) <= 32) {
      blank = true;
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// The type a member variable's declaration (`private static ?int $count =
// 0;`) writes before its name; "" when none.
std::string PropertyType(std::string_view code, std::string_view name) {
  // Splits the text before the variable into words and drops the modifiers. `private static ?int
  // $count = 0;` leaves `private static ?int ` as the head and `?int` as the type. Words are
  // lowered just for the comparison; the type keeps its spelling.
  const std::size_t dollar = code.find("$" + std::string(name));
  if (dollar == std::string_view::npos) return {};
  std::string type;
  std::size_t at = 0;
  const std::string_view head = code.substr(0, dollar);
  while (at < head.size()) {
    while (at < head.size() && static_cast<unsigned char>(head[at]) <= 32) ++at;
    std::size_t end = at;
    while (end < head.size() && static_cast<unsigned char>(head[end]) > 32) ++end;
    const std::string word = AsciiLower(head.substr(at, end - at));
    if (word.starts_with('$')) {
      type.clear();  // `public $a, $b`: the names before are no type
    } else if (!word.empty() && word != "public" && word != "private" && word != "protected" &&
               word != "static" && word != "var" && word != "readonly") {
      if (!type.empty()) type += ' ';
      type += head.substr(at, end - at);
    }
    at = end;
  }
  return type;
}

// The names after `extends` and `implements` in a class's header (from
// after its name to its body), each list joined with ", ": `extends \A\B
// implements C, D\E` gives "\A\B" and "C, D\E". Comments are passed over.
// Leaves both as they are when the header names no parent.
void ParentsWritten(std::string_view header, std::string& extends, std::string& implements) {
  // Null until the first keyword, so words before it are passed over: in `: string implements A,
  // B` after an enum's name, `string` goes nowhere and the second list becomes "A, B". Commas and
  // braces are no name bytes and merely separate words.
  std::string* list = nullptr;
  std::string readExtends, readImplements;
  bool any = false;
  std::size_t i = 0;
  while (i < header.size()) {
    const char c = header[i];
    // Comments are skipped before words are read, or a word in one would end up as a parent. An
    // unclosed comment runs to the end of the header.
    if (header.substr(i, 2) == "/*") {
      const std::size_t end = header.find("*/", i + 2);
      i = end == std::string_view::npos ? header.size() : end + 2;
      continue;
    }
    if (header.substr(i, 2) == "//" || c == '#') {
      const std::size_t end = header.find('\n', i);
      i = end == std::string_view::npos ? header.size() : end + 1;
      continue;
    }
    if (!IsNameByte(c) && c != '\\') {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < header.size() && (IsNameByte(header[end]) || header[end] == '\\')) ++end;
    const std::string_view word = header.substr(i, end - i);
    i = end;
    if (AsciiLower(word) == "extends") {
      list = &readExtends;
      any = true;
    } else if (AsciiLower(word) == "implements") {
      list = &readImplements;
      any = true;
    } else if (list) {
      if (!list->empty()) *list += ", ";
      *list += word;
    }
  }
  // As soon as one keyword is seen both results are replaced, so a header with just `extends` also
  // empties `implements`.
  if (!any) return;
  extends = std::move(readExtends);
  implements = std::move(readImplements);
}

// Builds declarations whose offsets all count from the start of `text_`. It holds a view, so the
// text must outlive the collector, and it must be the text the analysis took its offsets from.
class TCollector {
 public:
  explicit TCollector(std::string_view text) : text_(text) {}

  // Sets the name's range: the first occurrence of `word` in the
  // declaration that stands alone (not part of a longer name), else the
  // first occurrence at all; without one, the start.
  void PlaceName(TDeclaration& d, std::string_view word, bool whole = true) const {
    // Starts with an empty range at the declaration's start, which remains when neither search
    // finds the word. Later lookups go by the position of the name, so this range matters beyond
    // display.
    d.nameStart = d.nameEnd = d.start;
    if (whole && FindName(d, word, true)) return;
    FindName(d, word, false);
  }

  // For `on` in `function on()` starting at byte 100, the first hit at 6 is the tail of `function`
  // and is refused because a name byte stands before it; the next hit at 9 is accepted, giving the
  // range 109 to 111.
  bool FindName(TDeclaration& d, std::string_view word, bool whole) const {
    if (word.empty() || d.end <= d.start) return false;
    std::string_view range =
        text_.substr(static_cast<std::size_t>(d.start), static_cast<std::size_t>(d.end - d.start));
    for (std::size_t at = range.find(word); at != std::string_view::npos;
         at = range.find(word, at + 1)) {
      const std::size_t after = at + word.size();
      // A word that begins with `$` needs no boundary before it, since `$` is itself the start of
      // a variable. The byte after it is still checked, so `$a` does not match within `$ab`.
      const bool alone =
          !whole || ((at == 0 || !IsNameByte(range[at - 1]) || (!word.empty() && word[0] == '$')) &&
                     (after >= range.size() || !IsNameByte(range[after])));
      if (alone) {
        d.nameStart = d.start + static_cast<long long>(at);
        d.nameEnd = d.nameStart + static_cast<long long>(word.size());
        return true;
      }
    }
    return false;
  }

  // The declaration's range: from its offset to the end of its brace body,
  // or of its own text, clamped to the analysed text.
  TDeclaration Base(TEntityKind kind, int offset, std::size_t codeSize, int bodyStart = -1,
                    int bodyEnd = -1) const {
    TDeclaration d;
    d.kind = kind;
    const auto size = static_cast<long long>(text_.size());
    d.start = std::clamp<long long>(offset, 0, size);
    // The longer of code and body wins: offset 10 with 20 bytes of code and a body ending at 90
    // gives 90. Without a body, bodyEnd is -1 and never wins.
    d.end = std::max<long long>(offset + static_cast<long long>(codeSize), bodyEnd);
    // The start was clamped first, so the lower bound cannot exceed the upper one, as std::clamp
    // requires, and a range never has a negative length.
    d.end = std::clamp<long long>(d.end, d.start, size);
    // A body that begins before the declaration, is empty or inverted, or runs past the text is
    // not recorded, so bodyStart and bodyEnd are set together or not at all.
    if (bodyStart >= d.start && bodyEnd > bodyStart && bodyEnd <= size) {
      d.bodyStart = bodyStart;
      d.bodyEnd = bodyEnd;
    }
    return d;
  }

  // The detail is modifiers, then parameters and return type, such as `public static (int $a, $b):
  // int`. Signature help splits it from the first parenthesis, so nothing before the list may
  // contain one.
  TDeclaration Function(const TPHPMethod& method) const {
    TDeclaration d = Base(method.EntityKind(), method.Offset(), method.CodeLength(),
                          method.BodyStart(), method.BodyEnd());
    d.name = method.Name();
    PlaceName(d, d.name);
    std::string flags;
    auto add = [&](std::string_view word) {
      if (!flags.empty()) flags += ' ';
      flags += word;
    };
    if (method.EntityKind() != TEntityKind::Function) {
      // Indexed by Visibility(), so the order must match its numbering; the min keeps a larger
      // number inside the array.
      static constexpr std::string_view kVisibility[] = {"public", "private", "protected"};
      add(kVisibility[std::min<unsigned>(method.Visibility(), 2)]);
    }
    // The kind check is what permits the downcast: interface methods come through here as well and
    // must not reach it.
    if (method.EntityKind() == TEntityKind::ClassMethod) {
      const auto& m = static_cast<const TPHPClassMethod&>(method);
      if (m.IsAbstract()) add("abstract");
      if (m.IsFinal()) add("final");
      if (m.IsStatic()) add("static");
    }
    if (method.ByRef()) add("&");
    std::string parameters = "(";
    bool first = true;
    for (std::string_view parameter : method.Parameters()) {
      if (!first) parameters += ", ";
      parameters += parameter;
      first = false;
    }
    parameters += ')';
    if (!method.ReturnType().empty()) {
      parameters += ": ";
      parameters += method.ReturnType();
    }
    add(parameters);
    d.detail = OneLine(flags);
    return d;
  }

  TDeclaration Constant(const TPHPConstant& constant) const {
    TDeclaration d = Base(constant.EntityKind(), constant.Offset(), constant.Code().size());
    d.name = constant.Name();
    PlaceName(d, d.name);
    d.detail = "= " + OneLine(constant.Value());
    return d;
  }

  TDeclaration Variable(const TPHPVariable& variable) const {
    TDeclaration d = Base(TEntityKind::Variable, variable.Offset(), variable.Code().size());
    // The `$` is part of the name here, so the search finds the variable and not a type or
    // modifier of the same spelling. Completion strips it again after `->`.
    d.name = "$";
    d.name += variable.Name();
    PlaceName(d, d.name);
    static constexpr std::string_view kVisibility[] = {"public", "private", "protected"};
    d.detail = kVisibility[std::min<unsigned>(variable.Visibility(), 2)];
    if (variable.IsStatic()) d.detail += " static";
    if (const std::string type = PropertyType(variable.Code(), variable.Name()); !type.empty()) {
      d.detail += ' ';
      d.detail += type;
    }
    if (!variable.DefaultValue().empty()) {
      d.detail += " = ";
      d.detail += OneLine(variable.DefaultValue());
    }
    return d;
  }

  TDeclaration Include(const TPHPIncludeFile& include) const {
    TDeclaration d = Base(TEntityKind::Include, include.Offset(), include.Code().size());
    std::string_view expression = Trim(include.FileName());
    // An include without an expression is named by its keyword, so the name is not left empty.
    d.name = expression.empty() ? std::string(include.Keyword()) : std::string(expression);
    // Searched without word boundaries, since the name is an expression and not an identifier. It
    // has to come before the name is made one line: an expression written over several lines would
    // no longer be found in the text.
    PlaceName(d, d.name, false);
    d.detail = include.Keyword();
    d.name = OneLine(d.name);
    return d;
  }

  // One body serves interfaces, classes, traits and enums, so each of these types must offer the
  // accessors used here.
  template <class ClassLike>
  TDeclaration Container(const ClassLike& owner) const {
    TDeclaration d = Base(owner.EntityKind(), owner.Offset(), owner.Code().size(),
                          owner.BodyStart(), owner.BodyEnd());
    d.name = owner.Name();
    PlaceName(d, d.name);
    std::string detail;
    if (owner.IsAbstract() && owner.EntityKind() == TEntityKind::Class) detail = "abstract";
    // The parents as the header writes them: the analysis may keep only a
    // part of a qualified name ("Lib" of `Lib\Base`).
    std::string extends(owner.Extends());
    std::string implements(owner.Implements());
    // The header is the stretch between name and body. The check also keeps the subtraction below
    // from going negative and turning into a huge length; without such a stretch the parents from
    // the analysis stay.
    if (d.bodyStart > d.nameEnd)
      ParentsWritten(text_.substr(static_cast<std::size_t>(d.nameEnd),
                                  static_cast<std::size_t>(d.bodyStart - d.nameEnd)),
                     extends, implements);
    if (!extends.empty()) {
      if (!detail.empty()) detail += ' ';
      detail += "extends ";
      detail += extends;
    }
    if (!implements.empty()) {
      if (!detail.empty()) detail += ' ';
      detail += "implements ";
      detail += implements;
    }
    d.detail = OneLine(detail);
    for (int i = 0; i < owner.GetConstantCount(); ++i)
      d.children.push_back(Constant(owner.GetConstant(i)));
    for (int i = 0; i < owner.GetVariableCount(); ++i)
      d.children.push_back(Variable(owner.GetVariable(i)));
    for (int i = 0; i < owner.GetMethodCount(); ++i)
      d.children.push_back(Function(owner.GetMethod(i)));
    // Constants, variables and methods were gathered kind by kind; sorting puts them back in the
    // order of the text.
    SortByStart(d.children);
    return d;
  }

  static void SortByStart(std::vector<TDeclaration>& list) {
    std::stable_sort(list.begin(), list.end(), [](const TDeclaration& a, const TDeclaration& b) {
      return a.start < b.start;
    });
  }

 private:
  std::string_view text_;
};

// Writes each declaration and then its children, depth first, with the parent's UTF-8 name as
// their container. The member walk in completion depends on members following their type without a
// gap.
void FlattenInto(const std::vector<TDeclaration>& list, const std::string& container,
                 const TLineIndex& lines, TTextEncoding encoding, std::vector<TSymbolEntry>& out) {
  for (const TDeclaration& d : list) {
    TSymbolEntry entry;
    entry.name = ToUtf8(d.name, encoding);
    entry.container = container;
    entry.kind = d.kind;
    entry.range = lines.ToRange(d.start, d.end);
    entry.selection = lines.ToRange(d.nameStart, d.nameEnd);
    out.push_back(std::move(entry));
    if (!d.children.empty()) {
      const std::string name = out.back().name;  // a copy: `out` grows below
      FlattenInto(d.children, name, lines, encoding, out);
    }
  }
}

}  // namespace

std::vector<TSymbolEntry> Flatten(const std::vector<TDeclaration>& declarations,
                                  const TLineIndex& lines, TTextEncoding encoding) {
  // Exactly as many as there are: the index keeps these lists for every
  // file of the workspace.
  std::size_t count = 0;
  // Counts one level of children, which is enough because just class-likes are given children and
  // these have none themselves. A class with three members adds 4.
  for (const TDeclaration& d : declarations) count += 1 + d.children.size();
  std::vector<TSymbolEntry> out;
  out.reserve(count);
  FlattenInto(declarations, std::string(), lines, encoding, out);
  return out;
}

// Gathers the top-level entities kind by kind, then sorts them by start. The sort is stable, so
// entities with the same start keep the order of gathering, includes first.
std::vector<TDeclaration> CollectDeclarations(const TPHPSource& source, std::string_view text) {
  TCollector c(text);
  std::vector<TDeclaration> list;
  for (int i = 0; i < source.GetIncludeCount(); ++i)
    list.push_back(c.Include(source.GetInclude(i)));
  for (int i = 0; i < source.GetConstantCount(); ++i)
    list.push_back(c.Constant(source.GetConstant(i)));
  for (int i = 0; i < source.GetMethodCount(); ++i) list.push_back(c.Function(source.GetMethod(i)));
  for (int i = 0; i < source.GetInterfaceCount(); ++i)
    list.push_back(c.Container(source.GetInterface(i)));
  for (int i = 0; i < source.GetClassCount(); ++i) list.push_back(c.Container(source.GetClass(i)));
  for (int i = 0; i < source.GetTraitCount(); ++i) list.push_back(c.Container(source.GetTrait(i)));
  for (int i = 0; i < source.GetEnumCount(); ++i) list.push_back(c.Container(source.GetEnum(i)));
  TCollector::SortByStart(list);
  return list;
}

}  // namespace quarvel::lsp
