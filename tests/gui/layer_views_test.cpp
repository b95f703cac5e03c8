// The layer views of the window: the area column that a background walk fills after every
// open, its status line and summary lines, and the layer window with its image and preview.

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>
#include <atomic>
#include <cerrno>
#include <string>
#include <type_traits>
#include <vector>

#include "analysis/areas.h"
#include "app/area_service.h"
#include "app/cmd_layer_areas.h"
#include "app/cmd_recipe.h"
#include "app/commands.h"
#include "common/messages.h"
#include "common/text.h"
#include "gui_helpers.h"
#include "model/app_state.h"
#include "platform/faults.h"
#include "support/goo_builder.h"
#include "support/sample_job.h"
#include "ui/chart_window.h"
#include "ui/layer_list_model.h"
#include "ui/layer_window.h"
#include "ui/main_window.h"

namespace lumaskop {
namespace {

using gui_testing::control;
using gui_testing::send_key;
using gui_testing::wait_until;
using testing::encode_runs;
using testing::GooFixture;
using testing::ImageRun;

QTableView* list_of(MainWindow& w) { return qobject_cast<QTableView*>(control(w, kLayerListId)); }

std::string cell(MainWindow& w, int row, int column) {
  QAbstractItemModel* m = list_of(w)->model();
  return m->data(m->index(row, column)).toString().toStdString();
}

std::string status_of(MainWindow& w) {
  return w.findChild<QLabel*>(QStringLiteral("AreaStatus"))->text().toStdString();
}

std::string summary_of(MainWindow& w) {
  return qobject_cast<QPlainTextEdit*>(control(w, kSummaryPanelId))->toPlainText().toStdString();
}

// A job of width x height layers; each layer's image is given by its runs, or is broken
// (runs that cover too few pixels) where runs is empty.
GooFixture job(std::uint16_t width, std::uint16_t height,
               const std::vector<std::vector<ImageRun>>& images) {
  GooFixture goo;
  goo.width = width;
  goo.height = height;
  goo.layers = testing::uniform_layers(images.size());
  for (std::size_t i = 0; i < images.size(); ++i)
    goo.layers[i].runs =
        encode_runs(images[i].empty() ? std::vector<ImageRun>{{1, 255}} : images[i]);
  return goo;
}

std::string write_job(const testing::TempDir& dir, const std::string& name, const GooFixture& goo) {
  const std::string path = dir.file(name);
  testing::write_file(path, goo.bytes());
  return path;
}

// Opens path as the command loop does: the open event first, then the open itself with the
// file chosen in its dialog.
bool open_like_the_loop(MainWindow& w, AppState& state, const std::string& path) {
  QMetaObject::invokeMethod(w.findChild<QPushButton*>(QStringLiteral("OpenButton")), "click",
                            Qt::QueuedConnection);
  const WindowEvent e = w.wait_event();
  if (e.kind != EventKind::control_activated || e.control != kOpenButtonId) return false;
  gui_testing::StepDriver driver({gui_testing::answer_file_dialog(QString::fromStdString(path))});
  const bool done = OpenSlice(state, w).done;
  return driver.finished() && done;
}

// A job of 500 layers of a 200 x 100 image.
std::string walk_job(const testing::TempDir& dir) {
  std::vector<std::vector<ImageRun>> layers(500, std::vector<ImageRun>{{200 * 100, 255}});
  return write_job(dir, "walk.goo", job(200, 100, layers));
}

// Holds the area walk of the next open at its first read until released (at most a few
// seconds), so that a test knows the walk is still running, and holding its file, at a given
// moment.
class WalkGate {
 public:
  WalkGate() {
    // The open reads the file itself first; the walk opens it a second time.
    armed_.run_before(platform::faults::Op::open_read, 2, [this] {
      platform::faults::run_before(platform::faults::Op::read, 1, [this] { hold(); });
    });
  }
  void release() { released_.store(true); }
  // Whether the walk has reached its first read and is held there.
  bool holding() const { return holding_.load(); }

 private:
  void hold() {
    holding_.store(true);
    QDeadlineTimer deadline(5000);
    while (!released_.load() && !deadline.hasExpired()) QThread::msleep(2);
  }

