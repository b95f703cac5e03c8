#include "ui/main_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QStandardPaths>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <functional>
#include <string_view>
#include <utility>

#include "analysis/views.h"
#include "app/commands.h"
#include "ui/chart_window.h"
#include "ui/layer_list_model.h"

namespace lumaskop {
namespace {

enum class ControlKind { button, layer_list, summary, label, combo_box, field };

// One control: its number, object name, kind, place and size in 96-dpi pixels at the default
// client size, its first text, and how it follows a larger window along x and y. The order of
// this table is the creation order and so the Tab order.
struct ControlLayout {
  int id;
  const char* name;
  ControlKind kind;
  int x, y, width, height;
  const char* text;
  Follow follow_x = Follow::stay;
  Follow follow_y = Follow::stay;
};

constexpr Follow kStay = Follow::stay;
constexpr Follow kMove = Follow::move;
constexpr Follow kGrow = Follow::grow;

// The top buttons stay at the top left, the list takes all extra room, the right-hand column
// moves with the right edge, and the summary takes the extra height with everything below it
// moving down.
constexpr ControlLayout kControls[] = {
    {3, "OpenButton", ControlKind::button, 10, 10, 160, 26, "GOO-Datei oeffnen...", kStay, kStay},
    {4, "ReportButton", ControlKind::button, 180, 10, 200, 26, "Report als CSV exportieren", kStay,
     kStay},
    {20, "ChartButton", ControlKind::button, 390, 10, 120, 26, "Diagramm...", kStay, kStay},
    {1, "LayerList", ControlKind::layer_list, 10, 46, 560, 520, "", kGrow, kGrow},
    {2, "SummaryPanel", ControlKind::summary, 580, 46, 390, 260, "", kMove, kGrow},
    {18, "label18", ControlKind::label, 580, 320, 150, 20, "Kurventyp:", kMove, kMove},
    {5, "CurveTypeBox", ControlKind::combo_box, 580, 340, 380, 24, "", kMove, kMove},
    {13, "label13", ControlKind::label, 580, 376, 90, 20, "Startzeit (s):", kMove, kMove},
    {6, "StartTimeField", ControlKind::field, 680, 374, 80, 22, "35.0", kMove, kMove},
    {14, "label14", ControlKind::label, 580, 402, 90, 20, "Endzeit (s):", kMove, kMove},
    {7, "EndTimeField", ControlKind::field, 680, 400, 80, 22, "4.0", kMove, kMove},
    {15, "label15", ControlKind::label, 580, 428, 90, 20, "Von Schicht:", kMove, kMove},
    {8, "FromLayerField", ControlKind::field, 680, 426, 80, 22, "1", kMove, kMove},
    {16, "label16", ControlKind::label, 580, 454, 90, 20, "Bis Schicht:", kMove, kMove},
    {9, "ToLayerField", ControlKind::field, 680, 452, 80, 22, "260", kMove, kMove},
    {17, "label17", ControlKind::label, 580, 480, 90, 20, "Gamma:", kMove, kMove},
    {10, "GammaField", ControlKind::field, 680, 478, 80, 22, "1.0", kMove, kMove},
    {11, "ComputeButton", ControlKind::button, 580, 514, 380, 28,
     "Kurve berechnen (Vorschau in Liste)", kMove, kMove},
    {12, "PatchButton", ControlKind::button, 580, 550, 380, 32,
     "In GOO-Datei schreiben (mit Backup)", kMove, kMove},
    {19, "HintText", ControlKind::label, 580, 592, 390, 48,
     "Hinweis: 'Kurve berechnen' aendert nur die Vorschau (Spalte\n'Belichtung neu'). Erst 'In "
     "GOO-Datei schreiben' patcht die\nDatei tatsaechlich - vorher wird automatisch ein Backup "
     "angelegt.",
     kMove, kMove},
};

static_assert(std::size(kControls) == MainWindow::kControlCount);

constexpr const char* kCurveTypeItems[] = {
    "Linear (Start -> Ende)",
    "Gamma / Exponentiell",
    "Aus TXT-Datei laden (Schicht-Nr., Zeit je Zeile)",
};

// The input fields' control numbers, indexed by InputField.
constexpr int kFirstFieldId = 6;

// The hint text's place in the table.
constexpr int kHintIndex = static_cast<int>(std::size(kControls)) - 1;
static_assert(kControls[kHintIndex].id == 19);
// The room kept below the hint text: the hint's four lines at the usual message font then
// still fit the 650-pixel client area; a larger font makes the client area taller instead.
constexpr int kBottomMargin = 2;
// How small the user may make the window (within a smaller screen, smaller still).
constexpr int kMinimumWidth = 640;
constexpr int kMinimumHeight = 480;

constexpr int kClientWidth = 980;
// The open dialog's size in 96-dpi pixels.
constexpr int kFileDialogWidth = 900;
constexpr int kFileDialogHeight = 560;
constexpr int kClientHeight = 650;

// The summary area's light grey face, in every state of the window.
const QColor kSummaryBackground(240, 240, 240);

QString to_qstring(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string to_utf8(const QString& s) { return s.toUtf8().toStdString(); }

// A window title is taken literally: Qt would otherwise treat "[*]" in a file name as the
// "modified" placeholder and drop it; "[*][*]" shows as "[*]".
QString literal_window_title(const std::string& title) {
  QString text = to_qstring(title);
  text.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
  return text;
}

// A message box for one outcome: plain text, no icon, no icons on its buttons.
void prepare_message_box(QMessageBox& box, const QString& title, const QString& text) {
  box.setWindowTitle(title);
  box.setIcon(QMessageBox::NoIcon);
  box.setTextFormat(Qt::PlainText);
  box.setText(text);
  box.setWindowModality(Qt::ApplicationModal);
  // The texts break their lines themselves; Qt would wrap any line wider than 500 pixels
  // again. A label at least as wide as the widest line (within the screen) keeps them whole.
  if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
      widest = std::max(widest, label->fontMetrics().horizontalAdvance(line));
    const QScreen* screen = box.screen();
    const int limit = screen ? screen->availableGeometry().width() * 3 / 4 : widest;
    label->setMinimumWidth(std::min(widest + 1, limit));
  }
}

void clear_button_icons(QMessageBox& box) {
  for (QAbstractButton* button : box.buttons()) button->setIcon(QIcon());
}

// The open dialog. The name typed into it need not exist, but its folder must: a name in a
// missing folder keeps the dialog open with a note, as the system's own dialogs do.
class OpenFileDialog final : public QFileDialog {
 public:
  OpenFileDialog(QWidget* parent, const QString& caption) : QFileDialog(parent, caption) {}

