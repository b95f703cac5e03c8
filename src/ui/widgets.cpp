#include "ui/widgets.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <algorithm>
#include <cstddef>

namespace lumaskop {

void PushButton::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    click();
    return;
  }
  QPushButton::keyPressEvent(event);
}

void LayerTableView::set_base_widths(const std::array<int, kListColumnCount>& widths) {
  base_widths_ = widths;
  share_width();
}

QModelIndex LayerTableView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  if (model() == nullptr || model()->rowCount() == 0)
    return QTableView::moveCursor(action, modifiers);
  if (action == MoveHome) return model()->index(0, 0);
  if (action == MoveEnd) return model()->index(model()->rowCount() - 1, 0);
  return QTableView::moveCursor(action, modifiers);
}

void LayerTableView::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && open_row_ && currentIndex().isValid() &&
      (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    open_row_();
    return;
  }
  QTableView::keyPressEvent(event);
}

void LayerTableView::mouseDoubleClickEvent(QMouseEvent* event) {
  QTableView::mouseDoubleClickEvent(event);
  if (open_row_ && event->button() == Qt::LeftButton &&
      indexAt(event->position().toPoint()).isValid())
    open_row_();
}

bool LayerTableView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::Resize) share_width();
  return QTableView::viewportEvent(event);
}

void LayerTableView::share_width() {
  int total = 0;
  for (int w : base_widths_) total += w;
  if (total <= 0) return;
  const int extra = std::max(0, viewport()->width() - total);
  int given = 0;
  for (int column = 0; column < kListColumnCount; ++column) {
    const int base = base_widths_[static_cast<std::size_t>(column)];
    // Each column gets a share of the extra width in proportion to its own; the last one
    // takes what rounding left over, so that together they fill the list exactly.
    const int share = column + 1 < kListColumnCount
                          ? static_cast<int>(static_cast<long long>(extra) * base / total)
                          : extra - given;
    given += share;
    horizontalHeader()->resizeSection(column, base + share);
  }
}

void ClientArea::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  on_resize_();
}

}  // namespace lumaskop
