// The window's texts follow the chosen field: the layer window's panel (the exposure always as
// the exposure, the field on lines of its own), the curve's bound labels, the hint, the
// gamma field, a column that would repeat the field, and the summary's long lines.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <string>
#include <vector>

#include "app/commands.h"
#include "common/text.h"
#include "gui/gui_helpers.h"
#include "model/app_state.h"
#include "slice/goo_layout.h"
#include "support/goo_builder.h"
#include "ui/layer_window.h"
#include "ui/main_window.h"

namespace lumaskop {
namespace {

using gui_testing::active_modal;
using gui_testing::control;
using gui_testing::wait_until;
using testing::Bytes;

constexpr std::size_t kLayers = 4;

// The value layer k holds for field f: times 1 + index + k / 4, speeds 60 + 10 k, PWM 200 + k,
// distances 6 + k; the exposure 2.5 s throughout.
float stored_value(LayerField f, std::size_t k) {
  const auto i = static_cast<float>(f);
  const auto fk = static_cast<float>(k);
  if (f == LayerField::exposure) return 2.5f;
  switch (field_info(f).kind) {
    case FieldKind::time: return 1.0f + i + 0.25f * fk;
    case FieldKind::speed: return 60.0f + 10.0f * fk;
    case FieldKind::pwm: return 200.0f + fk;
    case FieldKind::distance: return 6.0f + fk;
  }
  return 0;
}

Bytes every_field_job() {
  testing::GooFixture goo;
  goo.width = 8;
  goo.height = 2;
  goo.layers = testing::uniform_layers(kLayers, 2.5f);
  for (auto& layer : goo.layers) layer.runs = testing::encode_runs({{8, 255}, {8, 0}});
  Bytes bytes = goo.bytes();
  for (const LayerFieldInfo& info : kLayerFields) {
    if (info.field == LayerField::exposure) continue;
    for (std::size_t k = 0; k < kLayers; ++k) {
      const auto at = static_cast<std::size_t>(goo.record_offset(k) + info.record_offset);
      if (info.size == 2)
        testing::put_u16_be(bytes, at, static_cast<std::uint16_t>(stored_value(info.field, k)));
      else testing::put_f32_be(bytes, at, stored_value(info.field, k));
    }
  }
  return bytes;
}

class FieldTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.file("fields.goo");
    testing::write_file(path_, every_field_job());
    open();
  }

  // Opens the job and lets the area walk end, which holds the file while it reads it.
  void open() {
    ASSERT_TRUE(open_slice_path(state_, w_, path_).done);
    ASSERT_TRUE(wait_until([&] { return w_.areas_done(); }));
  }

  // Shows field and computes a linear curve from 10 to 40 for it.
  void choose_and_compute(LayerField field) {
    ASSERT_TRUE(choose_field(state_, w_, field).done);
    field_edit(InputField::start_time)->setText(QStringLiteral("10"));
    field_edit(InputField::end_time)->setText(QStringLiteral("40"));
    ASSERT_TRUE(ComputeCurve(state_, w_, w_.inputs()).done);
  }

  QLineEdit* field_edit(InputField f) {
    return qobject_cast<QLineEdit*>(control(w_, kStartTimeFieldId + static_cast<int>(f)));
  }
  QString label_text(int id) { return qobject_cast<QLabel*>(control(w_, id))->text(); }

  testing::TempDir dir_;
  std::string path_;
  MainWindow w_;
  AppState state_;
};