  platform::faults::Armed armed_;
  std::atomic<bool> released_{false};
  std::atomic<bool> holding_{false};
};

// The walk over the layer images and the type the commands report a walk with are two types.
static_assert(!std::is_same_v<AreaWalk, AreaService>);

// The area walk goes on while a dialog of a command is open: only an open that has chosen its
// file (or a patch) stops it.
TEST(AreaColumn, TheWalkGoesOnWhileADialogIsOpen) {
  testing::TempDir dir;
  const std::string path = walk_job(dir);
  struct Case {
    const char* name;
    int control;  // the button whose command shows the dialog
  };
  const Case cases[] = {{"open dialog", kOpenButtonId}, {"curve file dialog", kComputeButtonId}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MainWindow w;
    w.show();
    AppState state;
    WalkGate gate;
    ASSERT_TRUE(open_like_the_loop(w, state, path));
    ASSERT_FALSE(w.areas_done());
    qobject_cast<QComboBox*>(control(w, kCurveTypeBoxId))
        ->setCurrentIndex(static_cast<int>(CurveType::FromTextFile));
    QMetaObject::invokeMethod(control(w, c.control), "click", Qt::QueuedConnection);
    const WindowEvent e = w.wait_event();
    ASSERT_EQ(e.control, c.control);
    std::string status_while_open;
    gui_testing::StepDriver driver(
        {[&] {
           if (gui_testing::active_modal<QFileDialog>() == nullptr) return false;
           status_while_open = status_of(w);
           gate.release();
           return true;
         },
         // The walk reaches the last layer while the dialog waits for the user.
         [&] { return w.areas_done(); },
         [&] {
           gui_testing::active_modal<QFileDialog>()->reject();
           return true;
         }},
        &w, 15000);
    if (c.control == kOpenButtonId) EXPECT_FALSE(OpenSlice(state, w).done);
    else EXPECT_FALSE(ComputeCurve(state, w, w.inputs()).done);
    EXPECT_TRUE(driver.finished());
    EXPECT_EQ(status_while_open, "Flaechen werden gelesen: 0 von 500 Schichten");
    EXPECT_EQ(status_of(w), "Flaechen aller 500 Schichten gelesen");
  }
}

// Choosing a field reads the job's file, which the walk holds: the walk makes way for it and
// goes on after it.
TEST(AreaColumn, AFieldChosenDuringTheWalkIsReadAndTheWalkGoesOn) {
  testing::TempDir dir;
  const std::string path = walk_job(dir);
  MainWindow w;
  w.show();
  AppState state;
  WalkGate gate;
  ASSERT_TRUE(open_like_the_loop(w, state, path));
  ASSERT_FALSE(w.areas_done());
  auto* box = qobject_cast<QComboBox*>(control(w, kValueFieldBoxId));
  box->setCurrentIndex(static_cast<int>(LayerField::lift_speed));
  // The walk goes on once the choice has reached the window, still holding the file.
  QObject::connect(box, &QComboBox::activated, [&] { gate.release(); });
  QMetaObject::invokeMethod(box, "activated", Qt::QueuedConnection,
                            Q_ARG(int, box->currentIndex()));
  const WindowEvent e = w.wait_event();
  ASSERT_EQ(e.control, kValueFieldBoxId);
  std::string refusal;
  gui_testing::StepDriver driver({[&] {
    auto* message = gui_testing::active_modal<QMessageBox>();
    if (message == nullptr) return false;
    refusal = message->text().toStdString();
    message->accept();
    return true;
  }});
  EXPECT_TRUE(choose_field(state, w, e.inputs.field).done);
  EXPECT_EQ(refusal, "");
  EXPECT_EQ(state.chosen.field, LayerField::lift_speed);
  // The wait for the next command starts the walk again.
  QMetaObject::invokeMethod(control(w, kReportButtonId), "click", Qt::QueuedConnection);
  EXPECT_EQ(w.wait_event().control, kReportButtonId);
  ASSERT_TRUE(wait_until([&] { return w.areas_done(); }, 15000));
  EXPECT_EQ(status_of(w), "Flaechen aller 500 Schichten gelesen");
}

TEST(AreaColumn, FillsAfterTheOpenWithDotsUntilKnownAndDashForDamagedLayers) {
  testing::TempDir dir;
  // 10 x 4: all lit, half lit with a grey edge, damaged, black.
  const GooFixture goo = job(10, 4, {{{40, 255}}, {{18, 0}, {2, 128}, {20, 255}}, {}, {{40, 0}}});
  const std::string path = write_job(dir, "areas.goo", goo);
  MainWindow w;
  AppState state;
  ASSERT_TRUE(open_slice_path(state, w, path).done);

  // The list is there at once, the areas follow.
  ASSERT_EQ(list_of(w)->model()->columnCount(), kListColumnCount);
  EXPECT_EQ(list_of(w)->model()->headerData(kAreaColumn, Qt::Horizontal).toString(),
            QStringLiteral("Flaeche (mm2)"));
  for (int row = 0; row < 4; ++row) EXPECT_EQ(cell(w, row, kAreaColumn), "...");
  EXPECT_EQ(summary_of(w).find("Volumen berechnet"), std::string::npos);

  ASSERT_TRUE(wait_until([&] { return w.areas_done(); }));
  struct Case {
    int row;
    std::string want;
  };
  const std::uint64_t half = 2 * 128 + 20 * 255;
  const Case cases[] = {
      {0, format_decimal(static_cast<float>(layer_area_mm2(40 * 255, state.header)), 2)},
      {1, format_decimal(static_cast<float>(layer_area_mm2(half, state.header)), 2)},
      {2, "-"},
      {3, "0.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(cell(w, c.row, kAreaColumn), c.want);
  }
  EXPECT_NE(status_of(w).find("nicht lesbar: Schicht 3"), std::string::npos) << status_of(w);
  const std::string summary = summary_of(w);
  EXPECT_NE(summary.find("Volumen berechnet: "), std::string::npos) << summary;
  EXPECT_NE(summary.find("Groesste Flaeche: "), std::string::npos) << summary;
  EXPECT_NE(summary.find("(Schicht 1)"), std::string::npos) << summary;

  // A refreshed summary (after a computed curve) keeps the area lines.
  refresh_summary(state, w);
  EXPECT_NE(summary_of(w).find("Groesste Flaeche: "), std::string::npos);
}

// A read that fails under the walk (the open itself went well) leaves the areas unknown, and
// the status line names the error in the system's words, not as a bare number.
TEST(AreaColumn, AReadErrorInTheWalkIsNamedOnTheStatusLine) {
  testing::TempDir dir;
  const std::string path = write_job(dir, "unreadable.goo", job(10, 4, {{{40, 255}}, {{40, 0}}}));
  MainWindow w;
  AppState state;
  namespace faults = platform::faults;
  faults::Armed armed;
  // The walk opens the file a second time: from then on every read fails.
  armed.run_before(faults::Op::open_read, 2, [] { faults::fail_from(faults::Op::read, 1, EIO); });
  ASSERT_TRUE(open_slice_path(state, w, path).done);
  ASSERT_TRUE(wait_until([&] { return w.areas_done(); }));
  EXPECT_EQ(cell(w, 0, kAreaColumn), "-");
  const std::string status = status_of(w);
  EXPECT_NE(status.find("Lesefehler"), std::string::npos) << status;
  EXPECT_NE(status.find(msg::os_error_piece(EIO).substr(1)), std::string::npos) << status;
  EXPECT_NE(status.find("nicht lesbar: Schicht 1-2"), std::string::npos) << status;
  EXPECT_EQ(status.find('\n'), std::string::npos) << status;
}

// A header with a platform of 0 mm gives a pixel no size: every area view shows "-" at once
// (no image is read for them) and the summary says why; the next job's areas come back.
TEST(AreaColumn, HeaderWithoutPlatformSizeShowsDashesAndSaysWhy) {
  testing::TempDir dir;
  GooFixture unsized = job(10, 4, {{{40, 255}}, {{20, 0}, {20, 255}}});
  unsized.size_x = 0;
  unsized.size_y = 0;
  const std::string path = write_job(dir, "unsized.goo", unsized);
  const std::string sized = write_job(dir, "sized.goo", job(10, 4, {{{40, 255}}}));
  MainWindow w;
  w.show();
  AppState state;
  ASSERT_TRUE(open_slice_path(state, w, path).done);

  const std::string why = "Flaechen unbekannt: Header ohne Plattformgroesse";
  EXPECT_TRUE(w.areas_done());
  for (int row = 0; row < 2; ++row) EXPECT_EQ(cell(w, row, kAreaColumn), "-");
  EXPECT_EQ(status_of(w), why);
  const std::string summary = summary_of(w);
  EXPECT_NE(summary.find("\nVolumen berechnet: -\nGroesste Flaeche: -\n" + why), std::string::npos)
      << summary;
  // A refreshed summary keeps the line.
  refresh_summary(state, w);
  EXPECT_NE(summary_of(w).find(why), std::string::npos);

  // The chart draws no area series; the layer window shows the lit pixels but no area.
  w.findChild<QPushButton*>(QStringLiteral("ChartButton"))->click();
  auto* chart = w.findChild<ChartWindow*>();
  ASSERT_NE(chart, nullptr);
  EXPECT_FALSE(chart->drawing().area.has_value());
  w.show_layer_window();
  ASSERT_NE(w.layer_window(), nullptr);
  const QString info = w.layer_window()->info_text();
  EXPECT_NE(info.indexOf(QStringLiteral("Flaeche: -\n")), -1) << info.toStdString();
  EXPECT_NE(info.indexOf(QStringLiteral("Pixel: 40")), -1) << info.toStdString();

  ASSERT_TRUE(open_slice_path(state, w, sized).done);
  ASSERT_TRUE(wait_until([&] { return w.areas_done(); }));
  EXPECT_EQ(cell(w, 0, kAreaColumn),
            format_decimal(static_cast<float>(layer_area_mm2(40 * 255, state.header)), 2));
  EXPECT_EQ(summary_of(w).find(why), std::string::npos);
  EXPECT_TRUE(chart->drawing().area.has_value());
}

TEST(AreaColumn, ASecondOpenStopsTheWalkAndTheSameFileOpensAgain) {
  testing::TempDir dir;
  // Enough layers that the walk is still busy when the second open comes.
  std::vector<std::vector<ImageRun>> big(4000, std::vector<ImageRun>{{200 * 100, 255}});
  const std::string first = write_job(dir, "big.goo", job(200, 100, big));
  const std::string second =
      write_job(dir, "small.goo", job(10, 4, {{{20, 0}, {20, 255}}, {{40, 0}}}));
  MainWindow w;
  AppState state;
  ASSERT_TRUE(open_like_the_loop(w, state, first));
  // Reopening the file the walk is reading works: the open takes the walk's place.
  ASSERT_TRUE(open_like_the_loop(w, state, first));
  EXPECT_EQ(cell(w, 0, kAreaColumn), "...");
  ASSERT_TRUE(open_like_the_loop(w, state, second));
  ASSERT_TRUE(wait_until([&] { return w.areas_done(); }, 20000));
  EXPECT_EQ(list_of(w)->model()->rowCount(), 2);
  EXPECT_EQ(cell(w, 0, kAreaColumn),
            format_decimal(static_cast<float>(layer_area_mm2(20 * 255, state.header)), 2));
  EXPECT_EQ(cell(w, 1, kAreaColumn), "0.00");
  EXPECT_EQ(status_of(w), "Flaechen aller 2 Schichten gelesen");
  // Nothing of the first job's walk arrives late.
  wait_until([] { return false; }, 200);
  EXPECT_EQ(status_of(w), "Flaechen aller 2 Schichten gelesen");
}

TEST(AreaColumn, TheRealSampleGetsItsVolume) {
  testing::TempDir dir;
  const std::string path = testing::sample_job_copy(dir);
  if (path.empty()) GTEST_SKIP() << "no sample job";
  MainWindow w;
  AppState state;
  ASSERT_TRUE(open_slice_path(state, w, path).done);
  ASSERT_TRUE(wait_until([&] { return w.areas_done(); }, 20000));
  EXPECT_EQ(status_of(w), "Flaechen aller 426 Schichten gelesen");
  EXPECT_NE(summary_of(w).find("Volumen berechnet: 1.451 ml"), std::string::npos) << summary_of(w);
}

class LayerWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A 2000 x 1000 job: the left half black, the right half lit; the second layer has a
    // lit square at its top left corner.
    std::vector<ImageRun> halves;
    for (int y = 0; y < 1000; ++y) halves.insert(halves.end(), {{1000, 0}, {1000, 255}});
    std::vector<ImageRun> corner;
    for (int y = 0; y < 10; ++y) corner.insert(corner.end(), {{10, 255}, {1990, 0}});
    corner.push_back({990 * 2000, 0});
    path_ = write_job(dir_, "view.goo", job(2000, 1000, {halves, corner, halves, {}}));
    ASSERT_TRUE(open_slice_path(state_, w_, path_).done);
    w_.resize(1000, 700);
    w_.show();
  }

