#include "engine/lexer/analysis_comparison.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include "engine/entity_name.h"
#include "engine/lexer/php_lexer.h"
#include "engine/source.h"
#include "engine/structure_tree.h"

namespace quarvel {

std::string_view MisreadingText(TMisreading misreading) {
  switch (misreading) {
    case TMisreading::ReadOtherwise: return "PHP-Tokens lesen: ";
    case TMisreading::InString: return "in einer Zeichenkette";
    case TMisreading::InComment: return "in einem Kommentar";
    case TMisreading::OutsidePhp: return "nicht im Code";
    case TMisreading::MethodOutsideClass: return "eine Methode, außerhalb ihrer Klasse gezeigt: ";
    case TMisreading::OtherClass: return "gehört laut PHP-Tokens zu ";
    case TMisreading::OtherName: return "heißt laut PHP-Tokens ";
    case TMisreading::Closure: return "eine Closure (anonyme Funktion)";
    case TMisreading::InAnonymousClass: return "in einer anonymen Klasse";
    case TMisreading::PartOfName: return "Teil eines Namens";
    case TMisreading::NotAStatement: return "keine Anweisung für sich, Teil eines Ausdrucks";
    case TMisreading::NotADeclaration: return "laut PHP-Tokens keine Deklaration";
  }
  return {};
}

namespace {

// One declaration with the class it stands in (none for the source's own).
struct TDeclaration {
  const TPHPEntity* Entity = nullptr;
  const TPHPCustomClass* Class = nullptr;
};

std::string_view ClassName(const TPHPCustomClass* owner) {
  return owner ? std::string_view(owner->Name()) : std::string_view();
}

void AddClassLike(const TPHPCustomClass& owner, std::vector<TDeclaration>& out) {
  out.push_back({&owner, nullptr});
  for (int i = 0; i < owner.GetConstantCount(); ++i) out.push_back({&owner.GetConstant(i), &owner});
  for (int i = 0; i < owner.GetMethodCount(); ++i) out.push_back({&owner.GetMethod(i), &owner});
  for (int i = 0; i < owner.GetVariableCount(); ++i) out.push_back({&owner.GetVariable(i), &owner});
}

// Every declaration of an analysis, each class-like before its members.
std::vector<TDeclaration> Declarations(const TPHPSource& source) {
  std::vector<TDeclaration> out;
  for (int i = 0; i < source.GetIncludeCount(); ++i)
    out.push_back({&source.GetInclude(i), nullptr});
  for (int i = 0; i < source.GetConstantCount(); ++i) {
    out.push_back({&source.GetConstant(i), nullptr});
  }
  for (int i = 0; i < source.GetMethodCount(); ++i) out.push_back({&source.GetMethod(i), nullptr});
  for (int i = 0; i < source.GetInterfaceCount(); ++i) AddClassLike(source.GetInterface(i), out);
  for (int i = 0; i < source.GetClassCount(); ++i) AddClassLike(source.GetClass(i), out);
  for (int i = 0; i < source.GetTraitCount(); ++i) AddClassLike(source.GetTrait(i), out);
  for (int i = 0; i < source.GetEnumCount(); ++i) AddClassLike(source.GetEnum(i), out);
  return out;
}

// Kind, name and class: what two corresponding declarations share.
struct TKey {
  TEntityKind Kind;
  std::string_view Name;
  std::string_view Class;
  bool operator==(const TKey&) const = default;
};

struct TKeyHash {
  std::size_t operator()(const TKey& key) const {
    const std::hash<std::string_view> hash;
    std::size_t h = hash(key.Name);
    h ^= hash(key.Class) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h ^ static_cast<std::size_t>(key.Kind);
  }
};

TKey KeyOf(const TDeclaration& declaration) {
  return {declaration.Entity->EntityKind(), EntityName(*declaration.Entity),
          ClassName(declaration.Class)};
}

// The group a member is shown in; -1 for what stands in no group.
int GroupOf(const TPHPEntity& entity) {
  switch (entity.EntityKind()) {
    case TEntityKind::ClassMethod:
    case TEntityKind::InterfaceMethod: return static_cast<const TPHPMethod&>(entity).Visibility();
    case TEntityKind::Variable: return static_cast<const TPHPVariable&>(entity).Visibility();
    default: return -1;
  }
}

// Walks the tokens of a text forward to given positions, keeping count of
// the bodies of anonymous classes (`new class (...) extends A { ... }`) it
// is inside: the tokens list no members of those.
class TTokenWalk {
 public:
  explicit TTokenWalk(std::string_view text) : text_(text), lexer_(text) {
    more_ = lexer_.Next(token_);
  }

