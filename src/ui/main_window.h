#pragma once
// The Qt main window: the 24 controls at fixed places, the event queue that the command
// loop waits on, and the two modal dialogs.

#include <QElapsedTimer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/window_port.h"
#include "ui/control_table.h"
#include "ui/layer_list_model.h"
#include "ui/screen_fit.h"

class QComboBox;
class QLabel;
class QPushButton;
class QEventLoop;
class QLineEdit;
class QPlainTextEdit;
class QScreen;
class QScrollArea;
class QShortcut;
class QTableView;

namespace lumaskop {

class AreaService;
class ChartWindow;
class LayerListModel;
class LayerWindow;
class WorkDialog;

// Factor that turns the layout's 96-dpi pixels into this screen's device-independent pixels.
double layout_scale_factor(const QScreen* screen);

// Qt name filters for an open dialog from "desc|pattern|desc|pattern". Each filter reads as its
// description in the dialog and filters on its own patterns.
QStringList name_filters_from_pattern(const std::string& pattern);

class MainWindow final : public QWidget, public WindowInterface {
  Q_OBJECT

 public:
  // How many controls the window has.
  static constexpr std::size_t kControlCount = lumaskop::kControlCount;

  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  WindowEvent wait_event() override;
  Answer show_message(const std::string& title, const std::string& text,
                      MessageButtons buttons) override;
  std::string choose_file(const std::string& title, const std::string& pattern) override;
  std::string choose_save_file(const std::string& title, const std::string& pattern) override;
  void set_pending_fields(const std::string& text) override;
  void set_value_field(LayerField field) override;
  void set_layer_rows(LayerListSnapshot snapshot) override;
  void set_summary(const std::string& text) override;
  void set_curve_inputs(const CurveInputTexts& texts) override;
  void set_title(const std::string& title) override;
  void show_list_start() override;
  void begin_work(const std::string& text, std::int64_t total, bool cancellable) override;
  bool work_progress(std::int64_t done) override;
  void end_work() override;
  void job_opened(const AppState& state) override;
  void show_lines(const std::string& title, const std::string& heading,
                  const std::string& lines) override;
  AreaService* area_service() override { return areas_.get(); }
  bool compute_when_areas_known(const CommandInputs& inputs) override;
  bool load_recipe_when_areas_known(const std::string& path) override;
  bool recipe_waits_for_areas() const override;
  void show_curve_choice(const CommandInputs& inputs) override;

  // What the controls hold now: the field selected, the curve type, the texts as typed. Every
  // activated control's event carries it.
  CommandInputs inputs() const;

  // Ends the program as a stop signal asks: dialogs of a command are cancelled, work that
  // may stop stops, and the command loop then finds the window closed.
  void end_for_signal();

  // How long a command may work before its progress is shown (about a second by default).
  void set_progress_delay(int milliseconds);
  // Makes the next open dialog start in path's folder, as if path had been chosen in it.
  void remember_chosen_file(const std::string& path);