  void accept() override {
    const QStringList files = selectedFiles();
    if (!files.isEmpty()) {
      const QFileInfo info(files.first());
      if (!info.exists() && !QFileInfo(info.absolutePath()).isDir()) {
        QMessageBox box(this);
        prepare_message_box(
            box, windowTitle(),
            QFileDialog::tr("%1\nDirectory not found.\nPlease verify the correct directory name "
                            "was given.")
                .arg(QDir::toNativeSeparators(info.absolutePath())));
        box.setStandardButtons(QMessageBox::Ok);
        clear_button_icons(box);
        box.exec();
        return;
      }
    }
    QFileDialog::accept();
  }
};

// Lets the detail view of the open dialog show whole sizes, types and dates.
void fit_detail_columns(QFileDialog& dialog) {
  // Qt's own dialog gives the size, type and date columns fixed widths that cut their texts
  // ("217...MiB"); they follow their contents instead, and the name takes the rest. A native
  // dialog has no such view and sizes its columns itself.
  auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (view == nullptr) return;
  QHeaderView* header = view->header();
  header->setStretchLastSection(false);
  header->setSectionResizeMode(0, QHeaderView::Stretch);
  for (int column = 1; column < header->count(); ++column)
    header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
}

// A push button that Return and Enter press as well as Space, as on every desktop, without
// becoming a default button (which some styles would draw with a thicker frame).
class PushButton final : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      click();
      return;
    }
    QPushButton::keyPressEvent(event);
  }
};

// The layer list: Home and End go to the first and the last layer (a table would go to the
// first and last column of the row), and the columns share the width the list has beyond
// their own.
class LayerTableView final : public QTableView {
 public:
  using QTableView::QTableView;

