#include "ui/layer_window.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "analysis/areas.h"
#include "analysis/island_lines.h"
#include "common/text.h"
#include "ui/field_words.h"
#include "ui/layer_list_model.h"
#include "ui/qt_text.h"
#include "ui/screen_fit.h"

namespace lumaskop {
namespace {

// How far one notch of the wheel zooms, and the limits of the zoom: the whole image in a few
// pixels at one end, one image pixel as a block of 64 x 64 at the other.
constexpr double kWheelStep = 1.25;
constexpr double kMaxScale = 64.0;
constexpr double kMinScale = 1.0 / 4096.0;

// The size the window opens with (96-dpi pixels, within the screen) and the least size it
// keeps every control reachable at.
constexpr int kInitialWidth = 980;
constexpr int kInitialHeight = 620;
constexpr int kLeastWidth = 320;
constexpr int kLeastHeight = 240;

// The least size of the frame around an island on the screen, and how many islands the panel
// lists before it only counts the rest.
constexpr int kIslandMarkSize = 9;
constexpr std::size_t kListedIslands = 12;

QString number_text(std::uint64_t v) {
  return to_qstring(format_integer(static_cast<std::int64_t>(v)));
}

}  // namespace

LayerImageView::LayerImageView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(false);
  setFocusPolicy(Qt::StrongFocus);
  setMinimumSize(160, 120);
}

void LayerImageView::set_image(std::span<const std::byte> bytes, std::uint32_t width,
                               std::uint32_t height) {
  const bool same_size = width == width_ && height == height_;
  bytes_ = bytes;
  width_ = width;
  height_ = height;
  if (!same_size || fitted_) fit();
  stale_ = true;
  update();
}

double LayerImageView::fit_scale() const {
  if (width_ == 0 || height_ == 0 || width() <= 0 || height() <= 0) return 1.0;
  return std::min(static_cast<double>(width()) / width_, static_cast<double>(height()) / height_);
}

void LayerImageView::fit() {
  fitted_ = true;
  scale_ = std::clamp(fit_scale(), kMinScale, kMaxScale);
  clamp_origin();
  stale_ = true;
  update();
  emit view_changed();
}

void LayerImageView::one_to_one() {
  const QPointF centre(width() / 2.0, height() / 2.0);
  zoom_at(centre, 1.0 / scale_);
}

void LayerImageView::zoom_at(QPointF pos, double factor) {
  const double next = std::clamp(scale_ * factor, kMinScale, kMaxScale);
  const QPointF at = origin_ + pos / scale_;  // the image point under pos
  scale_ = next;
  origin_ = at - pos / scale_;
  fitted_ = false;
  clamp_origin();
  stale_ = true;
  update();
  emit view_changed();
}

void LayerImageView::clamp_origin() {
  auto clamp_axis = [](double origin, double view, double image, double scale) {
    const double shown = view / scale;  // image pixels across the widget
    if (shown >= image) return -(shown - image) / 2;
    return std::clamp(origin, 0.0, image - shown);
  };
  origin_.setX(clamp_axis(origin_.x(), width(), width_, scale_));
  origin_.setY(clamp_axis(origin_.y(), height(), height_, scale_));
}