// Every field, before and after a curve for it: the panel shows the layer's exposure as the
// exposure, and the field (when it is not the exposure) on lines of its own, in its words and
// unit.
TEST_F(FieldTexts, LayerPanelShowsTheExposureAndTheChosenFieldEachAsItself) {
  w_.show_layer_window();
  LayerWindow* lw = w_.layer_window();
  ASSERT_NE(lw, nullptr);
  lw->show_row(2);
  struct Case {
    LayerField field;
    std::vector<QString> old_lines;  // the field's own lines before its curve
    QString new_line;                // and its new value after a curve from 10 to 40
  };
  const Case cases[] = {
      {LayerField::exposure, {}, QStringLiteral("Belichtung neu: 30.00 s")},
      {LayerField::off_time,
       {QStringLiteral("Licht aus alt: 2.50 s")},
       QStringLiteral("Licht aus neu: 30.00 s")},
      {LayerField::wait_before_lift,
       {QStringLiteral("Warten vor Anheben alt: 3.50 s")},
       QStringLiteral("Warten vor Anheben neu: 30.00 s")},
      {LayerField::wait_after_lift,
       {QStringLiteral("Warten nach Anheben alt: 4.50 s")},
       QStringLiteral("Warten nach Anheben neu: 30.00 s")},
      {LayerField::wait_after_retract,
       {QStringLiteral("Warten nach Absenken alt: 5.50 s")},
       QStringLiteral("Warten nach Absenken neu: 30.00 s")},
      {LayerField::lift_speed,
       {QStringLiteral("Hubgeschwindigkeit alt: 80.00 mm/min")},
       QStringLiteral("Hubgeschwindigkeit neu: 30.00 mm/min")},
      {LayerField::lift_speed_2,
       {QStringLiteral("Hubgeschwindigkeit 2 alt: 80.00 mm/min")},
       QStringLiteral("Hubgeschwindigkeit 2 neu: 30.00 mm/min")},
      {LayerField::retract_speed,
       {QStringLiteral("Absenkgeschwindigkeit alt: 80.00 mm/min")},
       QStringLiteral("Absenkgeschwindigkeit neu: 30.00 mm/min")},
      {LayerField::retract_speed_2,
       {QStringLiteral("Absenkgeschwindigkeit 2 alt: 80.00 mm/min")},
       QStringLiteral("Absenkgeschwindigkeit 2 neu: 30.00 mm/min")},
      {LayerField::pwm,
       {QStringLiteral("Licht-PWM alt: 202")},
       QStringLiteral("Licht-PWM neu: 30")},
      {LayerField::lift_distance,
       {QStringLiteral("Hubweg alt: 8.00 mm")},
       QStringLiteral("Hubweg neu: 30.00 mm")},
      {LayerField::lift_distance_2,
       {QStringLiteral("Hubweg 2 alt: 8.00 mm")},
       QStringLiteral("Hubweg 2 neu: 30.00 mm")},
      {LayerField::retract_distance,
       {QStringLiteral("Absenkweg alt: 8.00 mm")},
       QStringLiteral("Absenkweg neu: 30.00 mm")},
      {LayerField::retract_distance_2,
       {QStringLiteral("Absenkweg 2 alt: 8.00 mm")},
       QStringLiteral("Absenkweg 2 neu: 30.00 mm")},
  };
  ASSERT_EQ(std::size(cases), kLayerFieldCount);
  for (const Case& c : cases) {
    SCOPED_TRACE(field_info(c.field).cli_name.data());
    open();  // no curve of any field yet
    ASSERT_TRUE(choose_field(state_, w_, c.field).done);
    ASSERT_EQ(lw->row(), 2);
    QStringList lines = lw->info_text().split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(QStringLiteral("Belichtung alt: 2.50 s")))
        << lines.join('|').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Belichtung neu: -")))
        << lines.join('|').toStdString();
    for (const QString& want : c.old_lines)
      EXPECT_TRUE(lines.contains(want)) << lines.join('|').toStdString();
    const QString words = c.new_line.left(c.new_line.indexOf(QStringLiteral(" neu:")));
    if (c.field != LayerField::exposure) {
      EXPECT_TRUE(lines.contains(words + QStringLiteral(" neu: -")))
          << lines.join('|').toStdString();
    }
    // The off time and the PWM show once: as the field when it is one of them.
    EXPECT_EQ(lines.filter(QStringLiteral("Off: ")).size(),
              c.field == LayerField::off_time ? 0 : 1);
    EXPECT_EQ(lines.filter(QStringLiteral("PWM: ")).size(), c.field == LayerField::pwm ? 0 : 1);

    field_edit(InputField::start_time)->setText(QStringLiteral("10"));
    field_edit(InputField::end_time)->setText(QStringLiteral("40"));
    ASSERT_TRUE(ComputeCurve(state_, w_, w_.inputs()).done);
    lines = lw->info_text().split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(c.new_line)) << lines.join('|').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Belichtung alt: 2.50 s")))
        << lines.join('|').toStdString();
    if (c.field != LayerField::exposure) {
      EXPECT_TRUE(lines.contains(QStringLiteral("Belichtung neu: -")))
          << lines.join('|').toStdString();
    }
  }

  // A curve of the exposure stays the exposure's new value while another field is shown.
  open();
  choose_and_compute(LayerField::exposure);
  ASSERT_TRUE(choose_field(state_, w_, LayerField::lift_speed).done);
  const QStringList lines = lw->info_text().split(QLatin1Char('\n'));
  EXPECT_TRUE(lines.contains(QStringLiteral("Belichtung neu: 30.00 s")))
      << lines.join('|').toStdString();
  EXPECT_TRUE(lines.contains(QStringLiteral("Hubgeschwindigkeit neu: -")))
      << lines.join('|').toStdString();
}

