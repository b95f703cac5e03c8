#include "ui/main_window.h"

#include "model/layer_fields.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

#include "analysis/views.h"
#include "app/area_service.h"
#include "common/version.h"
#include "model/curve_inputs.h"
#include "model/layer_fields.h"
#include "ui/chart_window.h"
#include "ui/field_words.h"
#include "ui/layer_list_model.h"
#include "ui/layer_window.h"
#include "ui/qt_text.h"
#include "ui/widgets.h"

namespace lumaskop {
namespace {

// The summary area's light grey face, in every state of the window.
const QColor kSummaryBackground(240, 240, 240);

// A window title is taken literally: Qt would otherwise treat "[*]" in a file name as the
// "modified" placeholder and drop it; "[*][*]" shows as "[*]".
QString literal_window_title(const std::string& title) {
  QString text = to_qstring(title);
  text.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
  return text;
}

// The index of control id in the control table.
std::size_t index_of_control(int id) {
  for (std::size_t i = 0; i < kControls.size(); ++i)
    if (kControls[i].id == id) return i;
  return kControls.size();
}

}  // namespace

double layout_scale_factor(const QScreen* screen) {
#ifdef Q_OS_MACOS
  // Cocoa already measures in points (72 per logical inch), which are the layout's pixels.
  (void)screen;
  return 1.0;
#else
  // Qt 6 scales every widget by the screen's devicePixelRatio, which it derives from the
  // display's dpi / 96. What that ratio leaves out (a ratio rounded by
  // QT_SCALE_FACTOR_ROUNDING_POLICY, or scaling switched off) shows up in
  // logicalDotsPerInch(): it reads 96 whenever the ratio covers the whole resolution. So the
  // layout is multiplied by logicalDotsPerInch() / 96 on top of the ratio, which together
  // give exactly dpi / 96 and never scale twice.
  if (screen == nullptr) return 1.0;
  const double dpi = screen->logicalDotsPerInch();
  if (!(dpi > 0)) return 1.0;
  return dpi / 96.0;
#endif
}

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  QScreen* screen = QGuiApplication::primaryScreen();
  scale_ = layout_scale_factor(screen);
  setWindowTitle(QString::fromUtf8(kProductTitle));
  default_client_ = QSize(scaled(kClientWidth), scaled(kClientHeight));

  // The controls sit on a client area inside a frameless scroll area that fills the window.
  scroll_area_ = new QScrollArea(this);
  scroll_area_->setObjectName(QStringLiteral("ClientScrollArea"));
  scroll_area_->setFrameShape(QFrame::NoFrame);
  scroll_area_->setFocusPolicy(Qt::NoFocus);
  scroll_area_->setWidgetResizable(true);
  client_ = new ClientArea([this] { place_controls(); });
  client_->setObjectName(QStringLiteral("ClientArea"));
  client_->setMinimumSize(default_client_);
  build_controls();
  build_layer_views();
  make_backup_buttons();
  scroll_area_->setWidget(client_);
  auto* fill = new QVBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(scroll_area_);

  fit_hint_text();
  client_->setMinimumSize(default_client_);
  place_controls();

  // The frame is not known before the window is shown; until it is, its size is estimated
  // from the style's title bar. The window opens inside the screen's available area, frame
  // included, and fit_into_screen() corrects the estimate once the frame is known.
  const int title = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
  const int border = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  frame_extra_ = QSize(2 * border, title + 2 * border);
  const QRect area = screen != nullptr ? screen->availableGeometry() : QRect();
  const QSize client = fitted_client_size(default_client_, frame_extra_, area);
  resize(client);
  setMinimumSize(fitted_client_size(QSize(kMinimumWidth, kMinimumHeight), frame_extra_, area));
  if (screen == nullptr) return;
  move(initial_frame_position(client + frame_extra_, area));
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  // On a scaled screen the window manager may round the window down to whole steps of device
  // pixels, a logical pixel or so short of the default size. The controls' margins take that
  // up: within it the client area shrinks with the window and no scroll bar appears; below it
  // the client area keeps its default size and scrolls.
  const auto least = [&](int size, int default_size) {
    return size >= default_size - kRoundingSlack ? std::min(size, default_size) : default_size;
  };
  const QSize client(least(event->size().width(), default_client_.width()),
                     least(event->size().height(), default_client_.height()));
  if (client_->minimumSize() != client) {
    client_->setMinimumSize(client);
    // The scroll area has laid out for this size already: it looks at its scroll bars again.
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(scroll_area_, &request);
  }
  QWidget::resizeEvent(event);
}

