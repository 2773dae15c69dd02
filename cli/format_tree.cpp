#include <fmt/format.h>

#include <iterator>

#include "cli/output.h"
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

void WriteTree(const TPHPSource& source, const TOutputSink& sink) {
  TPieceWriter writer(sink);
  std::string& out = writer.Buffer();
  VisitStructureTree(source, [&](int depth, std::string_view label, std::int64_t data) {
    out.append(static_cast<std::size_t>(2 * depth), ' ');
    AppendEscaped(out, label);
    fmt::format_to(std::back_inserter(out), "\t{}\n", data);
    writer.Done();
  });
  writer.Flush();
}

std::string FormatTree(const TPHPSource& source) {
  return CollectOutput([&](const TOutputSink& sink) { WriteTree(source, sink); });
}

}  // namespace quarvel
