#include "app/text_search.h"

#include <algorithm>
#include <vector>

namespace quarvel::app {

namespace {

unsigned char Fold(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
}

// How many bytes are searched between two looks at the stop request.
constexpr std::size_t kStopStride = std::size_t{1} << 16;

class TMatcher {
 public:
  explicit TMatcher(std::string_view needle) : needle_(needle), border_(needle.size() + 1, 0) {
    // border_[i]: the length of the longest proper border of needle[0, i).
    std::size_t k = 0;
    for (std::size_t i = 1; i < needle_.size(); ++i) {
      while (k > 0 && Fold(needle_[i]) != Fold(needle_[k])) k = border_[k];
      if (Fold(needle_[i]) == Fold(needle_[k])) ++k;
      border_[i + 1] = k;
    }
  }

  // Calls `found(start)` for each match that lies wholly in [begin, end) of
  // `text`, in order, until it returns false. False when stopped.
  template <class Found>
  bool Scan(std::string_view text, std::size_t begin, std::size_t end, std::stop_token& stop,
            Found found) const {
    const std::size_t m = needle_.size();
    std::size_t k = 0;
    for (std::size_t i = begin; i < end; ++i) {
      if ((i - begin) % kStopStride == 0 && stop.stop_requested()) return false;
      const unsigned char c = Fold(text[i]);
      while (k > 0 && c != Fold(needle_[k])) k = border_[k];
      if (c == Fold(needle_[k])) ++k;
      if (k == m) {
        if (!found(static_cast<std::int64_t>(i + 1 - m))) return true;
        k = border_[k];
      }
    }
    return true;
  }

 private:
  std::string_view needle_;
  std::vector<std::size_t> border_;
};

std::size_t Clamp(std::int64_t at, std::size_t size) {
  return static_cast<std::size_t>(std::clamp<std::int64_t>(at, 0, static_cast<std::int64_t>(size)));
}

}  // namespace

TSearchHit FindForward(std::string_view text, std::string_view needle, std::int64_t from,
                       std::stop_token stop) {
  TSearchHit hit;
  if (needle.empty() || needle.size() > text.size()) return hit;
  const TMatcher matcher(needle);
  const std::size_t start = Clamp(from, text.size());
  auto first = [&hit](std::int64_t at) {
    hit.Start = at;
    return false;
  };
  if (!matcher.Scan(text, start, text.size(), stop, first)) return {-1, true};
  if (hit.Start >= 0) return hit;
  // Around the end: a match that starts before `from`.
  const std::size_t end = std::min(text.size(), start + needle.size() - 1);
  if (!matcher.Scan(text, 0, end, stop, first)) return {-1, true};
  return hit;
}

TSearchHit FindBackward(std::string_view text, std::string_view needle, std::int64_t before,
                        std::stop_token stop) {
  TSearchHit hit;
  if (needle.empty() || needle.size() > text.size()) return hit;
  const TMatcher matcher(needle);
  const std::size_t end = Clamp(before, text.size());
  auto last = [&hit](std::int64_t at) {
    hit.Start = at;
    return true;
  };
  if (!matcher.Scan(text, 0, end, stop, last)) return {-1, true};
  if (hit.Start >= 0) return hit;
  // Around the start: the last match of the text, which ends after `before`.
  const std::size_t from = end >= needle.size() ? end - needle.size() + 1 : 0;
  if (!matcher.Scan(text, from, text.size(), stop, last)) return {-1, true};
  return hit;
}

}  // namespace quarvel::app
