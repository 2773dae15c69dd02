#include "app/anchors.h"

#include <QWidget>

#include <algorithm>
#include <utility>

namespace quarvel::app {

namespace {

// One axis: start and length of a control whose design place was
// (start, length) when the parent's extent grows by `delta`.
std::pair<int, int> Follow(int start, int length, int delta, bool nearEdge, bool farEdge) {
  if (farEdge && nearEdge) return {start, std::max(0, length + delta)};
  if (farEdge) return {start + delta, length};
  return {start, length};
}

}  // namespace

void TAnchors::Add(QWidget& widget, QRect design, Qt::Edges edges) {
  entries_.push_back({&widget, design, edges});
  widget.setGeometry(design);
}

void TAnchors::Apply(QSize client) const {
  const int dx = client.width() - design_client_.width();
  const int dy = client.height() - design_client_.height();
  for (const TEntry& e : entries_) {
    auto [x, w] = Follow(e.Design.x(), e.Design.width(), dx, e.Edges.testFlag(Qt::LeftEdge),
                         e.Edges.testFlag(Qt::RightEdge));
    auto [y, h] = Follow(e.Design.y(), e.Design.height(), dy, e.Edges.testFlag(Qt::TopEdge),
                         e.Edges.testFlag(Qt::BottomEdge));
    e.Widget->setGeometry(x, y, w, h);
  }
}

}  // namespace quarvel::app
