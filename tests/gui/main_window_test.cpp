// The main window's controls, layout, views and event queue, on the offscreen platform.

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "gui_helpers.h"
#include "ui/main_window.h"

namespace lumaskop {
namespace {

using gui_testing::control;
using gui_testing::send_key;
using gui_testing::wait_until;

// How a control follows a larger window: x and y each keep (K), move with the right or
// bottom edge (M), or grow (G).
enum Follows { KK, MK, MM, MG, GG };

// One row of the expected layout: the number control(w, id) finds, the object name, the Qt class,
// the place and size at a layout scale of 1, the first visible text and how the control follows a
// larger window. Both layout tests read every row, so a row added here is checked for place, kind,
// text and resizing at once.
struct ControlCase {
  int id;
  const char* name;
  const char* kind;  // Qt class the control must be
  // In pixels at a scale of 1; the tests multiply each by the window's scale (logical DPI / 96)
  // before comparing.
  int x, y, width, height;
  const char* text;  // initial text of buttons, labels and fields
  Follows follows;
};

// Twenty-seven rows in no particular id order; the layer window's button and the two backup
// buttons carry control numbers too but have no row, so the count test adds them by hand.
const ControlCase kControlCases[] = {
    {3, "OpenButton", "QPushButton", 10, 10, 160, 26, "GOO-Datei oeffnen...", KK},
    {4, "ReportButton", "QPushButton", 180, 10, 200, 26, "Report als CSV exportieren", KK},
    {1, "LayerList", "QTableView", 10, 46, 560, 520, "", GG},
    {2, "SummaryPanel", "QPlainTextEdit", 580, 46, 390, 230, "", MG},
    {25, "label25", "QLabel", 580, 290, 128, 20, "Wert:", MM},
    {24, "ValueFieldBox", "QComboBox", 712, 286, 248, 22, "Belichtung (s)", MM},
    {18, "label18", "QLabel", 580, 317, 128, 20, "Kurventyp:", MM},
    {5, "CurveTypeBox", "QComboBox", 712, 314, 248, 24, "Linear (Start -> Ende)", MM},
    {13, "label13", "QLabel", 580, 346, 128, 20, "Startzeit (s):", MM},
    {6, "StartTimeField", "QLineEdit", 712, 344, 80, 22, "35.0", MM},
    {14, "label14", "QLabel", 580, 372, 128, 20, "Endzeit (s):", MM},
    {7, "EndTimeField", "QLineEdit", 712, 370, 80, 22, "4.0", MM},
    {15, "label15", "QLabel", 580, 398, 128, 20, "Von Schicht:", MM},
    {8, "FromLayerField", "QLineEdit", 712, 396, 80, 22, "1", MM},
    {16, "label16", "QLabel", 580, 424, 128, 20, "Bis Schicht:", MM},
    {9, "ToLayerField", "QLineEdit", 712, 422, 80, 22, "260", MM},
    {17, "label17", "QLabel", 580, 450, 128, 20, "Gamma:", MM},
    {10, "GammaField", "QLineEdit", 712, 448, 80, 22, "1.0", MM},
    {22, "label22", "QLabel", 805, 450, 60, 20, "Stufen:", MM},
    {21, "StepsField", "QLineEdit", 875, 448, 80, 22, "5", MM},
    {11, "ComputeButton", "QPushButton", 580, 514, 380, 28, "Kurve berechnen (Vorschau in Liste)",
     MM},
    {12, "PatchButton", "QPushButton", 580, 550, 380, 32, "In GOO-Datei schreiben (mit Backup)",
     MM},
    {19, "HintText", "QLabel", 580, 592, 390, 48,
     "Hinweis: 'Kurve berechnen' aendert nur die Vorschau (Spalte\n'Belichtung neu'). Erst 'In "
     "GOO-Datei schreiben' patcht die\nDatei tatsaechlich - vorher wird automatisch ein Backup "
     "angelegt.",
     MM},
    {20, "ChartButton", "QPushButton", 390, 10, 120, 26, "Diagramm...", KK},
    {27, "LoadRecipeButton", "QPushButton", 670, 10, 145, 26, "Rezept laden...", MK},
    {26, "SaveRecipeButton", "QPushButton", 825, 10, 145, 26, "Rezept speichern...", MK},
    {28, "PendingText", "QLabel", 580, 474, 390, 36, "", MM},
};

// Where a control of the table belongs in client coordinates when the client area is dx, dy
// pixels larger than the default.
// A control's height at the default client size: the hint text is as tall as its text needs
// where the font makes it taller than the table says.
int default_height(const ControlCase& c, MainWindow& w) {
  // Every control but the hint text (19) keeps its table height, scaled.
  if (c.id != 19) return w.scaled(c.height);
  // The hint takes the larger of its scaled table height and the height its text needs when
  // wrapped at its scaled width, so at a scale of 1 a font that needs 60 pixels gives 60 rather
  // than 48.
  return std::max(w.scaled(c.height), control(w, c.id)->heightForWidth(w.scaled(c.width)));
}

// Starts from the default-size rectangle, then applies the Follows rule; dx and dy are not scaled.
// Example at scale 1 with dx 300, dy 200: the summary (MG) goes from 580,46 390x230 to 880,46
// 390x430, and the list (GG) from 560x520 to 860x720.
QRect expected_place(const ControlCase& c, MainWindow& w, int dx, int dy) {
  QRect r(w.scaled(c.x), w.scaled(c.y), w.scaled(c.width), default_height(c, w));
  switch (c.follows) {
    case KK: break;
    case MK: r.translate(dx, 0); break;
    case MM: r.translate(dx, dy); break;
    case MG:
      r.translate(dx, 0);
      r.setHeight(r.height() + dy);
      break;
    case GG: r.setSize(r.size() + QSize(dx, dy)); break;
  }
  return r;
}

// The text a user sees in each kind of control: a combo box gives its current item, and any other
// kind (the table view) gives an empty string, which matches the "" in the table.
QString visible_text(QWidget* w) {
  if (auto* b = qobject_cast<QPushButton*>(w)) return b->text();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
  if (auto* p = qobject_cast<QPlainTextEdit*>(w)) return p->toPlainText();
  return {};
}

// Null when the control is missing or not a QTableView; callers check before use.
QTableView* layer_list(MainWindow& w) {
  return qobject_cast<QTableView*>(control(w, kLayerListId));
}

// The exposure argument fills the row's value field; preview is the number the "Belichtung neu"
// column shows once the snapshot's preview is valid.
LayerRow make_row(std::int32_t number, float z, float exposure, float off, std::int16_t pwm,
                  float preview) {
  LayerRow row;
  row.layer_number = number;
  row.z = z;
  row.value = exposure;
  row.off_time = off;
  row.pwm = pwm;
  row.preview = preview;
  return row;
}

// Display-role text of one cell, as the list shows it.
std::string cell(QAbstractItemModel* model, int row, int column) {
  return model->data(model->index(row, column)).toString().toStdString();
}

TEST(MainWindowLayout, EveryControlHasItsNumberKindPlaceAndFirstText) {
  MainWindow w;
  // The scale the window itself uses for every table number below.
  const double scale = w.layout_scale();
  const QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  EXPECT_DOUBLE_EQ(scale, screen->logicalDotsPerInch() / 96.0);
  // Scales a table number the way the test expects, rounding to nearest with halves away from
  // zero: 26 at scale 1.25 is 32.5, which gives 33.
  auto px = [scale](int v) { return static_cast<int>(std::lround(v * scale)); };

  // Counts every descendant widget with a controlId property, so an extra or lost control changes
  // the total even if it has no row in the table.
  int controls = 0;
  for (QWidget* child : w.findChildren<QWidget*>())
    if (child->property("controlId").isValid()) ++controls;
  // The table's twenty-seven, the layer window's button and the two backup buttons.
  EXPECT_EQ(controls, 30);

  for (const ControlCase& c : kControlCases) {
    SCOPED_TRACE(c.name);
    QWidget* widget = control(w, c.id);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->objectName().toStdString(), c.name);
    EXPECT_TRUE(widget->inherits(c.kind)) << widget->metaObject()->className();
    // Each control sits directly in the client area, the widget the scroll area moves and
    // stretches.
    EXPECT_EQ(widget->parentWidget(), w.client_area());
    // The exact rectangle, so w.scaled must round as px does for every number in the table.
    EXPECT_EQ(widget->geometry(), QRect(px(c.x), px(c.y), px(c.width), default_height(c, w)));
    EXPECT_EQ(visible_text(widget).toStdString(), c.text);
    // Labels show their text as given: plain text, wrapped, top-left, with no buddy and no frame.
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      // "&" shows literally and marks no shortcut; text wraps at the control's width.
      EXPECT_EQ(label->textFormat(), Qt::PlainText);
      EXPECT_TRUE(label->wordWrap());
      EXPECT_EQ(label->alignment(), Qt::AlignLeft | Qt::AlignTop);
      EXPECT_EQ(label->buddy(), nullptr);
      EXPECT_EQ(label->frameShape(), QFrame::NoFrame);
    }
    // No button has a mnemonic, so its text in the table is exactly what shows.
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
      EXPECT_TRUE(button->shortcut().isEmpty());
      EXPECT_FALSE(button->text().contains(QLatin1Char('&')));
    }
    // Line edits take any text, with no validator or mask; the computation parses it later.
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      EXPECT_EQ(edit->validator(), nullptr);
      EXPECT_EQ(edit->inputMask(), QString());
      EXPECT_TRUE(edit->hasFrame());
      EXPECT_FALSE(edit->isReadOnly());
      EXPECT_TRUE(edit->alignment() & Qt::AlignLeft);
    }
  }

  // The hint text shows whole and keeps a margin to the bottom edge; the client area is
  // taller than 650 only when the font needs it.
  QWidget* hint = control(w, 19);
  // The hint is never cut off: its height is at least what its wrapped text needs at its width.
  EXPECT_GE(hint->height(), hint->heightForWidth(hint->width()));
  // bottom() is the last pixel row, so +1 is the edge below it, and 2 scaled pixels are kept as a
  // margin. At scale 1 with a 48-pixel hint: 592 + 48 + 2 = 642, under 650, so the height is 650;
  // a 60-pixel hint would give 654.
  EXPECT_EQ(w.default_client_size().height(),
            std::max(px(650), hint->geometry().bottom() + 1 + px(2)));
  EXPECT_LT(hint->geometry().bottom() + 1, w.default_client_size().height());
  EXPECT_EQ(w.default_client_size().width(), px(980));
}

