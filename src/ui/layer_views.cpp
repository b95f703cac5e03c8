// The main window's views of the layer images: the area column's walk and its status line,
// the summary's area lines and the layer window.

#include <QItemSelectionModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableView>
#include <algorithm>
#include <utility>

#include "analysis/areas.h"
#include "app/commands.h"
#include "common/messages.h"
#include "common/text.h"
#include "slice/preview.h"
#include "ui/area_walk.h"
#include "ui/chart_window.h"
#include "ui/layer_list_model.h"
#include "ui/layer_window.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "ui/widgets.h"

namespace lumaskop {
namespace {

// How many unreadable layers the status line names before it only counts the rest.
constexpr std::size_t kNamedLayers = 20;

// "3, 7-9, 12" for the rows (0-based) whose grey sum says they could not be read, at most
// kNamedLayers numbers and ranges, then ", ...".
std::string unreadable_layers(const std::vector<std::uint64_t>& sums) {
  std::string text;
  std::size_t named = 0;
  for (std::size_t i = 0; i < sums.size(); ++i) {
    if (sums[i] != kGreySumDamaged) continue;
    std::size_t end = i;
    while (end + 1 < sums.size() && sums[end + 1] == kGreySumDamaged) ++end;
    if (named == kNamedLayers) return text + ", ...";
    if (!text.empty()) text += ", ";
    text += format_integer(static_cast<std::int64_t>(i + 1));
    if (end > i) text += "-" + format_integer(static_cast<std::int64_t>(end + 1));
    ++named;
    i = end;
  }
  return text;
}

}  // namespace

void MainWindow::make_layer_button() {
  auto* button = new PushButton(QStringLiteral("Schicht ansehen..."), client_);
  button->setObjectName(QStringLiteral("LayerButton"));
  button->setProperty("controlId", kLayerButtonId);
  button->setAutoDefault(false);
  button->setGeometry(scaled(520), scaled(10), scaled(140), scaled(26));
  connect(button, &QPushButton::clicked, this, &MainWindow::show_layer_window);
  layer_button_ = button;
}

void MainWindow::build_layer_views() {
  area_status_ = new QLabel(client_);
  area_status_->setObjectName(QStringLiteral("AreaStatus"));
  area_status_->setTextFormat(Qt::PlainText);
  area_status_->setFocusPolicy(Qt::NoFocus);
  area_status_->setTextInteractionFlags(Qt::TextSelectableByMouse);

  static_cast<LayerTableView*>(layer_list_)->set_row_opener([this] { show_layer_window(); });
  // The layer window follows the list's current row.
  connect(layer_list_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            if (layer_window_ != nullptr && current.isValid())
              layer_window_->show_row(current.row());
          });
}