void LayerImageView::decode_visible() {
  stale_ = false;
  decoded_ = QImage();
  pixels_.clear();
  sound_ = false;
  if (bytes_.empty() || width_ == 0 || height_ == 0 || width() <= 0 || height() <= 0) return;
  const double x0 = std::max(0.0, std::floor(origin_.x()));
  const double y0 = std::max(0.0, std::floor(origin_.y()));
  const double x1 = std::min<double>(width_, std::ceil(origin_.x() + width() / scale_));
  const double y1 = std::min<double>(height_, std::ceil(origin_.y() + height() / scale_));
  if (x1 <= x0 || y1 <= y0) return;
  ImageRegion region;
  region.x = static_cast<std::uint32_t>(x0);
  region.y = static_cast<std::uint32_t>(y0);
  region.width = static_cast<std::uint32_t>(x1 - x0);
  region.height = static_cast<std::uint32_t>(y1 - y0);
  // Zoomed out, the region is decoded at the size it is drawn; zoomed in, pixel for pixel,
  // and the painter enlarges it.
  std::uint32_t view_w = region.width;
  std::uint32_t view_h = region.height;
  if (scale_ < 1.0) {
    view_w = std::clamp<std::uint32_t>(static_cast<std::uint32_t>(std::ceil(region.width * scale_)),
                                       1, region.width);
    view_h = std::clamp<std::uint32_t>(
        static_cast<std::uint32_t>(std::ceil(region.height * scale_)), 1, region.height);
  }
  pixels_.resize(std::size_t{view_w} * view_h);
  sound_ = decode_layer_screen_view(bytes_, width_, height_, region, view_w, view_h, pixels_);
  if (!sound_) {
    pixels_.clear();
    return;
  }
  decoded_ = QImage(pixels_.data(), static_cast<int>(view_w), static_cast<int>(view_h),
                    static_cast<qsizetype>(view_w), QImage::Format_Grayscale8);
  target_ = QRectF((x0 - origin_.x()) * scale_, (y0 - origin_.y()) * scale_, (x1 - x0) * scale_,
                   (y1 - y0) * scale_);
}

void LayerImageView::set_islands(std::vector<IslandSpan> spans) {
  island_spans_ = std::move(spans);
  update();
}

std::vector<QRect> LayerImageView::island_rects() const {
  std::vector<QRect> rects;
  const QRectF seen(0, 0, width(), height());
  for (const IslandSpan& s : island_spans_) {
    const double left = (s.x0 - origin_.x()) * scale_;
    const double top = (s.y - origin_.y()) * scale_;
    const double right = (s.x1 - origin_.x()) * scale_;
    const double bottom = (s.y + 1 - origin_.y()) * scale_;
    if (right < 0 || bottom < 0 || left > seen.right() || top > seen.bottom()) continue;
    const int x = static_cast<int>(std::floor(left));
    const int y = static_cast<int>(std::floor(top));
    rects.emplace_back(x, y, std::max(1, static_cast<int>(std::ceil(right)) - x),
                       std::max(1, static_cast<int>(std::ceil(bottom)) - y));
  }
  return rects;
}

std::vector<QRect> LayerImageView::island_marks() const {
  std::vector<QRect> marks;
  // Each island's bounds, from its stretches (they come island by island in row order, but
  // an island's stretches need not lie together).
  std::vector<QRectF> bounds;
  for (const IslandSpan& s : island_spans_) {
    if (s.island >= bounds.size()) bounds.resize(s.island + 1);
    const QRectF r(s.x0, s.y, s.x1 - s.x0, 1);
    bounds[s.island] = bounds[s.island].isNull() ? r : bounds[s.island].united(r);
  }
  for (const QRectF& b : bounds) {
    if (b.isNull()) continue;
    QRectF on_screen((b.x() - origin_.x()) * scale_, (b.y() - origin_.y()) * scale_,
                     b.width() * scale_, b.height() * scale_);
    const double grow_x = std::max(0.0, (kIslandMarkSize - on_screen.width()) / 2);
    const double grow_y = std::max(0.0, (kIslandMarkSize - on_screen.height()) / 2);
    on_screen.adjust(-grow_x - 2, -grow_y - 2, grow_x + 2, grow_y + 2);
    const QRect mark = on_screen.toAlignedRect();
    if (mark.intersects(rect())) marks.push_back(mark);
  }
  return marks;
}

void LayerImageView::paintEvent(QPaintEvent*) {
  if (stale_) decode_visible();
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  if (!decoded_.isNull()) {
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(target_, decoded_);
    // The islands in red over the grey image, and a frame around each that stays visible
    // however far the image is zoomed out.
    const QColor red(230, 30, 30);
    for (const QRect& r : island_rects()) p.fillRect(r, red);
    p.setPen(QPen(red, 1));
    p.setBrush(Qt::NoBrush);
    for (const QRect& r : island_marks()) p.drawRect(r.adjusted(0, 0, -1, -1));
  } else if (!bytes_.empty()) {
    p.setPen(QColor(200, 200, 200));
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Schicht nicht lesbar"));
  }
}