  LayerWindow* layer_window() { return w_.layer_window(); }
  int list_row() { return list_of(w_)->currentIndex().row(); }

  testing::TempDir dir_;
  std::string path_;
  MainWindow w_;
  AppState state_;
};

TEST_F(LayerWindowTest, OpensFromTheButtonEnterAndDoubleClick) {
  auto* button = w_.findChild<QPushButton*>(QStringLiteral("LayerButton"));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), QStringLiteral("Schicht ansehen..."));
  button->click();
  ASSERT_NE(layer_window(), nullptr);
  EXPECT_TRUE(layer_window()->isVisible());
  EXPECT_FALSE(layer_window()->isModal());
  EXPECT_EQ(layer_window()->row(), 0);
  layer_window()->hide();

  QTableView* list = list_of(w_);
  list->setCurrentIndex(list->model()->index(2, 0));
  list->setFocus();
  send_key(list, Qt::Key_Return);
  EXPECT_TRUE(layer_window()->isVisible());
  EXPECT_EQ(layer_window()->row(), 2);
  layer_window()->hide();

  const QRect second = list->visualRect(list->model()->index(1, 1));
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(second.center()),
                    list->viewport()->mapToGlobal(QPointF(second.center())), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(list->viewport(), &press);
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(second.center()),
                  list->viewport()->mapToGlobal(QPointF(second.center())), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(list->viewport(), &dbl);
  EXPECT_TRUE(layer_window()->isVisible());
  EXPECT_EQ(layer_window()->row(), 1);
}