  // The columns' widths when the list has no room to spare.
  void set_base_widths(const std::array<int, kLayerColumnCount>& widths) {
    base_widths_ = widths;
    share_width();
  }

 protected:
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override {
    if (model() == nullptr || model()->rowCount() == 0)
      return QTableView::moveCursor(action, modifiers);
    if (action == MoveHome) return model()->index(0, 0);
    if (action == MoveEnd) return model()->index(model()->rowCount() - 1, 0);
    return QTableView::moveCursor(action, modifiers);
  }

  bool viewportEvent(QEvent* event) override {
    if (event->type() == QEvent::Resize) share_width();
    return QTableView::viewportEvent(event);
  }

 private:
  void share_width() {
    int total = 0;
    for (int w : base_widths_) total += w;
    if (total <= 0) return;
    const int extra = std::max(0, viewport()->width() - total);
    int given = 0;
    for (int column = 0; column < kLayerColumnCount; ++column) {
      const int base = base_widths_[static_cast<std::size_t>(column)];
      // Each column gets a share of the extra width in proportion to its own; the last one
      // takes what rounding left over, so that together they fill the list exactly.
      const int share = column + 1 < kLayerColumnCount
                            ? static_cast<int>(static_cast<long long>(extra) * base / total)
                            : extra - given;
      given += share;
      horizontalHeader()->resizeSection(column, base + share);
    }
  }

  std::array<int, kLayerColumnCount> base_widths_{};
};

// The area that holds the controls: at least the default client size, so that a window made
// smaller than that (or a screen smaller than the window) shows scroll bars rather than
// hiding controls. Calls back whenever its size changes so the controls follow it.
class ClientArea final : public QWidget {
 public:
  ClientArea(std::function<void()> on_resize) : on_resize_(std::move(on_resize)) {}

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    on_resize_();
  }

 private:
  std::function<void()> on_resize_;
};

}  // namespace

// Shows how far a long piece of work has come, with a button to stop it while that is still
// possible. It never closes itself: Escape, the close button and "Abbrechen" only ask to
// stop, and only while the work can stop.
class WorkDialog final : public QDialog {
 public:
  explicit WorkDialog(QWidget* parent)
      : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    // Not modal: the main window already takes no input while it works, and a modal dialog
    // would make the system drop a close asked of the main window meanwhile.
    setWindowModality(Qt::NonModal);
    setObjectName(QStringLiteral("WorkDialog"));
    text_ = new QLabel(this);
    text_->setTextFormat(Qt::PlainText);
    bar_ = new QProgressBar(this);
    bar_->setRange(0, kSteps);
    cancel_ = new QPushButton(QStringLiteral("Abbrechen"), this);
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, &WorkDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(bar_);
    layout->addWidget(cancel_, 0, Qt::AlignRight);
    setMinimumWidth(text_->fontMetrics().averageCharWidth() * 60);
  }

  // Starts showing a piece of work of `total` units.
  void set_work(const QString& text, std::int64_t total, bool cancellable) {
    text_->setText(text);
    total_ = total;
    cancellable_ = cancellable;
    cancel_requested_ = false;
    cancel_->setVisible(cancellable);
    cancel_->setEnabled(cancellable);
    bar_->setValue(0);
  }

  void set_done(std::int64_t done) {
    if (total_ <= 0) return;
    const std::int64_t shown = std::clamp<std::int64_t>(done, 0, total_);
    bar_->setValue(static_cast<int>(shown * kSteps / total_));
  }

  // Whether the user asked to stop the work while it could stop.
  bool cancel_requested() const { return cancel_requested_; }

  void reject() override {
    if (!cancellable_) return;
    cancel_requested_ = true;
    cancel_->setEnabled(false);
  }

 protected:
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    reject();
  }

 private:
  static constexpr int kSteps = 1000;
  QLabel* text_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPushButton* cancel_ = nullptr;
  std::int64_t total_ = 0;
  bool cancellable_ = false;
  bool cancel_requested_ = false;
};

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

QSize fitted_client_size(QSize client, QSize frame_extra, const QRect& screen_area) {
  if (!screen_area.isValid()) return client;
  const QSize room = (screen_area.size() - frame_extra).expandedTo(QSize(1, 1));
  return client.boundedTo(room);
}

