#include "lsp/name_uses.h"

#include <map>

#include "engine/lexer/php_lexer.h"
#include "engine/text_util.h"

namespace quarvel::lsp {

namespace {

using enum TTokenId;

bool IsNameToken(TTokenId id) {
  return id == T_STRING || id == T_NAME_QUALIFIED || id == T_NAME_FULLY_QUALIFIED ||
         id == T_NAME_RELATIVE;
}

bool IsClassKeyword(TTokenId id) {
  return id == T_CLASS || id == T_INTERFACE || id == T_TRAIT || id == T_ENUM;
}

// One open brace: a class body (with the class's full name, "" for an
// anonymous one), a namespace block, or any other.
struct TBrace {
  enum EKind { Other, ClassBody, NamespaceBlock } kind = Other;
  std::string className;
  std::vector<std::string> traits;
};

// The walk over a text's tokens (without blanks and comments), keeping the
// namespace, the imports and the open braces.
class TScanner {
 public:
  explicit TScanner(std::string_view text) : text_(text) {
    tokens_.reserve(text.size() / 6);
    TPhpLexer lexer(text);
    TToken token;
    while (lexer.Next(token)) {
      if (token.id == T_WHITESPACE || token.id == T_COMMENT || token.id == T_DOC_COMMENT ||
          token.id == T_OPEN_TAG)
        continue;
      tokens_.push_back(token);
    }
  }

  // Walks the tokens, calling `onName(i)` for each name token and each
  // T_VARIABLE after `::`.
  template <class OnName>
  void Walk(OnName&& onName) {
    for (i_ = 0; i_ < tokens_.size(); ++i_) {
      const TToken& t = tokens_[i_];
      switch (t.id) {
        case T_NAMESPACE:
          if (Next(1).id == T_NS_SEPARATOR || Is(i_ + 1, T_NAME_RELATIVE)) break;
          ReadNamespace();
          continue;
        case T_USE:
          if (InClassBody()) {
            ReadTraitUse(onName);
            continue;
          }
          if (!InFunction() && !IsChar(Next(1), '(')) {
            ReadImport(onName);
            continue;
          }
          break;
        case T_CURLY_OPEN:
        case T_DOLLAR_OPEN_CURLY_BRACES: braces_.push_back({}); break;
        case Char: {
          const char c = text_[t.offset];
          if (c == '{') {
            TBrace brace;
            if (pending_class_) {
              brace.kind = TBrace::ClassBody;
              brace.className = std::move(pending_name_);
              pending_class_ = false;
            } else if (pending_namespace_) {
              brace.kind = TBrace::NamespaceBlock;
              pending_namespace_ = false;
            } else if (pending_function_) {
              function_depth_.push_back(braces_.size());
            }
            pending_function_ = false;
            braces_.push_back(std::move(brace));
          } else if (c == '}') {
            if (!braces_.empty()) braces_.pop_back();
            while (!function_depth_.empty() && function_depth_.back() >= braces_.size())
              function_depth_.pop_back();
          } else if (c == ';') {
            pending_function_ = false;  // an abstract method or an interface's
          }
          break;
        }
        case T_FUNCTION:
        case T_FN: pending_function_ = t.id == T_FUNCTION; break;
        default: break;
      }
      if (IsClassKeyword(t.id) && Prev(1).id != T_PAAMAYIM_NEKUDOTAYIM) {
        pending_class_ = true;
        pending_name_.clear();
        if (Next(1).id == T_STRING && Prev(1).id != T_NEW)
          pending_name_ = Join(space_, Text(i_ + 1));
      }
      if (IsNameToken(t.id) || (t.id == T_VARIABLE && Prev(1).id == T_PAAMAYIM_NEKUDOTAYIM))
        onName(i_);
    }
  }

  // --- What the walk knows at the current token ---------------------------

