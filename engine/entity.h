// The root of every declaration object.
#pragma once

#include <memory>
#include <string>

#include "engine/entity_kind.h"
#include "engine/regex.h"

namespace quarvel {

class TPHPCustomClass;

class TPHPEntity {
 public:
  virtual ~TPHPEntity() = default;
  TPHPEntity(const TPHPEntity&) = delete;
  TPHPEntity& operator=(const TPHPEntity&) = delete;

  // The class, interface or source whose list holds this entity (not owned).
  const TPHPCustomClass* Owner() const { return owner_; }
  // The entity's own declaration text.
  const std::string& Code() const { return code_; }
  // Where `Code` begins in the analysed text.
  int Offset() const { return offset_; }
  // What kind of declaration this is.
  virtual TEntityKind EntityKind() const = 0;

  // Analyses `Code` with the entity's own pattern(s).
  virtual void Parse() = 0;
  // Takes the fields from a match already found.
  virtual void ApplyMatch(const IMatch& match) = 0;
  // Stores the three fields; kinds extend it to analyse `Code` afterwards.
  virtual void Create(const TPHPCustomClass* owner, std::string code, int offset) {
    owner_ = owner;
    code_ = std::move(code);
    offset_ = offset;
  }

 protected:
  TPHPEntity() = default;

  // The factory every kind built from one match shares: the three fields,
  // then the fields the match gives.
  template <class Kind>
  static std::unique_ptr<Kind> MakeFromMatch(const TPHPCustomClass* owner, std::string code,
                                             int offset, const IMatch& match) {
    auto entity = std::make_unique<Kind>();
    entity->TPHPEntity::Create(owner, std::move(code), offset);
    entity->ApplyMatch(match);
    return entity;
  }

  const TPHPCustomClass* owner_ = nullptr;
  std::string code_;
  int offset_ = 0;
};

}  // namespace quarvel
