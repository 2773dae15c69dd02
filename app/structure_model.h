// The structure tree of an analysis as the tree view's model: the engine's
// tree nodes (the same nodes, in the same order, as quarvel-cli's tree) in
// flat arrays, with no object per node. Labels stay the engine's bytes and
// are decoded only when the view asks for them.
#pragma once

#include <QAbstractItemModel>
#include <QColor>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/text_encoding.h"
#include "engine/structure_tree.h"

namespace quarvel {
class TPHPSource;
}

namespace quarvel::app {

// The role of a node's data: the declaration's byte offset in the analysed
// text, 0 for nodes that stand for no declaration.
inline constexpr int kOffsetRole = Qt::UserRole;
// The declaration's name (a QString; empty for other nodes): what the filter
// and type-ahead look at, where the label begins with modifiers.
inline constexpr int kNameRole = Qt::UserRole + 1;
// The node's kind (int): a TEntityKind, or kGroupNode or kParameterNode.
inline constexpr int kKindRole = Qt::UserRole + 2;

// The kinds of the nodes that stand for no declaration.
inline constexpr std::uint8_t kGroupNode = 0xFE;      // root, group, "Konstanten"
inline constexpr std::uint8_t kParameterNode = 0xFF;  // a method's parameter

// How the compared tree draws its marks: a declaration PHP's tokens do not
// have in grey and italic, one they read otherwise in brown; the tooltip
// says why.
inline constexpr QColor kApartColour{128, 128, 128};
inline constexpr QColor kReadOtherwiseColour{150, 90, 0};
inline constexpr char kOverlookedToolTip[] = "Von PHP-Tokens gefunden, von den Mustern übersehen";

// The nodes of one tree, made without any toolkit so that a worker thread
// can make them.
struct TStructureRows {
  // 32 bytes: a tree of 200,000 nodes holds one per node.
  struct TRow {
    std::int64_t Data = 0;
    std::uint32_t LabelStart = 0;  // into Labels, which stays below 4 GiB
    std::uint32_t LabelSize = 0;
    std::int32_t Parent = -1;     // -1 for a root node
    std::int32_t Row = 0;         // among its parent's children
    std::int32_t FirstChild = 0;  // into Children
    std::int32_t ChildCount = 0;
  };
  std::vector<TRow> Rows;  // each node before its children
  // Beside each row: its kind (a TEntityKind, kGroupNode or kParameterNode)
  // and its declaration's name, bytes of Labels (empty for other nodes).
  struct TName {
    std::uint32_t Start = 0;
    std::uint32_t Size = 0;
  };
  std::vector<std::uint8_t> Kinds;
  std::vector<TName> Names;
  // The declaration nodes by ascending offset (then node order).
  std::vector<std::int32_t> ByOffset;
  std::vector<std::int32_t> Roots;
  // The children of each node, the node's from FirstChild on.
  std::vector<std::int32_t> Children;
  std::string Labels;

  // What a node of the compared tree says besides its label: its mark, the
  // reason's words (the engine's own, UTF-8) and the detail that completes
  // them (bytes of the text, in Details). In node order; empty without a
  // comparison.
  struct TNote {
    std::int32_t Node = 0;
    TNodeMark Mark = TNodeMark::None;
    std::string_view Reason;
    std::uint32_t DetailStart = 0;
    std::uint32_t DetailSize = 0;
  };
  std::vector<TNote> Notes;
  std::string Details;

  std::string_view Label(std::int32_t node) const {
    return std::string_view(Labels).substr(Rows[node].LabelStart, Rows[node].LabelSize);
  }
  std::string_view Name(std::int32_t node) const {
    return std::string_view(Labels).substr(Names[node].Start, Names[node].Size);
  }
  // The first declaration node at `offset` in node order, or -1.
  std::int32_t NodeAt(std::int64_t offset) const;
  // The note of `node`, or none.
  const TNote* NoteOf(std::int32_t node) const;
  std::string_view Detail(const TNote& note) const {
    return std::string_view(Details).substr(note.DetailStart, note.DetailSize);
  }
};

// The structure tree of `source`. When making it fails part-way (memory),
// `error` gets the message and the rows hold the nodes made so far.
TStructureRows BuildStructureRows(const TPHPSource& source, std::string& error);
// The same for the tree of `patterns` compared with `tokens`, the same text
// analysed by PHP's tokens.
TStructureRows BuildComparedRows(const TPHPSource& patterns, const TPHPSource& tokens,
                                 std::string& error);

class TStructureModel final : public QAbstractItemModel {
  Q_OBJECT

 public:
  // The model reads the rows and never changes them, so several models (an
  // old and a new one of the same analysis) can share them. No rows: an
  // empty tree.
  TStructureModel(std::shared_ptr<const TStructureRows> rows, TTextEncoding encoding,
                  QObject* parent = nullptr);

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  int NodeCount() const { return static_cast<int>(rows_->Rows.size()); }
  // The index of the first declaration node at `offset`, or an invalid one.
  QModelIndex IndexAt(std::int64_t offset) const;

 private:
  std::shared_ptr<const TStructureRows> rows_;  // never null
  TTextEncoding encoding_;
};

}  // namespace quarvel::app
