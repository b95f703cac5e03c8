/*
 * Serves the layer list as a flat, read-only Qt table. Rows and most cell texts come from a
 * snapshot that set_snapshot replaces whole. The area and island columns come instead from an
 * AppState given through show_areas_of. Until that state is given, those cells show "..." and the
 * accessors return NaN or the unknown markers. show_areas_of and areas_changed only tell views to
 * fetch the area-through-island columns again, while set_snapshot resets the whole model.
 */
#include "ui/layer_list_model.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "analysis/areas.h"
#include "analysis/island_lines.h"
#include "analysis/views.h"
#include "common/text.h"

namespace lumaskop {

// Off time maps to column 3 and PWM to column 4; every other field gets -1, which matches no
// column.
int duplicated_column(LayerField field) {
  switch (field) {
    case LayerField::off_time: return 3;
    case LayerField::pwm: return 4;
    default: return -1;
  }
}

LayerListModel::LayerListModel(QObject* parent) : QAbstractTableModel(parent) {}

void LayerListModel::set_snapshot(LayerListSnapshot snapshot) {
  // The reset brackets the swap, so views drop every row and index before the row count changes
  // and then fetch everything again.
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
  return kListColumnCount;
}

QVariant LayerListModel::data(const QModelIndex& index, int role) const {
  // An index outside the snapshot's rows or the column range yields an empty value instead of
  // reading past the rows vector.
  if (!index.isValid() || index.row() < 0 || index.column() < 0 ||
      index.column() >= kListColumnCount ||
      static_cast<std::size_t>(index.row()) >= snapshot_.rows.size())
    return {};
  switch (role) {
    case Qt::DisplayRole:
      // The area and island cells come from the area state (or "..." without it), not from the
      // snapshot row.
      if (index.column() == kAreaColumn)
        return QString::fromStdString(area_text(static_cast<std::size_t>(index.row())));
      if (index.column() == kIslandColumn)
        return QString::fromStdString(island_text(static_cast<std::size_t>(index.row())));
      return QString::fromStdString(
          layer_cell_text(snapshot_.rows[static_cast<std::size_t>(index.row())], index.column(),
                          snapshot_.preview_valid, snapshot_.field));
    case Qt::TextAlignmentRole:
      // A title wraps onto a second line when its column is narrower than the title.
      return QVariant::fromValue(kListTitleAlignment);
    default: return {};
  }
}

QVariant LayerListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kListColumnCount) return {};
  switch (role) {
    // A long field name may not fit its column; the tip shows it whole.
    case Qt::ToolTipRole:
    case Qt::DisplayRole: {
      if (section == kAreaColumn) return QString::fromLatin1(kAreaColumnTitle);
      if (section == kIslandColumn) return QString::fromLatin1(kIslandColumnTitle);
      const std::string title = layer_column_title(section, snapshot_.field);
      return QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
    }
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    default: return {};
  }
}

Qt::ItemFlags LayerListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // Rows can be selected but never edited, dragged or checked.
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

}  // namespace lumaskop

namespace lumaskop {

void LayerListModel::show_areas_of(const AppState* state) {
  areas_of_ = state;
  // The signal covers every column from kAreaColumn through kIslandColumn on all rows. With no
  // rows, rowCount() - 1 would make an invalid index, so nothing is sent.
  if (!snapshot_.rows.empty())
    emit dataChanged(index(0, kAreaColumn), index(rowCount() - 1, kIslandColumn));
}

void LayerListModel::areas_changed(std::size_t first, std::size_t count) {
  // The range is clamped to the rows held. For example, first 10 and count 5 with 12 rows gives
  // end 12, which signals rows 10 and 11. A first at or past the row count signals nothing.
  const std::size_t end = std::min(first + count, snapshot_.rows.size());
  if (end <= first) return;
  emit dataChanged(index(static_cast<int>(first), kAreaColumn),
                   index(static_cast<int>(end) - 1, kIslandColumn));
}

std::string_view LayerListModel::unknown_areas() const {
  return areas_of_ != nullptr ? unknown_areas_line(areas_of_->header) : std::string_view();
}

std::uint64_t LayerListModel::grey_sum(std::size_t row) const {
  return areas_of_ != nullptr ? layer_grey_sum(*areas_of_, row) : kGreySumUnknown;
}

double LayerListModel::area_mm2(std::size_t row) const {
  return areas_of_ != nullptr ? known_area_mm2(*areas_of_, row) : std::nan("");
}

std::string LayerListModel::area_text(std::size_t row) const {
  return areas_of_ != nullptr ? area_cell_text(*areas_of_, row) : "...";
}

std::string LayerListModel::island_text(std::size_t row) const {
  return areas_of_ != nullptr ? island_cell_text(areas_of_->islands, row) : "...";
}

std::uint32_t LayerListModel::island_count(std::size_t row) const {
  // A row past the island counts also reads as unknown, so counts shorter than the list are safe
  // to query.
  if (areas_of_ == nullptr || row >= areas_of_->islands.counts.size()) return kIslandsUnknown;
  return areas_of_->islands.counts[row];
}

}  // namespace lumaskop
