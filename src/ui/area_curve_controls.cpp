// The main window's controls of the area curve, how the curve (or a recipe with one) waits for
// the area walk, and the curve controls set to the inputs a computed curve came from.

#include <QComboBox>
#include <QEventLoop>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>

#include "ui/field_words.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"

namespace lumaskop {
namespace {

// The area curve's controls sit right of the curve fields, in 96-dpi pixels at the default
// client size: the source box under its label, then the area range's two fields.
struct AreaControlPlace {
  int x, y, width, height;
};
// They take the rows of start, end, from and to, clear of the gamma row that the steps
// field shares.
constexpr AreaControlPlace kAreaOfLabel = {798, 346, 162, 20};
constexpr AreaControlPlace kAreaOfBox = {798, 370, 162, 22};
constexpr AreaControlPlace kAreaMinLabel = {798, 398, 118, 20};
constexpr AreaControlPlace kAreaMinField = {916, 396, 44, 22};
constexpr AreaControlPlace kAreaMaxLabel = {798, 424, 118, 20};
constexpr AreaControlPlace kAreaMaxField = {916, 422, 44, 22};

// The box's items in the order of AreaSource.
constexpr const char* kAreaOfItems[] = {"diese Schicht", "vorige Schicht", "die groessere"};

// The index of control id in the control table.
std::size_t index_of_control(int id) {
  const auto* it = std::find_if(kControls.begin(), kControls.end(),
                                [id](const ControlLayout& c) { return c.id == id; });
  return static_cast<std::size_t>(it - kControls.begin());
}

QLabel* plain_label(const QString& text, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setFocusPolicy(Qt::NoFocus);
  return label;
}

}  // namespace

void MainWindow::build_area_curve_controls() {
  area_labels_[0] = plain_label(QStringLiteral("Flaeche von:"), client_);
  area_labels_[0]->setObjectName(QStringLiteral("AreaOfLabel"));
  area_of_box_ = new QComboBox(client_);
  area_of_box_->setObjectName(QStringLiteral("AreaOfBox"));
  area_of_box_->setEditable(false);
  for (const char* item : kAreaOfItems) area_of_box_->addItem(to_qstring(item));
  area_of_box_->setCurrentIndex(static_cast<int>(AreaSource::larger));
  area_labels_[1] = plain_label(QStringLiteral("Flaeche von (mm2)"), client_);
  area_labels_[1]->setObjectName(QStringLiteral("AreaMinLabel"));
  area_labels_[2] = plain_label(QStringLiteral("bis (mm2)"), client_);
  area_labels_[2]->setObjectName(QStringLiteral("AreaMaxLabel"));
  const auto make_field = [this](const char* name) {
    auto* edit = new QLineEdit(client_);
    edit->setObjectName(QString::fromLatin1(name));
    connect(edit, &QLineEdit::returnPressed, this, [this] {
      queue_event({EventKind::control_activated, kComputeButtonId});
    });
    return edit;
  };
  area_min_field_ = make_field("AreaMinField");
  area_max_field_ = make_field("AreaMaxField");
  // Tab goes in reading order: each sits in the row of a curve field, right of it.
  const auto field = [this](int id) { return controls_[index_of_control(id)]; };
  QWidget* chain[] = {field(kEndTimeFieldId), area_of_box_,           field(kFromLayerFieldId),
                      area_min_field_,        field(kToLayerFieldId), area_max_field_,
                      field(kGammaFieldId)};
  for (std::size_t i = 1; i < std::size(chain); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);

  const auto follow_curve_type = [this](int) {
    const bool area = area_curve_chosen();
    for (QWidget* w : {static_cast<QWidget*>(area_of_box_), static_cast<QWidget*>(area_min_field_),
                       static_cast<QWidget*>(area_max_field_)})
      w->setEnabled(area);
    for (QLabel* label : area_labels_) label->setEnabled(area);
    // The bounds' labels name the smallest and the largest area instead of start and end.
    show_field_texts(label_field_);
    place_controls();
  };
  connect(curve_type_box_, &QComboBox::currentIndexChanged, this, follow_curve_type);
  follow_curve_type(curve_type_box_->currentIndex());
}

bool MainWindow::area_curve_chosen() const {
  return curve_type_box_->currentIndex() == static_cast<int>(CurveType::Area);
}

void MainWindow::place_area_curve_controls(QSize extra) {
  if (area_of_box_ == nullptr) return;  // still being built
  const auto put = [&](QWidget* w, const AreaControlPlace& p) {
    const QRect place(scaled(p.x), scaled(p.y), scaled(p.width), scaled(p.height));
    w->setGeometry(followed_rect(place, Follow::move, Follow::move, extra));
  };
  put(area_labels_[0], kAreaOfLabel);
  put(area_of_box_, kAreaOfBox);
  put(area_labels_[1], kAreaMinLabel);
  put(area_min_field_, kAreaMinField);
  put(area_labels_[2], kAreaMaxLabel);
  put(area_max_field_, kAreaMaxField);
  if (!area_curve_chosen()) return;
  // The bounds' labels of the area curve take two lines, more than a row: the first ends with
  // its field and reaches up into the gap under the curve type, the second starts with its
  // field and reaches down to the next row, so the two never meet.
  const std::pair<int, int> bounds[] = {{kStartTimeLabelId, kStartTimeFieldId},
                                        {kEndTimeLabelId, kEndTimeFieldId}};
  for (const auto& [label_id, field_id] : bounds) {
    auto* label = static_cast<QLabel*>(controls_[index_of_control(label_id)]);
    const QRect field = controls_[index_of_control(field_id)]->geometry();
    const int height = 2 * label->fontMetrics().lineSpacing();
    QRect place = label->geometry();
    if (label_id == kStartTimeLabelId) {
      place.setTop(field.bottom() + 1 - height);
    } else {
      place.setTop(field.top());
    }
    place.setHeight(height);
    label->setGeometry(place);
  }
}

bool MainWindow::compute_when_areas_known(const CommandInputs& inputs) {
  if (areas_done()) return false;
  waiting_area_curve_ = inputs;
  show_area_progress();
  return true;
}

void MainWindow::run_waiting_area_curve() {
  // The command runs with the inputs of the click, whatever the controls hold by now.
  WindowEvent event(EventKind::control_activated, kComputeButtonId,
                    std::move(*waiting_area_curve_));
  waiting_area_curve_.reset();
  show_area_progress();
  events_.push_back(std::move(event));
  if (waiting_loop_ != nullptr) waiting_loop_->quit();
}

bool MainWindow::load_recipe_when_areas_known(const std::string& path) {
  if (areas_done()) return false;
  waiting_recipe_ = path;
  show_area_progress();
  return true;
}

bool MainWindow::recipe_waits_for_areas() const {
  return waiting_recipe_.has_value() || recipe_load_queued_;
}

void MainWindow::run_waiting_recipe() {
  WindowEvent event(EventKind::control_activated, kLoadRecipeButtonId);
  event.inputs.curve_file = std::move(*waiting_recipe_);
  waiting_recipe_.reset();
  recipe_load_queued_ = true;
  show_area_progress();
  events_.push_back(std::move(event));
  if (waiting_loop_ != nullptr) waiting_loop_->quit();
}

void MainWindow::drop_area_waits(int control) {
  // The write button leaves a waiting recipe waiting: the write itself refuses, saying so.
  const bool drop_recipe = waiting_recipe_ && control != kPatchButtonId;
  if (!waiting_area_curve_ && !drop_recipe) return;
  waiting_area_curve_.reset();
  if (drop_recipe) waiting_recipe_.reset();
  show_area_progress();
}

void MainWindow::show_curve_choice(const CommandInputs& inputs) {
  const int type = static_cast<int>(inputs.curve);
  if (type >= 0 && type < curve_type_box_->count()) curve_type_box_->setCurrentIndex(type);
  for (std::size_t i = 0; i < kInputFieldCount; ++i) {
    fields_[i]->setText(to_qstring(inputs.texts[i]));
    fields_[i]->setCursorPosition(0);
  }
  steps_field_->setText(to_qstring(inputs.steps));
  area_of_box_->setCurrentIndex(static_cast<int>(inputs.area_of));
  area_min_field_->setText(to_qstring(inputs.area_min));
  area_max_field_->setText(to_qstring(inputs.area_max));
}

}  // namespace lumaskop
