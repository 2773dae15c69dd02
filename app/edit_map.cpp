#include "app/edit_map.h"

namespace quarvel::app {

void TEditMap::Add(std::int64_t position, std::int64_t removed, std::int64_t inserted) {
  if (removed == 0 && inserted == 0) return;
  if (!edits_.empty()) {
    TEdit& last = edits_.back();
    const std::int64_t lastEnd = last.Position + last.Inserted;
    // Typing on at the end of what was typed.
    if (removed == 0 && position == lastEnd) {
      last.Inserted += inserted;
      return;
    }
    // Deleting what was just typed, from its end or inside it.
    if (inserted == 0 && position >= last.Position && position + removed <= lastEnd) {
      last.Inserted -= removed;
      if (last.Removed == 0 && last.Inserted == 0) edits_.pop_back();
      return;
    }
    // Backspace and Delete on through text that was there before.
    if (inserted == 0 && last.Inserted == 0 &&
        (position + removed == last.Position || position == last.Position)) {
      last.Position = position;
      last.Removed += removed;
      return;
    }
  }
  edits_.push_back({position, removed, inserted});
}

std::optional<std::int64_t> TEditMap::ToCurrent(std::int64_t offset) const {
  for (const TEdit& edit : edits_) {
    if (offset < edit.Position) continue;
    if (offset < edit.Position + edit.Removed) return std::nullopt;
    offset += edit.Inserted - edit.Removed;
  }
  return offset;
}

std::int64_t TEditMap::ToAnalysed(std::int64_t position) const {
  for (auto edit = edits_.rbegin(); edit != edits_.rend(); ++edit) {
    if (position < edit->Position) continue;
    if (position < edit->Position + edit->Inserted) {
      position = edit->Position;
    } else {
      position += edit->Removed - edit->Inserted;
    }
  }
  return position;
}

}  // namespace quarvel::app