TEST_F(LayerWindowTest, KeysStepThroughLayersAndTheListFollowsBothWays) {
  w_.show_layer_window();
  LayerWindow* lw = layer_window();
  struct Case {
    const char* name;
    int key;
    int want_row;
  };
  const Case cases[] = {
      {"page down", Qt::Key_PageDown, 1}, {"down", Qt::Key_Down, 2},
      {"right", Qt::Key_Right, 3},        {"past the end", Qt::Key_Down, 3},
      {"page up", Qt::Key_PageUp, 2},     {"up", Qt::Key_Up, 1},
      {"left", Qt::Key_Left, 0},          {"before the start", Qt::Key_PageUp, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    send_key(lw->image_view(), c.key);
    EXPECT_EQ(lw->row(), c.want_row);
    EXPECT_EQ(list_row(), c.want_row);
    EXPECT_NE(lw->info_text().indexOf(QStringLiteral("Schicht: %1 von 4").arg(c.want_row + 1)), -1);
  }
  // The window follows the list.
  list_of(w_)->setCurrentIndex(list_of(w_)->model()->index(2, 0));
  EXPECT_EQ(lw->row(), 2);

  // The values beside the image: a half-lit layer, then a damaged one.
  const QString info = lw->info_text();
  EXPECT_NE(info.indexOf(QStringLiteral("Z: 0.150 mm")), -1) << info.toStdString();
  EXPECT_NE(info.indexOf(QStringLiteral("Pixel: 1000000")), -1) << info.toStdString();
  EXPECT_NE(info.indexOf(QStringLiteral("Belichtung neu: -")), -1) << info.toStdString();
  EXPECT_NE(info.indexOf(QStringLiteral("PWM: ")), -1);
  EXPECT_NE(info.indexOf(QStringLiteral("Off: ")), -1);
  send_key(lw->image_view(), Qt::Key_Down);
  EXPECT_FALSE(lw->image_view()->image_sound() && lw->image_view()->decoded_size().isValid());
  EXPECT_NE(lw->info_text().indexOf(QStringLiteral("Schicht nicht lesbar")), -1);
}

TEST_F(LayerWindowTest, FitOneToOneAndWheelZoomDecodeOnlyWhatIsInSight) {
  w_.show_layer_window();
  LayerImageView* view = layer_window()->image_view();
  ASSERT_TRUE(wait_until([&] { return view->isVisible() && view->width() > 100; }));
  view->repaint();
  // Fit: the whole layer, decoded at the size it is drawn, never at 2000 x 1000.
  EXPECT_TRUE(view->fitted());
  EXPECT_LT(view->scale(), 1.0);
  EXPECT_TRUE(view->image_sound());
  EXPECT_LE(view->decoded_size().width(), view->width());
  EXPECT_LE(view->decoded_size().height(), view->height());
  const QImage fitted = view->grab().toImage();
  // Left half black, right half lit.
  const QPoint mid(view->width() / 2, view->height() / 2);
  EXPECT_EQ(qGray(fitted.pixel(mid.x() - view->width() / 4, mid.y())), 0);
  EXPECT_EQ(qGray(fitted.pixel(mid.x() + view->width() / 8, mid.y())), 255);

  // 1:1: one image pixel on one screen pixel, still decoded no larger than the view.
  layer_window()->findChild<QPushButton*>(QStringLiteral("ActualSizeButton"))->click();
  view->repaint();
  EXPECT_DOUBLE_EQ(view->scale(), 1.0);
  EXPECT_FALSE(view->fitted());
  EXPECT_LE(view->decoded_size().width(), view->width() + 1);

  // The wheel zooms in around the cursor: the image point under it stays there.
  const QPointF at(view->width() / 4.0, view->height() / 3.0);
  const QPointF before = view->origin() + at / view->scale();
  QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, 240), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view, &wheel);
  view->repaint();
  EXPECT_DOUBLE_EQ(view->scale(), 1.25 * 1.25);
  const QPointF after = view->origin() + at / view->scale();
  EXPECT_NEAR(after.x(), before.x(), 1e-6);
  EXPECT_NEAR(after.y(), before.y(), 1e-6);
  // Zoomed in, the region is decoded pixel for pixel: smaller than the view.
  EXPECT_LT(view->decoded_size().width(), view->width());

  // Fit again.
  layer_window()->findChild<QPushButton*>(QStringLiteral("FitButton"))->click();
  EXPECT_TRUE(view->fitted());
  EXPECT_LT(view->scale(), 1.0);
}

