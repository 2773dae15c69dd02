#include "engine/structure_tree.h"

#include <array>

#include "engine/lexer/analysis_comparison.h"
#include "engine/source.h"

namespace quarvel {

namespace {

// The words of the tree, in one place: the root groups, the groups of
// members by visibility code, and the suffixes of modifiers.
struct TTreeWords {
  const char* includes = "Include Dateien";
  const char* constants = "Konstanten";
  const char* functions = "Methoden ohne Klassenbezug";
  const char* interfaces = "Interfaces";
  const char* traits = "Traits";
  const char* enums = "Enums";
  const char* overlooked = "Übersehen";
  std::array<const char*, 3> visibilities = {"Public", "Private", "Protected"};
  const char* isAbstract = " [abstrakt]";
  const char* isFinal = " [final]";
  const char* isStatic = " [statisch]";
  const char* byRef = " [ref]";
};
constexpr TTreeWords kWords;

const char* Suffix(bool flag, const char* text) { return flag ? text : ""; }

void AppendConstantLabel(std::string& label, const TPHPConstant& constant) {
  label.append(constant.Name());
  // A case of an enum that is not backed has no value to show.
  const bool bareCase = constant.Value().empty() && constant.Owner() &&
                        constant.Owner()->EntityKind() == TEntityKind::Enum;
  if (!bareCase) label.append(" = ").append(constant.Value());
}

void AppendClassLabel(std::string& label, const TPHPCustomClass& cls) {
  label.append(cls.Name());
  if (cls.EntityKind() == TEntityKind::Enum) {
    const std::string_view backing = static_cast<const TPHPEnum&>(cls).BackingType();
    if (!backing.empty()) label.append(": ").append(backing);
  }
  if (!cls.Extends().empty()) label.append(" (").append(cls.Extends()).append(")");
  // An interface's list is its Extends; it never gets the bracketed part.
  if (cls.EntityKind() != TEntityKind::Interface && !cls.Implements().empty()) {
    label.append(" [").append(cls.Implements()).append("]");
  }
}

// The label of a declaration's node, into `label` (emptied first).
void MakeLabel(std::string& label, const TPHPEntity& entity) {
  label.clear();
  switch (entity.EntityKind()) {
    case TEntityKind::Include: {
      const auto& include = static_cast<const TPHPIncludeFile&>(entity);
      label.append(include.Keyword()).append(" => ").append(include.FileName());
      return;
    }
    case TEntityKind::Define:
    case TEntityKind::ClassConstant:
      AppendConstantLabel(label, static_cast<const TPHPConstant&>(entity));
      return;
    case TEntityKind::Function:
    case TEntityKind::InterfaceMethod:
      label.append(static_cast<const TPHPMethod&>(entity).Header());
      return;
    case TEntityKind::ClassMethod: {
      const auto& method = static_cast<const TPHPClassMethod&>(entity);
      label.append(method.Header())
          .append(Suffix(method.IsAbstract(), kWords.isAbstract))
          .append(Suffix(method.IsFinal(), kWords.isFinal))
          .append(Suffix(method.IsStatic(), kWords.isStatic))
          .append(Suffix(method.ByRef(), kWords.byRef));
      return;
    }
    case TEntityKind::Variable: {
      const auto& variable = static_cast<const TPHPVariable&>(entity);
      label.append(variable.Code()).append(Suffix(variable.IsStatic(), kWords.isStatic));
      return;
    }
    case TEntityKind::Interface:
    case TEntityKind::Class:
    case TEntityKind::Trait:
    case TEntityKind::Enum:
      AppendClassLabel(label, static_cast<const TPHPCustomClass&>(entity));
      return;
  }
}

// Hands every node to the visitor in display order, each before its
// children. With a comparison, each declaration of the patterns' tree gets
// its mark; the walk of what the patterns overlooked shows only the
// declarations the comparison names, and only the groups that hold any.
class TTreeWalk {
 public:
  explicit TTreeWalk(const TTreeNodeVisitor& visit, const TAnalysisComparison* comparison = nullptr)
      : visit_(visit), comparison_(comparison) {}

  void Source(const TPHPSource& source, int depth) {
    Group(
        depth, kWords.includes, source.GetIncludeCount(),
        [&](int i) { return Shown(source.GetInclude(i)); },
        [&](int d, int i) { Declaration(d, source.GetInclude(i)); });
    Group(
        depth, kWords.constants, source.GetConstantCount(),
        [&](int i) { return Shown(source.GetConstant(i)); },
        [&](int d, int i) { Declaration(d, source.GetConstant(i)); });
    Group(
        depth, kWords.functions, source.GetMethodCount(),
        [&](int i) { return Shown(source.GetMethod(i)); },
        [&](int d, int i) { Method(d, source.GetMethod(i)); });
    Group(
        depth, kWords.interfaces, source.GetInterfaceCount(),
        [&](int i) { return Shown(source.GetInterface(i)); },
        [&](int d, int i) { ClassLike(d, source.GetInterface(i)); });
    for (int i = 0; i < source.GetClassCount(); ++i) {
      if (Shown(source.GetClass(i))) ClassLike(depth, source.GetClass(i));
    }
    // Only PHP's own lexical rules know traits and enums; the patterns' tree
    // stays as it always was.
    if (source.Analysis() == TAnalysis::Tokens) {
      Group(
          depth, kWords.traits, source.GetTraitCount(),
          [&](int i) { return Shown(source.GetTrait(i)); },
          [&](int d, int i) { ClassLike(d, source.GetTrait(i)); });
      Group(
          depth, kWords.enums, source.GetEnumCount(),
          [&](int i) { return Shown(source.GetEnum(i)); },
          [&](int d, int i) { ClassLike(d, source.GetEnum(i)); });
    }
  }

