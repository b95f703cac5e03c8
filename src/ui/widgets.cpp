#include "ui/widgets.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionHeader>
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

QSize ListHeader::sizeHint() const {
  QSize size = QHeaderView::sizeHint();
  const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
  size.setHeight(std::max(size.height(), 2 * fontMetrics().lineSpacing() + 2 * margin + 2));
  return size;
}

void ListHeader::paintSection(QPainter* painter, const QRect& rect, int logical_index) const {
  if (!rect.isValid()) return;
  // The style draws the section without its text, which it would keep on one line.
  QStyleOptionHeader option;
  initStyleOption(&option);
  option.rect = rect;
  option.section = logical_index;
  option.position = QStyleOptionHeader::Middle;
  painter->save();
  style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
  const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, &option, this);
  painter->setPen(palette().color(QPalette::ButtonText));
  painter->setFont(font());
  painter->drawText(rect.adjusted(margin, 0, -margin, 0), kListTitleAlignment,
                    model() != nullptr
                        ? model()->headerData(logical_index, orientation()).toString()
                        : QString());
  painter->restore();
}

void LayerTableView::set_base_widths(const std::array<int, kListColumnCount>& widths,
                                     const std::array<int, kListColumnCount>& least) {
  base_widths_ = widths;
  least_widths_ = least;
  share_width();
}

void LayerTableView::reset() {
  QTableView::reset();
  // A column that would repeat the chosen field's old values is hidden while it is chosen.
  if (const auto* list = dynamic_cast<const LayerListModel*>(model())) {
    const int hidden = duplicated_column(list->snapshot().field);
    for (int column = 0; column < kListColumnCount; ++column)
      setColumnHidden(column, column == hidden);
  }
  // Only titles that need other widths than before re-share them; a list refreshed for a
  // compute keeps the widths the user dragged the columns to.
  if (needed_widths() != shared_needs_) share_width();
}

std::array<int, kListColumnCount> LayerTableView::needed_widths() const {
  std::array<int, kListColumnCount> needs{};
  if (model() == nullptr || model()->columnCount() != kListColumnCount) return least_widths_;
  const QFontMetrics metrics = horizontalHeader()->fontMetrics();
  for (int column = 0; column < kListColumnCount; ++column) {
    const auto c = static_cast<std::size_t>(column);
    // The title on one line takes the header's own hint; on two lines, split at the space
    // that leaves the longer line shortest, the margins stay the same.
    if (isColumnHidden(column)) continue;  // takes no room at all
    const QString title = model()->headerData(column, Qt::Horizontal).toString();
    const int one_line = horizontalHeader()->sectionSizeHint(column);
    const int margins = std::max(0, one_line - metrics.horizontalAdvance(title));
    int two_lines = one_line;
    for (qsizetype at = title.indexOf(QLatin1Char(' ')); at >= 0;
         at = title.indexOf(QLatin1Char(' '), at + 1)) {
      const int longer = std::max(metrics.horizontalAdvance(title.left(at)),
                                  metrics.horizontalAdvance(title.mid(at + 1)));
      two_lines = std::min(two_lines, longer + margins);
    }
    needs[c] = std::max(least_widths_[c], two_lines);
  }
  return needs;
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
  const std::array<int, kListColumnCount> needs = needed_widths();
  shared_needs_ = needs;
  // A column never starts narrower than its title needs.
  std::array<int, kListColumnCount> base{};
  std::array<int, kListColumnCount> spare{};  // what a column can give before it reaches its need
  int total = 0;
  int total_spare = 0;
  for (std::size_t c = 0; c < base.size(); ++c) {
    if (isColumnHidden(static_cast<int>(c))) continue;
    base[c] = std::max(base_widths_[c], needs[c]);
    spare[c] = base[c] - needs[c];
    total += base[c];
    total_spare += spare[c];
  }
  if (total <= 0) return;
  const int room = viewport()->width();
  // Wider than the columns: each gets a share of the extra width in proportion to its own.
  // Narrower: each gives up width in proportion to what it can spare, down to its need; below
  // that the list scrolls.
  const int extra = std::max(0, room - total);
  const int missing = std::min(total_spare, std::max(0, total - room));
  // Shares are cut from running sums, so that they add up exactly (the columns fill the list)
  // and no column gives more than it can spare.
  long long base_so_far = 0, spare_so_far = 0;
  int given = 0;
  for (int column = 0; column < kListColumnCount; ++column) {
    const auto c = static_cast<std::size_t>(column);
    base_so_far += base[c];
    spare_so_far += spare[c];
    int change = 0;
    if (extra > 0) change = static_cast<int>(extra * base_so_far / total) - given;
    else if (missing > 0) change = static_cast<int>(missing * spare_so_far / total_spare) - given;
    given += change;
    if (isColumnHidden(column)) continue;
    horizontalHeader()->resizeSection(column, extra > 0 ? base[c] + change : base[c] - change);
  }
}

void ClientArea::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  on_resize_();
}

}  // namespace lumaskop