TEST_F(LayerWindowTest, DragMovesTheImageAndThePreviewTabShowsTheBigPreview) {
  w_.show_layer_window();
  LayerImageView* view = layer_window()->image_view();
  ASSERT_TRUE(wait_until([&] { return view->isVisible() && view->width() > 100; }));
  view->one_to_one();
  const QPointF origin = view->origin();
  const QPointF from(200, 200);
  QMouseEvent press(QEvent::MouseButtonPress, from, view->mapToGlobal(from), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view, &press);
  const QPointF to(150, 180);
  QMouseEvent move(QEvent::MouseMove, to, view->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(view, &move);
  QMouseEvent release(QEvent::MouseButtonRelease, to, view->mapToGlobal(to), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(view, &release);
  EXPECT_DOUBLE_EQ(view->origin().x(), origin.x() + 50);
  EXPECT_DOUBLE_EQ(view->origin().y(), origin.y() + 20);

  layer_window()->tabs()->setCurrentIndex(1);
  auto* preview = layer_window()->findChild<QLabel*>(QStringLiteral("BigPreview"));
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->pixmap().size(), QSize(290, 290));
}

// The area curve in the window: its labels and controls follow the curve type, and "Kurve
// berechnen" while the walk still reads the areas says so, leaves the window free and computes
// once the areas are known, with the inputs of the click.
TEST(AreaCurveWindow, ComputeWaitsForTheWalk) {
  testing::TempDir dir;
  // 500 layers of 200 x 100 pixels; layer k lights (k mod 5 + 1) x 2000 pixels.
  std::vector<std::vector<ImageRun>> images;
  for (std::uint64_t k = 1; k <= 500; ++k) {
    const std::uint64_t lit = (k % 5 + 1) * 2000;
    images.push_back({{lit, 255}, {200 * 100 - lit, 0}});
  }
  const std::string path = write_job(dir, "area.goo", job(200, 100, images));
  MainWindow w;
  w.show();
  AppState state;
  WalkGate gate;
  ASSERT_TRUE(open_like_the_loop(w, state, path));
  ASSERT_FALSE(w.areas_done());

  auto* box = qobject_cast<QComboBox*>(control(w, kCurveTypeBoxId));
  auto* area_of = w.findChild<QComboBox*>(QStringLiteral("AreaOfBox"));
  auto* area_min = w.findChild<QLineEdit*>(QStringLiteral("AreaMinField"));
  auto* area_max = w.findChild<QLineEdit*>(QStringLiteral("AreaMaxField"));
  ASSERT_NE(area_of, nullptr);
  ASSERT_NE(area_min, nullptr);
  ASSERT_NE(area_max, nullptr);
  const auto label = [&](int id) {
    return qobject_cast<QLabel*>(control(w, id))->text().toStdString();
  };
  struct Case {
    CurveType type;
    bool enabled;
    const char* start_label;
    const char* end_label;
  };
  const Case cases[] = {
      {CurveType::Area, true, "Wert bei kleinster Flaeche (s):", "Wert bei groesster Flaeche (s):"},
      {CurveType::Linear, false, "Startzeit (s):", "Endzeit (s):"},
      {CurveType::Area, true, "Wert bei kleinster Flaeche (s):", "Wert bei groesster Flaeche (s):"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    box->setCurrentIndex(static_cast<int>(c.type));
    EXPECT_EQ(area_of->isEnabled(), c.enabled);
    EXPECT_EQ(area_min->isEnabled(), c.enabled);
    EXPECT_EQ(area_max->isEnabled(), c.enabled);
    EXPECT_EQ(label(kStartTimeLabelId), c.start_label);
    EXPECT_EQ(label(kEndTimeLabelId), c.end_label);
  }
  ASSERT_EQ(area_of->count(), 3);
  EXPECT_EQ(area_of->itemText(0).toStdString(), "diese Schicht");
  EXPECT_EQ(area_of->itemText(1).toStdString(), "vorige Schicht");
  EXPECT_EQ(area_of->itemText(2).toStdString(), "die groessere");
  EXPECT_EQ(area_of->currentIndex(), static_cast<int>(AreaSource::larger));
  area_of->setCurrentIndex(static_cast<int>(AreaSource::this_layer));
  qobject_cast<QLineEdit*>(control(w, kStartTimeFieldId))->setText(QStringLiteral("10"));
  qobject_cast<QLineEdit*>(control(w, kEndTimeFieldId))->setText(QStringLiteral("2"));
  area_max->setText(QStringLiteral("10000"));

  QMetaObject::invokeMethod(control(w, kComputeButtonId), "click", Qt::QueuedConnection);
  WindowEvent e = w.wait_event();
  ASSERT_EQ(e.control, kComputeButtonId);
  // The command returns at once: nothing is computed yet, no message, and the line under the
  // list says that the curve waits.
  EXPECT_FALSE(ComputeCurve(state, w, e.inputs).done);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_FALSE(state.preview_valid);
  EXPECT_EQ(status_of(w),
            "Flaechen werden gelesen: 0 von 500 Schichten - die Kurve nach Flaeche wird "
            "berechnet, sobald alle bekannt sind");
  // Inputs changed meanwhile do not change the waiting curve.
  area_of->setCurrentIndex(static_cast<int>(AreaSource::larger));

  gate.release();
  ASSERT_TRUE(wait_until([&] { return w.areas_done(); }, 15000));
  e = w.wait_event();
  ASSERT_EQ(e.kind, EventKind::control_activated);
  ASSERT_EQ(e.control, kComputeButtonId);
  EXPECT_EQ(e.inputs.area_of, AreaSource::this_layer);
  EXPECT_EQ(e.inputs.area_max, "10000");
  EXPECT_EQ(status_of(w), "Flaechen aller 500 Schichten gelesen");
  ASSERT_TRUE(ComputeCurve(state, w, e.inputs).done);
  // A pixel covers 68.04 / 200 x 120.96 / 100 mm2 = 0.4115 mm2: layer 1 lights 4000 pixels,
  // 1646 mm2, the smallest (layer 5, 2000 pixels) 823 mm2; the range runs up to 10000 mm2.
  const double pixel = static_cast<double>(68.04f) / 200 * static_cast<double>(120.96f) / 100;
  const double lo = 2000 * pixel;
  const auto want = [&](double area) {
    return format_decimal(static_cast<float>(10 + (2.0 - 10) * (area - lo) / (10000 - lo)), 2);
  };
  EXPECT_EQ(cell(w, 0, 5), want(4000 * pixel));
  EXPECT_EQ(cell(w, 4, 5), "10.00");
  EXPECT_EQ(cell(w, 3, 5), want(10000 * pixel));
  EXPECT_NE(summary_of(w).find("Flaechenbereich: " + format_area(lo) +
                               " bis 10000.00 mm2 -> 10.00 bis 2.00 s\nFlaeche von: diese Schicht"),
            std::string::npos)
      << summary_of(w);
}

// Any control the user works while the curve waits replaces it: nothing is computed later.
TEST(AreaCurveWindow, AnotherCommandDropsTheWaitingCurve) {
  testing::TempDir dir;
  const std::string path = walk_job(dir);
  MainWindow w;
  w.show();
  AppState state;
  WalkGate gate;
  ASSERT_TRUE(open_like_the_loop(w, state, path));
  qobject_cast<QComboBox*>(control(w, kCurveTypeBoxId))
      ->setCurrentIndex(static_cast<int>(CurveType::Area));
  QMetaObject::invokeMethod(control(w, kComputeButtonId), "click", Qt::QueuedConnection);
  WindowEvent e = w.wait_event();
  ASSERT_EQ(e.control, kComputeButtonId);
  EXPECT_FALSE(ComputeCurve(state, w, e.inputs).done);
  QMetaObject::invokeMethod(control(w, kReportButtonId), "click", Qt::QueuedConnection);
  e = w.wait_event();
  ASSERT_EQ(e.control, kReportButtonId);
  EXPECT_EQ(status_of(w), "Flaechen werden gelesen: 0 von 500 Schichten");
  gate.release();
  ASSERT_TRUE(wait_until([&] { return w.areas_done(); }, 15000));
  // Nothing was queued: a close request is the next event.
  QMetaObject::invokeMethod(&w, "close", Qt::QueuedConnection);
  EXPECT_EQ(w.wait_event().kind, EventKind::close_requested);
  EXPECT_FALSE(state.preview_valid);
}

// A recipe with an area step loaded while the walk still reads the areas waits as a whole:
// nothing of it is computed meanwhile, another control drops it, the write refuses while it
// waits, and once the walk has ended every step is computed.
TEST(AreaCurveWindow, ARecipeWaitsForTheWalkAsAWhole) {
  testing::TempDir dir;
  // Layer k lights (k mod 5 + 1) x 2000 of 200 x 100 pixels: layer 5 the least, 4 the most.
  std::vector<std::vector<ImageRun>> images;
  for (std::uint64_t k = 1; k <= 500; ++k) {
    const std::uint64_t lit = (k % 5 + 1) * 2000;
    images.push_back({{lit, 255}, {200 * 100 - lit, 0}});
  }
  const std::string path = write_job(dir, "area.goo", job(200, 100, images));
  const testing::Bytes before = testing::read_file(path);
  const std::string recipe = dir.file("r.txt");
  const std::string text =
      "exposure linear start=10 end=2\nwait-after-retract area start=0.5 end=3 area-of=this\n";
  testing::write_file(recipe, testing::Bytes(text.begin(), text.end()));
  MainWindow w;
  w.show();
  AppState state;
  WalkGate gate;
  ASSERT_TRUE(open_like_the_loop(w, state, path));
  const std::string waiting =
      "Flaechen werden gelesen: 0 von 500 Schichten - das Rezept wird berechnet, sobald alle "
      "bekannt sind";
  // Reading the recipe opens a file too: only once the walk holds its own does it read.
  ASSERT_TRUE(wait_until([&] { return gate.holding(); }));

  // Another control drops the waiting recipe.
  EXPECT_FALSE(LoadRecipe(state, w, recipe).done);
  EXPECT_EQ(status_of(w), waiting);
  QMetaObject::invokeMethod(control(w, kReportButtonId), "click", Qt::QueuedConnection);
  WindowEvent e = w.wait_event();
  ASSERT_EQ(e.control, kReportButtonId);
  EXPECT_EQ(status_of(w), "Flaechen werden gelesen: 0 von 500 Schichten");

  // Loaded again it waits; no step is computed, no message shown.
  EXPECT_FALSE(LoadRecipe(state, w, recipe).done);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_TRUE(state.computed.empty());
  EXPECT_FALSE(state.preview_valid);
  EXPECT_EQ(status_of(w), waiting);
  // The write says that the recipe waits and writes nothing; the recipe still waits.
  QMetaObject::invokeMethod(control(w, kPatchButtonId), "click", Qt::QueuedConnection);
  e = w.wait_event();
  ASSERT_EQ(e.control, kPatchButtonId);
  std::string hint;
  {
    gui_testing::StepDriver driver({[&] {
      auto* box = gui_testing::active_modal<QMessageBox>();
      if (box == nullptr) return false;
      hint = box->text().toStdString();
      box->button(QMessageBox::Ok)->click();
      return true;
    }});
    EXPECT_FALSE(WritePending(state, w).done);
    EXPECT_TRUE(driver.finished());
  }
  EXPECT_EQ(hint,
            "Das Rezept wartet noch auf die Flaechen der Schichten und wird berechnet, sobald "
            "alle\nbekannt sind.\nEs wurde nichts geschrieben und kein Backup angelegt.");
  EXPECT_EQ(testing::read_file(path), before);
  EXPECT_EQ(status_of(w), waiting);

  gate.release();
  ASSERT_TRUE(wait_until([&] { return w.areas_done(); }, 15000));
  e = w.wait_event();
  ASSERT_EQ(e.kind, EventKind::control_activated);
  ASSERT_EQ(e.control, kLoadRecipeButtonId);
  EXPECT_EQ(e.inputs.curve_file, recipe);
  EXPECT_EQ(status_of(w), "Flaechen aller 500 Schichten gelesen");
  ASSERT_TRUE(LoadRecipe(state, w, e.inputs.curve_file).done);
  EXPECT_EQ(pending_fields(state),
            (std::vector<LayerField>{LayerField::exposure, LayerField::wait_after_retract}));
  // The last step is shown: layer 5 has the smallest area, layer 4 the largest.
  EXPECT_EQ(cell(w, 4, 5), "0.50");
  EXPECT_EQ(cell(w, 3, 5), "3.00");
  EXPECT_NE(summary_of(w).find("Rezept " + recipe + ":\n  exposure linear start=10 end=2"),
            std::string::npos)
      << summary_of(w);
  EXPECT_NE(summary_of(w).find("\n  wait-after-retract area start=0.5 end=3 "), std::string::npos)
      << summary_of(w);
  // The exposure's curve was computed by the same load.
  const PreviewValues& exposure = state.kept[static_cast<std::size_t>(LayerField::exposure)].values;
  ASSERT_EQ(exposure.size(), 500u);
  EXPECT_FLOAT_EQ(exposure.front(), 10.0f);
  EXPECT_FLOAT_EQ(exposure.back(), 2.0f);
}

}  // namespace
}  // namespace lumaskop

