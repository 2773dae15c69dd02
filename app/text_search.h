// Finds a text in the editor's bytes in time linear in the text and the
// searched text together, whatever their lengths (Knuth-Morris-Pratt over
// bytes, ASCII letters in any case), so that a long search text can never
// make a search take text length times search length.
#pragma once

#include <cstdint>
#include <stop_token>
#include <string_view>

namespace quarvel::app {

// What a search gave: the match's start, or -1; Stopped when asked to stop
// before it ended.
struct TSearchHit {
  std::int64_t Start = -1;
  bool Stopped = false;
};

// The first match starting at or after `from`, else, around the end, the
// first one before it.
TSearchHit FindForward(std::string_view text, std::string_view needle, std::int64_t from,
                       std::stop_token stop = {});
// The last match ending at or before `before`, else, around the start, the
// last one of the whole text.
TSearchHit FindBackward(std::string_view text, std::string_view needle, std::int64_t before,
                        std::stop_token stop = {});

}  // namespace quarvel::app
