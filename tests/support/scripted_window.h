#pragma once
// A window for tests: dialog answers come from queues, everything shown is recorded.

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "app/window_port.h"

namespace lumaskop::testing {

struct ShownMessage {
  std::string title;
  std::string text;
  MessageButtons buttons = MessageButtons::ok;
};

class ScriptedWindow : public WindowInterface {
 public:
  // Scripted input.
  std::deque<WindowEvent> events;        // wait_event pops; empty means close_requested
  std::deque<std::string> file_answers;  // choose_file pops; empty means cancelled ("")
  std::deque<Answer> yes_no_answers;     // Yes/No boxes pop; empty means no
  // What its controls hold: every activated control's event carries it, and what the commands
  // set (the curve texts, the value selector) lands in it as in the window's controls.
  CommandInputs inputs;

  // Recorded output.
  std::vector<ShownMessage> messages;
  std::vector<std::string> dialog_titles;
  std::vector<std::string> dialog_patterns;
  // One entry per call, in order: "message:<title>", "choose_file", "rows", "summary",
  // "inputs", "title".
  std::vector<std::string> log;
  LayerListSnapshot rows;
  std::string summary;
  std::string pending;  // the line naming the fields with a pending curve
  std::string title = "Lumaskop v6";
  // Long work: the text of every begin_work, whether it could stop, every progress value
  // reported, and how many end_work calls came.
  std::vector<std::string> work_texts;
  std::vector<bool> work_cancellable;
  std::vector<std::int64_t> work_done;
  std::vector<std::size_t> work_begun_after;  // work_done.size() at each begin_work
  int work_ends = 0;
  // After this many progress reports the scripted user asks to stop (-1: never).
  int stop_after_reports = -1;

  WindowEvent wait_event() override;
  Answer show_message(const std::string& title, const std::string& text,
                      MessageButtons buttons) override;
  std::string choose_file(const std::string& title, const std::string& pattern) override;
  void set_value_field(LayerField field) override;
  void set_layer_rows(LayerListSnapshot snapshot) override;
  void set_summary(const std::string& text) override;
  void set_curve_inputs(const CurveInputTexts& texts) override;
  void set_title(const std::string& t) override;
  void set_pending_fields(const std::string& text) override { pending = text; }
  void begin_work(const std::string& text, std::int64_t total, bool cancellable) override;
  bool work_progress(std::int64_t done) override;
  void end_work() override { ++work_ends; }

  // The texts of column `column` of every row, as the list shows them.
  std::vector<std::string> column(int column) const;
  // Clears the recorded output (not the scripted input).
  void clear_record();
};

}  // namespace lumaskop::testing
