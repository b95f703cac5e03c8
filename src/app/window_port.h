#pragma once
// What the commands need of a window: events (each with the inputs its controls held), the two
// dialogs and replacing what the views show. The Qt window, the command line and the tests'
// scripted window implement it; nothing here knows a toolkit.

#include <cstdint>
#include <string>
#include <utility>

#include "model/app_state.h"
#include "model/view_data.h"

namespace lumaskop {

enum class MessageButtons { ok, yes_no };
enum class Answer { ok, yes, no };

enum class EventKind { close_requested, control_activated };
struct WindowEvent {
  WindowEvent() = default;
  WindowEvent(EventKind k, int c, CommandInputs in = {})
      : kind(k), control(c), inputs(std::move(in)) {}

  EventKind kind = EventKind::close_requested;
  int control = 0;
  // What the controls held when the control was activated.
  CommandInputs inputs;
};

// Control numbers carried by control_activated.
inline constexpr int kLayerListId = 1;
inline constexpr int kSummaryPanelId = 2;
inline constexpr int kOpenButtonId = 3;
inline constexpr int kReportButtonId = 4;
inline constexpr int kCurveTypeBoxId = 5;
// The five input fields, numbered in InputField's order.
inline constexpr int kStartTimeFieldId = 6;
inline constexpr int kEndTimeFieldId = 7;
inline constexpr int kFromLayerFieldId = 8;
inline constexpr int kToLayerFieldId = 9;
inline constexpr int kGammaFieldId = 10;
inline constexpr int kComputeButtonId = 11;
inline constexpr int kPatchButtonId = 12;
// The labels and the hint text, which nothing activates.
inline constexpr int kStartTimeLabelId = 13;
inline constexpr int kEndTimeLabelId = 14;
inline constexpr int kFromLayerLabelId = 15;
inline constexpr int kToLayerLabelId = 16;
inline constexpr int kGammaLabelId = 17;
inline constexpr int kCurveTypeLabelId = 18;
inline constexpr int kHintTextId = 19;
// Opens the chart window; the window handles it itself, the command loop never sees it.
inline constexpr int kChartButtonId = 20;
// The steps curve's band count and its label.
inline constexpr int kStepsFieldId = 21;
inline constexpr int kStepsLabelId = 22;

// Opens the layer window; the window handles it itself as well.
inline constexpr int kLayerButtonId = 23;
// The selector of the value the list, the chart and the curve work on, and its label.
inline constexpr int kValueFieldBoxId = 24;
inline constexpr int kValueFieldLabelId = 25;
// Show what differs from the loaded job's newest backup, and put that backup back.
inline constexpr int kShowChangesButtonId = 40;
inline constexpr int kRestoreButtonId = 41;
// Saving the computed curves as a recipe, loading one, and the line that names the fields
// with a curve a write would take.
inline constexpr int kSaveRecipeButtonId = 26;
inline constexpr int kLoadRecipeButtonId = 27;
inline constexpr int kPendingTextId = 28;

class AreaService;

class WindowInterface {
 public:
  virtual ~WindowInterface() = default;
  // Blocks until the user closes the window or activates a control.
  virtual WindowEvent wait_event() = 0;
  // Modal message box without icon; the answer is yes only when Yes was pressed.
  virtual Answer show_message(const std::string& title, const std::string& text,
                              MessageButtons buttons) = 0;
  // Modal open-file dialog; pattern is "desc|pattern|desc|pattern"; "" when cancelled.
  virtual std::string choose_file(const std::string& title, const std::string& pattern) = 0;
  // Modal dialog for a new file's name; "" when cancelled. A window without a save dialog asks
  // with its open dialog.
  virtual std::string choose_save_file(const std::string& title, const std::string& pattern) {
    return choose_file(title, pattern);
  }
  // Shows which fields have a computed curve that a write would take ("" for none).
  virtual void set_pending_fields(const std::string& /*text*/) {}
  // Selects field in the value selector without activating it; a window without one ignores
  // it.
  virtual void set_value_field(LayerField /*field*/) {}
  // Replaces every row of the layer list.
  virtual void set_layer_rows(LayerListSnapshot snapshot) = 0;
  // The rows just set belong to a newly opened job: the list shows it from its first layer
  // (a refresh of the same job keeps the place the user scrolled to).
  virtual void show_list_start() {}
  // A job has just been opened and loaded into state, which stays alive and is the state the
  // window shows (the layers' areas as the walk learns them included) until the next call.
  virtual void job_opened(const AppState& /*state*/) {}
  // The walk that learns the layers' areas beside the window, which the commands start after
  // an open and pause while they open the job's file; nullptr for a window without one.
  virtual AreaService* area_service() { return nullptr; }
  // An area curve needs areas the walk is still learning: the window says that the curve waits
  // and runs the compute command again with inputs once the walk has ended, without blocking
  // meanwhile; false for a window that cannot wait (the areas not known are then refused).
  virtual bool compute_when_areas_known(const CommandInputs& /*inputs*/) { return false; }
  // A recipe with an area curve needs areas the walk is still learning: the window says that
  // the recipe waits and, once the walk has ended, activates the load of the recipe at path
  // again (the event's inputs.curve_file naming it), without blocking meanwhile; false for a
  // window that cannot wait (the recipe is then computed at once).
  virtual bool load_recipe_when_areas_known(const std::string& /*path*/) { return false; }
  // Whether a recipe waits for the walk as load_recipe_when_areas_known asked, or its load is
  // queued and not yet run: no write of the computed curves may happen meanwhile.
  virtual bool recipe_waits_for_areas() const { return false; }
  // Shows in the curve controls the inputs a field's curve was computed from: the curve type
  // and every text; a window without such controls ignores it.
  virtual void show_curve_choice(const CommandInputs& /*inputs*/) {}
  // Whether there is a layer list at all; without one no rows are built for it.
  virtual bool has_layer_list() const { return true; }
  // Replaces the whole summary text.
  virtual void set_summary(const std::string& text) = 0;
  // Shows a long list of lines under a heading (modal, closed by the user); a window without
  // a list view shows them as a message.
  virtual void show_lines(const std::string& title, const std::string& heading,
                          const std::string& lines) {
    show_message(title, heading + "\n\n" + lines, MessageButtons::ok);
  }
  // Sets the start, end, from and to fields (gamma and the curve type stay).
  virtual void set_curve_inputs(const CurveInputTexts& texts) = 0;
  // Sets the window title.
  virtual void set_title(const std::string& title) = 0;

  // A long piece of work of `total` units begins inside a command; text says what it does.
  // The window may show how far it gets and stay drawn meanwhile; cancellable says whether
  // the user may stop it. A window without such a display ignores all three calls.
  virtual void begin_work(const std::string& /*text*/, std::int64_t /*total*/,
                          bool /*cancellable*/) {}
  // `done` units of the work are finished; false when the user asked to stop it.
  virtual bool work_progress(std::int64_t /*done*/) { return true; }
  // The work has ended: finished, failed or stopped.
  virtual void end_work() {}
};

}  // namespace lumaskop
