#pragma once
// The layer list's table model.

#include <QAbstractTableModel>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/views.h"
#include "app/window_port.h"

namespace lumaskop {

// The list's columns: the layer rows' own, then each layer's cured area and its islands.
inline constexpr int kListColumnCount = kLayerColumnCount + 2;
inline constexpr int kAreaColumn = kLayerColumnCount;
inline constexpr const char* kAreaColumnTitle = "Flaeche (mm2)";
inline constexpr int kAreaColumnWidth = 100;
inline constexpr int kIslandColumn = kLayerColumnCount + 1;
inline constexpr const char* kIslandColumnTitle = "Inseln";
inline constexpr int kIslandColumnWidth = 60;
// The column titles' alignment: left, and wrapped onto a second line when a column is
// narrower than its title.
inline constexpr Qt::Alignment kListTitleAlignment = Qt::Alignment::fromInt(
    (Qt::AlignLeft | Qt::AlignVCenter).toInt() | static_cast<Qt::Alignment::Int>(Qt::TextWordWrap));

// The column that shows the same values as the chosen field's old column while field is
// shown (the off time's, the PWM's), or -1; the list hides it then.
int duplicated_column(LayerField field);

// A read-only table over a snapshot of the layer rows that the model owns. Cell texts are
// formatted only when a view asks for them, so a list of 100,000 layers costs one copy of
// the rows and nothing per cell until it is drawn.
class LayerListModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit LayerListModel(QObject* parent = nullptr);

  // Replaces every row at once; attached views reset their selection and scroll position.
  void set_snapshot(LayerListSnapshot snapshot);
  // The rows currently shown.
  const LayerListSnapshot& snapshot() const { return snapshot_; }

  // The state whose areas the area column shows (the loaded job's, which stays alive until
  // the next one); nullptr: no job, every area cell "...".
  void show_areas_of(const AppState* state);
  // The walk has learnt the areas of rows [first, first + count).
  void areas_changed(std::size_t first, std::size_t count);
  // The state shown, or nullptr.
  const AppState* area_state() const { return areas_of_; }
  // Why no area of the job can be known (its header gives a pixel no size), or "".
  std::string_view unknown_areas() const;
  // Row's grey sum, kGreySumUnknown or kGreySumDamaged.
  std::uint64_t grey_sum(std::size_t row) const;
  // Row's area in mm2 once known; NaN while unknown, for a layer not read, and when
  // unknown_areas() says why.
  double area_mm2(std::size_t row) const;
  // What the area cell of row shows: "..." until known, "-" for a layer not read and for
  // every layer when no area can be known.
  std::string area_text(std::size_t row) const;
  // What the islands cell of row shows: the count, "" for none, "..." until known, "-" when it
  // cannot be known.
  std::string island_text(std::size_t row) const;
  // Row's island count; kIslandsUnknown or kIslandsDamaged while it is not known.
  std::uint32_t island_count(std::size_t row) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  LayerListSnapshot snapshot_;
  const AppState* areas_of_ = nullptr;
};

}  // namespace lumaskop
