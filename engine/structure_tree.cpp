#include "engine/structure_tree.h"

#include <array>

#include "engine/source.h"

namespace quarvel {

namespace {

constexpr std::array<const char*, 3> kGroupLabels = {"Public", "Private", "Protected"};

std::string Group(TEntityKind kind) { return std::string(KindInfo(kind).treeGroup); }

const char* Suffix(bool flag, const char* text) { return flag ? text : ""; }

TTreeNode& Add(std::vector<TTreeNode>& list, std::string label, std::int64_t data = 0) {
  list.push_back(TTreeNode{std::move(label), data, {}});
  return list.back();
}

TTreeNode& AddMethod(std::vector<TTreeNode>& list, const TPHPMethod& method, std::string label) {
  TTreeNode& node = Add(list, std::move(label), method.Offset());
  for (const std::string& parameter : method.Parameters()) Add(node.Children, parameter);
  return node;
}

void AddConstants(TTreeNode& parent, const TPHPCustomClass& owner) {
  TTreeNode& node = Add(parent.Children, Group(TEntityKind::ClassConstant));
  for (int i = 0; i < owner.GetConstantCount(); ++i) {
    const TPHPConstant& constant = owner.GetConstant(i);
    Add(node.Children, constant.Name() + " = " + std::string(constant.Value()), constant.Offset());
  }
}

void AddInterface(std::vector<TTreeNode>& list, const TPHPInterface& intf) {
  std::string label = intf.Name();
  if (!intf.Extends().empty()) label.append(" (").append(intf.Extends()).append(")");
  TTreeNode& node = Add(list, std::move(label), intf.Offset());
  AddConstants(node, intf);
  for (std::uint8_t visibility = 0; visibility < kGroupLabels.size(); ++visibility) {
    TTreeNode& group = Add(node.Children, kGroupLabels[visibility]);
    for (int i = 0; i < intf.GetMethodCount(); ++i) {
      const TPHPMethod& method = intf.GetMethod(i);
      if (method.Visibility() == visibility) AddMethod(group.Children, method, std::string(method.Header()));
    }
  }
}

void AddClass(std::vector<TTreeNode>& list, const TPHPClass& cls) {
  std::string label = cls.Name();
  if (!cls.Extends().empty()) label.append(" (").append(cls.Extends()).append(")");
  if (!cls.Implements().empty()) label.append(" [").append(cls.Implements()).append("]");
  TTreeNode& node = Add(list, std::move(label), cls.Offset());
  AddConstants(node, cls);
  for (std::uint8_t visibility = 0; visibility < kGroupLabels.size(); ++visibility) {
    TTreeNode& group = Add(node.Children, kGroupLabels[visibility]);
    for (int i = 0; i < cls.GetMethodCount(); ++i) {
      const auto& method = static_cast<const TPHPClassMethod&>(cls.GetMethod(i));
      if (method.Visibility() != visibility) continue;
      AddMethod(group.Children, method,
                std::string(method.Header()) + Suffix(method.IsAbstract(), " [abstrakt]") +
                    Suffix(method.IsFinal(), " [final]") +
                    Suffix(method.IsStatic(), " [statisch]") + Suffix(method.ByRef(), " [ref]"));
    }
    for (int i = 0; i < cls.GetVariableCount(); ++i) {
      const TPHPVariable& variable = cls.GetVariable(i);
      if (variable.Visibility() != visibility) continue;
      Add(group.Children, std::string(variable.Code()) + Suffix(variable.IsStatic(), " [statisch]"),
          variable.Offset());
    }
  }
}

}  // namespace

std::vector<TTreeNode> BuildStructureTree(const TPHPSource& source) {
  std::vector<TTreeNode> roots;
  TTreeNode& includes = Add(roots, Group(TEntityKind::Include));
  for (int i = 0; i < source.GetIncludeCount(); ++i) {
    const TPHPIncludeFile& include = source.GetInclude(i);
    Add(includes.Children, std::string(include.Keyword()) + " => " + std::string(include.FileName()), include.Offset());
  }
  TTreeNode& constants = Add(roots, Group(TEntityKind::Define));
  for (int i = 0; i < source.GetConstantCount(); ++i) {
    const TPHPConstant& constant = source.GetConstant(i);
    Add(constants.Children, constant.Name() + " = " + std::string(constant.Value()), constant.Offset());
  }
  TTreeNode& functions = Add(roots, Group(TEntityKind::Function));
  for (int i = 0; i < source.GetMethodCount(); ++i) {
    const TPHPMethod& function = source.GetMethod(i);
    AddMethod(functions.Children, function, std::string(function.Header()));
  }
  TTreeNode& interfaces = Add(roots, Group(TEntityKind::Interface));
  for (int i = 0; i < source.GetInterfaceCount(); ++i) {
    AddInterface(interfaces.Children, source.GetInterface(i));
  }
  for (int i = 0; i < source.GetClassCount(); ++i) AddClass(roots, source.GetClass(i));
  return roots;
}

}  // namespace quarvel