// The bound labels, the hint and the columns follow the field shown.
TEST_F(FieldTexts, LabelsHintAndColumnsFollowTheField) {
  auto* list = qobject_cast<QTableView*>(control(w_, kLayerListId));
  struct Case {
    LayerField field;
    QString start, end, column;  // the labels and the column the hint names
    int hidden;                  // the column that would repeat the field, -1: none
  };
  const Case cases[] = {
      {LayerField::lift_speed, QStringLiteral("Startwert (mm/min):"),
       QStringLiteral("Endwert (mm/min):"), QStringLiteral("'Hubgeschwindigkeit (mm/min) neu'"),
       -1},
      {LayerField::pwm, QStringLiteral("Startwert:"), QStringLiteral("Endwert:"),
       QStringLiteral("'Licht-PWM neu'"), 4},
      {LayerField::off_time, QStringLiteral("Startwert (s):"), QStringLiteral("Endwert (s):"),
       QStringLiteral("'Licht aus (s) neu'"), 3},
      {LayerField::retract_distance_2, QStringLiteral("Startwert (mm):"),
       QStringLiteral("Endwert (mm):"), QStringLiteral("'Absenkweg 2 (mm) neu'"), -1},
      {LayerField::wait_after_retract, QStringLiteral("Startwert (s):"),
       QStringLiteral("Endwert (s):"), QStringLiteral("'Warten nach Absenken (s) neu'"), -1},
      {LayerField::exposure, QStringLiteral("Startzeit (s):"), QStringLiteral("Endzeit (s):"),
       QStringLiteral("(Spalte\n'Belichtung neu')"), -1},
  };
  const QString default_hint = label_text(kHintTextId);
  for (const Case& c : cases) {
    SCOPED_TRACE(field_info(c.field).cli_name.data());
    ASSERT_TRUE(choose_field(state_, w_, c.field).done);
    EXPECT_EQ(label_text(kStartTimeLabelId), c.start);
    EXPECT_EQ(label_text(kEndTimeLabelId), c.end);
    EXPECT_TRUE(label_text(kHintTextId).contains(c.column))
        << label_text(kHintTextId).toStdString();
    for (int column = 0; column < list->model()->columnCount(); ++column) {
      SCOPED_TRACE(column);
      EXPECT_EQ(list->isColumnHidden(column), column == c.hidden);
      if (column != c.hidden) {
        EXPECT_GT(list->horizontalHeader()->sectionSize(column), 0);
      }
    }
  }
  // The exposure's hint is the one the window starts with, and a new open shows it again.
  EXPECT_EQ(label_text(kHintTextId), default_hint);
  ASSERT_TRUE(choose_field(state_, w_, LayerField::off_time).done);
  open();
  EXPECT_EQ(label_text(kStartTimeLabelId), QStringLiteral("Startzeit (s):"));
  EXPECT_FALSE(list->isColumnHidden(3));
}

