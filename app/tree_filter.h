// The filter over the structure tree: only the nodes whose declaration's
// name holds the filter text (in any case), with the nodes above them, so
// that a method is shown in its group and class.
#pragma once

#include <QSortFilterProxyModel>
#include <QString>

namespace quarvel::app {

class TTreeFilter final : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  explicit TTreeFilter(QObject* parent = nullptr);

  // Shows the nodes whose name contains `text`; all nodes when it is empty.
  void SetText(const QString& text);
  QString Text() const { return text_; }

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

 private:
  QString text_;
};

}  // namespace quarvel::app