TEST(MainWindowLayout, FrameTitleAndSize) {
  MainWindow w;
  EXPECT_EQ(w.windowTitle().toStdString(), "Lumaskop v6");

  // A window with a title, system menu and close button but no minimize or maximize button and not
  // frameless.
  const Qt::WindowFlags flags = w.windowFlags();
  for (Qt::WindowType hint : {Qt::Window, Qt::CustomizeWindowHint, Qt::WindowTitleHint,
                              Qt::WindowSystemMenuHint, Qt::WindowCloseButtonHint})
    EXPECT_TRUE(flags.testFlag(hint)) << hint;
  for (Qt::WindowType hint : {Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint,
                              Qt::FramelessWindowHint, Qt::MSWindowsFixedSizeDialogHint})
    EXPECT_FALSE(flags.testFlag(hint)) << hint;

  // The window opens inside the screen's available area with room for its frame: at the
  // default client size along an axis where that fits, otherwise as large as fits (the
  // offscreen screen is 800 pixels wide, narrower than the window). It can be made as small
  // as 640x480 and larger freely.
  const QSize client = w.default_client_size();
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // The style's title bar height stands in for the frame's top when the test checks that the frame
  // fits vertically.
  const int title = w.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &w);
  // These two assertions state what the offscreen screen must be for the checks below to mean
  // anything: too narrow for the window, tall enough for it with room for a frame.
  ASSERT_LT(area.width(), client.width()) << "the test expects a screen narrower than the window";
  ASSERT_GT(area.height(), client.height() + 2 * title);
  // Narrowed to fit the area less the frame's side borders, but by less than 20 pixels.
  EXPECT_LT(w.width(), area.width());
  EXPECT_GT(w.width(), area.width() - 20);
  // The height fits, so it stays at the default client height.
  EXPECT_EQ(w.height(), client.height());
  // Unscaled minimum; there is no maximum.
  EXPECT_EQ(w.minimumSize(), QSize(640, 480));
  EXPECT_EQ(w.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
  // The position given is the frame's: inside the area, centred where there is room.
  EXPECT_EQ(w.pos().x(), area.left());
  // Tall enough, so the frame is centred vertically and stays below the top.
  EXPECT_GT(w.pos().y(), area.top());
  EXPECT_LE(w.pos().y() + title + w.height(), area.bottom() + 1);
}