  const TToken& Token(std::size_t i) const { return tokens_[i]; }
  std::size_t Current() const { return i_; }
  std::string_view Text(std::size_t i) const {
    return i < tokens_.size() ? text_.substr(tokens_[i].offset, tokens_[i].length)
                              : std::string_view();
  }
  // The token `n` before / after the current one (a Char of NUL past the ends).
  TToken Prev(std::size_t n) const { return i_ >= n ? tokens_[i_ - n] : kNone; }
  TToken Next(std::size_t n) const { return i_ + n < tokens_.size() ? tokens_[i_ + n] : kNone; }
  bool Is(std::size_t i, TTokenId id) const { return i < tokens_.size() && tokens_[i].id == id; }
  bool IsChar(const TToken& t, char c) const {
    return t.id == Char && t.length == 1 && text_[t.offset] == c;
  }

  const std::string& Space() const { return space_; }
  const std::map<std::string, std::vector<std::string>>& Traits() const { return traits_; }
  // The innermost class body's name and traits; null outside one.
  const TBrace* ClassBody() const {
    for (auto it = braces_.rbegin(); it != braces_.rend(); ++it)
      if (it->kind == TBrace::ClassBody) return &*it;
    return nullptr;
  }
  bool InClassBody() const { return !braces_.empty() && braces_.back().kind == TBrace::ClassBody; }
  bool InFunction() const { return !function_depth_.empty(); }
  // Whether the current name token is a declaration's own name.
  bool IsDeclarationName() const {
    const TToken p = Prev(1);
    if (p.id == T_FUNCTION || p.id == T_CONST || IsClassKeyword(p.id)) return true;
    if (IsChar(p, '&') || p.id == T_AMPERSAND_NOT_FOLLOWED_BY_VAR_OR_VARARG ||
        p.id == T_AMPERSAND_FOLLOWED_BY_VAR_OR_VARARG)
      return Prev(2).id == T_FUNCTION;
    // `case A` of an enum, the further names of `const A = 1, B = 2`.
    // A class constant's type goes before its name: `const int A = 1`.
    return InClassBody() && (p.id == T_CASE || IsChar(Next(1), '='));
  }

  // The full class name `written` stands for here.
  std::string Full(std::string_view written) const {
    if (written.starts_with('\\')) return std::string(written.substr(1));
    if (written.size() > 10 && EqualsIgnoreCase(written.substr(0, 10), "namespace\\"))
      return Join(space_, written.substr(10));
    const std::size_t slash = written.find('\\');
    const auto it = classes_.find(AsciiLower(written.substr(0, slash)));
    if (it != classes_.end())
      return slash == std::string_view::npos ? it->second
                                             : it->second + std::string(written.substr(slash));
    return Join(space_, written);
  }
  // Whether the name `written` is an import's alias (`use A\\B as C`) for a
  // name whose last part is `name`.
  bool IsAliasOf(std::string_view written, std::string_view name) const {
    if (!has_alias_ || written.starts_with('\\')) return false;
    const std::string head = AsciiLower(written.substr(0, written.find('\\')));
    for (const auto* map : {&classes_, &functions_}) {
      const auto it = map->find(head);
      if (it != map->end() && EqualsIgnoreCase(LastNamePart(it->second), name)) return true;
    }
    const auto it = constants_.find(std::string(written));
    return it != constants_.end() && LastNamePart(it->second) == name;
  }

  // The function or constant a plain name imported by `use function` or
  // `use const` stands for; empty when none.
  std::string Imported(std::string_view written, bool function) const {
    const auto& map = function ? functions_ : constants_;
    const auto it = map.find(function ? AsciiLower(written) : std::string(written));
    return it == map.end() ? std::string() : it->second;
  }

  static std::string Join(std::string_view space, std::string_view name) {
    std::string full(space);
    if (!full.empty()) full += '\\';
    full += name;
    return full;
  }

 private:
  static constexpr TToken kNone{};

  void ReadNamespace() {
    ++i_;
    space_.clear();
    if (i_ < tokens_.size() && IsNameToken(tokens_[i_].id)) {
      space_ = std::string(Text(i_));
      ++i_;
    }
    classes_.clear();
    functions_.clear();
    constants_.clear();
    if (i_ < tokens_.size() && IsChar(tokens_[i_], '{')) {
      pending_namespace_ = true;
      --i_;  // the brace is taken by the walk
    }
  }

