// The main window's layout as a user meets it, judged from the built window alone: every
// control inside the client area, none on top of another, and Tab in reading order. The exact
// places are pinned in main_window_test.cpp; these checks hold for any table that lays the
// controls out soundly.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QRect>
#include <QScrollArea>
#include <QScrollBar>
#include <QSize>
#include <QString>
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "gui_helpers.h"
#include "model/curve_inputs.h"
#include "ui/main_window.h"

namespace lumaskop {
namespace {

using gui_testing::send_key;
using gui_testing::wait_until;

// The area curve's controls, which sit among the curve fields.
bool is_area_control(const QWidget* widget) {
  static const QString names[] = {"AreaOfLabel",  "AreaOfBox",    "AreaMinLabel",
                                  "AreaMinField", "AreaMaxLabel", "AreaMaxField"};
  return std::find(std::begin(names), std::end(names), widget->objectName()) != std::end(names);
}

// The window's controls: the client area's children that carry a control number, and the
// area curve's.
std::vector<QWidget*> controls_of(MainWindow& w) {
  std::vector<QWidget*> found;
  for (QWidget* child : w.client_area()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (child->property("controlId").isValid() || is_area_control(child)) found.push_back(child);
  return found;
}

void choose_curve(MainWindow& w, CurveType type) {
  auto* box = w.client_area()->findChild<QComboBox*>(QStringLiteral("CurveTypeBox"));
  ASSERT_NE(box, nullptr);
  box->setCurrentIndex(static_cast<int>(type));
}

std::string name_of(const QWidget* widget) { return widget->objectName().toStdString(); }

bool takes_tab(const QWidget* widget) {
  return widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus);
}

// The controls Tab should reach, in reading order: rows from top to bottom, each from left to
// right. Two controls share a row when their tops lie within half the shorter one's height.
std::vector<std::vector<QWidget*>> reading_rows(const std::vector<QWidget*>& controls) {
  std::vector<QWidget*> sorted;
  for (QWidget* c : controls)
    if (takes_tab(c)) sorted.push_back(c);
  std::sort(sorted.begin(), sorted.end(), [](const QWidget* a, const QWidget* b) {
    return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
  });
  std::vector<std::vector<QWidget*>> rows;
  for (QWidget* c : sorted) {
    if (!rows.empty()) {
      const QWidget* first = rows.back().front();
      if (std::abs(c->y() - first->y()) * 2 < std::min(c->height(), first->height())) {
        rows.back().push_back(c);
        continue;
      }
    }
    rows.push_back({c});
  }
  for (auto& row : rows)
    std::sort(row.begin(), row.end(),
              [](const QWidget* a, const QWidget* b) { return a->x() < b->x(); });
  return rows;
}

// At the default size and in a larger window, each control lies inside the client area and
// no two visible controls share a pixel.
TEST(WindowLayoutSoundness, ControlsLieInsideTheClientAreaWithoutOverlapping) {
  struct Case {
    const char* name;
    QSize extra;  // beyond the default client size
    CurveType curve;
  };
  const Case cases[] = {{"default size", QSize(0, 0), CurveType::Linear},
                        {"larger window", QSize(240, 180), CurveType::Linear},
                        {"area curve", QSize(0, 0), CurveType::Area},
                        {"steps curve", QSize(0, 0), CurveType::Steps}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MainWindow w;
    choose_curve(w, c.curve);
    w.resize(w.default_client_size() + c.extra);
    w.show();
    ASSERT_TRUE(wait_until([&] { return w.client_area()->size() == w.size(); }));
    const std::vector<QWidget*> controls = controls_of(w);
    // And the layer button, the two backup buttons and the area curve's six.
    ASSERT_EQ(controls.size(), MainWindow::kControlCount + 3 + 6);
    const QRect client = w.client_area()->rect();
    for (std::size_t i = 0; i < controls.size(); ++i) {
      const QWidget* a = controls[i];
      SCOPED_TRACE(name_of(a));
      EXPECT_FALSE(a->geometry().isEmpty());
      EXPECT_TRUE(client.contains(a->geometry()))
          << "client " << client.width() << "x" << client.height();
      if (!a->isVisible()) continue;
      for (std::size_t j = i + 1; j < controls.size(); ++j) {
        const QWidget* b = controls[j];
        if (b->isVisible()) {
          EXPECT_FALSE(a->geometry().intersects(b->geometry())) << name_of(b);
        }
      }
    }
  }
}

// A window manager on a scaled screen sizes windows in whole steps of device pixels and may
// give the window a pixel or two less than it asked for: that shows no scroll bar, and every
// control still lies inside.
TEST(WindowLayoutSoundness, APixelShortOfTheDefaultSizeShowsNoScrollBar) {
  for (const QSize short_by : {QSize(0, 1), QSize(1, 0), QSize(2, 2)}) {
    SCOPED_TRACE(std::to_string(short_by.width()) + "x" + std::to_string(short_by.height()));
    MainWindow w;
    w.show();
    const QSize want = w.default_client_size() - short_by;
    w.resize(want);
    ASSERT_TRUE(wait_until([&] { return w.size() == want && w.client_area()->size() == want; }));
    auto* scroll = w.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    const QRect client = w.client_area()->rect();
    for (const QWidget* c : controls_of(w)) {
      EXPECT_TRUE(client.contains(c->geometry())) << name_of(c);
    }
  }
}

// Tab from the first control visits every control that takes Tab in reading order, starting
// with the buttons along the top, and comes back round to the first; with the area curve
// chosen its controls take their turn in their rows.
class TabOrder : public ::testing::TestWithParam<CurveType> {};

TEST_P(TabOrder, VisitsControlsInReadingOrder) {
  MainWindow w;
  choose_curve(w, GetParam());
  w.show();
  w.activateWindow();
  ASSERT_TRUE(wait_until([&] { return w.isActiveWindow(); }));

  const std::vector<std::vector<QWidget*>> rows = reading_rows(controls_of(w));
  ASSERT_FALSE(rows.empty());
  ASSERT_EQ(rows.front().size(), 6u) << "six buttons along the top";
  for (const QWidget* top : rows.front()) EXPECT_NE(qobject_cast<const QPushButton*>(top), nullptr);
  std::vector<std::string> want;
  for (const auto& row : rows)
    for (const QWidget* c : row) want.push_back(name_of(c));
  want.push_back(want.front());

  QWidget* first = rows.front().front();
  first->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(wait_until([&] { return QApplication::focusWidget() == first; }));
  std::vector<std::string> seen = {name_of(QApplication::focusWidget())};
  for (std::size_t i = 1; i < want.size(); ++i) {
    send_key(QApplication::focusWidget(), Qt::Key_Tab);
    seen.push_back(name_of(QApplication::focusWidget()));
  }
  EXPECT_EQ(seen, want);
}

INSTANTIATE_TEST_SUITE_P(WindowLayoutSoundness, TabOrder,
                         ::testing::Values(CurveType::Linear, CurveType::Area));

}  // namespace
}  // namespace lumaskop