QPoint initial_frame_position(QSize frame, const QRect& screen_area) {
  const int x = screen_area.left() + std::max(0, (screen_area.width() - frame.width()) / 2);
  const int y = screen_area.top() + std::max(0, (screen_area.height() - frame.height()) / 2);
  return {x, y};
}

QRect followed_rect(const QRect& place, Follow x, Follow y, QSize extra) {
  const int dx = std::max(0, extra.width());
  const int dy = std::max(0, extra.height());
  QRect r = place;
  if (x == Follow::move) r.translate(dx, 0);
  if (x == Follow::grow) r.setWidth(r.width() + dx);
  if (y == Follow::move) r.translate(0, dy);
  if (y == Follow::grow) r.setHeight(r.height() + dy);
  return r;
}

QStringList name_filters_from_pattern(const std::string& pattern) {
  QStringList parts = to_qstring(pattern).split(QLatin1Char('|'));
  QStringList filters;
  // Descriptions and patterns alternate; a description without a pattern is dropped.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString description = parts[i].trimmed();
    QStringList patterns;
    for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      QString glob = p.trimmed();
      if (glob.isEmpty()) continue;
#ifndef Q_OS_WIN
      // "*.*" means every file to the user; as a POSIX glob it would skip names without a dot.
      if (glob == QLatin1String("*.*")) glob = QStringLiteral("*");
#endif
      patterns << glob;
    }
    if (patterns.isEmpty()) continue;
    // Qt filters on the last parenthesised group of a name filter. Appending the patterns as
    // that group, and hiding the details in the dialog, shows the description exactly as
    // given (which may itself name the patterns, as "GOO-Dateien (*.goo)" does).
    filters << description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                   QLatin1Char(')');
  }
  return filters;
}

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  QScreen* screen = QGuiApplication::primaryScreen();
  scale_ = layout_scale_factor(screen);
  setWindowTitle(QStringLiteral("Lumaskop v6"));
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

