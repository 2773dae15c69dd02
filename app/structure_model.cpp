#include "app/structure_model.h"

#include <QBrush>
#include <QFont>

#include <algorithm>
#include <exception>
#include <limits>
#include <new>
#include <stdexcept>

#include "app/kind_icons.h"
#include "engine/entity.h"
#include "engine/entity_name.h"
#include "engine/include_file.h"
#include "engine/lexer/analysis_comparison.h"
#include "engine/structure_tree.h"

namespace quarvel::app {

namespace {

// A node's number in a model index's internal id is mixed first. The view
// and the model keep a hash of persistent indexes for the expanded nodes,
// and Qt hashes an index as row * 16 + column + internal id, unmixed, into
// a table with linear probing: plain node numbers (consecutive, with rows
// that rise beside them) fill runs of neighbouring buckets, the probe
// chains grow with the tree, and expanding a tree of 200,000 nodes took
// seconds. A bijective xor-shift-multiply mix spreads the ids over the
// whole word; its inverse gives the node back.
template <class T>
constexpr T InverseOdd(T odd) {
  // Newton's iteration doubles the correct low bits at each step.
  T inverse = odd;
  for (int i = 0; i < 6; ++i) inverse *= T{2} - odd * inverse;
  return inverse;
}

template <class T>
constexpr T UndoXorShift(T value, int shift) {
  T result = value;
  for (int s = shift; s < static_cast<int>(sizeof(T) * 8); s += shift) result ^= value >> s;
  return result;
}

struct TMix {
  int Shift1, Shift2, Shift3;
  quintptr Multiplier1, Multiplier2;
};

// splitmix64's finaliser, and murmur3's for a 32-bit word.
constexpr TMix kMix =
    sizeof(quintptr) == 8
        ? TMix{30, 27, 31, static_cast<quintptr>(0xbf58476d1ce4e5b9ULL),
               static_cast<quintptr>(0x94d049bb133111ebULL)}
        : TMix{16, 13, 16, static_cast<quintptr>(0x85ebca6bU), static_cast<quintptr>(0xc2b2ae35U)};

constexpr quintptr IdOf(std::int32_t node) {
  auto z = static_cast<quintptr>(node);
  z = (z ^ (z >> kMix.Shift1)) * kMix.Multiplier1;
  z = (z ^ (z >> kMix.Shift2)) * kMix.Multiplier2;
  return z ^ (z >> kMix.Shift3);
}

constexpr std::int32_t NodeOf(quintptr id) {
  quintptr z = UndoXorShift(id, kMix.Shift3);
  z = UndoXorShift(z * InverseOdd(kMix.Multiplier2), kMix.Shift2);
  z = UndoXorShift(z * InverseOdd(kMix.Multiplier1), kMix.Shift1);
  return static_cast<std::int32_t>(z);
}

static_assert(NodeOf(IdOf(0)) == 0 && NodeOf(IdOf(1)) == 1 &&
              NodeOf(IdOf(123456789)) == 123456789 &&
              NodeOf(IdOf(std::numeric_limits<std::int32_t>::max())) ==
                  std::numeric_limits<std::int32_t>::max());
static_assert(IdOf(1) - IdOf(0) != 1);
static_assert(sizeof(TStructureRows::TRow) == 32);

std::int32_t NodeOf(const QModelIndex& index) { return NodeOf(index.internalId()); }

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

// The name a declaration is found by: an include's file expression without
// its blanks and quotes, every other kind's name.
std::string_view SearchName(const TPHPEntity& entity) {
  if (entity.EntityKind() != TEntityKind::Include) return EntityName(entity);
  std::string_view name = static_cast<const TPHPIncludeFile&>(entity).FileName();
  const auto first = name.find_first_not_of(" \t\r\n(\"'");
  if (first == std::string_view::npos) return {};
  const auto last = name.find_last_not_of(" \t\r\n)\"';");
  return name.substr(first, last - first + 1);
}

bool IsMethodKind(std::uint8_t kind) {
  return kind == static_cast<std::uint8_t>(TEntityKind::Function) ||
         kind == static_cast<std::uint8_t>(TEntityKind::ClassMethod) ||
         kind == static_cast<std::uint8_t>(TEntityKind::InterfaceMethod);
}

// The declaration nodes sorted by offset, node order kept among equals.
void IndexOffsets(TStructureRows& rows) {
  rows.ByOffset.clear();
  for (std::size_t node = 0; node < rows.Rows.size(); ++node) {
    if (rows.Kinds[node] < kGroupNode) rows.ByOffset.push_back(static_cast<std::int32_t>(node));
  }
  std::stable_sort(rows.ByOffset.begin(), rows.ByOffset.end(),
                   [&rows](std::int32_t a, std::int32_t b) {
                     return rows.Rows[static_cast<std::size_t>(a)].Data <
                            rows.Rows[static_cast<std::size_t>(b)].Data;
                   });
}

// Makes the rows of the nodes a walk hands out.
template <class Walk>
TStructureRows BuildRows(std::string& error, Walk walk) {
  TStructureRows rows;
  // The latest node at each depth: the parent of the next one a level
  // deeper.
  std::vector<std::int32_t> path;
  try {
    walk([&](const TVisitedNode& visited) {
      const std::string_view label = visited.Label;
      if (rows.Rows.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        throw std::length_error("too many tree nodes");
      }
      if (rows.Labels.size() + label.size() > std::numeric_limits<std::uint32_t>::max() ||
          rows.Details.size() + visited.Detail.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("the tree's labels are too long");
      }
      const auto node = static_cast<std::int32_t>(rows.Rows.size());
      const int depth = visited.Depth;
      TStructureRows::TRow row;
      row.Data = visited.Data;
      row.LabelStart = static_cast<std::uint32_t>(rows.Labels.size());
      row.LabelSize = static_cast<std::uint32_t>(label.size());
      path.resize(static_cast<std::size_t>(depth));
      if (depth == 0) {
        row.Row = static_cast<std::int32_t>(rows.Roots.size());
      } else {
        row.Parent = path.back();
        row.Row = rows.Rows[row.Parent].ChildCount;
      }
      if (visited.Mark != TNodeMark::None) {
        rows.Notes.push_back({node, visited.Mark, visited.Reason,
                              static_cast<std::uint32_t>(rows.Details.size()),
                              static_cast<std::uint32_t>(visited.Detail.size())});
        rows.Details.append(visited.Detail);
      }
      // A node is linked in only once it is complete.
      rows.Labels.append(label);
      // The name: a view into the label where it holds it, else bytes of its
      // own after it.
      std::uint8_t kind = kGroupNode;
      TStructureRows::TName name;
      if (visited.Entity) {
        kind = static_cast<std::uint8_t>(visited.Entity->EntityKind());
        const std::string_view own = SearchName(*visited.Entity);
        const std::size_t at = label.find(own);
        name.Size = static_cast<std::uint32_t>(own.size());
        if (at != std::string_view::npos) {
          name.Start = row.LabelStart + static_cast<std::uint32_t>(at);
        } else {
          if (rows.Labels.size() + own.size() > std::numeric_limits<std::uint32_t>::max()) {
            throw std::length_error("the tree's labels are too long");
          }
          name.Start = static_cast<std::uint32_t>(rows.Labels.size());
          rows.Labels.append(own);
        }
      } else if (depth > 0 && IsMethodKind(rows.Kinds[static_cast<std::size_t>(row.Parent)])) {
        kind = kParameterNode;
      }
      rows.Kinds.push_back(kind);
      rows.Names.push_back(name);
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
  // The arrays grew by doubling; the model keeps them for as long as the
  // tree is shown, so they are cut to their size while the view holds
  // nothing yet.
  try {
    rows.Rows.shrink_to_fit();
    rows.Kinds.shrink_to_fit();
    rows.Names.shrink_to_fit();
    rows.Labels.shrink_to_fit();
    rows.Notes.shrink_to_fit();
  } catch (const std::bad_alloc&) {
    // Kept as they are: only their spare room is lost.
  }
  // Kept in step with the rows even where a node failed half-way.
  rows.Kinds.resize(rows.Rows.size(), kGroupNode);
  rows.Names.resize(rows.Rows.size());
  LinkChildren(rows);
  IndexOffsets(rows);
  return rows;
}

}  // namespace

const TStructureRows::TNote* TStructureRows::NoteOf(std::int32_t node) const {
  const auto found =
      std::lower_bound(Notes.begin(), Notes.end(), node,
                       [](const TNote& note, std::int32_t n) { return note.Node < n; });
  return found != Notes.end() && found->Node == node ? &*found : nullptr;
}

std::int32_t TStructureRows::NodeAt(std::int64_t offset) const {
  const auto found = std::lower_bound(
      ByOffset.begin(), ByOffset.end(), offset, [this](std::int32_t node, std::int64_t at) {
        return Rows[static_cast<std::size_t>(node)].Data < at;
      });
  if (found == ByOffset.end() || Rows[static_cast<std::size_t>(*found)].Data != offset) return -1;
  return *found;
}

TStructureRows BuildStructureRows(const TPHPSource& source, std::string& error) {
  return BuildRows(error,
                   [&](const TTreeNodeVisitor& visit) { VisitStructureTree(source, visit); });
}

TStructureRows BuildComparedRows(const TPHPSource& patterns, const TPHPSource& tokens,
                                 std::string& error) {
  try {
    const TAnalysisComparison comparison(patterns, tokens);
    return BuildRows(error, [&](const TTreeNodeVisitor& visit) {
      VisitComparedTree(patterns, tokens, comparison, visit);
    });
  } catch (const std::exception& e) {
    error = e.what();
    return {};
  }
}

TStructureModel::TStructureModel(std::shared_ptr<const TStructureRows> rows, TTextEncoding encoding,
                                 QObject* parent)
    : QAbstractItemModel(parent),
      rows_(rows ? std::move(rows) : std::make_shared<const TStructureRows>()),
      encoding_(encoding) {}

QModelIndex TStructureModel::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0 || row < 0) return {};
  if (!parent.isValid()) {
    if (row >= static_cast<int>(rows_->Roots.size())) return {};
    return createIndex(row, 0, IdOf(rows_->Roots[static_cast<std::size_t>(row)]));
  }
  const TStructureRows::TRow& owner = rows_->Rows[static_cast<std::size_t>(NodeOf(parent))];
  if (row >= owner.ChildCount) return {};
  return createIndex(row, 0,
                     IdOf(rows_->Children[static_cast<std::size_t>(owner.FirstChild + row)]));
}

QModelIndex TStructureModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  const std::int32_t parent = rows_->Rows[static_cast<std::size_t>(NodeOf(child))].Parent;
  if (parent < 0) return {};
  return createIndex(rows_->Rows[static_cast<std::size_t>(parent)].Row, 0, IdOf(parent));
}

int TStructureModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return static_cast<int>(rows_->Roots.size());
  if (parent.column() != 0) return 0;
  return rows_->Rows[static_cast<std::size_t>(NodeOf(parent))].ChildCount;
}

