#pragma once
// The main window's own kinds of widget: a button that Enter presses, the layer list's table
// and the client area that holds the controls.

#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QWidget>
#include <array>
#include <functional>
#include <utility>

#include "ui/layer_list_model.h"

class QKeyEvent;
class QMouseEvent;
class QResizeEvent;

namespace lumaskop {

// A push button that Return and Enter press as well as Space, as on every desktop, without
// becoming a default button (which some styles would draw with a thicker frame).
class PushButton final : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// The layer list's column titles: a title wraps at its spaces onto a second line when its
// column is narrower than the title, and the header is always two lines tall for that.
class ListHeader final : public QHeaderView {
 public:
  explicit ListHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}
  QSize sizeHint() const override;

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logical_index) const override;
};

// The layer list: Home and End go to the first and the last layer (a table would go to the
// first and last column of the row), and the columns share the width the list has beyond
// their own.
class LayerTableView final : public QTableView {
 public:
  using QTableView::QTableView;

  // The columns' widths when the list has room for all of them; wider lists share the extra
  // width in proportion, narrower ones take width from each column in proportion down to
  // what its title (and least, for its cells) needs, and scroll only below that.
  void set_base_widths(const std::array<int, kListColumnCount>& widths,
                       const std::array<int, kListColumnCount>& least = {});
  // Called when Enter is pressed on the current row or a row is double-clicked.
  void set_row_opener(std::function<void()> open) { open_row_ = std::move(open); }

 protected:
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  // A new model content may bring new column titles (another value field).
  void reset() override;

 private:
  void share_width();
  // Per column the width its title or least_widths_ needs, whichever is more.
  std::array<int, kListColumnCount> needed_widths() const;

  std::array<int, kListColumnCount> base_widths_{};
  std::array<int, kListColumnCount> least_widths_{};
  std::array<int, kListColumnCount> shared_needs_{};  // needed_widths() at the last sharing
  std::function<void()> open_row_;
};

// The area that holds the controls: at least the default client size, so that a window made
// smaller than that (or a screen smaller than the window) shows scroll bars rather than
// hiding controls. Calls back whenever its size changes so the controls follow it.
class ClientArea final : public QWidget {
 public:
  explicit ClientArea(std::function<void()> on_resize) : on_resize_(std::move(on_resize)) {}

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::function<void()> on_resize_;
};

}  // namespace lumaskop
