#pragma once
// The layer list's table model.

#include <QAbstractTableModel>

#include "app/window_port.h"

namespace lumaskop {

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

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  LayerListSnapshot snapshot_;
};

}  // namespace lumaskop
