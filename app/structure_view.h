// The view of the structure tree. Typing while it has the focus goes to the
// next node whose declaration's name begins with what was typed, as in a
// file list: the labels of members begin with "public function" and the
// like, which the view's own type-ahead would match.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTreeView>

namespace quarvel::app {

class TStructureView : public QTreeView {
  Q_OBJECT

 public:
  explicit TStructureView(QWidget* parent = nullptr) : QTreeView(parent) {}

  void keyboardSearch(const QString& search) override;

 private:
  QString typed_;
  QElapsedTimer since_key_;
};

}  // namespace quarvel::app