namespace lumaskop {
namespace {

// Layer 2's corner square rests on the black half of layer 1, and layer 3's lit half on
// layer 2's black: one island each; layer 4 is damaged.
TEST_F(LayerWindowTest, IslandsInTheListThePanelAndInRed) {
  ASSERT_TRUE(wait_until([&] { return w_.areas_done(); }));
  ASSERT_EQ(list_of(w_)->model()->headerData(kIslandColumn, Qt::Horizontal).toString(),
            QStringLiteral("Inseln"));
  const char* want_cells[] = {"", "1", "1", "-"};
  for (int row = 0; row < 4; ++row) EXPECT_EQ(cell(w_, row, kIslandColumn), want_cells[row]) << row;
  EXPECT_NE(summary_of(w_).find("Inseln: 2 in 2 Schichten (erste: Schicht 2)\n"), std::string::npos)
      << summary_of(w_);

  w_.show_layer_window();
  LayerWindow* lw = layer_window();
  ASSERT_NE(lw, nullptr);
  ASSERT_TRUE(wait_until([&] { return lw->isVisible(); }));
  EXPECT_EQ(lw->row(), 0);
  EXPECT_NE(lw->info_text().indexOf(QStringLiteral("Inseln: keine")), -1);
  EXPECT_TRUE(lw->image_view()->island_rects().empty());

  // The key N goes to the next layer with islands; the list follows.
  send_key(lw->image_view(), Qt::Key_N);
  EXPECT_EQ(lw->row(), 1);
  EXPECT_EQ(list_row(), 1);
  ASSERT_TRUE(lw->islands_known());
  ASSERT_EQ(lw->islands().size(), 1u);
  EXPECT_EQ(lw->islands()[0].pixels, 100u);
  const QString info = lw->info_text();
  EXPECT_NE(info.indexOf(QStringLiteral("Inseln: 1\n100 px, ")), -1) << info.toStdString();
  EXPECT_NE(info.indexOf(QStringLiteral("bei X 0, Y 0")), -1) << info.toStdString();

  // Fitted, the 10 x 10 square is a few screen pixels; drawn red, with a frame around it of
  // at least the mark's size.
  LayerImageView* view = lw->image_view();
  ASSERT_TRUE(view->fitted());
  ASSERT_LT(view->scale(), 1.0);
  const QImage shot = view->grab().toImage();
  const std::vector<QRect> rects = view->island_rects();
  ASSERT_FALSE(rects.empty());
  const QColor drawn = shot.pixelColor(rects[0].topLeft());
  EXPECT_GT(drawn.red(), 200);
  EXPECT_LT(drawn.green(), 60);
  ASSERT_EQ(view->island_marks().size(), 1u);
  EXPECT_GE(view->island_marks()[0].width(), 9);

  // Zoomed out as far as it goes, the island keeps a pixel and its frame.
  view->zoom_at(QPointF(0, 0), 1e-9);
  for (const QRect& r : view->island_rects()) EXPECT_TRUE(r.width() >= 1 && r.height() >= 1);
  ASSERT_FALSE(view->island_rects().empty());
  ASSERT_EQ(view->island_marks().size(), 1u);
  EXPECT_GE(view->island_marks()[0].height(), 9);

  // The button goes on to layer 3; after it no layer has known islands, so it stays.
  lw->next_island_button()->click();
  EXPECT_EQ(lw->row(), 2);
  EXPECT_EQ(lw->next_island_button()->text(), QStringLiteral("Naechste Insel"));
  EXPECT_NE(lw->info_text().indexOf(QStringLiteral("1000000 px")), -1);
  lw->next_island_button()->click();
  EXPECT_EQ(lw->row(), 2);

  // A damaged layer's islands are unknown.
  send_key(view, Qt::Key_Down);
  EXPECT_FALSE(lw->islands_known());
  EXPECT_NE(lw->info_text().indexOf(QStringLiteral("Inseln: -")), -1);
  EXPECT_TRUE(view->island_rects().empty());
}

}  // namespace
}  // namespace lumaskop