void LayerImageView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (fitted_) {
    scale_ = std::clamp(fit_scale(), kMinScale, kMaxScale);
  }
  clamp_origin();
  stale_ = true;
}

void LayerImageView::wheelEvent(QWheelEvent* event) {
  const int steps = event->angleDelta().y();
  if (steps == 0) {
    event->ignore();
    return;
  }
  zoom_at(event->position(), std::pow(kWheelStep, steps / 120.0));
  event->accept();
}

void LayerImageView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  drag_from_ = event->position();
  setCursor(Qt::ClosedHandCursor);
}

void LayerImageView::mouseMoveEvent(QMouseEvent* event) {
  if (!drag_from_) return QWidget::mouseMoveEvent(event);
  const QPointF moved = event->position() - *drag_from_;
  drag_from_ = event->position();
  origin_ -= moved / scale_;
  fitted_ = false;
  clamp_origin();
  stale_ = true;
  update();
  emit view_changed();
}

void LayerImageView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  drag_from_.reset();
  unsetCursor();
}

LayerWindow::LayerWindow(const LayerListModel& model, LayerSource source, double layout_scale,
                         QWidget* parent)
    : QWidget(parent, Qt::Window), model_(model), source_(std::move(source)) {
  setObjectName(QStringLiteral("LayerWindow"));
  setWindowTitle(QStringLiteral("Schicht"));
  tabs_ = new QTabWidget(this);
  tabs_->tabBar()->setFocusPolicy(Qt::NoFocus);

  auto* layer_page = new QWidget(tabs_);
  view_ = new LayerImageView(layer_page);
  view_->setObjectName(QStringLiteral("LayerImage"));

  // The values and the two buttons sit in a panel of fixed width beside the picture, so the
  // picture keeps its width from layer to layer; the panel scrolls when the window is too low
  // for it.
  auto* side = new QWidget;
  side->setObjectName(QStringLiteral("LayerPanel"));
  info_ = new QLabel(side);
  info_->setObjectName(QStringLiteral("LayerInfo"));
  info_->setTextFormat(Qt::PlainText);
  info_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  info_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A value beyond what the panel was made for breaks onto a second line instead of widening it.
  info_->setWordWrap(true);
  auto* fit_button = new QPushButton(QStringLiteral("Einpassen"), side);
  fit_button->setObjectName(QStringLiteral("FitButton"));
  auto* actual_button = new QPushButton(QStringLiteral("1:1"), side);
  actual_button->setObjectName(QStringLiteral("ActualSizeButton"));
  // The buttons take no focus, so the arrow keys always step through the layers.
  for (QPushButton* b : {fit_button, actual_button}) {
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoDefault(false);
  }
  next_island_button_ = new QPushButton(QStringLiteral("Naechste Insel"), side);
  next_island_button_->setObjectName(QStringLiteral("NextIslandButton"));
  next_island_button_->setToolTip(QStringLiteral("Zur naechsten Schicht mit Inseln (Taste N)"));
  next_island_button_->setFocusPolicy(Qt::NoFocus);
  next_island_button_->setAutoDefault(false);
  connect(fit_button, &QPushButton::clicked, view_, &LayerImageView::fit);
  connect(actual_button, &QPushButton::clicked, view_, &LayerImageView::one_to_one);
  connect(next_island_button_, &QPushButton::clicked, this, [this] { (void)next_island(); });

  auto* side_column = new QVBoxLayout(side);
  side_column->setContentsMargins(0, 0, 0, 0);
  side_column->addWidget(info_);
  side_column->addStretch(1);
  side_column->addWidget(next_island_button_);
  side_column->addWidget(fit_button);
  side_column->addWidget(actual_button);
  const int side_width = panel_width();
  side->setFixedWidth(side_width);

  panel_ = new QScrollArea(layer_page);
  panel_->setObjectName(QStringLiteral("LayerPanelScroll"));
  panel_->setFrameShape(QFrame::NoFrame);
  panel_->setFocusPolicy(Qt::NoFocus);
  panel_->setWidgetResizable(true);
  panel_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  panel_->setWidget(side);
  // Room for a vertical scroll bar is kept whether it shows or not: the width never changes.
  panel_->setFixedWidth(side_width +
                        panel_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, panel_) +
                        2 * panel_->frameWidth());

  auto* row = new QHBoxLayout(layer_page);
  row->addWidget(view_, 1);
  row->addWidget(panel_);

  preview_ = new QLabel(tabs_);
  preview_->setObjectName(QStringLiteral("BigPreview"));
  preview_->setAlignment(Qt::AlignCenter);
  preview_->setAutoFillBackground(true);
  // The preview is shown at its own size; a smaller window scrolls it rather than growing.
  auto* preview_scroll = new QScrollArea(tabs_);
  preview_scroll->setObjectName(QStringLiteral("BigPreviewScroll"));
  preview_scroll->setFrameShape(QFrame::NoFrame);
  preview_scroll->setWidgetResizable(true);
  preview_scroll->setAlignment(Qt::AlignCenter);
  preview_scroll->setWidget(preview_);
  tabs_->addTab(layer_page, QStringLiteral("Schicht"));
  tabs_->addTab(preview_scroll, QStringLiteral("Vorschau"));
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
    if (index == 1) load_preview();
  });

  auto* fill = new QVBoxLayout(this);
  fill->addWidget(tabs_);
  const auto scaled = [layout_scale](int v) {
    return static_cast<int>(std::lround(static_cast<double>(v) * layout_scale));
  };
  const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
  open_inside_screen(*this, QSize(scaled(kInitialWidth), scaled(kInitialHeight)),
                     QSize(kLeastWidth, kLeastHeight), screen);
  view_->setFocus();
}