  // Moves to the token covering `offset`; false past the end of the text.
  bool MoveTo(std::uint64_t offset) {
    while (more_ && std::uint64_t{token_.offset} + token_.length <= offset) {
      Pass();
      more_ = lexer_.Next(token_);
    }
    return more_;
  }
  const TToken& Token() const { return token_; }
  char FirstByte() const { return token_.length > 0 ? text_[token_.offset] : '\0'; }
  bool InAnonymousClass() const { return !anonymous_.empty(); }

 private:
  // Takes account of the token being left behind.
  void Pass() {
    switch (token_.id) {
      case TTokenId::T_WHITESPACE:
      case TTokenId::T_COMMENT:
      case TTokenId::T_DOC_COMMENT: return;
      case TTokenId::T_NEW: after_new_ = true; return;
      case TTokenId::T_CLASS:
        if (after_new_) {
          pending_ = true;
          pending_parens_ = parens_;
        }
        after_new_ = false;
        return;
      case TTokenId::T_CURLY_OPEN:
      case TTokenId::T_DOLLAR_OPEN_CURLY_BRACES:
        after_new_ = false;
        ++braces_;
        return;
      case TTokenId::Char: break;
      default: after_new_ = false; return;
    }
    after_new_ = false;
    switch (FirstByte()) {
      case '(': ++parens_; break;
      case ')': --parens_; break;
      case '{':
        ++braces_;
        if (pending_ && parens_ == pending_parens_) {
          anonymous_.push_back(braces_);
          pending_ = false;
        }
        break;
      case '}':
        if (!anonymous_.empty() && anonymous_.back() == braces_) anonymous_.pop_back();
        --braces_;
        break;
      default: break;
    }
  }

  std::string_view text_;
  TPhpLexer lexer_;
  TToken token_;
  bool more_ = false;
  bool after_new_ = false;
  // `new class` seen, its body not yet: the '{' at the parenthesis depth of
  // `class` opens it.
  bool pending_ = false;
  long pending_parens_ = 0;
  long parens_ = 0;
  long braces_ = 0;
  // The brace depth of each anonymous class body open, innermost last.
  std::vector<long> anonymous_;
};

bool IsMethod(TEntityKind kind) {
  return kind == TEntityKind::ClassMethod || kind == TEntityKind::InterfaceMethod;
}

// The whole comparison, done once.
class TComparer {
 public:
  TComparer(const TPHPSource& patterns, const TPHPSource& tokens)
      : text_(patterns.Code()), patterns_(Declarations(patterns)), tokens_(Declarations(tokens)) {
    boundaries_.reserve(static_cast<std::size_t>(std::count_if(
        text_.begin(), text_.end(), [](char c) { return c == ';' || c == '{' || c == '}'; })));
    for (std::size_t i = 0; i < text_.size(); ++i) {
      const char c = text_[i];
      if (c == ';' || c == '{' || c == '}') boundaries_.push_back(static_cast<std::uint32_t>(i));
    }
    // One array sorted by key (its hash first) and offset, and one by
    // offset: a search of either is a binary search, with no allocation
    // per key.
    by_key_.reserve(tokens_.size());
    by_offset_.reserve(tokens_.size());
    for (const TDeclaration& declaration : tokens_) {
      const TKey key = KeyOf(declaration);
      by_key_.push_back({TKeyHash()(key), key, &declaration});
      by_offset_.push_back(&declaration);
    }
    std::sort(by_key_.begin(), by_key_.end(), [](const TKeyed& a, const TKeyed& b) {
      if (a.Hash != b.Hash) return a.Hash < b.Hash;
      if (KeyOrder(a.Key, b.Key) != 0) return KeyOrder(a.Key, b.Key) < 0;
      return a.Declaration->Entity->Offset() < b.Declaration->Entity->Offset();
    });
    std::stable_sort(by_offset_.begin(), by_offset_.end(),
                     [](const TDeclaration* a, const TDeclaration* b) {
                       return a->Entity->Offset() < b->Entity->Offset();
                     });
  }