void MainWindow::fit_hint_text() {
  // The hint keeps a margin to the bottom edge however tall its font makes it.
  const ControlLayout& hint = kControls[kHintIndex];
  auto* label = static_cast<QLabel*>(controls_[kHintIndex]);
  hint_height_ = std::max(scaled(hint.height), label->heightForWidth(scaled(hint.width)));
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
MainWindow::~MainWindow() { end_busy(); }

int MainWindow::scaled(int v) const {
  return static_cast<int>(std::lround(static_cast<double>(v) * scale_));
}

QRect MainWindow::default_place(int index) const {
  const ControlLayout& c = kControls[index];
  const int height = index == kHintIndex && hint_height_ > 0 ? hint_height_ : scaled(c.height);
  return {scaled(c.x), scaled(c.y), scaled(c.width), height};
}

void MainWindow::place_controls() {
  if (controls_.back() == nullptr) return;  // still being built
  const QSize extra = client_->size() - default_client_;
  for (int i = 0; i < static_cast<int>(std::size(kControls)); ++i) {
    const ControlLayout& c = kControls[i];
    controls_[static_cast<std::size_t>(i)]->setGeometry(
        followed_rect(default_place(i), c.follow_x, c.follow_y, extra));
  }
}

void MainWindow::build_controls() {
  QWidget* parent = client_;
  for (std::size_t index = 0; index < std::size(kControls); ++index) {
    const ControlLayout& c = kControls[index];
    QWidget* widget = nullptr;
    switch (c.kind) {
      case ControlKind::button: {
        auto* button = new PushButton(to_qstring(c.text), parent);
        button->setAutoDefault(false);
        const int id = c.id;
        // The chart is a view of the list, not a command: the window opens it itself.
        if (id == kChartButtonId)
          connect(button, &QPushButton::clicked, this, &MainWindow::show_chart);
        else
          connect(button, &QPushButton::clicked, this,
                  [this, id] { queue_event({EventKind::control_activated, id}); });
        widget = button;
        break;
      }
      case ControlKind::layer_list: {
        layer_model_ = new LayerListModel(this);
        // A table view rather than a tree view: a tree keeps a 40-byte record per row, which
        // for 100,000 layers costs more than the rows' own data.
        auto* table = new LayerTableView(parent);
        layer_list_ = table;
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
        header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        header->setMinimumSectionSize(
            std::min(header->minimumSectionSize(), scaled(kLayerColumnWidths[0] / 4)));
        table->set_base_widths(layer_column_widths());
        widget = layer_list_;
        break;
      }
      case ControlKind::summary: {
        // Read-only rather than disabled: the text stays readable, scrolls, and can be
        // selected and copied. A click focuses it (for Ctrl+C); Tab passes it by.
        summary_ = new QPlainTextEdit(parent);
        summary_->setReadOnly(true);
        summary_->setLineWrapMode(QPlainTextEdit::NoWrap);
        summary_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        summary_->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                          Qt::TextSelectableByKeyboard);
        summary_->setFocusPolicy(Qt::ClickFocus);
        summary_->setTabChangesFocus(true);
        QPalette palette = summary_->palette();
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
          palette.setColor(group, QPalette::Base, kSummaryBackground);
          palette.setColor(group, QPalette::Window, kSummaryBackground);
        }
        summary_->setPalette(palette);
        widget = summary_;
        break;
      }
      case ControlKind::label: {
        auto* label = new QLabel(parent);
        // Plain text: "&" is shown as it is and never becomes a shortcut.
        label->setTextFormat(Qt::PlainText);
        label->setText(to_qstring(c.text));
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setFocusPolicy(Qt::NoFocus);
        widget = label;
        break;
      }
      case ControlKind::combo_box: {
        curve_type_box_ = new QComboBox(parent);
        curve_type_box_->setEditable(false);
        for (const char* item : kCurveTypeItems) curve_type_box_->addItem(to_qstring(item));
        curve_type_box_->setMaxVisibleItems(static_cast<int>(std::size(kCurveTypeItems)));
        curve_type_box_->setCurrentIndex(0);
        widget = curve_type_box_;
        break;
      }
      case ControlKind::field: {
        auto* edit = new QLineEdit(to_qstring(c.text), parent);
        edit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        edit->setFrame(true);
        // Enter in a curve field computes the curve, as the compute button does.
        connect(edit, &QLineEdit::returnPressed, this,
                [this] { queue_event({EventKind::control_activated, kComputeButtonId}); });
        // The fields start scrolled to the left, like a freshly filled text field.
        edit->setCursorPosition(0);
        fields_[static_cast<std::size_t>(c.id - kFirstFieldId)] = edit;
        widget = edit;
        break;
      }
    }
    widget->setObjectName(QString::fromLatin1(c.name));
    widget->setProperty("controlId", c.id);
    widget->setGeometry(default_place(static_cast<int>(index)));
    controls_[index] = widget;
  }
  open_shortcut_ = new QShortcut(QKeySequence::Open, this);
  connect(open_shortcut_, &QShortcut::activated, this,
          [this] { queue_event({EventKind::control_activated, kOpenButtonId}); });
}

std::array<int, kLayerColumnCount> MainWindow::layer_column_widths() const {
  std::array<int, kLayerColumnCount> widths{};
  for (std::size_t column = 0; column < widths.size(); ++column)
    widths[column] = scaled(kLayerColumnWidths[column]);
  // Z keeps room for six digits before the point ("123456.789 mm" for a tall or a damaged
  // job), with the cell's margins on both sides.
  const int margin = layer_list_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr,
                                                       layer_list_) + 1;
  const int z_text = layer_list_->fontMetrics().horizontalAdvance(QStringLiteral("000000.000"));
  widths[1] = std::max(widths[1], z_text + 2 * margin + 2);
  return widths;
}

QLineEdit* MainWindow::field(InputField which) const {
  return fields_[static_cast<std::size_t>(which)];
}

void MainWindow::queue_event(WindowEvent event) {
  events_.push_back(event);
  if (waiting_loop_ != nullptr) waiting_loop_->quit();
}

void MainWindow::closeEvent(QCloseEvent* event) {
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
    if (auto* dialog = qobject_cast<QDialog*>(modal))
      dialog->reject();
    else
      modal->hide();
  }
  queue_event({EventKind::close_requested, 0});
}

