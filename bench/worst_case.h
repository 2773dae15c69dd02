// Worst-case texts for the analysis: one shape per pattern and per scan, each
// a unit repeated to a size, so that a search whose cost per call can reach
// the end of the text shows as time growing with the square of the size.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel::bench {

struct TWorstCase {
  std::string_view name;
  std::string_view what;  // the search the shape aims at
  bool closedBlocks;      // analysed with --closed-blocks
};

// Every shape, in a fixed order.
const std::vector<TWorstCase>& WorstCases();

// The text of shape `name` of at least `size` bytes; empty for an unknown
// name.
std::string GenerateWorstCase(std::string_view name, std::size_t size);

}  // namespace quarvel::bench