  // `use A\B [as C], ...;`, `use function ...`, `use const ...`, and the
  // group form `use A\{B, C as D};`.
  template <class OnName>
  void ReadImport(OnName&& onName) {
    ++i_;
    int what = 0;  // 0 class, 1 function, 2 constant
    if (Is(i_, T_FUNCTION)) what = 1, ++i_;
    if (Is(i_, T_CONST)) what = 2, ++i_;
    std::string prefix;
    int groupWhat = what;
    bool group = false;
    while (i_ < tokens_.size()) {
      const TToken& t = tokens_[i_];
      if (IsChar(t, ';')) break;
      if (IsChar(t, '}')) group = false;
      if (group && (Is(i_, T_FUNCTION) || Is(i_, T_CONST))) {
        groupWhat = Is(i_, T_FUNCTION) ? 1 : 2;
        ++i_;
        continue;
      }
      if (IsNameToken(t.id)) {
        std::string name(Text(i_));
        if (name.starts_with('\\')) name.erase(0, 1);
        if (Is(i_ + 1, T_NS_SEPARATOR) && i_ + 2 < tokens_.size() && IsChar(tokens_[i_ + 2], '{')) {
          prefix = name + '\\';
          group = true;
          i_ += 3;
          continue;
        }
        const std::string full = (group ? prefix : std::string()) + name;
        std::string alias(LastNamePart(full));
        if (Is(i_ + 1, T_AS) && Is(i_ + 2, T_STRING)) alias = std::string(Text(i_ + 2));
        const int kind = group ? groupWhat : what;
        if (!EqualsIgnoreCase(alias, LastNamePart(full))) has_alias_ = true;
        if (kind == 0) {
          classes_[AsciiLower(alias)] = full;
        } else if (kind == 1) {
          functions_[AsciiLower(alias)] = full;
        } else {
          constants_[alias] = full;
        }
        import_ = full;
        import_kind_ = kind;
        onName(i_);
        import_.clear();
        if (Is(i_ + 1, T_AS)) i_ += 2;
        if (group) groupWhat = what;
      }
      ++i_;
    }
  }

  // `use A, B { ... }` in a class body: the traits, and their names as uses.
  template <class OnName>
  void ReadTraitUse(OnName&& onName) {
    ++i_;
    while (i_ < tokens_.size()) {
      const TToken& t = tokens_[i_];
      if (IsChar(t, ';')) return;
      if (IsChar(t, '{')) {
        --i_;  // the adaptations' block: walked as any other
        return;
      }
      if (IsNameToken(t.id)) {
        braces_.back().traits.push_back(Full(Text(i_)));
        traits_[AsciiLower(braces_.back().className)].push_back(braces_.back().traits.back());
        onName(i_);
      }
      ++i_;
    }
  }

 public:
  // Set while an import's name is handed on: its full name, and what it
  // imports (0 a class, 1 a function, 2 a constant).
  std::string import_;
  int import_kind_ = 0;

