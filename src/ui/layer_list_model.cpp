#include "ui/layer_list_model.h"

#include <utility>

#include "analysis/views.h"

namespace lumaskop {

LayerListModel::LayerListModel(QObject* parent) : QAbstractTableModel(parent) {}

void LayerListModel::set_snapshot(LayerListSnapshot snapshot) {
  beginResetModel();
  snapshot_ = std::move(snapshot);
  endResetModel();
}

int LayerListModel::rowCount(const QModelIndex& parent) const {
  // A flat table: only the invisible root has children.
  if (parent.isValid()) return 0;
  return static_cast<int>(snapshot_.rows.size());
}

int LayerListModel::columnCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return kLayerColumnCount;
}

QVariant LayerListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.column() < 0 ||
      index.column() >= kLayerColumnCount ||
      static_cast<std::size_t>(index.row()) >= snapshot_.rows.size())
    return {};
  switch (role) {
    case Qt::DisplayRole:
      return QString::fromStdString(
          layer_cell_text(snapshot_.rows[static_cast<std::size_t>(index.row())], index.column(),
                          snapshot_.preview_valid, snapshot_.field));
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    default:
      return {};
  }
}

QVariant LayerListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kLayerColumnCount) return {};
  switch (role) {
    // A long field name may not fit its column; the tip shows it whole.
    case Qt::ToolTipRole:
    case Qt::DisplayRole: {
      const std::string title = layer_column_title(section, snapshot_.field);
      return QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
    }
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    default:
      return {};
  }
}

Qt::ItemFlags LayerListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // Rows can be selected but never edited, dragged or checked.
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

}  // namespace lumaskop
