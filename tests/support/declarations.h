// The declarations found in an analysed text, as the tree shows them, one
// string each, to compare with a written-out list:
//
//   EXPECT_EQ(Declarations(source), (std::vector<std::string>{
//                                       "  function f()@6", "A@20", "    function m()@30"}));
//
// Each is the node's label after two spaces per depth, then "@OFFSET"; the
// group, "Konstanten" and parameter nodes (offset 0) are left out.
#pragma once

#include <string>
#include <vector>

#include "engine/source.h"
#include "engine/structure_tree.h"

namespace quarvel::test {

inline std::vector<std::string> Declarations(const TPHPSource& source) {
  std::vector<std::string> found;
  VisitStructureTree(source, [&](const TVisitedNode& node) {
    if (node.Data == 0) return;
    found.push_back(std::string(2 * static_cast<std::size_t>(node.Depth), ' ') +
                    std::string(node.Label) + "@" + std::to_string(node.Data));
  });
  return found;
}

}  // namespace quarvel::test