int LayerWindow::panel_width() const {
  // As wide as the longest line the panel can show for any field, with numbers of the usual
  // size; a larger number wraps.
  const QFontMetrics metrics = info_->fontMetrics();
  QStringList lines = {
      QStringLiteral("Schicht: 100000 von 100000"), QStringLiteral("Z: 10000.000 mm"),
      QStringLiteral("Belichtung alt: 1000.00 s"),  QStringLiteral("Flaeche: 100000.00 mm2"),
      QStringLiteral("Schicht nicht lesbar"),       QStringLiteral("1000000 px, 1000.00 mm2")};
  for (const LayerFieldInfo& f : kLayerFields)
    lines << field_line(f.field, QStringLiteral("neu"), 1000.0f);
  int widest = 0;
  for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
  return widest + metrics.averageCharWidth();
}

QString LayerWindow::field_line(LayerField field, const QString& which, float value) {
  return QStringLiteral("%1 %2: %3")
      .arg(field_words(field).name, which, value_with_unit(value, field));
}

void LayerWindow::job_changed(std::uint32_t width, std::uint32_t height) {
  width_ = width;
  height_ = height;
  preview_loaded_ = false;
  preview_->clear();
  const int rows = model_.rowCount();
  const int row = rows == 0 ? -1 : std::clamp(row_, 0, rows - 1);
  row_ = -1;
  show_row(row);
  if (tabs_->currentIndex() == 1) load_preview();
}

void LayerWindow::show_row(int row) {
  if (row < 0 || row >= model_.rowCount()) {
    row_ = -1;
    bytes_.clear();
    bytes_read_ = false;
    islands_.clear();
    island_count_ = 0;
    islands_known_ = false;
    view_->set_islands({});
    view_->set_image({}, width_, height_);
    values_changed();
    return;
  }
  if (row == row_) return;
  row_ = row;
  load_image();
  values_changed();
}

