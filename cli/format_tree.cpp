/*
 * Prints structure trees as indented lines of label and data, with a mark, reason and detail where
 * two analyses differ. WriteTree and WriteComparedTree differ in the walk they hand to WriteNodes,
 * which writes each visited node through a piece writer. Labels and details are escaped, so a tab
 * or line break in them cannot split a line or field.
 */
#include <fmt/format.h>

#include <iterator>

#include "cli/output.h"
#include "engine/lexer/analysis_comparison.h"
#include "engine/source.h"
#include "engine/structure_tree.h"

namespace quarvel {

namespace {

void AppendEscaped(std::string& out, std::string_view label) {
  for (char c : label) {
    auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        // The test uses the unsigned byte: where char is signed, UTF-8 bytes would be negative and
        // count as control characters. Byte 0x1b becomes \x1b, while 0xc3 passes unchanged.
        if (byte < 0x20) {
          fmt::format_to(std::back_inserter(out), "\\x{:02x}", byte);
        } else {
          out += c;
        }
    }
  }
}

}  // namespace

std::string EscapeLabel(std::string_view label) {
  std::string out;
  out.reserve(label.size());
  AppendEscaped(out, label);
  return out;
}

namespace {

// Writes each node the walk hands out as one line.
template <class Walk>
void WriteNodes(const TOutputSink& sink, Walk walk) {
  TPieceWriter writer(sink);
  std::string& out = writer.Buffer();
  walk([&](const TVisitedNode& node) {
    out.append(static_cast<std::size_t>(2 * node.Depth), ' ');
    AppendEscaped(out, node.Label);
    if (node.Mark == TNodeMark::Apart) out += " [?]";
    if (node.Mark == TNodeMark::ReadOtherwise) out += " [~]";
    fmt::format_to(std::back_inserter(out), "\t{}", node.Data);
    if (node.Mark == TNodeMark::Apart || node.Mark == TNodeMark::ReadOtherwise) {
      out += '\t';
      out += node.Reason;
      AppendEscaped(out, node.Detail);
    }
    out += '\n';
    writer.Done();
  });
  // Hands on whatever is still in the buffer after the last node.
  writer.Flush();
}

}  // namespace

void WriteTree(const TPHPSource& source, const TOutputSink& sink) {
  WriteNodes(sink, [&](const TTreeNodeVisitor& visit) { VisitStructureTree(source, visit); });
}

void WriteComparedTree(const TPHPSource& patterns, const TPHPSource& tokens,
                       const TOutputSink& sink) {
  const TAnalysisComparison comparison(patterns, tokens);
  WriteNodes(sink, [&](const TTreeNodeVisitor& visit) {
    VisitComparedTree(patterns, tokens, comparison, visit);
  });
}

std::string FormatTree(const TPHPSource& source) {
  return CollectOutput([&](const TOutputSink& sink) { WriteTree(source, sink); });
}

}  // namespace quarvel