  // The root "Übersehen" and, under it, what only `tokens` found.
  void Overlooked(const TPHPSource& tokens) {
    if (!comparison_ || !comparison_->AnyOverlooked()) return;
    TVisitedNode node;
    node.Label = kWords.overlooked;
    node.Mark = TNodeMark::OverlookedGroup;
    visit_(node);
    only_overlooked_ = true;
    Source(tokens, 1);
    only_overlooked_ = false;
  }

 private:
  // Whether a declaration has a node: always, but in the walk of what was
  // overlooked.
  bool Shown(const TPHPEntity& entity) const {
    return !only_overlooked_ || comparison_->IsOverlooked(entity) ||
           (IsClassLike(entity.EntityKind()) && comparison_->HoldsOverlooked(entity));
  }

  // A group node and the nodes of `count` entries under it; a group with no
  // node to show is left out of the walk of what was overlooked.
  template <class IsShown, class Show>
  void Group(int depth, std::string_view label, int count, IsShown shown, Show show) {
    if (only_overlooked_) {
      int i = 0;
      while (i < count && !shown(i)) ++i;
      if (i == count) return;
    }
    Node(depth, label);
    for (int i = 0; i < count; ++i) {
      if (shown(i)) show(depth + 1, i);
    }
  }

  void Node(int depth, std::string_view label) {
    TVisitedNode node;
    node.Depth = depth;
    node.Label = label;
    visit_(node);
  }

  void Declaration(int depth, const TPHPEntity& entity) {
    MakeLabel(label_, entity);
    TVisitedNode node;
    node.Depth = depth;
    node.Label = label_;
    node.Data = entity.Offset();
    node.Entity = &entity;
    if (comparison_ && !only_overlooked_) {
      if (const TMisreadMark* mark = comparison_->MarkOf(entity)) {
        node.Mark = mark->Reason == TMisreading::ReadOtherwise ? TNodeMark::ReadOtherwise
                                                               : TNodeMark::Apart;
        node.Reason = MisreadingText(mark->Reason);
        node.Detail = mark->Detail;
      }
    }
    visit_(node);
  }

  void Method(int depth, const TPHPMethod& method) {
    Declaration(depth, method);
    for (const std::string& parameter : method.Parameters()) Node(depth + 1, parameter);
  }

  void ClassLike(int depth, const TPHPCustomClass& cls) {
    Declaration(depth, cls);
    Group(
        depth + 1, kWords.constants, cls.GetConstantCount(),
        [&](int i) { return Shown(cls.GetConstant(i)); },
        [&](int d, int i) { Declaration(d, cls.GetConstant(i)); });
    // Interfaces list their methods only; classes their methods, then their
    // member variables, in each group.
    for (std::uint8_t visibility = 0; visibility < kWords.visibilities.size(); ++visibility) {
      const int methods = cls.GetMethodCount();
      auto shown = [&](int i) {
        if (i < methods) {
          const TPHPMethod& method = cls.GetMethod(i);
          return method.Visibility() == visibility && Shown(method);
        }
        const TPHPVariable& variable = cls.GetVariable(i - methods);
        return variable.Visibility() == visibility && Shown(variable);
      };
      Group(depth + 1, kWords.visibilities[visibility], methods + cls.GetVariableCount(), shown,
            [&](int d, int i) {
              if (i < methods) {
                Method(d, cls.GetMethod(i));
              } else {
                Declaration(d, cls.GetVariable(i - methods));
              }
            });
    }
  }

  const TTreeNodeVisitor& visit_;
  const TAnalysisComparison* comparison_;
  bool only_overlooked_ = false;
  // The label being made, its buffer reused from node to node.
  std::string label_;
};

// The nodes a walk hands out, as a tree.
template <class Walk>
std::vector<TTreeNode> CollectTree(Walk walk) {
  std::vector<TTreeNode> roots;
  // The list each depth's next node goes into: the roots, then the children
  // of the last node at the depth above.
  std::vector<std::vector<TTreeNode>*> lists{&roots};
  walk([&](const TVisitedNode& visited) {
    auto level = static_cast<std::size_t>(visited.Depth);
    lists.resize(level + 1);
    TTreeNode& node = lists[level]->emplace_back();
    node.Label = visited.Label;
    node.Data = visited.Data;
    node.Mark = visited.Mark;
    node.Reason = visited.Reason;
    node.Detail = visited.Detail;
    lists.push_back(&node.Children);
  });
  return roots;
}

}  // namespace

void VisitStructureTree(const TPHPSource& source, const TTreeNodeVisitor& visit) {
  TTreeWalk(visit).Source(source, 0);
}

void VisitComparedTree(const TPHPSource& patterns, const TPHPSource& tokens,
                       const TAnalysisComparison& comparison, const TTreeNodeVisitor& visit) {
  TTreeWalk walk(visit, &comparison);
  walk.Source(patterns, 0);
  walk.Overlooked(tokens);
}

std::vector<TTreeNode> BuildStructureTree(const TPHPSource& source) {
  return CollectTree([&](const TTreeNodeVisitor& visit) { VisitStructureTree(source, visit); });
}

std::vector<TTreeNode> BuildComparedTree(const TPHPSource& patterns, const TPHPSource& tokens) {
  const TAnalysisComparison comparison(patterns, tokens);
  return CollectTree([&](const TTreeNodeVisitor& visit) {
    VisitComparedTree(patterns, tokens, comparison, visit);
  });
}

void MakeTreeLabel(std::string& label, const TPHPEntity& entity) { MakeLabel(label, entity); }

std::string_view VisibilityGroupName(std::uint8_t visibility) {
  return visibility < kWords.visibilities.size() ? kWords.visibilities[visibility] : "";
}

}  // namespace quarvel