int TStructureModel::columnCount(const QModelIndex&) const { return 1; }

QVariant TStructureModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const std::int32_t node = NodeOf(index);
  if (role == kOffsetRole) return QVariant::fromValue<qint64>(rows_->Rows[node].Data);
  if (role == kNameRole) return DecodeBytes(rows_->Name(node), encoding_);
  if (role == kKindRole) return static_cast<int>(rows_->Kinds[static_cast<std::size_t>(node)]);
  if (role == Qt::DecorationRole) {
    const std::uint8_t kind = rows_->Kinds[static_cast<std::size_t>(node)];
    if (kind == kParameterNode) return {};
    return kind == kGroupNode ? GroupIcon() : KindIcon(static_cast<TEntityKind>(kind));
  }
  const TStructureRows::TNote* note =
      rows_->Notes.empty() || (role != Qt::DisplayRole && role != Qt::ToolTipRole &&
                               role != Qt::ForegroundRole && role != Qt::FontRole)
          ? nullptr
          : rows_->NoteOf(node);
  const TNodeMark mark = note ? note->Mark : TNodeMark::None;
  switch (role) {
    case Qt::DisplayRole:
      // The root of what was overlooked is one of the tree's own words.
      if (mark == TNodeMark::OverlookedGroup) return QString::fromUtf8(rows_->Label(node));
      return DecodeBytes(rows_->Label(node), encoding_);
    case Qt::ToolTipRole:
      if (mark == TNodeMark::OverlookedGroup) return QString::fromUtf8(kOverlookedToolTip);
      if (mark == TNodeMark::None) return {};
      return QString::fromUtf8(note->Reason) + DecodeBytes(rows_->Detail(*note), encoding_);
    case Qt::ForegroundRole:
      if (mark == TNodeMark::Apart) return QBrush(kApartColour);
      if (mark == TNodeMark::ReadOtherwise) return QBrush(kReadOtherwiseColour);
      return {};
    case Qt::FontRole:
      if (mark == TNodeMark::Apart) {
        QFont italic;
        italic.setItalic(true);
        return italic;
      }
      return {};
    default: return {};
  }
}

QModelIndex TStructureModel::IndexAt(std::int64_t offset) const {
  const std::int32_t node = rows_->NodeAt(offset);
  if (node < 0) return {};
  return createIndex(rows_->Rows[static_cast<std::size_t>(node)].Row, 0, IdOf(node));
}

Qt::ItemFlags TStructureModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // The view's full expansion keeps a persistent index for every node that
  // may have children; a leaf that says it never has any is left out.
  if (rows_->Rows[static_cast<std::size_t>(NodeOf(index))].ChildCount == 0) {
    return flags | Qt::ItemNeverHasChildren;
  }
  return flags;
}

}  // namespace quarvel::app