void LayerWindow::load_image() {
  bytes_.clear();
  bytes_read_ = source_.read_image && source_.read_image(static_cast<std::size_t>(row_), bytes_);
  const LayerImageFacts facts = layer_image_facts(bytes_, width_, height_);
  lit_ = facts.sound ? facts.lit : 0;
  grey_sum_ = facts.sound ? facts.grey_sum : kGreySumDamaged;
  // The islands from this layer's runs and the ones of the layer below: two layers' runs, never
  // a decoded image.
  below_bytes_.clear();
  const bool below_read =
      row_ == 0 ||
      (source_.read_image && source_.read_image(static_cast<std::size_t>(row_ - 1), below_bytes_));
  LayerIslandView found;
  islands_known_ = bytes_read_ && below_read &&
                   shown_layer_islands(below_bytes_, bytes_, row_ + 1, width_, height_, found);
  if (!islands_known_) found = LayerIslandView{};
  islands_ = std::move(found.islands);
  island_count_ = found.count;
  std::vector<IslandSpan> spans = std::move(found.spans);
  if (!found.spans_complete) {
    // A layer of too many stretches to keep: each island is marked at its first pixel.
    spans.clear();
    for (std::size_t k = 0; k < islands_.size(); ++k)
      spans.push_back(
          {static_cast<std::uint32_t>(k), islands_[k].y, islands_[k].x, islands_[k].x + 1});
  }
  below_bytes_.clear();
  view_->set_islands(std::move(spans));
  // A layer that could not be read is shown as such; a byte that is no image marker says so.
  if (!bytes_read_ || bytes_.empty()) bytes_.assign(1, std::byte{0});
  view_->set_image(bytes_, width_, height_);
}

bool LayerWindow::next_island() {
  const int rows = model_.rowCount();
  for (int r = std::max(row_ + 1, 0); r < rows; ++r) {
    const std::uint32_t count = model_.island_count(static_cast<std::size_t>(r));
    if (count == 0 || count == kIslandsUnknown || count == kIslandsDamaged) continue;
    show_row(r);
    emit row_chosen(r);
    return true;
  }
  return false;
}

void LayerWindow::values_changed() {
  info_->setText(info_text());
  const int total = model_.rowCount();
  setWindowTitle(row_ < 0 ? QStringLiteral("Schicht")
                          : QStringLiteral("Schicht %1 von %2").arg(row_ + 1).arg(total));
}

