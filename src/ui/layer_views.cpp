// The main window's views of the layer images: the area column's walk and its status line,
// the summary's area lines and the layer window.

#include <QItemSelectionModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableView>
#include <algorithm>
#include <utility>

#include "analysis/areas.h"
#include "analysis/island_lines.h"
#include "app/area_service.h"
#include "app/commands.h"
#include "common/messages.h"
#include "common/text.h"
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
  // The walk tells of news on its own thread; the news is taken on this one.
  areas_ = std::make_unique<AreaService>([this] {
    QMetaObject::invokeMethod(
        this, [this] { take_area_news(); }, Qt::QueuedConnection);
  });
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
  if (shown_ == nullptr || shown_->path.empty() || layer_model_->rowCount() == 0) {
    show_message(std::string(msg::kTitleHint), std::string(msg::kLoadFileFirst),
                 MessageButtons::ok);
    return;
  }
  if (layer_window_ == nullptr) {
    LayerSource source;
    source.read_image = [this](std::size_t row, std::vector<std::byte>& out) {
      return shown_ != nullptr && areas_->read_layer_image(*shown_, row, out);
    };
    source.read_preview = [this]() -> std::optional<RgbImage> {
      if (shown_ == nullptr) return std::nullopt;
      return areas_->read_big_preview(*shown_);
    };
    layer_window_ = new LayerWindow(*layer_model_, std::move(source), scale_, this);
    layer_window_->job_changed(shown_->header.resolution_x, shown_->header.resolution_y);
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

void MainWindow::job_opened(const AppState& state) {
  shown_ = &state;
  // An area curve that waited for the walk belonged to the job before.
  waiting_area_curve_.reset();
  waiting_recipe_.reset();
  recipe_load_queued_ = false;
  layer_model_->show_areas_of(shown_);
  if (layer_window_ != nullptr)
    layer_window_->job_changed(state.header.resolution_x, state.header.resolution_y);
  if (chart_window_ != nullptr) chart_window_->data_changed();
  show_area_progress();
}

bool MainWindow::areas_done() const { return shown_ != nullptr && shown_->areas.done; }

void MainWindow::take_area_news() {
  const AreaNews news = areas_->take_news();
  if (news.count == 0 && !news.finished) return;
  layer_model_->areas_changed(news.first, news.count);
  if (layer_window_ != nullptr) layer_window_->values_changed();
  if (chart_window_ != nullptr) chart_window_->data_changed();
  show_area_progress();
  if (waiting_area_curve_ && areas_done()) run_waiting_area_curve();
  if (waiting_recipe_ && areas_done()) run_waiting_recipe();
}

void MainWindow::show_area_progress() {
  QString status = area_status();
  if (waiting_area_curve_)
    status += QStringLiteral(" - die Kurve nach Flaeche wird berechnet, sobald alle bekannt sind");
  if (waiting_recipe_)
    status += QStringLiteral(" - das Rezept wird berechnet, sobald alle bekannt sind");
  area_status_->setText(status);
  std::string text = summary_base_;
  if (areas_done() && !shown_->path.empty() && layer_model_->rowCount() > 0) {
    if (!text.empty() && text.back() != '\n') text += "\n";
    text += area_summary_lines(area_totals(*shown_));
    if (const std::string_view unknown = layer_model_->unknown_areas(); !unknown.empty())
      text += std::string(unknown) + "\n";
  }
  if (shown_ != nullptr && !shown_->path.empty() && layer_model_->rowCount() > 0) {
    if (!text.empty() && text.back() != '\n') text += "\n";
    text += islands_summary_line(shown_->islands);
  }
  const QString shown = to_qstring(text);
  if (summary_->toPlainText() != shown) summary_->setPlainText(shown);
}

QString MainWindow::area_status() const {
  if (shown_ == nullptr || shown_->path.empty()) return {};
  if (const std::string_view unknown = unknown_areas_line(shown_->header); !unknown.empty())
    return to_qstring(unknown);
  const LayerAreas& areas = shown_->areas;
  const std::size_t total = areas.grey_sums.size();
  if (!areas.done) {
    // The file is gone, held by another program or replaced since the open: the areas stay
    // unknown for now, and a later open tries again.
    if (!areas_->running() && !areas_->start_problem().empty())
      return QStringLiteral("Flaechen: Datei nicht lesbar (%1)")
          .arg(to_qstring(areas_->start_problem()));
    const QString state =
        areas_->running() ? QStringLiteral("werden gelesen") : QStringLiteral("angehalten");
    return QStringLiteral("Flaechen %1: %2 von %3 Schichten")
        .arg(state, to_qstring(format_integer(static_cast<std::int64_t>(areas.known))),
             to_qstring(format_integer(static_cast<std::int64_t>(total))));
  }
  const std::string unreadable = unreadable_layers(areas.grey_sums);
  if (areas.read_error != 0) {
    // A failed read ends the walk: its cause first, in the system's own words on one line,
    // then the layers it left unknown.
    std::string piece = msg::os_error_piece(areas.read_error);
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
