// The edits made to a text since it was analysed, to carry the analysis's
// offsets over to the text as it is now, and back. Each edit replaces
// `Removed` bytes at `Position` by `Inserted` bytes, at positions of the text
// as it was just before it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace quarvel::app {

class TEditMap {
 public:
  // Records an edit; typing and deleting character by character at one
  // place make one edit.
  void Add(std::int64_t position, std::int64_t removed, std::int64_t inserted);
  void Clear() { edits_.clear(); }
  bool Empty() const { return edits_.empty(); }

  // Where the byte at `offset` of the analysed text is now; none when an
  // edit removed it.
  std::optional<std::int64_t> ToCurrent(std::int64_t offset) const;
  // Where `position` of the text as it is now was in the analysed text; a
  // position in inserted text is taken back to where the insertion was.
  std::int64_t ToAnalysed(std::int64_t position) const;

 private:
  struct TEdit {
    std::int64_t Position;
    std::int64_t Removed;
    std::int64_t Inserted;
  };
  std::vector<TEdit> edits_;
};

}  // namespace quarvel::app