void MainWindow::fit_hint_text() {
  // The hint keeps a margin to the bottom edge however tall its font makes it, for the
  // longest hint any field gives, so that nothing moves when another field is chosen.
  const ControlLayout& hint = kControls[kHintIndex];
  auto* label = static_cast<QLabel*>(controls_[kHintIndex]);
  const QString shown = label->text();
  hint_height_ = scaled(hint.height);
  for (const LayerFieldInfo& f : kLayerFields) {
    label->setText(hint_text(f.field));
    hint_height_ = std::max(hint_height_, label->heightForWidth(scaled(hint.width)));
  }
  label->setText(shown);
  const int bottom = scaled(hint.y) + hint_height_ + scaled(kBottomMargin);
  default_client_.setHeight(std::max(default_client_.height(), bottom));
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (fitted_to_screen_) return;
  fitted_to_screen_ = true;
  // The window manager frames the window after it is mapped.
  QTimer::singleShot(0, this, [this] { fit_into_screen(); });
}

void MainWindow::fit_into_screen() {
  const QScreen* s = screen();
  if (s == nullptr || isMaximized() || isFullScreen()) return;
  const QRect area = s->availableGeometry();
  const QRect frame = frameGeometry();
  const QSize extra = frame.size() - size();
  if (extra.isEmpty() || area.contains(frame)) return;
  frame_extra_ = extra;
  setMinimumSize(fitted_client_size(QSize(kMinimumWidth, kMinimumHeight), extra, area));
  const QSize client = fitted_client_size(size(), extra, area);
  resize(client);
  move(initial_frame_position(client + extra, area));
}

// A window taken down in the middle of a command gives the cursor back.
MainWindow::~MainWindow() {
  areas_->stop();
  end_busy();
}

int MainWindow::scaled(int v) const {
  return static_cast<int>(std::lround(static_cast<double>(v) * scale_));
}

QRect MainWindow::default_place(std::size_t index) const {
  const ControlLayout& c = kControls[index];
  const int height = index == kHintIndex && hint_height_ > 0 ? hint_height_ : scaled(c.height);
  return {scaled(c.x), scaled(c.y), scaled(c.width), height};
}

void MainWindow::place_controls() {
  if (controls_.back() == nullptr) return;  // still being built
  const QSize extra = client_->size() - default_client_;
  for (std::size_t i = 0; i < kControls.size(); ++i) {
    const ControlLayout& c = kControls[i];
    controls_[i]->setGeometry(followed_rect(default_place(i), c.follow_x, c.follow_y, extra));
  }
  // The line that tells how far the list's areas are known sits right under the list.
  if (area_status_ != nullptr) {
    const QRect list = default_place(static_cast<std::size_t>(
        std::find_if(kControls.begin(), kControls.end(),
                     [](const ControlLayout& c) { return c.id == kLayerListId; }) -
        kControls.begin()));
    const QRect line(list.left(), list.bottom() + 1 + scaled(2), list.width(),
                     area_status_->sizeHint().height());
    area_status_->setGeometry(followed_rect(line, Follow::grow, Follow::move, extra));
  }
  place_area_curve_controls(extra);
  place_backup_buttons(extra);
}

void MainWindow::build_controls() {
  for (std::size_t index = 0; index < kControls.size(); ++index) {
    const ControlLayout& c = kControls[index];
    QWidget* widget = make_control(c);
    widget->setObjectName(QString::fromLatin1(c.name));
    widget->setProperty("controlId", c.id);
    widget->setGeometry(default_place(index));
    controls_[index] = widget;
    // The layer window's button follows the chart button, in the Tab order as well.
    if (c.id == kChartButtonId) make_layer_button();
  }
  // The steps field (and its label) takes input only while the steps curve is chosen.
  QWidget* steps_label = controls_[index_of_control(kStepsLabelId)];
  const auto enable_steps = [this, steps_label](int type) {
    const bool steps = type == static_cast<int>(CurveType::Steps);
    steps_field_->setEnabled(steps);
    steps_label->setEnabled(steps);
  };
  connect(curve_type_box_, &QComboBox::currentIndexChanged, this, enable_steps);
  enable_steps(curve_type_box_->currentIndex());
  // So does the gamma field for the gamma curve.
  QWidget* gamma_label = controls_[index_of_control(kGammaLabelId)];
  const auto enable_gamma = [this, gamma_label](int type) {
    const bool gamma = type == static_cast<int>(CurveType::Gamma);
    field(InputField::gamma)->setEnabled(gamma);
    gamma_label->setEnabled(gamma);
  };
  connect(curve_type_box_, &QComboBox::currentIndexChanged, this, enable_gamma);
  enable_gamma(curve_type_box_->currentIndex());
  build_area_curve_controls();
  open_shortcut_ = new QShortcut(QKeySequence::Open, this);
  connect(open_shortcut_, &QShortcut::activated, this, [this] {
    queue_event({EventKind::control_activated, kOpenButtonId});
  });
}

