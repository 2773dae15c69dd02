// Class-like containers: classes, interfaces and (through TPHPClass) the
// whole source. Each analyses its own header and body and answers which of
// its members covers a text position.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/bounded_search.h"
#include "engine/comments.h"
#include "engine/constant.h"
#include "engine/entity.h"
#include "engine/method.h"
#include "engine/variable.h"

namespace quarvel {

class TPHPCustomClass : public TPHPEntity {
 public:
  ~TPHPCustomClass() override;

  // Body analysis: refills Variables, Constants and Methods from `Code`.
  void Parse() override;
  // Ignores the match and runs Parse.
  void ApplyMatch(const IMatch&) override { Parse(); }
  // Initialiser from the declaration text alone: the header is searched in
  // `code`, then the body is analysed.
  void Create(const TPHPCustomClass* owner, std::string code, int offset) override;
  // Initialiser from the matches the container found (both in one text):
  // `Code` is that text from the header to the end of the body.
  virtual void CreateFromMatches(const TPHPCustomClass* owner, const IMatch* header,
                                 const IMatch* body, int offset);
  // Replaces `Code` and analyses again when the text differs.
  virtual void SetCode(const std::string& text);
  // Header fields and body positions from two matches; gives the name.
  virtual std::string ApplyHeader(const IMatch* header, const IMatch* body);
  // Searches header and body in `text`, then ApplyHeader.
  virtual std::string ParseHeader(const std::string& text);
  // The member covering `pos`, else this object, or none outside `Code`.
  virtual const TPHPEntity* FindAt(int pos) const;

  const std::string& Name() const { return name_; }
  bool IsAbstract() const { return is_abstract_; }
  std::string_view Implements() const { return implements_; }
  std::string_view Extends() const { return extends_; }
  int BodyStart() const { return body_start_; }
  int BodyEnd() const { return body_end_; }
  // The namespace the declaration stands in (`A\B`); empty in the global
  // namespace, and always with the patterns, which know no namespaces.
  std::string_view Namespace() const { return namespace_; }

  int GetMethodCount() const { return static_cast<int>(methods_.size()); }
  const TPHPMethod& GetMethod(int index) const { return *methods_.at(Index(index)); }
  int GetVariableCount() const { return static_cast<int>(variables_.size()); }
  const TPHPVariable& GetVariable(int index) const { return *variables_.at(Index(index)); }
  int GetConstantCount() const { return static_cast<int>(constants_.size()); }
  const TPHPConstant& GetConstant(int index) const { return *constants_.at(Index(index)); }

 protected:
  friend class TTokenReader;
  TPHPCustomClass() = default;
  static std::size_t Index(int index) { return static_cast<std::size_t>(index); }
  // First entry whose range [Offset, Offset + length of Code] covers `pos`.
  template <class List>
  static const TPHPEntity* FindInRange(const List& list, int pos) {
    for (const auto& entry : list) {
      if (entry->Offset() <= pos &&
          static_cast<long long>(pos) <= static_cast<long long>(entry->Offset()) +
                                             static_cast<long long>(entry->Code().size())) {
        return entry.get();
      }
    }
    return nullptr;
  }
  // Appends every match of `pattern` in `Code` that is not inside a literal
  // or comment, built by `make(match, absoluteOffset)`.
  template <class List, class Make>
  void CollectMembers(const IRegex& pattern, List& list, Make make) {
    const int begin = static_cast<int>(CodeBegin());
    ForEachMatch(TPatternSearch(pattern, text_, CodeBegin(), CodeEnd()), [&](const IMatch& match) {
      if (comments_->IsInside(match.Index() - begin, match.Length())) return;
      list.push_back(make(match, match.Index() - begin + offset_));
    });
  }
  void ClearMembers();
  // The header searched in `Code` itself, then ApplyHeader.
  std::string ParseOwnHeader();

  // What distinguishes the kinds: the header pattern, the header fields read
  // from its match (giving the name), and the members the body holds.
  virtual const IRegex& HeaderPattern() const;
  virtual std::string ReadHeader(const IMatch& header);
  virtual void ParseMembers();
  // The member steps the kinds share.
  void CollectConstants();

  template <class Kind>
  static std::unique_ptr<Kind> MakeFromMatches(const TPHPCustomClass* owner, const IMatch& header,
                                               const IMatch& body, int offset) {
    auto result = std::make_unique<Kind>();
    result->CreateFromMatches(owner, &header, &body, offset);
    return result;
  }

  // The literal and comment regions of the text being analysed; held only
  // while an analysis runs.
  std::unique_ptr<TPHPComments> comments_;
  std::string name_;
  bool is_abstract_ = false;
  // The text the header was found in, where it is not the class's own.
  SharedText header_text_;
  std::string_view implements_;
  std::vector<std::unique_ptr<TPHPConstant>> constants_;
  std::vector<std::unique_ptr<TPHPMethod>> methods_;
  std::vector<std::unique_ptr<TPHPVariable>> variables_;
  std::string_view extends_;
  std::string_view namespace_;
  int body_start_ = 0;
  int body_end_ = 0;
};

// A class declaration.
class TPHPClass : public TPHPCustomClass {
 public:
  TPHPClass() = default;
  static std::unique_ptr<TPHPClass> CreateFromMatches(const TPHPCustomClass* owner,
                                                      const IMatch& header, const IMatch& body,
                                                      int offset) {
    return MakeFromMatches<TPHPClass>(owner, header, body, offset);
  }
  using TPHPCustomClass::CreateFromMatches;
  TEntityKind EntityKind() const override { return TEntityKind::Class; }
};

// An interface declaration: its own header, and a body of constants and
// bodiless methods.
class TPHPInterface : public TPHPCustomClass {
 public:
  TPHPInterface() = default;
  static std::unique_ptr<TPHPInterface> CreateFromMatches(const TPHPCustomClass* owner,
                                                          const IMatch& header, const IMatch& body,
                                                          int offset) {
    return MakeFromMatches<TPHPInterface>(owner, header, body, offset);
  }
  using TPHPCustomClass::CreateFromMatches;
  TEntityKind EntityKind() const override { return TEntityKind::Interface; }

  const TPHPInterfaceMethod& GetInterfaceMethod(int index) const {
    return static_cast<const TPHPInterfaceMethod&>(GetMethod(index));
  }

 protected:
  const IRegex& HeaderPattern() const override;
  std::string ReadHeader(const IMatch& header) override;
  void ParseMembers() override;
};

// A trait declaration: a class-like whose members the token analysis reads
// as those of a class.
class TPHPTrait : public TPHPClass {
 public:
  TEntityKind EntityKind() const override { return TEntityKind::Trait; }
};

// An enum declaration: its cases are listed among its constants.
class TPHPEnum : public TPHPClass {
 public:
  TEntityKind EntityKind() const override { return TEntityKind::Enum; }
  // The type after the name of a backed enum (`string`, `int`); empty when
  // the enum is not backed.
  std::string_view BackingType() const { return backing_type_; }

 private:
  friend class TTokenReader;
  std::string_view backing_type_;
};

}  // namespace quarvel