// Every field's labels and hint fit their places: nothing is cut off or runs into the field
// beside it.
TEST_F(FieldTexts, LongestLabelsAndHintsFitTheirPlaces) {
  auto* start = qobject_cast<QLabel*>(control(w_, kStartTimeLabelId));
  auto* end = qobject_cast<QLabel*>(control(w_, kEndTimeLabelId));
  auto* hint = qobject_cast<QLabel*>(control(w_, kHintTextId));
  for (const LayerFieldInfo& f : kLayerFields) {
    SCOPED_TRACE(f.cli_name.data());
    ASSERT_TRUE(choose_field(state_, w_, f.field).done);
    for (QLabel* label : {start, end}) {
      EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
          << label->text().toStdString();
      EXPECT_LT(label->geometry().right(), control(w_, kStartTimeFieldId)->x());
    }
    EXPECT_LE(hint->heightForWidth(hint->width()), hint->height()) << hint->text().toStdString();
    EXPECT_LE(hint->geometry().bottom(), w_.client_area()->height());
  }
}

TEST(FieldTextsWithoutJob, GammaTakesInputOnlyForTheGammaCurve) {
  MainWindow w;
  auto* box = qobject_cast<QComboBox*>(control(w, kCurveTypeBoxId));
  QWidget* gamma = control(w, kGammaFieldId);
  QWidget* label = control(w, kGammaLabelId);
  for (int type : {0, 1, 2, 3, 1, 0}) {
    SCOPED_TRACE(type);
    box->setCurrentIndex(type);
    EXPECT_EQ(gamma->isEnabled(), type == static_cast<int>(CurveType::Gamma));
    EXPECT_EQ(label->isEnabled(), type == static_cast<int>(CurveType::Gamma));
  }
}

// "Wert:" and "Kurventyp:" each sit on the row of their own box.
TEST(FieldTextsWithoutJob, EachSelectorSitsOnTheRowOfItsLabel) {
  MainWindow w;
  struct Case {
    int label, box;
  };
  const Case cases[] = {{kValueFieldLabelId, kValueFieldBoxId},
                        {kCurveTypeLabelId, kCurveTypeBoxId}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const QRect label = control(w, c.label)->geometry();
    const QRect box = control(w, c.box)->geometry();
    EXPECT_LT(label.right(), box.left());
    EXPECT_LE(box.top(), label.center().y());
    EXPECT_GE(box.bottom(), label.center().y());
  }
  // The two rows do not share one.
  EXPECT_LE(control(w, kValueFieldBoxId)->geometry().bottom(),
            control(w, kCurveTypeBoxId)->geometry().top());
}

TEST(FieldTextsWithoutJob, LayerWindowWithoutAJobAsksForOneFirst) {
  MainWindow w;
  w.show();
  QString title, text;
  gui_testing::StepDriver driver({[&] {
    auto* box = active_modal<QMessageBox>();
    if (box == nullptr) return false;
    title = box->windowTitle();
    text = box->text();
    box->accept();
    return true;
  }});
  w.findChild<QPushButton*>(QStringLiteral("LayerButton"))->click();
  EXPECT_TRUE(driver.finished());
  EXPECT_EQ(title, QStringLiteral("Hinweis"));
  EXPECT_EQ(text, QStringLiteral("Bitte zuerst eine .goo-Datei laden."));
  EXPECT_EQ(w.layer_window(), nullptr);
}

// The summary's long lines wrap: at the default size it never needs scrolling sideways.
TEST_F(FieldTexts, SummaryWrapsLongLines) {
  w_.resize(w_.default_client_size());
  w_.show();
  auto* summary = qobject_cast<QPlainTextEdit*>(control(w_, kSummaryPanelId));
  ASSERT_TRUE(wait_until([&] { return summary->isVisible(); }));
  ASSERT_TRUE(summary->toPlainText().contains(QStringLiteral("Advance-Mode: 0 (")));
  const QFontMetrics metrics = summary->fontMetrics();
  int widest = 0;
  for (const QString& line : summary->toPlainText().split(QLatin1Char('\n')))
    widest = std::max(widest, metrics.horizontalAdvance(line));
  ASSERT_GT(widest, summary->viewport()->width()) << "the test needs a line too long for the panel";
  EXPECT_EQ(summary->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_EQ(summary->horizontalScrollBar()->maximum(), 0);
}

}  // namespace
}  // namespace lumaskop
