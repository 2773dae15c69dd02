// The declarations the patterns find, set beside those PHP's tokens give for
// the same text: which of the patterns' declarations the tokens read alike,
// which they read otherwise, which they do not have and why, and what only
// the tokens found.
//
// Two declarations correspond when they are of the same kind, have the same
// name, stand in classes of the same name (or both outside any class), and
// their offsets lie in the same statement: no ';', '{' or '}' stands between
// them in the text. Each declaration corresponds to one of the other side at
// the most.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace quarvel {

class TPHPEntity;
class TPHPSource;

// How a declaration of the patterns stands beside the tokens.
enum class TMisreading : std::uint8_t {
  // The tokens have it, and read its label or its group otherwise; the
  // detail is their label.
  ReadOtherwise,
  // The tokens do not have it:
  InString,            // it lies inside a string
  InComment,           // inside a comment
  OutsidePhp,          // outside the PHP blocks
  MethodOutsideClass,  // a method shown as a function; the detail is its class
  OtherClass,          // a member of another class; the detail is that class
  OtherName,           // the declaration has another name; the detail is the name
  Closure,             // an anonymous function
  InAnonymousClass,    // inside the body of an anonymous class
  PartOfName,          // an include keyword that begins a longer name
  NotAStatement,       // an include or define() inside an expression
  NotADeclaration,     // none of these
};

// The reason's words in German, as the tree shows them; the detail, where
// there is one, follows them directly.
std::string_view MisreadingText(TMisreading misreading);

struct TMisreadMark {
  TMisreading Reason = TMisreading::NotADeclaration;
  std::string Detail;  // bytes of the text: a name or a label
};

class TAnalysisComparison {
 public:
  // `patterns` and `tokens` hold the same text, analysed each way. Both
  // must outlive the comparison.
  TAnalysisComparison(const TPHPSource& patterns, const TPHPSource& tokens);

  // The mark of a declaration of the patterns; none where the tokens read
  // it alike.
  const TMisreadMark* MarkOf(const TPHPEntity& patternsDeclaration) const;
  // A declaration of the tokens that the patterns do not have.
  bool IsOverlooked(const TPHPEntity& tokensDeclaration) const {
    return overlooked_.count(&tokensDeclaration) > 0;
  }
  // A class-like of the tokens that the patterns do not have, or that holds
  // a member they do not have.
  bool HoldsOverlooked(const TPHPEntity& tokensDeclaration) const {
    return holders_.count(&tokensDeclaration) > 0;
  }
  bool AnyOverlooked() const { return !overlooked_.empty(); }

 private:
  std::unordered_map<const TPHPEntity*, TMisreadMark> marks_;
  std::unordered_set<const TPHPEntity*> overlooked_;
  std::unordered_set<const TPHPEntity*> holders_;
};

}  // namespace quarvel