  void Run(std::unordered_map<const TPHPEntity*, TMisreadMark>& marks,
           std::unordered_set<const TPHPEntity*>& overlooked,
           std::unordered_set<const TPHPEntity*>& holders) {
    used_.assign(tokens_.size(), false);
    // The declarations the tokens do not have, and where they are: their
    // reason comes from the tokens at that place, found in one pass.
    std::vector<const TDeclaration*> missing;
    std::string label;
    std::string theirs;
    for (const TDeclaration& declaration : patterns_) {
      const TDeclaration* counterpart = Counterpart(declaration);
      if (!counterpart) {
        missing.push_back(&declaration);
        continue;
      }
      used_[Index(counterpart)] = true;
      MakeTreeLabel(label, *declaration.Entity);
      MakeTreeLabel(theirs, *counterpart->Entity);
      const int group = GroupOf(*counterpart->Entity);
      if (label == theirs && group == GroupOf(*declaration.Entity)) continue;
      if (group != GroupOf(*declaration.Entity) && group >= 0) {
        theirs.append(" (unter ")
            .append(VisibilityGroupName(static_cast<std::uint8_t>(group)))
            .append(")");
      }
      marks[declaration.Entity] = {TMisreading::ReadOtherwise, theirs};
    }
    ExplainMissing(missing, marks);
    for (const TDeclaration& declaration : tokens_) {
      if (used_[Index(&declaration)]) continue;
      overlooked.insert(declaration.Entity);
      holders.insert(declaration.Entity);
      if (declaration.Class) holders.insert(declaration.Class);
    }
  }

 private:
  // A declaration of the tokens with its key and the key's hash.
  struct TKeyed {
    std::size_t Hash = 0;
    TKey Key;
    const TDeclaration* Declaration = nullptr;
  };

  // An order of keys: by kind, then name, then class.
  static int KeyOrder(const TKey& a, const TKey& b) {
    if (a.Kind != b.Kind) return a.Kind < b.Kind ? -1 : 1;
    if (const int names = a.Name.compare(b.Name); names != 0) return names;
    return a.Class.compare(b.Class);
  }

  std::size_t Index(const TDeclaration* declaration) const {
    return static_cast<std::size_t>(declaration - tokens_.data());
  }

  // No ';', '{' or '}' between the two offsets.
  bool SameStatement(int a, int b) const { return StatementOf(a) == StatementOf(b); }
  // How many ';', '{' and '}' stand before `offset`.
  std::size_t StatementOf(int offset) const {
    return static_cast<std::size_t>(std::lower_bound(boundaries_.begin(), boundaries_.end(),
                                                     static_cast<std::uint32_t>(offset)) -
                                    boundaries_.begin());
  }

