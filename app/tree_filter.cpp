#include "app/tree_filter.h"

#include "app/structure_model.h"

namespace quarvel::app {

TTreeFilter::TTreeFilter(QObject* parent) : QSortFilterProxyModel(parent) {
  // A node is also shown when one below it matches.
  setRecursiveFilteringEnabled(true);
  setDynamicSortFilter(false);
}

void TTreeFilter::SetText(const QString& text) {
  if (text == text_) return;
  // The filter is made anew, not changed row by row: the tree may have
  // hundreds of thousands of nodes, and a view on it keeps a persistent index
  // for each expanded one, which a change row by row would move one by one.
  QAbstractItemModel* source = sourceModel();
  setSourceModel(nullptr);
  text_ = text;
  setSourceModel(source);
}

bool TTreeFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
  if (text_.isEmpty()) return true;
  const QModelIndex node = sourceModel()->index(sourceRow, 0, sourceParent);
  const QString name = node.data(kNameRole).toString();
  return !name.isEmpty() && name.contains(text_, Qt::CaseInsensitive);
}

}  // namespace quarvel::app