QWidget* MainWindow::make_control(const ControlLayout& c) {
  switch (c.kind) {
    case ControlKind::button: return make_button(c);
    case ControlKind::layer_list: return make_layer_list();
    case ControlKind::summary: return make_summary();
    case ControlKind::label: return make_label(c);
    case ControlKind::combo_box: return make_combo_box();
    case ControlKind::field: return make_line_edit(c);
    case ControlKind::value_box: return make_value_box();
  }
  return nullptr;
}

QWidget* MainWindow::make_button(const ControlLayout& c) {
  auto* button = new PushButton(to_qstring(c.text), client_);
  button->setAutoDefault(false);
  const int id = c.id;
  // The chart is a view of the list, not a command: the window opens it itself.
  if (id == kChartButtonId) connect(button, &QPushButton::clicked, this, &MainWindow::show_chart);
  else
    connect(button, &QPushButton::clicked, this, [this, id] {
      queue_event({EventKind::control_activated, id});
    });
  return button;
}

QWidget* MainWindow::make_layer_list() {
  layer_model_ = new LayerListModel(this);
  // A table view rather than a tree view: a tree keeps a 40-byte record per row, which
  // for 100,000 layers costs more than the rows' own data.
  auto* table = new LayerTableView(client_);
  layer_list_ = table;
  layer_list_->setHorizontalHeader(new ListHeader(layer_list_));
  layer_list_->setModel(layer_model_);
  layer_list_->setShowGrid(false);
  layer_list_->setWordWrap(false);
  layer_list_->setCornerButtonEnabled(false);
  layer_list_->setTabKeyNavigation(false);  // Tab moves on to the next control
  layer_list_->setSortingEnabled(false);
  layer_list_->setSelectionMode(QAbstractItemView::SingleSelection);
  // A click anywhere in a row selects the whole row.
  layer_list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  layer_list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  layer_list_->setDragEnabled(false);
  layer_list_->setAlternatingRowColors(false);
  layer_list_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  layer_list_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  // Rows as tall as a list's: one line of text and a little room, all alike.
  QHeaderView* rows = layer_list_->verticalHeader();
  rows->hide();
  rows->setSectionResizeMode(QHeaderView::Fixed);
  rows->setMinimumSectionSize(1);
  rows->setDefaultSectionSize(layer_list_->fontMetrics().height() + 2);
  QHeaderView* header = layer_list_->horizontalHeader();
  header->setSectionsClickable(false);
  header->setSortIndicatorShown(false);
  header->setSectionsMovable(false);
  header->setStretchLastSection(false);
  header->setSectionResizeMode(QHeaderView::Interactive);
  header->setDefaultAlignment(kListTitleAlignment);
  header->setMinimumSectionSize(
      std::min(header->minimumSectionSize(), scaled(kLayerColumnWidths[0] / 4)));
  // Z keeps room for six digits before the point ("123456.789 mm" for a tall or a damaged
  // job), with the cell's margins on both sides, however narrow the list.
  const int margin =
      layer_list_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, layer_list_) + 1;
  const int z_text = layer_list_->fontMetrics().horizontalAdvance(QStringLiteral("000000.000"));
  std::array<int, kListColumnCount> least{};
  least[1] = z_text + 2 * margin + 2;
  table->set_base_widths(layer_column_widths(), least);
  return layer_list_;
}

QWidget* MainWindow::make_summary() {
  // Read-only rather than disabled: the text stays readable, scrolls, and can be
  // selected and copied. A click focuses it (for Ctrl+C); Tab passes it by.
  summary_ = new QPlainTextEdit(client_);
  summary_->setReadOnly(true);
  // Long lines wrap at the panel's width: no line needs the panel scrolled sideways.
  summary_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  summary_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  summary_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  summary_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  summary_->setFocusPolicy(Qt::ClickFocus);
  summary_->setTabChangesFocus(true);
  QPalette palette = summary_->palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Base, kSummaryBackground);
    palette.setColor(group, QPalette::Window, kSummaryBackground);
  }
  summary_->setPalette(palette);
  return summary_;
}