WindowEvent MainWindow::wait_event() {
  // Waiting for the next event means the previous command has ended.
  end_busy();
  if (events_.empty()) {
    QEventLoop loop;
    waiting_loop_ = &loop;
    loop.exec();
    waiting_loop_ = nullptr;
  }
  // Only a queued event ends the wait; a loop that ended with nothing queued means the
  // application itself is quitting, which counts as closing the window.
  if (events_.empty()) return {EventKind::close_requested, 0};
  const WindowEvent event = events_.front();
  events_.pop_front();
  if (event.kind == EventKind::control_activated) begin_busy();
  return event;
}

void MainWindow::begin_busy() {
  if (busy_) return;
  busy_ = true;
  qApp->installEventFilter(this);
  open_shortcut_->setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  work_clock_.start();
  last_report_.invalidate();
  // Puts the cursor on the screen now: a command that reports no progress would not get
  // back to the event loop before it ends.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void MainWindow::end_busy() {
  if (!busy_) return;
  if (work_dialog_ != nullptr) work_dialog_->hide();
  work_cancellable_ = false;
  busy_outside_command_ = false;
  close_pending_ = false;
  QApplication::restoreOverrideCursor();
  open_shortcut_->setEnabled(true);
  qApp->removeEventFilter(this);
  busy_ = false;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // While a command works, this window takes no input (its own dialogs do); input is
  // dropped rather than kept for later, as a command's modal dialogs would drop it.
  if (!busy_) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
      break;
    default:
      return false;
  }
  auto* widget = qobject_cast<QWidget*>(watched);
  return widget != nullptr && widget->window() == this;
}

MainWindow::ModalPause::ModalPause(MainWindow& w) : w_(w) {
  if (!w_.busy_) return;
  // Keys and clicks that arrived while the work kept the event loop waiting go where they
  // went during the work (dropped, or to the progress dialog), not to the dialog that opens
  // now: an Escape meant to stop the work must not close a "Fertig" unread.
  QCoreApplication::processEvents();
  if (w_.work_dialog_ != nullptr) w_.work_dialog_->hide();
  QApplication::restoreOverrideCursor();
}

MainWindow::ModalPause::~ModalPause() {
  if (!w_.busy_) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The time the user spent in the dialog is not work.
  w_.work_clock_.start();
  w_.last_report_.invalidate();
}

void MainWindow::begin_work(const std::string& text, std::int64_t total, bool cancellable) {
  // Work outside a command (the open of a job named on the command line) is busy only
  // while it lasts.
  if (!busy_) {
    begin_busy();
    busy_outside_command_ = true;
  }
  work_text_ = to_qstring(text);
  work_total_ = total;
  work_cancellable_ = cancellable;
  if (work_dialog_ != nullptr) {
    work_dialog_->set_work(work_text_, work_total_, work_cancellable_);
  }
}

bool MainWindow::work_stopped() const {
  if (!work_cancellable_) return false;
  if (close_pending_ || ending_) return true;
  return work_dialog_ != nullptr && work_dialog_->cancel_requested();
}

bool MainWindow::work_progress(std::int64_t done) {
  if (!busy_) return !work_stopped();
  if (last_report_.isValid() && last_report_.elapsed() < kRepaintIntervalMs) return !work_stopped();
  last_report_.start();
  const bool shown = work_dialog_ != nullptr && work_dialog_->isVisible();
  if (!shown && work_clock_.elapsed() >= progress_delay_ms_) {
    if (work_dialog_ == nullptr) work_dialog_ = new WorkDialog(this);
    // The program's name only: during an open the window's title still names the job loaded
    // before, and the text says which file is read.
    work_dialog_->setWindowTitle(QString::fromUtf8(kAppTitle));
    work_dialog_->set_work(work_text_, work_total_, work_cancellable_);
    work_dialog_->show();
  }
  if (work_dialog_ != nullptr && work_dialog_->isVisible()) work_dialog_->set_done(done);
  // Draws the window and the dialog and lets the user press "Abbrechen"; input to this
  // window is filtered out meanwhile.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  return !work_stopped();
}

