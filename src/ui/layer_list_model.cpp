#include "ui/layer_list_model.h"

#include <algorithm>
#include <utility>

#include "analysis/areas.h"
#include "analysis/views.h"
#include "common/text.h"
#include "ui/area_walk.h"

namespace lumaskop {

int duplicated_column(LayerField field) {
  switch (field) {
    case LayerField::off_time: return 3;
    case LayerField::pwm: return 4;
    default: return -1;
  }
}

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
  return kListColumnCount;
}

QVariant LayerListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.column() < 0 ||
      index.column() >= kListColumnCount ||
      static_cast<std::size_t>(index.row()) >= snapshot_.rows.size())
    return {};
  switch (role) {
    case Qt::DisplayRole:
      if (index.column() == kAreaColumn)
        return QString::fromStdString(area_text(static_cast<std::size_t>(index.row())));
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

void LayerListModel::reset_areas(std::size_t layer_count, const SliceHeader& header) {
  header_ = header;
  unknown_areas_ = unknown_areas_line(header);
  grey_sums_.assign(layer_count, kGreySumUnknown);
  known_ = 0;
  if (!snapshot_.rows.empty())
    emit dataChanged(index(0, kAreaColumn), index(rowCount() - 1, kAreaColumn));
}

void LayerListModel::set_grey_sums(std::int32_t first, const std::vector<std::uint64_t>& sums) {
  if (first < 1 || sums.empty()) return;
  const auto begin = static_cast<std::size_t>(first - 1);
  if (begin >= grey_sums_.size()) return;
  const std::size_t n = std::min(sums.size(), grey_sums_.size() - begin);
  for (std::size_t i = 0; i < n; ++i) {
    std::uint64_t& cell = grey_sums_[begin + i];
    if (cell == kGreySumUnknown && sums[i] != kGreySumUnknown) ++known_;
    cell = sums[i];
  }
  const int last = static_cast<int>(std::min(begin + n, snapshot_.rows.size())) - 1;
  if (last >= static_cast<int>(begin))
    emit dataChanged(index(static_cast<int>(begin), kAreaColumn), index(last, kAreaColumn));
}

std::size_t LayerListModel::mark_unknown_damaged() {
  std::size_t marked = 0;
  for (std::uint64_t& cell : grey_sums_) {
    if (cell != kGreySumUnknown) continue;
    cell = kGreySumDamaged;
    ++marked;
  }
  known_ += marked;
  if (marked > 0 && !snapshot_.rows.empty())
    emit dataChanged(index(0, kAreaColumn), index(rowCount() - 1, kAreaColumn));
  return marked;
}

std::uint64_t LayerListModel::grey_sum(std::size_t row) const {
  return row < grey_sums_.size() ? grey_sums_[row] : kGreySumUnknown;
}

double LayerListModel::area_mm2(std::uint64_t sum) const { return layer_area_mm2(sum, header_); }

std::string LayerListModel::area_text(std::size_t row) const {
  if (!unknown_areas_.empty()) return "-";
  const std::uint64_t sum = grey_sum(row);
  if (sum == kGreySumUnknown) return "...";
  if (sum == kGreySumDamaged) return "-";
  return format_area(area_mm2(sum));
}

}  // namespace lumaskop