QWidget* MainWindow::make_label(const ControlLayout& c) {
  auto* label = new QLabel(client_);
  // Plain text: "&" is shown as it is and never becomes a shortcut.
  label->setTextFormat(Qt::PlainText);
  label->setText(to_qstring(c.text));
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setFocusPolicy(Qt::NoFocus);
  return label;
}

QWidget* MainWindow::make_combo_box() {
  curve_type_box_ = new QComboBox(client_);
  curve_type_box_->setEditable(false);
  for (const char* item : kCurveTypeItems) curve_type_box_->addItem(to_qstring(item));
  curve_type_box_->setMaxVisibleItems(static_cast<int>(kCurveTypeItems.size()));
  curve_type_box_->setCurrentIndex(0);
  // An item longer than the box is wide shows whole in the open list.
  curve_type_box_->view()->setMinimumWidth(curve_type_box_->view()->sizeHintForColumn(0) +
                                           2 * curve_type_box_->view()->frameWidth() + scaled(8));
  return curve_type_box_;
}

QWidget* MainWindow::make_value_box() {
  value_box_ = new QComboBox(client_);
  value_box_->setEditable(false);
  for (const LayerFieldInfo& f : kLayerFields)
    value_box_->addItem(to_qstring(std::string(f.label)));
  value_box_->setMaxVisibleItems(static_cast<int>(kLayerFields.size()));
  value_box_->setCurrentIndex(0);
  // The labels are longer than the box is wide: the open list shows them whole.
  value_box_->view()->setMinimumWidth(value_box_->view()->sizeHintForColumn(0) +
                                      2 * value_box_->view()->frameWidth() + scaled(8));
  // Only a choice the user makes is a command; the commands set the box back without one.
  connect(value_box_, &QComboBox::activated, this, [this] {
    queue_event({EventKind::control_activated, kValueFieldBoxId});
  });
  return value_box_;
}

QWidget* MainWindow::make_line_edit(const ControlLayout& c) {
  auto* edit = new QLineEdit(to_qstring(c.text), client_);
  edit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  edit->setFrame(true);
  // Enter in a curve field computes the curve, as the compute button does.
  connect(edit, &QLineEdit::returnPressed, this, [this] {
    queue_event({EventKind::control_activated, kComputeButtonId});
  });
  // The fields start scrolled to the left, like a freshly filled text field.
  edit->setCursorPosition(0);
  if (c.id == kStepsFieldId) steps_field_ = edit;
  else fields_[static_cast<std::size_t>(c.id - kStartTimeFieldId)] = edit;
  return edit;
}

std::array<int, kListColumnCount> MainWindow::layer_column_widths() const {
  std::array<int, kListColumnCount> widths{};
  for (std::size_t column = 0; column < kLayerColumnWidths.size(); ++column)
    widths[column] = scaled(kLayerColumnWidths[column]);
  widths[kAreaColumn] = scaled(kAreaColumnWidth);
  widths[kIslandColumn] = scaled(kIslandColumnWidth);
  return widths;
}

QLineEdit* MainWindow::field(InputField which) const {
  return fields_[static_cast<std::size_t>(which)];
}

void MainWindow::queue_event(WindowEvent event) {
  if (event.kind == EventKind::control_activated) {
    event.inputs = inputs();
    // Whatever the user does next replaces an area curve (or recipe) that waits for the walk.
    drop_area_waits(event.control);
  }
  events_.push_back(std::move(event));
  if (waiting_loop_ != nullptr) waiting_loop_->quit();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The area walk stops at once, so that the window can close without waiting for it.
  areas_->stop();
  // The window never closes itself: the command loop decides what a close request means.
  // One asked for during work waits in the queue until the command has ended; work that may
  // still stop is told to stop, so that the window closes soon.
  event->ignore();
  if (busy_) close_pending_ = true;
  queue_event({EventKind::close_requested, 0});
}

void MainWindow::end_for_signal() {
  ending_ = true;
  // Dialogs of a command answer as if cancelled; the command then ends as it would after
  // that answer, and the loop finds the close.
  for (int guard = 0; guard < 16; ++guard) {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) break;
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    else modal->hide();
  }
  queue_event({EventKind::close_requested, 0});
}

