#pragma once
// The layer window: one layer's image, zoomable and movable, with the layer's values beside
// it, and the job's big preview picture on a second tab. It steps through the layers with the
// keys and keeps the list's selection in step.

#include <QImage>
#include <QPointF>
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "app/area_service.h"
#include "model/layer_fields.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QTabWidget;

namespace lumaskop {

class LayerListModel;

// Shows one layer's encoded image on black, decoding only the part in sight at the size it is
// drawn: fit to the widget at first, zoomed by the wheel around the cursor, moved by dragging.
class LayerImageView final : public QWidget {
  Q_OBJECT

 public:
  explicit LayerImageView(QWidget* parent = nullptr);

  // The encoded image (marker, runs, checksum) of a width x height layer, which the caller
  // keeps alive until the next call; empty bytes show black. The zoom stays as it is.
  void set_image(std::span<const std::byte> bytes, std::uint32_t width, std::uint32_t height);
  // Whether the image shown decoded; false for a damaged one.
  bool image_sound() {
    if (stale_) decode_visible();
    return sound_;
  }

  // The whole image fit into the widget, centred.
  void fit();
  // One image pixel on one screen pixel, around the centre of what is shown now.
  void one_to_one();
  // Zooms by factor, keeping the image point under pos where it is.
  void zoom_at(QPointF pos, double factor);

  // Screen pixels per image pixel, and the image point at the widget's top left corner.
  double scale() const { return scale_; }
  QPointF origin() const { return origin_; }
  bool fitted() const { return fitted_; }
  // The size of the buffer the last drawing decoded into.
  QSize decoded_size() {
    if (stale_) decode_visible();
    return decoded_.size();
  }
  // The islands' stretches to draw in red over the image (image pixels); none: no overlay.
  void set_islands(std::vector<IslandSpan> spans);
  // Where the island stretches go on the widget at the present zoom: every stretch at least
  // one screen pixel in both directions, so that no island vanishes at a reduced size; and a
  // frame of at least kIslandMarkSize pixels around each island's bounds.
  std::vector<QRect> island_rects() const;
  std::vector<QRect> island_marks() const;

 signals:
  void view_changed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // Keeps the image in sight: centred along an axis where it is smaller than the widget,
  // otherwise no empty room beyond its edges.
  void clamp_origin();
  // Decodes what is in sight into decoded_ and where it goes into target_.
  void decode_visible();
  double fit_scale() const;

  std::span<const std::byte> bytes_;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  bool sound_ = false;
  double scale_ = 1.0;
  QPointF origin_;
  bool fitted_ = true;
  std::optional<QPointF> drag_from_;
  std::vector<std::uint8_t> pixels_;  // the decoded part, view-sized
  QImage decoded_;                    // over pixels_
  QRectF target_;
  bool stale_ = true;
  std::vector<IslandSpan> island_spans_;
};

// How the layer window reads the job: a layer's encoded image bytes (false when they cannot
// be read) and the big preview.
struct LayerSource {
  std::function<bool(std::size_t row, std::vector<std::byte>& out)> read_image;
  std::function<std::optional<RgbImage>()> read_preview;
};

class LayerWindow final : public QWidget {
  Q_OBJECT

 public:
  // A window over the list's rows and areas; parent owns it. It opens at its size in 96-dpi
  // pixels times layout_scale, within the screen.
  LayerWindow(const LayerListModel& model, LayerSource source, double layout_scale,
              QWidget* parent);

  // Shows row (0-based) of the list.
  void show_row(int row);
  int row() const { return row_; }
  // A new job was opened: the image, the values and the preview are read again.
  void job_changed(std::uint32_t width, std::uint32_t height);
  // The list's values changed (an area became known, a curve was computed).
  void values_changed();
  // The values beside the image, as shown.
  QString info_text() const;
  LayerImageView* image_view() const { return view_; }
  QTabWidget* tabs() const { return tabs_; }
  // The scrolling panel of values and buttons beside the picture.
  QScrollArea* panel() const { return panel_; }
  // The shown layer's islands (none while they cannot be known) and whether they are known.
  const std::vector<Island>& islands() const { return islands_; }
  bool islands_known() const { return islands_known_; }
  QPushButton* next_island_button() const { return next_island_button_; }

 signals:
  // The user stepped to row.
  void row_chosen(int row);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // "<words> alt: <value> <unit>" for the chosen field's lines of the panel.
  static QString field_line(LayerField field, const QString& which, float value);
  // The panel's fixed width: its longest line for any field.
  int panel_width() const;
  void step(int delta);
  void load_image();
  void load_preview();
  // Steps to the next layer after the shown one whose islands the walk found; false when
  // there is none (yet).
  bool next_island();

  const LayerListModel& model_;
  LayerSource source_;
  int row_ = -1;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::vector<std::byte> bytes_;  // the shown layer's encoded image
  bool bytes_read_ = false;
  std::uint64_t lit_ = 0;  // the shown layer's lit pixels, when sound
  std::uint64_t grey_sum_ = 0;
  std::vector<std::byte> below_bytes_;  // the encoded image of the layer below it
  bool islands_known_ = false;          // the shown layer's islands could be found
  std::vector<Island> islands_;         // the shown layer's islands (the first ones kept)
  std::uint64_t island_count_ = 0;      // all of them
  bool preview_loaded_ = false;
  LayerImageView* view_ = nullptr;
  QLabel* info_ = nullptr;
  QLabel* preview_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  QScrollArea* panel_ = nullptr;
  QPushButton* next_island_button_ = nullptr;
  bool placed_ = false;  // brought inside the screen once its frame was known
};

}  // namespace lumaskop
