// The structure tree the window shows, built without any toolkit so that the
// window and the command line print exactly the same nodes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

class TAnalysisComparison;
class TPHPEntity;
class TPHPSource;

// What a node of the compared tree says besides its label.
enum class TNodeMark : std::uint8_t {
  None,
  // A declaration of the patterns that PHP's tokens do not have: drawn
  // apart, with the reason.
  Apart,
  // A declaration both analyses have, which the tokens read otherwise: the
  // detail is what they read.
  ReadOtherwise,
  // The root "Übersehen": what only the tokens found. Its label is one of
  // the tree's own words in UTF-8, not bytes of the text.
  OverlookedGroup,
};

// One node as the walk hands it out.
struct TVisitedNode {
  int Depth = 0;  // 0 for the roots
  std::string_view Label;
  // The declaration's Offset; 0 for root, group, "Konstanten" and parameter
  // nodes.
  std::int64_t Data = 0;
  TNodeMark Mark = TNodeMark::None;
  // With Apart and ReadOtherwise: the reason's words (UTF-8, the tree's
  // own), then the detail that completes them (bytes of the text: a name, a
  // label); both may be empty.
  std::string_view Reason;
  std::string_view Detail;
  // The declaration the node stands for, valid only during the visit; null
  // for root, group, "Konstanten" and parameter nodes.
  const TPHPEntity* Entity = nullptr;
};

struct TTreeNode {
  std::string Label;
  std::int64_t Data = 0;
  TNodeMark Mark = TNodeMark::None;
  std::string Reason;
  std::string Detail;
  std::vector<TTreeNode> Children;
};

// Root nodes in display order: "Include Dateien", "Konstanten",
// "Methoden ohne Klassenbezug", "Interfaces", then one node per class; after
// the token analysis also "Traits" and "Enums".
std::vector<TTreeNode> BuildStructureTree(const TPHPSource& source);

// The same nodes one at a time, each before its children, without holding
// the tree: for output that goes out as it is made.
using TTreeNodeVisitor = std::function<void(const TVisitedNode& node)>;
void VisitStructureTree(const TPHPSource& source, const TTreeNodeVisitor& visit);

// The tree of `patterns` (analysed with the patterns) with what `tokens`
// (the same text analysed by PHP's tokens) says about it: each declaration
// marked by `comparison`, then, when the tokens found anything the patterns
// did not, a last root "Übersehen" with those declarations, grouped as the
// tree groups them.
void VisitComparedTree(const TPHPSource& patterns, const TPHPSource& tokens,
                       const TAnalysisComparison& comparison, const TTreeNodeVisitor& visit);
std::vector<TTreeNode> BuildComparedTree(const TPHPSource& patterns, const TPHPSource& tokens);

// The label a declaration's node has in the tree, into `label` (emptied
// first), whose room is reused.
void MakeTreeLabel(std::string& label, const TPHPEntity& entity);
// The name of the visibility group a member stands in ("Public", ...).
std::string_view VisibilityGroupName(std::uint8_t visibility);

}  // namespace quarvel