void MainWindow::end_work() {
  if (work_dialog_ != nullptr) work_dialog_->hide();
  work_cancellable_ = false;
  if (busy_outside_command_) end_busy();
}

void MainWindow::set_progress_delay(int milliseconds) { progress_delay_ms_ = milliseconds; }

void MainWindow::remember_chosen_file(const std::string& path) {
  dialog_folder_ = QFileInfo(to_qstring(path)).absolutePath();
}

Answer MainWindow::show_message(const std::string& title, const std::string& text,
                                MessageButtons buttons) {
  // The program is being ended: nobody is there to answer.
  if (ending_) return buttons == MessageButtons::ok ? Answer::ok : Answer::no;
  ModalPause pause(*this);
  QMessageBox box(this);
  prepare_message_box(box, to_qstring(title), to_qstring(text));
  QPushButton* yes = nullptr;
  if (buttons == MessageButtons::yes_no) {
    yes = box.addButton(QMessageBox::Yes);
    QPushButton* no = box.addButton(QMessageBox::No);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
  } else {
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
  }
  clear_button_icons(box);
  box.exec();
  if (buttons == MessageButtons::ok) return Answer::ok;
  return box.clickedButton() == yes && yes != nullptr ? Answer::yes : Answer::no;
}

std::string MainWindow::choose_file(const std::string& title, const std::string& pattern) {
  if (ending_) return {};
  ModalPause pause(*this);
  OpenFileDialog dialog(this, to_qstring(title));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::HideNameFilterDetails, true);
  // Qt's dialogs have no read-only check box to hide, and they never change the process's
  // working directory. The dialog starts in the folder of the file chosen last in this run,
  // the first time in the user's home folder, and lists names with sizes and dates.
  const QString home = QDir::homePath();
  dialog.setDirectory(!dialog_folder_.isEmpty() && QDir(dialog_folder_).exists() ? dialog_folder_
                                                                                : home);
  dialog.setViewMode(QFileDialog::Detail);
  dialog.resize(file_dialog_size());
  fit_detail_columns(dialog);
  const QStringList filters = name_filters_from_pattern(pattern);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.first());
  }
  dialog.setWindowModality(Qt::ApplicationModal);
  const int result = dialog.exec();
  // A native dialog may load the user's locale; numbers are always written and read with ".".
  std::setlocale(LC_NUMERIC, "C");
  if (result != QDialog::Accepted) return {};
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return {};
  // Qt writes "/" on every system; messages and file names show the system's own separator.
  const std::string chosen =
      to_utf8(QDir::toNativeSeparators(QFileInfo(files.first()).absoluteFilePath()));
  remember_chosen_file(chosen);
  return chosen;
}

QSize MainWindow::file_dialog_size() const {
  // Wide enough for long names next to the size, type and date columns, within the screen.
  QSize size(scaled(kFileDialogWidth), scaled(kFileDialogHeight));
  if (const QScreen* s = screen()) size = size.boundedTo(s->availableGeometry().size() * 9 / 10);
  return size;
}

int MainWindow::curve_type() { return curve_type_box_->currentIndex(); }

std::string MainWindow::field_text(InputField which) { return to_utf8(field(which)->text()); }

void MainWindow::set_layer_rows(LayerListSnapshot snapshot) {
  layer_model_->set_snapshot(std::move(snapshot));
  // The chart draws the list's own rows, so every refresh of the list reaches it.
  if (chart_window_ != nullptr) chart_window_->data_changed();
}

void MainWindow::show_chart() {
  if (chart_window_ == nullptr) {
    chart_window_ = new ChartWindow(layer_model_->snapshot(), scale_, this);
    chart_window_->set_job_title(windowTitle());
  }
  chart_window_->show();
  chart_window_->raise();
  chart_window_->activateWindow();
}

void MainWindow::set_summary(const std::string& text) { summary_->setPlainText(to_qstring(text)); }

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

void MainWindow::set_title(const std::string& title) {
  setWindowTitle(literal_window_title(title));
  if (chart_window_ != nullptr) chart_window_->set_job_title(windowTitle());
}

void MainWindow::show_list_start() {
  layer_list_->scrollToTop();
  layer_list_->horizontalScrollBar()->setValue(0);
}

}  // namespace lumaskop