// fitted_client_size shrinks the client along each axis on its own, only where client plus frame
// would overflow the available area.
TEST(MainWindowLayout, ClientSizeFitsTheScreenFrameIncluded) {
  struct Case {
    const char* name;
    QSize client, frame_extra;
    QRect area;
    QSize want;
  };
  // fits: 982x680 lies inside 1920x1050, unchanged. exactly fits: client plus frame equals the
  // area, still unchanged, so the check is at most, not less than. scale 2: 640-2 = 638 and 385-20
  // = 365. 800x600: 798x570. too high only: the width stays 980, height 660-30 = 630. no screen:
  // an empty area leaves the client as asked.
  const Case cases[] = {
      {"fits", {980, 650}, {2, 30}, {0, 0, 1920, 1050}, {980, 650}},
      {"exactly fits", {980, 650}, {2, 30}, {0, 0, 982, 680}, {980, 650}},
      // QT_SCALE_FACTOR=2 on 1280x800 with a 30-pixel panel: 640x385 device-independent.
      {"scale 2 on 1280x800", {980, 650}, {2, 20}, {0, 15, 640, 385}, {638, 365}},
      {"800x600", {980, 650}, {2, 30}, {0, 0, 800, 600}, {798, 570}},
      {"too high only", {980, 650}, {2, 30}, {0, 0, 1280, 660}, {980, 630}},
      {"no screen", {980, 650}, {2, 30}, {}, {980, 650}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QSize got = fitted_client_size(c.client, c.frame_extra, c.area);
    EXPECT_EQ(got, c.want);
    // An empty area is invalid, so no position is checked for it.
    if (c.area.isValid()) {
      // Whatever size is fitted, the frame placed by initial_frame_position must lie wholly inside
      // the area.
      const QRect frame(initial_frame_position(got + c.frame_extra, c.area), got + c.frame_extra);
      EXPECT_TRUE(c.area.contains(frame));
    }
  }
}

// initial_frame_position handles each axis on its own: where the frame fits it is centred with the
// remainder halved, otherwise it is pinned to the screen's left or top edge.
TEST(MainWindowLayout, FrameIsCentredOrPinnedToTheScreenCorner) {
  struct Case {
    const char* name;
    QSize frame;
    QRect screen;
    QPoint want;
  };
  // fits: (1920-980)/2 = 470 and (1080-680)/2 = 200. With offset: 1920 + (1280-980)/2 = 2070 and
  // 40 + (1000-680)/2 = 200. A remainder of 1 halves to 0. too wide only: x is pinned at 10, y is
  // 20 + 160 = 180. too high only: x = 150, y is pinned at 0. A 660-pixel area holds the 650
  // client but not the 680 frame, so y is pinned.
  const Case cases[] = {
      {"fits", {980, 680}, {0, 0, 1920, 1080}, {470, 200}},
      {"screen with offset", {980, 680}, {1920, 40, 1280, 1000}, {2070, 200}},
      {"odd remainder rounds down", {980, 680}, {0, 0, 981, 681}, {0, 0}},
      {"larger than screen", {1960, 1330}, {0, 0, 1920, 1050}, {0, 0}},
      {"larger than a screen with offset", {980, 680}, {100, 30, 800, 600}, {100, 30}},
      {"too wide only", {980, 680}, {10, 20, 800, 1000}, {10, 180}},
      {"too high only", {980, 680}, {0, 0, 1280, 600}, {150, 0}},
      {"client fits, frame does not", {980, 680}, {0, 0, 1280, 660}, {150, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(initial_frame_position(c.frame, c.screen), c.want);
  }
}

TEST(MainWindowLayout, ControlsFollowTheWindowSize) {
  MainWindow w;
  w.show();
  // Geometry only settles after the window is shown.
  ASSERT_TRUE(wait_until([&] { return w.isVisible(); }));
  // Lets the window fit itself into the screen once its frame is known, before the test
  // sizes it.
  QCoreApplication::processEvents();
  const QSize client = w.default_client_size();
  // The scroll area whose viewport holds the client area; the checks below need both.
  auto* scroll = w.findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  // The scroll area itself takes no focus, so Tab never stops on it.
  EXPECT_EQ(scroll->focusPolicy(), Qt::NoFocus);

  struct Case {
    const char* name;
    int dx, dy;  // window size minus the default client size
  };
  const Case cases[] = {
      {"default", 0, 0},  {"larger", 300, 200},      {"wider", 250, 0},
      {"taller", 0, 180}, {"back to default", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w.resize(client + QSize(c.dx, c.dy));
    // Settled once the client area and the viewport both fill the whole window, meaning no scroll
    // bar has taken room.
    ASSERT_TRUE(wait_until([&] {
      return w.client_area()->size() == w.size() && scroll->viewport()->size() == w.size();
    }));
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
    for (const ControlCase& k : kControlCases) {
      SCOPED_TRACE(k.name);
      // Each control must sit where its Follows rule puts it, and returning to the default size
      // must restore every place.
      EXPECT_EQ(control(w, k.id)->geometry(), expected_place(k, w, c.dx, c.dy));
    }
  }

  // Smaller than the default: the controls keep their places and the window scrolls to them.
  w.setMinimumSize(0, 0);
  // Smaller than the default along both axes, so both scroll bars must appear.
  w.resize(client - QSize(w.scaled(300), w.scaled(200)));
  ASSERT_TRUE(wait_until([&] { return scroll->verticalScrollBar()->isVisible(); }));
  EXPECT_TRUE(scroll->horizontalScrollBar()->isVisible());
  // The client area keeps its default size instead of shrinking; the scroll area scrolls over it.
  EXPECT_EQ(w.client_area()->size(), client);
  for (const ControlCase& k : kControlCases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(control(w, k.id)->geometry(), expected_place(k, w, 0, 0));
  }
  w.activateWindow();
  ASSERT_TRUE(wait_until([&] { return w.isActiveWindow(); }));
  QWidget* patch = control(w, kPatchButtonId);
  // Tab from the compute button lands on the patch button, per the tab order below.
  control(w, kComputeButtonId)->setFocus(Qt::TabFocusReason);
  send_key(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), patch);
  // mapTo passes through the scrolled viewport, so this is where the button shows in the window.
  // At scale 1 the window is 450 high and the button's bottom is at 582, so it fits only if
  // focusing it scrolled the view.
  const QRect shown(patch->mapTo(&w, QPoint(0, 0)), patch->size());
  EXPECT_TRUE(w.rect().contains(shown)) << "focused button scrolled into view";
}

// Tab follows what the eye sees: the three buttons along the top, then the list, then the
// right-hand column from top to bottom.
TEST(MainWindowLayout, TabVisitsFocusableControlsInCreationOrder) {
  MainWindow w;
  w.show();
  w.activateWindow();
  ASSERT_TRUE(wait_until([&] { return w.isActiveWindow(); }));

  // Fifteen controls, then Tab wraps back to the first. Labels, the summary and the gamma and
  // steps fields are not in the cycle while the default linear curve is chosen; the steps field is
  // disabled then.
  const std::vector<std::string> forward = {
      "OpenButton",       "ReportButton",     "ChartButton",  "LayerButton",
      "LoadRecipeButton", "SaveRecipeButton", "LayerList",    "ValueFieldBox",
      "CurveTypeBox",     "StartTimeField",   "EndTimeField", "FromLayerField",
      "ToLayerField",     "ComputeButton",    "PatchButton",  "OpenButton"};

  control(w, kOpenButtonId)->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(wait_until([&] { return QApplication::focusWidget() == control(w, kOpenButtonId); }));
  std::vector<std::string> seen = {QApplication::focusWidget()->objectName().toStdString()};
  // Fifteen Tabs; the last must wrap from the patch button back to the open button.
  for (std::size_t i = 1; i < forward.size(); ++i) {
    send_key(QApplication::focusWidget(), Qt::Key_Tab);
    seen.push_back(QApplication::focusWidget()->objectName().toStdString());
  }
  EXPECT_EQ(seen, forward);

  // Starts on the open button reached by the wrap, so Shift+Tab fifteen times must give the
  // forward list reversed.
  std::vector<std::string> backward = {QApplication::focusWidget()->objectName().toStdString()};
  for (std::size_t i = 1; i < forward.size(); ++i) {
    // Shift+Tab arrives as Key_Backtab with the Shift modifier.
    send_key(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    backward.push_back(QApplication::focusWidget()->objectName().toStdString());
  }
  EXPECT_EQ(backward, std::vector<std::string>(forward.rbegin(), forward.rend()));

  // The labels cannot be focused even when asked directly; the summary only by a click
  // (so that its text can be copied), never by Tab.
  for (int id : {13, 14, 15, 16, 17, 18, 19, 22}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(control(w, id)->focusPolicy(), Qt::NoFocus);
  }
  EXPECT_EQ(control(w, kSummaryPanelId)->focusPolicy(), Qt::ClickFocus);
}

TEST(MainWindowLayout, CurveTypeBoxOffersFiveFixedItems) {
  MainWindow w;
  auto* box = qobject_cast<QComboBox*>(control(w, kCurveTypeBoxId));
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(box->isEditable());
  // Exactly five items in fixed order; the box index also serves as the CurveType value elsewhere
  // in these tests.
  ASSERT_EQ(box->count(), 5);
  EXPECT_EQ(box->itemText(0).toStdString(), "Linear (Start -> Ende)");
  EXPECT_EQ(box->itemText(1).toStdString(), "Gamma / Exponentiell");
  EXPECT_EQ(box->itemText(2).toStdString(), "Aus TXT-Datei laden (Schicht-Nr., Zeit je Zeile)");
  EXPECT_EQ(box->itemText(3).toStdString(), "Stufen (gleich breite Baender)");
  EXPECT_EQ(box->itemText(4).toStdString(), "Nach Flaeche");
  // All five items show in the popup without scrolling.
  EXPECT_GE(box->maxVisibleItems(), 5);
  // inputs() reads the box's current choice each time it is called, so a change shows at once.
  EXPECT_EQ(w.inputs().curve, CurveType::Linear);
  box->setCurrentIndex(2);
  EXPECT_EQ(w.inputs().curve, CurveType::FromTextFile);
  box->setCurrentIndex(1);
  EXPECT_EQ(w.inputs().curve, CurveType::Gamma);
}

// The steps field takes input only while the steps curve is chosen; its text is read as typed.
TEST(MainWindowLayout, StepsFieldIsEnabledOnlyForTheStepsCurve) {
  MainWindow w;
  auto* box = qobject_cast<QComboBox*>(control(w, kCurveTypeBoxId));
  auto* steps = qobject_cast<QLineEdit*>(control(w, kStepsFieldId));
  QWidget* label = control(w, kStepsLabelId);
  ASSERT_NE(box, nullptr);
  ASSERT_NE(steps, nullptr);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(w.inputs().steps, "5");
  // Goes back and forth so enabling must follow every change, not only the first; index 3 is the
  // steps curve.
  for (int type : {0, 1, 2, 3, 1, 3, 0}) {
    SCOPED_TRACE(type);
    box->setCurrentIndex(type);
    EXPECT_EQ(steps->isEnabled(), type == 3);
    EXPECT_EQ(label->isEnabled(), type == 3);
  }
  steps->setText(QStringLiteral(" 12 "));
  // Spaces are kept; the text is not trimmed or parsed here.
  EXPECT_EQ(w.inputs().steps, " 12 ");
}

// Whether column's title shows whole in its header section, wrapped at spaces where needed.
bool title_fits(QHeaderView* header, int column) {
  // The header leaves this margin on each side of a title.
  const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
  const QString title = header->model()->headerData(column, Qt::Horizontal).toString();
  // The room a title has: the section's width less both margins, and the header's height less two
  // pixels.
  const QRect room(0, 0, header->sectionSize(column) - 2 * margin, header->height() - 2);
  const QRect needed = header->fontMetrics().boundingRect(
      room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, title);
  // Fits only if the wrapped title needs no more than that room in both directions.
  return needed.width() <= room.width() && needed.height() <= room.height();
}

TEST(MainWindowLayout, LayerListColumnsAndBehaviour) {
  MainWindow w;
  QTableView* list = layer_list(w);
  ASSERT_NE(list, nullptr);
  QAbstractItemModel* model = list->model();
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->rowCount(), 0);
  ASSERT_EQ(model->columnCount(), 8);

  struct Column {
    const char* title;
    int width;
  };
  // Starting widths at scale 1; together they make 670 pixels, wider than the 560-pixel list, so
  // at the default size the columns shrink to fit.
  const Column columns[] = {{"Schicht", 60},        {"Z (mm)", 70}, {"Belichtung alt (s)", 130},
                            {"Off (s)", 70},        {"PWM", 50},    {"Belichtung neu (s)", 130},
                            {"Flaeche (mm2)", 100}, {"Inseln", 60}};
  QHeaderView* header = list->horizontalHeader();
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(columns[i].title);
    EXPECT_EQ(model->headerData(i, Qt::Horizontal).toString().toStdString(), columns[i].title);
    // At the default size every column fits the list, so not each keeps its full width; each
    // still shows its whole title (see ColumnsShareTheListsWidthAndZShowsSixDigits).
    EXPECT_TRUE(title_fits(header, i));
    // Each column can be dragged wider or narrower by the user; none stretches by itself.
    EXPECT_EQ(header->sectionResizeMode(i), QHeaderView::Interactive);
    EXPECT_EQ(model->headerData(i, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>() &
                  Qt::AlignHorizontal_Mask,
              Qt::AlignLeft);
  }
  EXPECT_FALSE(header->isHidden());
  // Headers do not sort or move, so row order stays as the snapshot gives it.
  EXPECT_FALSE(header->sectionsClickable());
  EXPECT_FALSE(header->sectionsMovable());
  EXPECT_FALSE(header->stretchLastSection());
  EXPECT_FALSE(list->isSortingEnabled());
  EXPECT_FALSE(list->showGrid());
  EXPECT_TRUE(list->verticalHeader()->isHidden());
  // Rows keep one fixed height.
  EXPECT_EQ(list->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
  // Tab leaves the list instead of moving between its cells, which the tab order test relies on.
  EXPECT_FALSE(list->tabKeyNavigation());
  EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_EQ(list->frameShadow(), QFrame::Sunken);
  EXPECT_NE(list->frameShape(), QFrame::NoFrame);
}

TEST(MainWindowLayout, ColumnsShareTheListsWidthAndZShowsSixDigits) {
  MainWindow w;
  w.setMinimumSize(0, 0);
  w.show();
  QTableView* list = layer_list(w);
  LayerListSnapshot snapshot;
  // Z 123456.789 is the widest Z value the test demands room for.
  snapshot.rows.push_back(make_row(1, 123456.789f, 2.5f, 1.0f, 255, 0));
  w.set_layer_rows(std::move(snapshot));
  QHeaderView* header = list->horizontalHeader();
  // Measured from the model's own formatting of that Z value, so the check follows any change in
  // its format.
  const int z_text =
      list->fontMetrics().horizontalAdvance(QString::fromStdString(cell(list->model(), 0, 1)));
  // The sum of the eight section widths, compared with the list viewport below.
  auto total = [&] {
    int sum = 0;
    for (int i = 0; i < 8; ++i) sum += header->sectionSize(i);
    return sum;
  };
  struct Case {
    const char* name;
    int dx;  // window width minus the default client width
  };
  const Case cases[] = {{"default", 0}, {"wider", 400}, {"narrower", -300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w.resize(w.default_client_size() + QSize(c.dx, 0));
    ASSERT_TRUE(wait_until([&] {
      // The client area never gets narrower than the default, so at -300 it keeps the default
      // width and scrolls.
      return w.client_area()->width() == std::max(w.width(), w.default_client_size().width());
    }));
    // Lets the header lay its sections out again after the resize before widths are read.
    QCoreApplication::processEvents();
    // The columns fill the list when it is wider than they are, each by its share.
    if (list->viewport()->width() >= total()) {
      EXPECT_EQ(total(), list->viewport()->width());
    }
    // At the default size and wider, all of them fit without scrolling sideways, every title
    // whole; the list only scrolls when the window is made narrower than that.
    if (c.dx >= 0) {
      EXPECT_EQ(total(), list->viewport()->width());
      EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
    }
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(title_fits(header, i)) << i;
    // Four pixels beyond the measured text so it shows without eliding.
    EXPECT_GT(header->sectionSize(1), z_text + 4) << "Z keeps room for 123456.789";
    // Widths are shared in proportion to starting widths: 130 against 70 here, and the area
    // column's 100 against PWM's 50.
    EXPECT_GT(header->sectionSize(2), header->sectionSize(3)) << "wider columns get more";
    EXPECT_GT(header->sectionSize(kAreaColumn), header->sectionSize(4)) << "wider columns get more";
    // With room to spare, each column has at least its starting width.
    if (c.dx > 0) {
      // Only with extra room: at the default size the 670 pixels of starting widths cannot fit.
      const int starting[] = {60, 70, 130, 70, 50, 130, 100, 60};
      for (int i = 0; i < 8; ++i) EXPECT_GE(header->sectionSize(i), w.scaled(starting[i])) << i;
    }
  }
}

TEST(MainWindowViews, LayerRowsShowFormattedCellsAndReplaceEachOther) {
  MainWindow w;
  QAbstractItemModel* model = layer_list(w)->model();

  LayerListSnapshot snapshot;
  snapshot.rows = {make_row(1, 0.05f, 35.0f, 1.0f, 255, 35.0f),
                   make_row(2, 0.1f, 2.125f, 0.5f, -1, 20.125f),
                   make_row(3, 0.15f, 2.5f, 0.0f, 0, 4.0f)};
  // With no valid preview the new exposure column shows "-" whatever the rows' preview values are.
  snapshot.preview_valid = false;
  w.set_layer_rows(snapshot);

  ASSERT_EQ(model->rowCount(), 3);
  struct Cell {
    int row, column;
    const char* want;
  };
  // Row number as an integer, Z with three decimals, times with two, PWM as a signed integer;
  // 2.125 shows as 2.12, so an exact half does not round up here.
  const Cell without_preview[] = {{0, 0, "1"},    {0, 1, "0.050"}, {0, 2, "35.00"},
                                  {0, 3, "1.00"}, {0, 4, "255"},   {0, 5, "-"},
                                  {1, 2, "2.12"}, {1, 4, "-1"},    {2, 5, "-"}};
  for (const Cell& c : without_preview) {
    SCOPED_TRACE(testing::Message() << c.row << "," << c.column);
    EXPECT_EQ(cell(model, c.row, c.column), c.want);
    EXPECT_EQ(
        model->data(model->index(c.row, c.column), Qt::TextAlignmentRole).value<Qt::Alignment>() &
            Qt::AlignHorizontal_Mask,
        Qt::AlignLeft);
    // Every cell is left-aligned and none can be edited.
    EXPECT_FALSE(model->flags(model->index(c.row, c.column)).testFlag(Qt::ItemIsEditable));
  }

  snapshot.preview_valid = true;
  snapshot.rows.pop_back();
  // A new snapshot replaces the rows whole: three rows become two, not five.
  w.set_layer_rows(snapshot);
  ASSERT_EQ(model->rowCount(), 2);
  EXPECT_EQ(cell(model, 0, 5), "35.00");
  // 20.125 shows as 20.12, like 2.125 above.
  EXPECT_EQ(cell(model, 1, 5), "20.12");

  // An empty snapshot clears the list.
  w.set_layer_rows({});
  EXPECT_EQ(model->rowCount(), 0);
}

TEST(MainWindowViews, AClickSelectsTheWholeRow) {
  MainWindow w;
  QTableView* list = layer_list(w);
  LayerListSnapshot snapshot;
  for (int i = 1; i <= 5; ++i) snapshot.rows.push_back(make_row(i, 0.05f * i, 2.5f, 1.0f, 255, 0));
  w.set_layer_rows(std::move(snapshot));
  w.show();
  ASSERT_TRUE(wait_until([&] { return list->isVisible(); }));

  // A click anywhere in a row selects the whole row, and only that row.
  const QModelIndex clicked = list->model()->index(1, 3);
  // Clicks in the middle of one cell of the second row, not on its first column.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(clicked).center());
  EXPECT_EQ(list->currentIndex().row(), 1);
  // selectedRows lists only rows with every column selected, so one entry here means the whole row
  // and nothing else.
  EXPECT_EQ(list->selectionModel()->selectedRows(), QModelIndexList{list->model()->index(1, 0)});
  // Eight cells: every column of the one row.
  EXPECT_EQ(list->selectionModel()->selectedIndexes().size(), 8);
  QTest::keyClick(list, Qt::Key_Down);  // the next row, again whole
  EXPECT_EQ(list->selectionModel()->selectedRows(), QModelIndexList{list->model()->index(2, 0)});

  const QImage image = list->viewport()->grab().toImage();
  const QColor base = list->palette().color(QPalette::Base);
  // Samples three pixels in from a cell's right edge at mid-height, where short cell text does not
  // reach, so the colour is the row's background.
  auto pixel_right_in = [&](int row, int column) {
    const QRect r = list->visualRect(list->model()->index(row, column));
    return image.pixelColor(r.right() - 3, r.center().y());
  };
  // Row 2 is painted as selected in the first six columns and row 1 is back to the plain base
  // colour.
  for (int column = 0; column < 6; ++column) {
    SCOPED_TRACE(column);
    EXPECT_NE(pixel_right_in(2, column), base);
    EXPECT_EQ(pixel_right_in(1, column), base);
  }
}

TEST(MainWindowViews, HundredThousandRowsRefresh) {
  MainWindow w;
  QTableView* list = layer_list(w);
  w.show();
  LayerListSnapshot snapshot;
  snapshot.rows.reserve(100000);
  for (int i = 1; i <= 100000; ++i)
    snapshot.rows.push_back(make_row(i, 0.05f * static_cast<float>(i), 2.5f, 1.0f, 255, 3.0f));
  snapshot.preview_valid = true;
  w.set_layer_rows(std::move(snapshot));

  QAbstractItemModel* model = list->model();
  ASSERT_EQ(model->rowCount(), 100000);
  EXPECT_EQ(cell(model, 99999, 0), "100000");
  EXPECT_EQ(cell(model, 99999, 5), "3.00");
  list->scrollToBottom();
  // Lets the scroll take effect before the last row's place is read.
  QCoreApplication::processEvents();
  const QModelIndex last = model->index(99999, 0);
  // The last row is inside the viewport and hit-testing its centre finds it, so the scroll range
  // covers all 100000 rows.
  EXPECT_TRUE(list->viewport()->rect().intersects(list->visualRect(last)));
  EXPECT_EQ(list->indexAt(list->visualRect(last).center()), last);
}

TEST(MainWindowViews, SummaryIsReadOnlyGreyAndReplacedWhole) {
  MainWindow w;
  auto* summary = qobject_cast<QPlainTextEdit*>(control(w, kSummaryPanelId));
  ASSERT_NE(summary, nullptr);
  EXPECT_TRUE(summary->isEnabled());
  // Read-only but enabled, so its text can still be selected and copied.
  EXPECT_TRUE(summary->isReadOnly());
  EXPECT_EQ(summary->focusPolicy(), Qt::ClickFocus);
  EXPECT_EQ(summary->frameShadow(), QFrame::Sunken);
  EXPECT_EQ(summary->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
  EXPECT_EQ(summary->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
  EXPECT_TRUE(summary->toPlainText().isEmpty());
  w.show();
  ASSERT_TRUE(wait_until([&] { return summary->isVisible(); }));

  const QImage empty = summary->viewport()->grab().toImage();
  // The face is a light grey, 240, even though the panel is enabled.
  EXPECT_EQ(empty.pixelColor(empty.width() / 2, empty.height() / 2), QColor(240, 240, 240));

  w.set_summary("Lumaskop v6\nDatei: a & b.goo");
  // The second text replaces the first whole; ampersands and tags show as plain text.
  w.set_summary("Lumaskop v6\nDatei: model.goo\n<b>x</b>");
  EXPECT_EQ(summary->toPlainText().toStdString(), "Lumaskop v6\nDatei: model.goo\n<b>x</b>");
  // The text is dark enough to read on the grey face.
  const QColor text = summary->palette().color(QPalette::Active, QPalette::Text);
  // The text colour's grey value is under 128, so it is dark against the 240 face.
  EXPECT_LT(qGray(text.rgb()), 128);
  const QImage filled = summary->viewport()->grab().toImage();
  int darkest = 255;
  // Scans the top third and left half, where the first lines are drawn; a pixel under 128 shows
  // text was painted.
  for (int y = 0; y < filled.height() / 3; ++y)
    for (int x = 0; x < filled.width() / 2; ++x)
      darkest = std::min(darkest, qGray(filled.pixel(x, y)));
  EXPECT_LT(darkest, 128);
}

TEST(MainWindowViews, SummaryScrollsAndItsTextCanBeSelectedAndCopied) {
  MainWindow w;
  auto* summary = qobject_cast<QPlainTextEdit*>(control(w, kSummaryPanelId));
  ASSERT_NE(summary, nullptr);
  std::string text = "Lumaskop v6";
  // Forty numbered lines between a first and a last line make the text taller than the panel.
  for (int i = 1; i <= 40; ++i) text += "\nZeile " + std::to_string(i);
  text += "\nDruckzeit laut Header: 4000 s (66.7 min)";
  w.set_summary(text);
  w.show();
  w.activateWindow();
  ASSERT_TRUE(wait_until([&] { return w.isActiveWindow() && summary->isVisible(); }));

  // The last lines are out of view at first and can be scrolled to with the wheel.
  QScrollBar* bar = summary->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), 0);
  const QPoint at = summary->viewport()->rect().center();
  // One notch at a time, at most twenty, stopping once the bar reaches its maximum; a negative
  // angle delta scrolls down.
  for (int i = 0; i < 20 && bar->value() < bar->maximum(); ++i) {
    QWheelEvent wheel(at, summary->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(summary->viewport(), &wheel);
  }
  EXPECT_EQ(bar->value(), bar->maximum());

  // A click focuses it; everything can be selected and copied, nothing typed.
  QTest::mouseClick(summary->viewport(), Qt::LeftButton, {}, at);
  ASSERT_TRUE(wait_until([&] { return summary->hasFocus(); }));
  QTest::keyClick(summary, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(summary, Qt::Key_C, Qt::ControlModifier);
  // Ctrl+A then Ctrl+C copies the whole text, newlines included.
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), text);
  QTest::keyClick(summary, Qt::Key_X);
  QTest::keyClick(summary, Qt::Key_Delete);
  // Typed keys and Delete change nothing, since the panel is read-only.
  EXPECT_EQ(summary->toPlainText().toStdString(), text);
}

TEST(MainWindowViews, FieldsAreReadAndSetAsUtf8Text) {
  MainWindow w;
  auto* gamma = qobject_cast<QLineEdit*>(control(w, 10));
  auto* start = qobject_cast<QLineEdit*>(control(w, 6));
  ASSERT_NE(gamma, nullptr);
  ASSERT_NE(start, nullptr);

  struct Case {
    InputField field;
    std::string want;
  };
  // The first texts of the five curve fields, indexed by InputField.
  const Case initial[] = {{InputField::start_time, "35.0"},
                          {InputField::end_time, "4.0"},
                          {InputField::from_layer, "1"},
                          {InputField::to_layer, "260"},
                          {InputField::gamma, "1.0"}};
  for (const Case& c : initial)
    EXPECT_EQ(w.inputs().texts[static_cast<std::size_t>(c.field)], c.want);

  // Any text is accepted; the computation decides what it means.
  gamma->setText(QString::fromUtf8("2,2 \xc3\xa4x"));
  start->setText(QStringLiteral("abc"));
  EXPECT_EQ(w.inputs().texts[static_cast<std::size_t>(InputField::gamma)], "2,2 \xc3\xa4x");
  EXPECT_EQ(w.inputs().texts[static_cast<std::size_t>(InputField::start_time)], "abc");

  // Sets the start, end, from and to fields; the gamma field keeps what was typed, as the last
  // case below shows.
  w.set_curve_inputs({"35.00", "2.50", "1", "500"});
  const Case after[] = {{InputField::start_time, "35.00"},
                        {InputField::end_time, "2.50"},
                        {InputField::from_layer, "1"},
                        {InputField::to_layer, "500"},
                        {InputField::gamma, "2,2 \xc3\xa4x"}};
  for (const Case& c : after)
    EXPECT_EQ(w.inputs().texts[static_cast<std::size_t>(c.field)], c.want);
}

TEST(MainWindowViews, TitleIsShownLiterally) {
  MainWindow w;
  w.show();
  // Brackets with an asterisk and an ampersand must show as given, not as a modified-window marker
  // or a mnemonic.
  const char* titles[] = {"Lumaskop v6 - model.goo", "Lumaskop v6 - model",
                          "Lumaskop v6 - a[*]b.goo", "Lumaskop v6 - \xc3\xbc & x.goo"};
  for (const char* title : titles) {
    SCOPED_TRACE(title);
    w.set_title(title);
    // The native window exists once the window is shown; its title is what the platform receives.
    ASSERT_NE(w.windowHandle(), nullptr);
    EXPECT_EQ(w.windowHandle()->title().toStdString(), title);
  }
}

TEST(MainWindowEvents, ButtonsAndCloseAreQueuedInOrder) {
  MainWindow w;
  w.show();
  for (int id : {kOpenButtonId, kReportButtonId, kComputeButtonId, kPatchButtonId}) {
    auto* button = qobject_cast<QPushButton*>(control(w, id));
    ASSERT_NE(button, nullptr);
    // Each click only queues an activation; nothing is handled until wait_event takes it.
    button->click();
  }
  // Closing asks the loop; the window itself stays.
  EXPECT_FALSE(w.close());
  EXPECT_TRUE(w.isVisible());

  for (int id : {kOpenButtonId, kReportButtonId, kComputeButtonId, kPatchButtonId}) {
    // Activations come out one per call, in the order they happened.
    const WindowEvent e = w.wait_event();
    EXPECT_EQ(e.kind, EventKind::control_activated);
    EXPECT_EQ(e.control, id);
  }
  EXPECT_EQ(w.wait_event().kind, EventKind::close_requested);
}

// Each activation carries what the controls held when it happened, not when the loop takes
// it: a compute queued before the fields change still computes from the earlier texts.
TEST(MainWindowEvents, ActivationsCarryTheControlsAsTheyWere) {
  MainWindow w;
  w.show();
  auto* box = qobject_cast<QComboBox*>(control(w, kCurveTypeBoxId));
  auto* values = qobject_cast<QComboBox*>(control(w, kValueFieldBoxId));
  auto* start = qobject_cast<QLineEdit*>(control(w, kStartTimeFieldId));
  auto* steps = qobject_cast<QLineEdit*>(control(w, kStepsFieldId));
  auto* compute = qobject_cast<QPushButton*>(control(w, kComputeButtonId));
  ASSERT_NE(values, nullptr);

  // CurveType values double as box indices here.
  box->setCurrentIndex(static_cast<int>(CurveType::Steps));
  start->setText(QString::fromUtf8("12,5 \xc3\xa4"));
  steps->setText(QStringLiteral(" 7 "));
  compute->click();
  box->setCurrentIndex(static_cast<int>(CurveType::Gamma));
  start->setText(QStringLiteral("3"));
  values->setCurrentIndex(static_cast<int>(LayerField::lift_speed));
  compute->click();
  // Queues close_requested so the last wait_event below returns instead of blocking.
  w.close();

  const WindowEvent first = w.wait_event();
  ASSERT_EQ(first.control, kComputeButtonId);
  EXPECT_EQ(first.inputs.curve, CurveType::Steps);
  // The value box had not yet been changed, so the first activation still holds exposure, the
  // box's first choice.
  EXPECT_EQ(first.inputs.field, LayerField::exposure);
  // The start field as typed, the other four at their first texts.
  EXPECT_EQ(first.inputs.texts, (CurveFieldTexts{"12,5 \xc3\xa4", "4.0", "1", "260", "1.0"}));
  EXPECT_EQ(first.inputs.steps, " 7 ");
  EXPECT_EQ(first.inputs.curve_file, "");
  const WindowEvent second = w.wait_event();
  ASSERT_EQ(second.control, kComputeButtonId);
  EXPECT_EQ(second.inputs.curve, CurveType::Gamma);
  EXPECT_EQ(second.inputs.field, LayerField::lift_speed);
  // texts[0] is the start time field.
  EXPECT_EQ(second.inputs.texts[0], "3");
  EXPECT_EQ(w.wait_event().kind, EventKind::close_requested);
}

// The control numbers queued so far, without waiting.
std::vector<int> drain_activations(MainWindow& w) {
  std::vector<int> ids;
  // The zero-delay timer fires only once wait_event lets the event loop run, so the drain relies
  // on activations already queued coming out first and the close request marking the end.
  QTimer::singleShot(0, &w, [&w] { w.close(); });  // ends the drain
  for (;;) {
    const WindowEvent e = w.wait_event();
    if (e.kind == EventKind::close_requested) return ids;
    ids.push_back(e.control);
  }
}

MainWindow* shown_active(MainWindow& w) {
  w.show();
  w.activateWindow();
  // Null when the window does not become active in time; callers assert on it.
  return wait_until([&] { return w.isActiveWindow(); }) ? &w : nullptr;
}

TEST(MainWindowKeyboard, ReturnAndEnterPressTheFocusedButton) {
  MainWindow w;
  ASSERT_NE(shown_active(w), nullptr);
  for (int id : {kOpenButtonId, kReportButtonId, kComputeButtonId, kPatchButtonId}) {
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
      SCOPED_TRACE(testing::Message() << id << " key " << key);
      control(w, id)->setFocus(Qt::TabFocusReason);
      ASSERT_TRUE(wait_until([&] { return control(w, id)->hasFocus(); }));
      QTest::keyClick(control(w, id), key,
                      key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
      // Each press yields exactly one activation of the focused button.
      EXPECT_EQ(drain_activations(w), std::vector<int>{id});
    }
  }
  // Space still presses it; other keys do not.
  QWidget* report = control(w, kReportButtonId);
  report->setFocus(Qt::TabFocusReason);
  QTest::keyClick(report, Qt::Key_Space);
  QTest::keyClick(report, Qt::Key_A);
  // Space presses the button and A does not, so a single activation is queued.
  EXPECT_EQ(drain_activations(w), std::vector<int>{kReportButtonId});
}

TEST(MainWindowKeyboard, EnterInACurveFieldComputesAndCtrlOOpens) {
  MainWindow w;
  ASSERT_NE(shown_active(w), nullptr);
  // With the gamma curve chosen every one of the five fields takes input.
  qobject_cast<QComboBox*>(control(w, kCurveTypeBoxId))
      ->setCurrentIndex(static_cast<int>(CurveType::Gamma));
  // Ids 6 to 10: start, end, from, to and gamma.
  for (int id = 6; id <= 10; ++id) {
    SCOPED_TRACE(id);
    auto* field = qobject_cast<QLineEdit*>(control(w, id));
    field->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(wait_until([&] { return field->hasFocus(); }));
    QTest::keyClick(field, Qt::Key_Return);
    QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(field, Qt::Key_O, Qt::ControlModifier);
    // Return and keypad Enter each queue one compute; Ctrl+O queues an open.
    EXPECT_EQ(drain_activations(w),
              (std::vector<int>{kComputeButtonId, kComputeButtonId, kOpenButtonId}));
  }
  // Ctrl+O works wherever the focus is; the curve type box does not compute on Enter.
  for (int id : {kLayerListId, kCurveTypeBoxId, kPatchButtonId}) {
    SCOPED_TRACE(id);
    control(w, id)->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(wait_until([&] { return control(w, id)->hasFocus(); }));
    QTest::keyClick(control(w, id), Qt::Key_O, Qt::ControlModifier);
    // With the focus on the list, the curve type box or the patch button, Ctrl+O still yields
    // exactly one open.
    EXPECT_EQ(drain_activations(w), std::vector<int>{kOpenButtonId});
  }
}

TEST(MainWindowKeyboard, HomeEndAndPageKeysMoveThroughTheList) {
  MainWindow w;
  LayerListSnapshot snapshot;
  for (int i = 1; i <= 500; ++i)
    snapshot.rows.push_back(make_row(i, 0.05f * i, 2.5f, 1.0f, 255, 0));
  w.set_layer_rows(std::move(snapshot));
  ASSERT_NE(shown_active(w), nullptr);
  QTableView* list = layer_list(w);
  list->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(wait_until([&] { return list->hasFocus(); }));
  list->setCurrentIndex(list->model()->index(0, 0));

  struct Case {
    Qt::Key key;
    const char* name;
    // Page keys move by a page whose length depends on the list's height, so only a middle row can
    // be required.
    int want_row;  // -1: somewhere strictly between the first and the last row
  };
  // The cases run in order and each starts where the last left the current row: PageDown from row
  // 0, PageUp from that middle row, PageUp from the last row.
  const Case cases[] = {
      {Qt::Key_End, "End", 499},          {Qt::Key_Home, "Home", 0},
      {Qt::Key_PageDown, "PageDown", -1}, {Qt::Key_PageUp, "PageUp", 0},
      {Qt::Key_End, "End again", 499},    {Qt::Key_PageUp, "PageUp from end", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTest::keyClick(list, c.key);
    const QModelIndex current = list->currentIndex();
    // The current cell stays in the first column.
    EXPECT_EQ(current.column(), 0);
    if (c.want_row >= 0) {
      EXPECT_EQ(current.row(), c.want_row);
    } else {
      EXPECT_GT(current.row(), 0);
      EXPECT_LT(current.row(), 499);
    }
    // The current row is scrolled into view and is the only selected row.
    EXPECT_TRUE(list->viewport()->rect().intersects(list->visualRect(current)));
    EXPECT_EQ(list->selectionModel()->selectedRows(), QModelIndexList{current.siblingAtColumn(0)});
  }
  // Moving through the list queues no activation.
  EXPECT_TRUE(drain_activations(w).empty());
}

TEST(MainWindowEvents, WaitBlocksUntilSomethingHappens) {
  MainWindow w;
  w.show();
  bool clicked = false;
  // The click comes about 50 ms after wait_event starts.
  QTimer::singleShot(50, &w, [&] {
    clicked = true;
    qobject_cast<QPushButton*>(control(w, kPatchButtonId))->click();
  });
  // Other controls do nothing by themselves.
  QTimer::singleShot(10, &w, [&] {
    qobject_cast<QComboBox*>(control(w, kCurveTypeBoxId))->setCurrentIndex(1);
    qobject_cast<QLineEdit*>(control(w, 6))->setText(QStringLiteral("12"));
  });
  gui_testing::StepDriver watchdog({[] { return false; }}, &w, 10000);
  // Blocks past the 10 ms changes and returns only with the patch click, so clicked is already
  // true.
  const WindowEvent e = w.wait_event();
  EXPECT_TRUE(clicked);
  EXPECT_EQ(e.kind, EventKind::control_activated);
  EXPECT_EQ(e.control, kPatchButtonId);
}

}  // namespace
}  // namespace lumaskop
