#include "engine/structure_tree.h"

#include <array>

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
  std::array<const char*, 3> visibilities = {"Public", "Private", "Protected"};
  const char* isAbstract = " [abstrakt]";
  const char* isFinal = " [final]";
  const char* isStatic = " [statisch]";
  const char* byRef = " [ref]";
};
constexpr TTreeWords kWords;

const char* Suffix(bool flag, const char* text) { return flag ? text : ""; }

// Hands every node to the visitor in display order, each before its
// children.
class TTreeWalk {
 public:
  explicit TTreeWalk(const TTreeNodeVisitor& visit) : visit_(visit) {}

  void Source(const TPHPSource& source) {
    Node(0, kWords.includes);
    for (int i = 0; i < source.GetIncludeCount(); ++i) {
      const TPHPIncludeFile& include = source.GetInclude(i);
      label_.assign(include.Keyword()).append(" => ").append(include.FileName());
      Node(1, label_, include.Offset());
    }
    Node(0, kWords.constants);
    for (int i = 0; i < source.GetConstantCount(); ++i) Constant(1, source.GetConstant(i));
    Node(0, kWords.functions);
    for (int i = 0; i < source.GetMethodCount(); ++i) {
      const TPHPMethod& function = source.GetMethod(i);
      Method(1, function, function.Header());
    }
    Node(0, kWords.interfaces);
    for (int i = 0; i < source.GetInterfaceCount(); ++i) Interface(1, source.GetInterface(i));
    for (int i = 0; i < source.GetClassCount(); ++i) Class(0, source.GetClass(i));
    // Only PHP's own lexical rules know traits and enums; the patterns' tree
    // stays as it always was.
    if (source.Analysis() == TAnalysis::Tokens) {
      Node(0, kWords.traits);
      for (int i = 0; i < source.GetTraitCount(); ++i) Class(1, source.GetTrait(i));
      Node(0, kWords.enums);
      for (int i = 0; i < source.GetEnumCount(); ++i) Class(1, source.GetEnum(i));
    }
  }

 private:
  void Node(int depth, std::string_view label, std::int64_t data = 0) {
    visit_(depth, label, data);
  }

  void Method(int depth, const TPHPMethod& method, std::string_view label) {
    Node(depth, label, method.Offset());
    for (const std::string& parameter : method.Parameters()) Node(depth + 1, parameter);
  }

  void Constant(int depth, const TPHPConstant& constant) {
    label_.assign(constant.Name());
    // A case of an enum that is not backed has no value to show.
    const bool bareCase = constant.Value().empty() && constant.Owner() &&
                          constant.Owner()->EntityKind() == TEntityKind::Enum;
    if (!bareCase) label_.append(" = ").append(constant.Value());
    Node(depth, label_, constant.Offset());
  }

  void Constants(int depth, const TPHPCustomClass& owner) {
    Node(depth, kWords.constants);
    for (int i = 0; i < owner.GetConstantCount(); ++i) Constant(depth + 1, owner.GetConstant(i));
  }

  void Interface(int depth, const TPHPInterface& intf) {
    label_ = intf.Name();
    if (!intf.Extends().empty()) label_.append(" (").append(intf.Extends()).append(")");
    Node(depth, label_, intf.Offset());
    Constants(depth + 1, intf);
    for (std::uint8_t visibility = 0; visibility < kWords.visibilities.size(); ++visibility) {
      Node(depth + 1, kWords.visibilities[visibility]);
      for (int i = 0; i < intf.GetMethodCount(); ++i) {
        const TPHPMethod& method = intf.GetMethod(i);
        if (method.Visibility() == visibility) Method(depth + 2, method, method.Header());
      }
    }
  }

  void Class(int depth, const TPHPClass& cls) {
    label_ = cls.Name();
    if (cls.EntityKind() == TEntityKind::Enum) {
      const std::string_view backing = static_cast<const TPHPEnum&>(cls).BackingType();
      if (!backing.empty()) label_.append(": ").append(backing);
    }
    if (!cls.Extends().empty()) label_.append(" (").append(cls.Extends()).append(")");
    if (!cls.Implements().empty()) label_.append(" [").append(cls.Implements()).append("]");
    Node(depth, label_, cls.Offset());
    Constants(depth + 1, cls);
    for (std::uint8_t visibility = 0; visibility < kWords.visibilities.size(); ++visibility) {
      Node(depth + 1, kWords.visibilities[visibility]);
      for (int i = 0; i < cls.GetMethodCount(); ++i) {
        const auto& method = static_cast<const TPHPClassMethod&>(cls.GetMethod(i));
        if (method.Visibility() != visibility) continue;
        label_.assign(method.Header())
            .append(Suffix(method.IsAbstract(), kWords.isAbstract))
            .append(Suffix(method.IsFinal(), kWords.isFinal))
            .append(Suffix(method.IsStatic(), kWords.isStatic))
            .append(Suffix(method.ByRef(), kWords.byRef));
        Method(depth + 2, method, label_);
      }
      for (int i = 0; i < cls.GetVariableCount(); ++i) {
        const TPHPVariable& variable = cls.GetVariable(i);
        if (variable.Visibility() != visibility) continue;
        label_.assign(variable.Code()).append(Suffix(variable.IsStatic(), kWords.isStatic));
        Node(depth + 2, label_, variable.Offset());
      }
    }
  }

  const TTreeNodeVisitor& visit_;
  // The label being made, its buffer reused from node to node.
  std::string label_;
};

}  // namespace

void VisitStructureTree(const TPHPSource& source, const TTreeNodeVisitor& visit) {
  TTreeWalk(visit).Source(source);
}

std::vector<TTreeNode> BuildStructureTree(const TPHPSource& source) {
  std::vector<TTreeNode> roots;
  // The list each depth's next node goes into: the roots, then the children
  // of the last node at the depth above.
  std::vector<std::vector<TTreeNode>*> lists{&roots};
  VisitStructureTree(source, [&](int depth, std::string_view label, std::int64_t data) {
    auto level = static_cast<std::size_t>(depth);
    lists.resize(level + 1);
    TTreeNode& node = lists[level]->emplace_back(TTreeNode{std::string(label), data, {}});
    lists.push_back(&node.Children);
  });
  return roots;
}

}  // namespace quarvel
