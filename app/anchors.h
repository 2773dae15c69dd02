// Keeps child widgets at fixed distances from chosen edges of their parent's
// client area: a control anchored left and right grows with the width, one
// anchored only right moves with the right edge, and the same vertically.
#pragma once

#include <QRect>
#include <QSize>

#include <vector>

class QWidget;

namespace quarvel::app {

class TAnchors {
 public:
  // `designClient` is the client size the design rectangles were laid out
  // for.
  explicit TAnchors(QSize designClient) : design_client_(designClient) {}

  // Places `widget` at `design` now and follows `edges` (a combination of
  // Qt::LeftEdge, Qt::TopEdge, Qt::RightEdge, Qt::BottomEdge) from then on.
  void Add(QWidget& widget, QRect design, Qt::Edges edges);

  // Lays every widget out for a client area of `client`.
  void Apply(QSize client) const;

 private:
  struct TEntry {
    QWidget* Widget;
    QRect Design;
    Qt::Edges Edges;
  };
  QSize design_client_;
  std::vector<TEntry> entries_;
};

}  // namespace quarvel::app