void MainWindow::show_layer_window() {
  // Like the buttons that run a command, the window has nothing to show before a job is open.
  if (job_path_.empty() || layer_model_->rowCount() == 0) {
    show_message(std::string(msg::kTitleHint), std::string(msg::kLoadFileFirst),
                 MessageButtons::ok);
    return;
  }
  if (layer_window_ == nullptr) {
    LayerSource source;
    source.read_image = [this](std::size_t row, std::vector<std::byte>& out) {
      return read_layer_image(row, out);
    };
    source.read_preview = [this]() -> std::optional<RgbImage> {
      if (job_path_.empty()) return std::nullopt;
      if (area_walk_ != nullptr) {
        auto preview = read_preview(*area_walk_->file(), PreviewKind::big);
        if (preview) return std::move(preview.value());
        return std::nullopt;
      }
      auto opened = platform::open_exclusive_read(job_path_);
      if (!opened || opened.value().identity() != job_identity_) return std::nullopt;
      auto preview = read_preview(opened.value(), PreviewKind::big);
      (void)opened.value().close();
      if (preview) return std::move(preview.value());
      return std::nullopt;
    };
    layer_window_ = new LayerWindow(*layer_model_, std::move(source), scale_, this);
    layer_window_->job_changed(job_header_.resolution_x, job_header_.resolution_y);
    // The list's selection follows the layer window.
    connect(layer_window_, &LayerWindow::row_chosen, this, [this](int row) {
      const QModelIndex index = layer_model_->index(row, 0);
      layer_list_->selectionModel()->setCurrentIndex(
          index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      layer_list_->scrollTo(index);
    });
  }
  const QModelIndex current = layer_list_->currentIndex();
  layer_window_->show_row(current.isValid() ? current.row() : 0);
  if (!current.isValid() && layer_model_->rowCount() > 0) {
    layer_list_->selectionModel()->setCurrentIndex(
        layer_model_->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  layer_window_->show();
  layer_window_->raise();
  layer_window_->activateWindow();
}

bool MainWindow::read_layer_image(std::size_t row, std::vector<std::byte>& out) {
  if (row >= job_records_.size()) return false;
  LayerInfo layer;
  layer.exposure_pos = job_records_[row];
  // While the walk runs it holds the file; its handle reads for both.
  if (area_walk_ != nullptr) return read_layer_image_bytes(*area_walk_->file(), layer, out).ok();
  auto opened = platform::open_exclusive_read(job_path_);
  if (!opened || opened.value().identity() != job_identity_) return false;
  const bool ok = read_layer_image_bytes(opened.value(), layer, out).ok();
  (void)opened.value().close();  // only read
  return ok;
}

void MainWindow::job_opened(const AppState& state) {
  stop_area_walk();
  area_walk_paused_ = false;
  job_path_ = state.path;
  job_identity_ = state.identity;
  job_header_ = state.header;
  const std::size_t n = listed_layer_count(state);
  job_records_.resize(n);
  for (std::size_t i = 0; i < n; ++i) job_records_[i] = state.layers[i].exposure_pos;
  job_records_.shrink_to_fit();
  layer_model_->reset_areas(n, state.header);
  // A header that gives a pixel no size leaves every area unknown: no image is read for them.
  areas_done_ = n == 0 || !layer_model_->unknown_areas().empty();
  area_read_error_ = platform::kNoError;
  if (layer_window_ != nullptr)
    layer_window_->job_changed(job_header_.resolution_x, job_header_.resolution_y);
  if (chart_window_ != nullptr) chart_window_->data_changed();
  start_area_walk();
  show_area_progress();
}

void MainWindow::start_area_walk() {
  area_walk_paused_ = false;
  if (area_walk_ != nullptr || areas_done_ || job_path_.empty()) return;
  auto opened = platform::open_exclusive_read(job_path_);
  if (!opened || opened.value().identity() != job_identity_) {
    // The file is gone, held by another program or replaced since the open: the areas stay
    // unknown for now, and a later open tries again.
    area_status_->setText(
        QStringLiteral("Flaechen: Datei nicht lesbar (%1)")
            .arg(to_qstring(opened ? std::string("ersetzt")
                                   : open_failure_text(job_path_, opened.error().code))));
    return;
  }
  auto file = std::make_shared<platform::File>(std::move(opened.value()));
  area_walk_ = new AreaWalkThread(std::move(file), this);
  connect(area_walk_, &AreaWalkThread::layers_known, this, &MainWindow::areas_known);
  connect(area_walk_, &AreaWalkThread::finished, this, &MainWindow::areas_finished);
  area_walk_->start();
  show_area_progress();
}

void MainWindow::pause_area_walk() {
  if (area_walk_ == nullptr) return;
  stop_area_walk();
  area_walk_paused_ = true;
}

void MainWindow::stop_area_walk() {
  if (area_walk_ == nullptr) return;
  area_walk_->stop();
  delete area_walk_;
  area_walk_ = nullptr;
}

void MainWindow::areas_known(std::int32_t first, const std::vector<std::uint64_t>& sums) {
  layer_model_->set_grey_sums(first, sums);
  if (layer_window_ != nullptr) layer_window_->values_changed();
  if (chart_window_ != nullptr) chart_window_->data_changed();
  show_area_progress();
}

void MainWindow::areas_finished(int read_error) {
  stop_area_walk();
  area_read_error_ = read_error;
  // Layers the walk never reached could not be read either.
  layer_model_->mark_unknown_damaged();
  areas_done_ = true;
  if (layer_window_ != nullptr) layer_window_->values_changed();
  if (chart_window_ != nullptr) chart_window_->data_changed();
  show_area_progress();
}

void MainWindow::show_area_progress() {
  area_status_->setText(area_status());
  std::string text = summary_base_;
  if (areas_done_ && !job_path_.empty() && layer_model_->rowCount() > 0) {
    const auto& rows = layer_model_->snapshot().rows;
    AreaTotals totals;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const std::uint64_t sum = layer_model_->grey_sum(i);
      if (sum == kGreySumUnknown || sum == kGreySumDamaged) totals.add_unknown(rows[i].z);
      else totals.add_known(rows[i].layer_number, rows[i].z, layer_model_->area_mm2(sum));
    }
    if (!text.empty() && text.back() != '\n') text += "\n";
    text += area_summary_lines(totals);
    if (const std::string_view unknown = layer_model_->unknown_areas(); !unknown.empty())
      text += std::string(unknown) + "\n";
  }
  const QString shown = to_qstring(text);
  if (summary_->toPlainText() != shown) summary_->setPlainText(shown);
}

QString MainWindow::area_status() const {
  if (job_path_.empty()) return {};
  if (const std::string_view unknown = layer_model_->unknown_areas(); !unknown.empty())
    return to_qstring(unknown);
  const std::size_t total = layer_model_->grey_sums().size();
  if (!areas_done_) {
    const QString state =
        area_walk_ != nullptr ? QStringLiteral("werden gelesen") : QStringLiteral("angehalten");
    return QStringLiteral("Flaechen %1: %2 von %3 Schichten")
        .arg(state,
             to_qstring(format_integer(static_cast<std::int64_t>(layer_model_->known_areas()))),
             to_qstring(format_integer(static_cast<std::int64_t>(total))));
  }
  const std::string unreadable = unreadable_layers(layer_model_->grey_sums());
  if (area_read_error_ != platform::kNoError) {
    // A failed read ends the walk: its cause first, in the system's own words on one line,
    // then the layers it left unknown.
    std::string piece = msg::os_error_piece(area_read_error_);
    if (!piece.empty() && piece.front() == '\n') piece.erase(0, 1);
    QString text = QStringLiteral("Flaechen: Lesefehler %1").arg(to_qstring(piece));
    if (!unreadable.empty())
      text += QStringLiteral("; nicht lesbar: Schicht %1").arg(to_qstring(unreadable));
    return text;
  }
  if (!unreadable.empty())
    return QStringLiteral("Flaechen gelesen; nicht lesbar: Schicht %1").arg(to_qstring(unreadable));
  return QStringLiteral("Flaechen aller %1 Schichten gelesen")
      .arg(to_qstring(format_integer(static_cast<std::int64_t>(total))));
}

}  // namespace lumaskop
