#include <fmt/format.h>

#include "cli/output.h"
#include "engine/source.h"
#include "engine/structure_tree.h"

namespace quarvel {

std::string EscapeLabel(std::string_view label) {
  std::string out;
  out.reserve(label.size());
  for (char c : label) {
    auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20) {
          out += fmt::format("\\x{:02x}", byte);
        } else {
          out += c;
        }
    }
  }
  return out;
}

namespace {

void WriteNodes(const std::vector<TTreeNode>& nodes, int depth, std::string& out) {
  for (const TTreeNode& node : nodes) {
    out.append(static_cast<std::size_t>(2 * depth), ' ');
    out += EscapeLabel(node.Label);
    out += '\t';
    out += std::to_string(node.Data);
    out += '\n';
    WriteNodes(node.Children, depth + 1, out);
  }
}

}  // namespace

std::string FormatTree(const TPHPSource& source) {
  std::string out;
  WriteNodes(BuildStructureTree(source), 0, out);
  return out;
}

}  // namespace quarvel