  // The nearest unused declaration of the tokens with the same key in the
  // same statement.
  const TDeclaration* Counterpart(const TDeclaration& declaration) const {
    const TKey key = KeyOf(declaration);
    const std::size_t hash = TKeyHash()(key);
    const auto [first, last] = std::equal_range(
        by_key_.begin(), by_key_.end(), TKeyed{hash, key, nullptr},
        [](const TKeyed& a, const TKeyed& b) {
          if (a.Hash != b.Hash) return a.Hash < b.Hash;
          return KeyOrder(a.Key, b.Key) < 0;
        });
    if (first == last) return nullptr;
    const int offset = declaration.Entity->Offset();
    const auto at = std::lower_bound(first, last, offset, [](const TKeyed& d, int value) {
      return d.Declaration->Entity->Offset() < value;
    });
    const TDeclaration* best = nullptr;
    long long bestDistance = 0;
    auto consider = [&](const TDeclaration* candidate) {
      if (used_[Index(candidate)] || !SameStatement(offset, candidate->Entity->Offset())) return;
      const long long distance = std::abs(static_cast<long long>(candidate->Entity->Offset()) -
                                          static_cast<long long>(offset));
      if (!best || distance < bestDistance) {
        best = candidate;
        bestDistance = distance;
      }
    };
    // The statement holds few declarations: the nearest on each side that
    // are still in it are the only candidates worth a look.
    for (auto it = at; it != last && SameStatement(offset, it->Declaration->Entity->Offset());
         ++it) {
      consider(it->Declaration);
      if (best) break;
    }
    for (auto it = at; it != first;) {
      --it;
      const int before = it->Declaration->Entity->Offset();
      if ((best && offset - before >= bestDistance) || !SameStatement(offset, before)) break;
      consider(it->Declaration);
    }
    return best;
  }

  // A declaration of the tokens in the same statement that explains the
  // patterns' one: the method they show as a function, the same member in
  // another class, the same declaration under another name.
  bool ExplainByNeighbour(const TDeclaration& declaration, TMisreadMark& mark) const {
    const TPHPEntity& entity = *declaration.Entity;
    const int offset = entity.Offset();
    const TEntityKind kind = entity.EntityKind();
    const std::string_view name = EntityName(entity);
    const auto at = std::lower_bound(
        by_offset_.begin(), by_offset_.end(), offset,
        [](const TDeclaration* d, int value) { return d->Entity->Offset() < value; });
    // A statement may hold many declarations (a list of constants); the
    // nearest on each side are enough to tell.
    constexpr std::size_t kNearest = 32;
    std::vector<const TDeclaration*> near;
    for (auto it = at; it != by_offset_.end() && near.size() < kNearest &&
                       SameStatement(offset, (*it)->Entity->Offset());
         ++it) {
      near.push_back(*it);
    }
    for (auto it = at; it != by_offset_.begin() && near.size() < 2 * kNearest;) {
      --it;
      if (!SameStatement(offset, (*it)->Entity->Offset())) break;
      near.push_back(*it);
    }
    for (const TDeclaration* other : near) {
      const TEntityKind otherKind = other->Entity->EntityKind();
      if (kind == TEntityKind::Function && IsMethod(otherKind) &&
          EntityName(*other->Entity) == name) {
        mark = {TMisreading::MethodOutsideClass, std::string(ClassName(other->Class))};
        return true;
      }
    }
    for (const TDeclaration* other : near) {
      if (other->Entity->EntityKind() == kind && EntityName(*other->Entity) == name &&
          other->Class) {
        mark = {TMisreading::OtherClass, std::string(ClassName(other->Class))};
        return true;
      }
    }
    for (const TDeclaration* other : near) {
      if (other->Entity->EntityKind() == kind) {
        mark = {TMisreading::OtherName, std::string(EntityName(*other->Entity))};
        return true;
      }
    }
    return false;
  }

  // After an optional `static`, `function`, an optional '&' and white
  // space: '(' opens the parameters of an anonymous function.
  bool IsClosure(const TPHPEntity& entity) const {
    std::size_t i = static_cast<std::size_t>(entity.Offset());
    auto skipBlanks = [&] {
      while (i < text_.size() && (text_[i] == ' ' || text_[i] == '\t' || text_[i] == '\r' ||
                                  text_[i] == '\n' || text_[i] == '&')) {
        ++i;
      }
    };
    // The word at i, in any case, and the blanks after it.
    auto word = [&](std::string_view keyword) {
      if (text_.size() - std::min(i, text_.size()) < keyword.size()) return false;
      for (std::size_t k = 0; k < keyword.size(); ++k) {
        if ((text_[i + k] | 0x20) != keyword[k]) return false;
      }
      i += keyword.size();
      skipBlanks();
      return true;
    };
    word("static");
    return word("function") && i < text_.size() && text_[i] == '(';
  }