  // The factor applied to every position, size and column width when the window was built.
  double layout_scale() const { return scale_; }
  // The layout's 96-dpi pixel count v in this window's pixels.
  int scaled(int v) const;
  // The line under the list that tells how far the areas are known.
  QString area_status() const;
  // Whether the areas of the open job are all known (or known to be unreadable).
  bool areas_done() const;
  // Opens the layer window (once) on the list's current row and brings it to the front.
  void show_layer_window();
  LayerWindow* layer_window() const { return layer_window_; }
  // The widget that holds the controls; its coordinates are the layout's client coordinates.
  QWidget* client_area() const { return client_; }
  // The client size the window opens with and below which it scrolls.
  QSize default_client_size() const { return default_client_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Makes every control of the table, in its order, at its default place.
  void build_controls();
  // One maker per kind of control; each gives the control its look and connects it.
  QWidget* make_control(const ControlLayout& c);
  QWidget* make_button(const ControlLayout& c);
  QWidget* make_layer_list();
  QWidget* make_summary();
  QWidget* make_label(const ControlLayout& c);
  QWidget* make_combo_box();
  QWidget* make_value_box();
  QWidget* make_line_edit(const ControlLayout& c);
  // The place of control kControls[index] at the default client size.
  QRect default_place(std::size_t index) const;
  // Gives the hint text the height its text needs and the client area room below it.
  void fit_hint_text();
  // Brings the window, frame included, inside its screen's available area once the frame is
  // known.
  void fit_into_screen();
  // The list's column widths when it has no room to spare.
  std::array<int, kListColumnCount> layer_column_widths() const;
  // Puts every control where the client area's current size puts it.
  void place_controls();
  // A command starts: busy cursor, no input to this window until it ends.
  void begin_busy();
  // The command has ended: normal cursor, input again, no progress shown.
  void end_busy();
  // The open dialog's size on this window's screen.
  QSize file_dialog_size() const;
  // The file dialog of choose_file (save: for a new file's name, choose_save_file).
  std::string run_file_dialog(const std::string& title, const std::string& pattern, bool save);
  // Whether the user asked to stop the current work while it could stop.
  bool work_stopped() const;

  // Lets a modal dialog of a command take input with the normal cursor, and restarts the
  // clock of the work afterwards.
  class ModalPause {
   public:
    explicit ModalPause(MainWindow& w);
    ~ModalPause();
    ModalPause(const ModalPause&) = delete;
    ModalPause& operator=(const ModalPause&) = delete;

   private:
    MainWindow& w_;
  };

  // At most this often does long work let the window draw itself.
  static constexpr int kRepaintIntervalMs = 40;
  void queue_event(WindowEvent event);
  QLineEdit* field(InputField which) const;
  // Opens the chart window (once) and brings it to the front.
  void show_chart();
  // The labels of the curve's bounds and the hint, for the field the list shows.
  void show_field_texts(LayerField field);
  // Takes what the area walk has learnt into the shown state and shows it.
  void take_area_news();
  void show_area_progress();
  // Makes the area status line and the layer button; called once the list exists.
  void build_layer_views();
  void make_layer_button();
  // Makes the area curve's controls (whose area counts, the area range) beside the curve
  // fields; they take input only while the area curve is chosen.
  void build_area_curve_controls();
  // Puts them, and the bounds' labels of the area curve, where the client area puts them.
  void place_area_curve_controls(QSize extra);
  // Whether the curve type box has the area curve chosen.
  bool area_curve_chosen() const;
  // Runs the compute command once more with the inputs it waits with, now that the walk has
  // ended.
  void run_waiting_area_curve();
  // Queues the load of the recipe that waits for the walk, now that the walk has ended.
  void run_waiting_recipe();
  // Drops a waiting area curve or recipe: the user did something else meanwhile.
  void drop_area_waits(int control);
  // The buttons that show and put back the loaded job's newest backup; placed under the list
  // and its area line, and usable only while the job has a backup (a tooltip says why not).
  void make_backup_buttons();
  void place_backup_buttons(QSize extra);
  void update_backup_buttons();

  double scale_ = 1.0;
  QSize default_client_;
  QSize frame_extra_;  // what the frame adds to the window's size (estimated until shown)
  int hint_height_ = 0;
  bool fitted_to_screen_ = false;
  QScrollArea* scroll_area_ = nullptr;
  QWidget* client_ = nullptr;
  std::array<QWidget*, kControlCount> controls_{};
  LayerListModel* layer_model_ = nullptr;
  ChartWindow* chart_window_ = nullptr;
  QTableView* layer_list_ = nullptr;
  QPlainTextEdit* summary_ = nullptr;
  QComboBox* curve_type_box_ = nullptr;
  QComboBox* value_box_ = nullptr;
  std::array<QLineEdit*, kInputFieldCount> fields_{};
  QLineEdit* steps_field_ = nullptr;
  std::deque<WindowEvent> events_;
  int command_ = 0;  // the control whose command runs now, 0 between commands
  QEventLoop* waiting_loop_ = nullptr;
  QShortcut* open_shortcut_ = nullptr;
  QString dialog_folder_;  // where the next open dialog starts; empty: the home folder

  bool busy_ = false;
  bool busy_outside_command_ = false;  // begun by work that no command started
  QElapsedTimer work_clock_;           // since the command started or its last dialog closed
  QElapsedTimer last_report_;          // since work last let the window draw
  int progress_delay_ms_ = 1000;
  WorkDialog* work_dialog_ = nullptr;
  QString work_text_;
  std::int64_t work_total_ = 0;
  bool work_cancellable_ = false;
  bool close_pending_ = false;  // the user asked to close the window during the command
  bool ending_ = false;         // a stop signal ends the program

  // The state of the loaded job (from job_opened), which the area column, the chart, the layer
  // window and the summary's area lines show; nullptr before the first open.
  const AppState* shown_ = nullptr;
  // The walk that learns the areas, which the commands start and pause.
  std::unique_ptr<AreaService> areas_;
  std::string summary_base_;  // the summary as the commands set it, without the area lines
  QLabel* area_status_ = nullptr;
  QPushButton* layer_button_ = nullptr;
  LayerWindow* layer_window_ = nullptr;
  // The area curve's controls: the box "Flaeche von:" and the area range's two fields, with
  // their labels.
  QComboBox* area_of_box_ = nullptr;
  QLineEdit* area_min_field_ = nullptr;
  QLineEdit* area_max_field_ = nullptr;
  std::array<QLabel*, 3> area_labels_{};
  LayerField label_field_ = LayerField::exposure;  // the field the bounds' labels name
  // The inputs of an area curve that waits for the walk, until it ends or another control is
  // used.
  std::optional<CommandInputs> waiting_area_curve_;
  // The path of a recipe with an area curve that waits for the walk, until it ends or another
  // control is used; then, until the command loop takes it, whether its load is queued.
  std::optional<std::string> waiting_recipe_;
  bool recipe_load_queued_ = false;
  QPushButton* changes_button_ = nullptr;
  QPushButton* restore_button_ = nullptr;
};

}  // namespace lumaskop