QString LayerWindow::info_text() const {
  const LayerListSnapshot& shown = model_.snapshot();
  const auto& rows = shown.rows;
  if (row_ < 0 || static_cast<std::size_t>(row_) >= rows.size()) return {};
  const auto i = static_cast<std::size_t>(row_);
  const LayerRow& r = rows[i];
  const LayerField field = shown.field;
  // The rows hold the shown field's values; the exposure is always shown as the exposure.
  float exposure = r.value;
  bool exposure_new_known = shown.preview_valid;
  float exposure_new = r.preview;
  if (field != LayerField::exposure) {
    exposure = i < shown.exposures.size() ? shown.exposures[i] : std::nanf("");
    exposure_new_known = shown.exposure_preview_valid && i < shown.exposure_preview.size();
    exposure_new = exposure_new_known ? shown.exposure_preview[i] : 0.0f;
  }
  QString t;
  t += QStringLiteral("Schicht: %1 von %2\n").arg(r.layer_number).arg(rows.size());
  t += QStringLiteral("Z: %1 mm\n").arg(to_qstring(format_decimal(r.z, 3)));
  t += QStringLiteral("Belichtung alt: %1 s\n").arg(to_qstring(format_decimal(exposure, 2)));
  t += QStringLiteral("Belichtung neu: %1\n")
           .arg(exposure_new_known
                    ? to_qstring(format_decimal(exposure_new, 2)) + QStringLiteral(" s")
                    : QStringLiteral("-"));
  // The off time and the PWM once each: as the chosen field when it is one of them.
  if (field != LayerField::off_time)
    t += QStringLiteral("Off: %1 s\n").arg(to_qstring(format_decimal(r.off_time, 2)));
  if (field != LayerField::pwm) t += QStringLiteral("PWM: %1\n").arg(r.pwm);
  if (field != LayerField::exposure) {
    t += field_line(field, QStringLiteral("alt"), r.value) + QLatin1Char('\n');
    t += shown.preview_valid ? field_line(field, QStringLiteral("neu"), r.preview)
                             : QStringLiteral("%1 neu: -").arg(field_words(field).name);
    t += QLatin1Char('\n');
  }
  if (grey_sum_ == kGreySumDamaged) {
    t += QStringLiteral("Flaeche: -\nPixel: -\nSchicht nicht lesbar");
  } else {
    // A header that gives a pixel no size leaves the area unknown, not the lit pixels.
    const AppState* state = model_.area_state();
    t += state != nullptr && model_.unknown_areas().empty()
             ? QStringLiteral("Flaeche: %1 mm2\n")
                   .arg(to_qstring(format_area(layer_area_mm2(grey_sum_, state->header))))
             : QStringLiteral("Flaeche: -\n");
    t += QStringLiteral("Pixel: %1").arg(number_text(lit_));
  }
  // The islands: how many, then each with its pixels, area and first pixel.
  if (!islands_known_) {
    t += QStringLiteral("\nInseln: -");
    return t;
  }
  if (island_count_ == 0) {
    t += QStringLiteral("\nInseln: keine");
    return t;
  }
  t += QStringLiteral("\nInseln: %1").arg(number_text(island_count_));
  const AppState* state = model_.area_state();
  for (std::size_t k = 0; k < islands_.size() && k < kListedIslands; ++k) {
    const Island& island = islands_[k];
    const QString area = state != nullptr ? to_qstring(island_area_text(state->header, island))
                                          : QStringLiteral("-");
    t += QStringLiteral("\n%1 px, %2 mm2\n  bei X %3, Y %4")
             .arg(number_text(island.pixels), area, number_text(island.x), number_text(island.y));
  }
  const std::uint64_t listed = std::min<std::uint64_t>(islands_.size(), kListedIslands);
  if (island_count_ > listed)
    t += QStringLiteral("\n... und %1 weitere").arg(number_text(island_count_ - listed));
  return t;
}

void LayerWindow::load_preview() {
  if (preview_loaded_) return;
  preview_loaded_ = true;
  std::optional<RgbImage> picture;
  if (source_.read_preview) picture = source_.read_preview();
  if (!picture || picture->width == 0 || picture->height == 0) {
    preview_->setText(QStringLiteral("Keine Vorschau lesbar"));
    return;
  }
  const QImage image(picture->rgb.data(), static_cast<int>(picture->width),
                     static_cast<int>(picture->height), static_cast<qsizetype>(picture->width) * 3,
                     QImage::Format_RGB888);
  preview_->setPixmap(QPixmap::fromImage(image.copy()));
}

void LayerWindow::step(int delta) {
  const int rows = model_.rowCount();
  if (rows == 0) return;
  const int next = std::clamp(row_ + delta, 0, rows - 1);
  if (next == row_) return;
  show_row(next);
  emit row_chosen(next);
}

void LayerWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (placed_) return;
  placed_ = true;
  // The window manager frames the window after it is mapped.
  QTimer::singleShot(0, this,
                     [this] { keep_frame_inside_screen(*this, QSize(kLeastWidth, kLeastHeight)); });
}

void LayerWindow::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_Up:
    case Qt::Key_Left: step(-1); return;
    case Qt::Key_PageDown:
    case Qt::Key_Down:
    case Qt::Key_Right: step(1); return;
    case Qt::Key_Home: step(-model_.rowCount()); return;
    case Qt::Key_End: step(model_.rowCount()); return;
    case Qt::Key_Escape: close(); return;
    case Qt::Key_N: (void)next_island(); return;
    default: QWidget::keyPressEvent(event);
  }
}

}  // namespace lumaskop