 private:
  std::string_view text_;
  std::vector<TToken> tokens_;
  std::size_t i_ = 0;
  std::string space_;
  std::map<std::string, std::string> classes_;    // alias (lower case) -> full name
  std::map<std::string, std::string> functions_;  // alias (lower case) -> full name
  std::map<std::string, std::string> constants_;  // alias -> full name
  std::vector<TBrace> braces_;
  std::map<std::string, std::vector<std::string>> traits_;  // by class (lower case)
  std::vector<std::size_t> function_depth_;                 // braces_.size() at each function body
  bool pending_class_ = false;
  std::string pending_name_;
  bool pending_namespace_ = false;
  bool pending_function_ = false;
  bool has_alias_ = false;  // an import whose alias is not its last part
};

// Sets the use's owner from the token before its operator: the class that
// `$this` stands for, and after `::` also `self`, `static`, `parent` and a
// class name; left empty for any other object (`$user->`, `a()->`, `$a->b->`).
void ReadOwner(const TScanner& s, std::size_t object, bool paamayim, TNameUse& use) {
  const TToken& t = s.Token(object);
  const std::string_view text = s.Text(object);
  const TBrace* body = s.ClassBody();
  const std::string self = body ? body->className : std::string();
  if (t.id == T_VARIABLE && text == "$this") {
    use.owner = self;
  } else if (!paamayim) {
    return;
  } else if (t.id == T_STATIC || (t.id == T_STRING && EqualsIgnoreCase(text, "self"))) {
    use.owner = self;
  } else if (t.id == T_STRING && EqualsIgnoreCase(text, "parent")) {
    use.owner = self;
    use.parent = !self.empty();
  } else if (IsNameToken(t.id)) {
    use.owner = s.Full(text);
  }
}

}  // namespace

std::string_view LastNamePart(std::string_view name) {
  const std::size_t slash = name.rfind('\\');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  if (name.starts_with('$')) name.remove_prefix(1);
  return name;
}

std::vector<TNameUse> FindNameUses(std::string_view text, std::string_view name) {
  std::vector<TNameUse> uses;
  TScanner s(text);
  s.Walk([&](std::size_t i) {
    const TToken& t = s.Token(i);
    const std::string_view written = s.Text(i);
    const std::string_view last = LastNamePart(written);
    if (!name.empty() && !EqualsIgnoreCase(last, name) && !s.IsAliasOf(written, name)) return;
    TNameUse use;
    use.end = t.offset + t.length;
    use.begin = use.end - last.size();
    if (t.id == T_VARIABLE) use.begin -= 1;  // `::$count`: with its `$`
    if (!s.import_.empty()) {
      // A name of a `use` line: what it imports, written in full.
      if (s.import_kind_ == 0) {
        use.className = s.import_;
      } else {
        use.call = s.import_kind_ == 1;
        use.global = s.import_;
      }
      uses.push_back(std::move(use));
      return;
    }
    const TToken prev = s.Prev(1);
    const TToken next = s.Next(1);
    if (prev.id == T_OBJECT_OPERATOR || prev.id == T_NULLSAFE_OBJECT_OPERATOR ||
        prev.id == T_PAAMAYIM_NEKUDOTAYIM) {
      use.kind = TUseKind::Member;
      if (t.id == T_VARIABLE) {
        use.shape = TMemberShape::Property;
      } else if (s.IsChar(next, '(')) {
        use.shape = TMemberShape::Method;
      } else {
        use.shape =
            prev.id == T_PAAMAYIM_NEKUDOTAYIM ? TMemberShape::Constant : TMemberShape::Property;
      }
      if (i >= 2) ReadOwner(s, i - 2, prev.id == T_PAAMAYIM_NEKUDOTAYIM, use);
      uses.push_back(std::move(use));
      return;
    }
    if (t.id == T_VARIABLE || s.IsDeclarationName()) return;
    // `self` and `parent` name no class of their own.
    if (t.id == T_STRING &&
        (EqualsIgnoreCase(written, "self") || EqualsIgnoreCase(written, "parent")))
      return;
    use.call = s.IsChar(next, '(') && prev.id != T_NEW;
    use.className = s.Full(written);
    if (t.id == T_NAME_FULLY_QUALIFIED) {
      use.global = written.substr(1);
    } else if (t.id == T_NAME_RELATIVE || t.id == T_NAME_QUALIFIED) {
      use.inNamespace = use.className;
    } else {
      const std::string imported = s.Imported(written, use.call);
      if (!imported.empty()) {
        use.global = imported;
      } else {
        if (!s.Space().empty()) use.inNamespace = TScanner::Join(s.Space(), written);
        use.global = written;
      }
    }
    uses.push_back(std::move(use));
  });
  return uses;
}

std::map<std::string, std::vector<std::string>> TraitUses(std::string_view text) {
  TScanner s(text);
  s.Walk([](std::size_t) {});
  return s.Traits();
}

bool IsCodeAt(std::string_view text, std::size_t offset) {
  TPhpLexer lexer(text);
  TToken token;
  while (lexer.Next(token)) {
    const std::size_t end = token.offset + token.length;
    if (end < offset) continue;
    if (token.offset >= offset) return true;  // at a token's start
    switch (token.id) {
      case T_COMMENT:
        // A line comment ends with its line break: the next line is code.
        return end == offset && text[end - 1] == '\n';
      case T_DOC_COMMENT:
      case T_CONSTANT_ENCAPSED_STRING:
      case T_ENCAPSED_AND_WHITESPACE:
      case T_INLINE_HTML: return false;
      default: return true;
    }
  }
  return true;
}

}  // namespace quarvel::lsp