WindowEvent MainWindow::wait_event() {
  // Waiting for the next event means the previous command has ended.
  command_ = 0;
  end_busy();
  // A command may have made or used a backup of the job.
  update_backup_buttons();
  if (events_.empty()) {
    QEventLoop loop;
    waiting_loop_ = &loop;
    loop.exec();
    waiting_loop_ = nullptr;
  }
  // Only a queued event ends the wait; a loop that ended with nothing queued means the
  // application itself is quitting, which counts as closing the window.
  if (events_.empty()) return {EventKind::close_requested, 0};
  WindowEvent event = std::move(events_.front());
  events_.pop_front();
  if (event.kind == EventKind::control_activated && event.control == kLoadRecipeButtonId)
    recipe_load_queued_ = false;
  command_ = event.kind == EventKind::control_activated ? event.control : 0;
  if (event.kind == EventKind::control_activated) begin_busy();
  return event;
}

CommandInputs MainWindow::inputs() const {
  CommandInputs in;
  const int field = value_box_->currentIndex();
  if (field >= 0 && static_cast<std::size_t>(field) < kLayerFieldCount) {
    in.field = static_cast<LayerField>(field);
  }
  in.curve = static_cast<CurveType>(curve_type_box_->currentIndex());
  for (std::size_t i = 0; i < kInputFieldCount; ++i) in.texts[i] = to_utf8(fields_[i]->text());
  in.steps = to_utf8(steps_field_->text());
  const int area_of = area_of_box_->currentIndex();
  if (area_of >= 0) in.area_of = static_cast<AreaSource>(area_of);
  in.area_min = to_utf8(area_min_field_->text());
  in.area_max = to_utf8(area_max_field_->text());
  return in;
}

void MainWindow::set_value_field(LayerField field) {
  const int index = static_cast<int>(field);
  if (index >= 0 && index < value_box_->count()) value_box_->setCurrentIndex(index);
}

void MainWindow::set_layer_rows(LayerListSnapshot snapshot) {
  const LayerField field = snapshot.field;
  layer_model_->set_snapshot(std::move(snapshot));
  show_field_texts(field);
  // The chart draws the list's own rows, so every refresh of the list reaches it.
  if (chart_window_ != nullptr) chart_window_->data_changed();
  if (layer_window_ != nullptr) layer_window_->values_changed();
}

void MainWindow::show_field_texts(LayerField field) {
  label_field_ = field;
  const bool area = area_curve_chosen();
  static_cast<QLabel*>(controls_[index_of_control(kStartTimeLabelId)])
      ->setText(area ? area_start_label_text(field) : start_label_text(field));
  static_cast<QLabel*>(controls_[index_of_control(kEndTimeLabelId)])
      ->setText(area ? area_end_label_text(field) : end_label_text(field));
  static_cast<QLabel*>(controls_[kHintIndex])->setText(hint_text(field));
}

void MainWindow::show_chart() {
  if (chart_window_ == nullptr) {
    chart_window_ = new ChartWindow(layer_model_->snapshot(), scale_, this);
    chart_window_->set_job_title(windowTitle());
    // The chart reads the areas from the list as the walk learns them.
    chart_window_->set_area_source(
        [model = layer_model_](std::size_t row) { return model->area_mm2(row); });
  }
  chart_window_->show();
  chart_window_->raise();
  chart_window_->activateWindow();
}

void MainWindow::set_summary(const std::string& text) {
  summary_base_ = text;
  show_area_progress();
}

void MainWindow::set_curve_inputs(const CurveInputTexts& texts) {
  const std::pair<InputField, const std::string*> updates[] = {
      {InputField::start_time, &texts.start_time},
      {InputField::end_time, &texts.end_time},
      {InputField::from_layer, &texts.from_layer},
      {InputField::to_layer, &texts.to_layer},
  };
  for (const auto& [which, text] : updates) {
    QLineEdit* edit = field(which);
    edit->setText(to_qstring(*text));
    edit->setCursorPosition(0);
  }
}

void MainWindow::set_pending_fields(const std::string& text) {
  static_cast<QLabel*>(controls_[index_of_control(kPendingTextId)])->setText(to_qstring(text));
}

void MainWindow::set_title(const std::string& title) {
  setWindowTitle(literal_window_title(title));
  if (chart_window_ != nullptr) chart_window_->set_job_title(windowTitle());
}

void MainWindow::show_list_start() {
  layer_list_->scrollToTop();
  layer_list_->horizontalScrollBar()->setValue(0);
}

}  // namespace lumaskop
