// The structure tree the window shows, built without any toolkit so that the
// window and the command line print exactly the same nodes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

class TPHPSource;

struct TTreeNode {
  std::string Label;
  // The declaration's Offset; 0 for root, group, "Konstanten" and parameter
  // nodes.
  std::int64_t Data = 0;
  std::vector<TTreeNode> Children;
};

// Root nodes in display order: "Include Dateien", "Konstanten",
// "Methoden ohne Klassenbezug", "Interfaces", then one node per class; after
// the token analysis also "Traits" and "Enums".
std::vector<TTreeNode> BuildStructureTree(const TPHPSource& source);

// The same nodes one at a time, each before its children (depth 0 for the
// roots), without holding the tree: for output that goes out as it is made.
using TTreeNodeVisitor = std::function<void(int depth, std::string_view label, std::int64_t data)>;
void VisitStructureTree(const TPHPSource& source, const TTreeNodeVisitor& visit);

}  // namespace quarvel