  // Every declaration the tokens lack gets its reason: first what the
  // tokens are at its place (a string, a comment, text outside PHP), then a
  // declaration of theirs in the same statement, then its own shape.
  void ExplainMissing(std::vector<const TDeclaration*>& missing,
                      std::unordered_map<const TPHPEntity*, TMisreadMark>& marks) const {
    std::stable_sort(missing.begin(), missing.end(), [](const auto* a, const auto* b) {
      return a->Entity->Offset() < b->Entity->Offset();
    });
    TTokenWalk walk(text_);
    for (const TDeclaration* declaration : missing) {
      const TPHPEntity& entity = *declaration->Entity;
      const bool more = walk.MoveTo(static_cast<std::uint64_t>(entity.Offset()));
      TMisreadMark mark;
      const TTokenId id = more ? walk.Token().id : TTokenId::T_INLINE_HTML;
      const char first = more ? walk.FirstByte() : '\0';
      if (id == TTokenId::T_COMMENT || id == TTokenId::T_DOC_COMMENT) {
        mark.Reason = TMisreading::InComment;
      } else if (id == TTokenId::T_CONSTANT_ENCAPSED_STRING ||
                 id == TTokenId::T_ENCAPSED_AND_WHITESPACE || id == TTokenId::T_START_HEREDOC ||
                 id == TTokenId::T_END_HEREDOC ||
                 (id == TTokenId::Char && (first == '"' || first == '`'))) {
        mark.Reason = TMisreading::InString;
      } else if (id == TTokenId::T_INLINE_HTML) {
        mark.Reason = TMisreading::OutsidePhp;
      } else if (entity.EntityKind() == TEntityKind::Include &&
                 (id == TTokenId::T_STRING || id == TTokenId::T_VARIABLE ||
                  id == TTokenId::T_NAME_QUALIFIED || id == TTokenId::T_NAME_FULLY_QUALIFIED ||
                  id == TTokenId::T_NAME_RELATIVE)) {
        mark.Reason = TMisreading::PartOfName;
      } else if (ExplainByNeighbour(*declaration, mark)) {
        // The neighbour said it.
      } else if ((entity.EntityKind() == TEntityKind::Function || IsMethod(entity.EntityKind())) &&
                 IsClosure(entity)) {
        mark.Reason = TMisreading::Closure;
      } else if (walk.InAnonymousClass()) {
        mark.Reason = TMisreading::InAnonymousClass;
      } else if (entity.EntityKind() == TEntityKind::Include ||
                 entity.EntityKind() == TEntityKind::Define) {
        mark.Reason = TMisreading::NotAStatement;
      } else {
        mark.Reason = TMisreading::NotADeclaration;
      }
      marks[&entity] = std::move(mark);
    }
  }

  std::string_view text_;
  std::vector<TDeclaration> patterns_;
  std::vector<TDeclaration> tokens_;
  std::vector<TKeyed> by_key_;
  // Which declarations of the tokens have their counterpart, by index.
  std::vector<bool> used_;
  std::vector<const TDeclaration*> by_offset_;
  // Where each ';', '{' and '}' stands: the ends of statements.
  std::vector<std::uint32_t> boundaries_;
};

}  // namespace

TAnalysisComparison::TAnalysisComparison(const TPHPSource& patterns, const TPHPSource& tokens) {
  TComparer(patterns, tokens).Run(marks_, overlooked_, holders_);
}

const TMisreadMark* TAnalysisComparison::MarkOf(const TPHPEntity& patternsDeclaration) const {
  const auto found = marks_.find(&patternsDeclaration);
  return found == marks_.end() ? nullptr : &found->second;
}

}  // namespace quarvel
