#include "app/structure_model.h"

#include <exception>
#include <limits>
#include <stdexcept>

#include "engine/structure_tree.h"

namespace quarvel::app {

namespace {

// Each node's children in one array, in the order they were visited.
void LinkChildren(TStructureRows& rows) {
  std::int32_t next = 0;
  for (TStructureRows::TRow& row : rows.Rows) {
    row.FirstChild = next;
    next += row.ChildCount;
  }
  rows.Children.assign(static_cast<std::size_t>(next), 0);
  for (std::size_t node = 0; node < rows.Rows.size(); ++node) {
    const TStructureRows::TRow& row = rows.Rows[node];
    if (row.Parent < 0) continue;
    rows.Children[static_cast<std::size_t>(rows.Rows[row.Parent].FirstChild + row.Row)] =
        static_cast<std::int32_t>(node);
  }
}

}  // namespace

TStructureRows BuildStructureRows(const TPHPSource& source, std::string& error) {
  TStructureRows rows;
  // The latest node at each depth: the parent of the next one a level
  // deeper.
  std::vector<std::int32_t> path;
  try {
    VisitStructureTree(source, [&](int depth, std::string_view label, std::int64_t data) {
      if (rows.Rows.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw std::length_error("too many tree nodes");
      }
      const auto node = static_cast<std::int32_t>(rows.Rows.size());
      TStructureRows::TRow row;
      row.Data = data;
      row.LabelStart = rows.Labels.size();
      row.LabelSize = label.size();
      path.resize(static_cast<std::size_t>(depth));
      if (depth == 0) {
        row.Row = static_cast<std::int32_t>(rows.Roots.size());
      } else {
        row.Parent = path.back();
        row.Row = rows.Rows[row.Parent].ChildCount;
      }
      // A node is linked in only once it is complete.
      rows.Labels.append(label);
      rows.Rows.push_back(row);
      if (depth == 0) {
        rows.Roots.push_back(node);
      } else {
        ++rows.Rows[row.Parent].ChildCount;
      }
      path.push_back(node);
    });
  } catch (const std::exception& e) {
    error = e.what();
  }
  LinkChildren(rows);
  return rows;
}

TStructureModel::TStructureModel(TStructureRows rows, TTextEncoding encoding, QObject* parent)
    : QAbstractItemModel(parent), rows_(std::move(rows)), encoding_(encoding) {}

QModelIndex TStructureModel::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0 || row < 0) return {};
  if (!parent.isValid()) {
    if (row >= static_cast<int>(rows_.Roots.size())) return {};
    return createIndex(row, 0, static_cast<quintptr>(rows_.Roots[static_cast<std::size_t>(row)]));
  }
  const TStructureRows::TRow& owner = rows_.Rows[parent.internalId()];
  if (row >= owner.ChildCount) return {};
  return createIndex(
      row, 0,
      static_cast<quintptr>(rows_.Children[static_cast<std::size_t>(owner.FirstChild + row)]));
}

QModelIndex TStructureModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  const std::int32_t parent = rows_.Rows[child.internalId()].Parent;
  if (parent < 0) return {};
  return createIndex(rows_.Rows[static_cast<std::size_t>(parent)].Row, 0,
                     static_cast<quintptr>(parent));
}

int TStructureModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return static_cast<int>(rows_.Roots.size());
  if (parent.column() != 0) return 0;
  return rows_.Rows[parent.internalId()].ChildCount;
}

int TStructureModel::columnCount(const QModelIndex&) const { return 1; }

QVariant TStructureModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const auto node = static_cast<std::int32_t>(index.internalId());
  if (role == Qt::DisplayRole) return DecodeBytes(rows_.Label(node), encoding_);
  if (role == kOffsetRole) return QVariant::fromValue<qint64>(rows_.Rows[node].Data);
  return {};
}

Qt::ItemFlags TStructureModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace quarvel::app
