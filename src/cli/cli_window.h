#pragma once
// The command line's stand-in for the window: messages go to stderr, dialogs are answered
// from the command line, the views are kept for printing.

#include <array>
#include <deque>
#include <optional>
#include <string>

#include "app/window_port.h"

namespace lumaskop::cli {

class CliWindow : public WindowInterface {
 public:
  // Paths handed out by choose_file, in order; "" (cancelled) when none is left.
  std::deque<std::string> file_answers;
  // Answer to a Yes/No question.
  bool answer_yes = false;
  // Curve type and field texts given on the command line; unset fields show what the
  // window would show (the texts set after an open, "1.0" for gamma).
  int curve = 0;
  std::array<std::optional<std::string>, 5> given_fields;
  std::optional<std::string> given_steps;

  // What the summary would show. The layer list is printed from the state itself, row by
  // row, so a huge job is never held twice.
  std::string summary;
  // Whether a Yes/No question was answered No.
  bool declined = false;

  WindowEvent wait_event() override { return {EventKind::close_requested, 0}; }
  Answer show_message(const std::string& title, const std::string& text,
                      MessageButtons buttons) override;
  std::string choose_file(const std::string& title, const std::string& pattern) override;
  int curve_type() override { return curve; }
  std::string field_text(InputField field) override;
  std::string steps_text() override { return given_steps ? *given_steps : kStepsDefault; }
  void set_layer_rows(LayerListSnapshot) override {}
  bool has_layer_list() const override { return false; }
  void set_summary(const std::string& text) override { summary = text; }
  void set_curve_inputs(const CurveInputTexts& texts) override;
  void set_title(const std::string&) override {}
  void begin_work(const std::string& text, std::int64_t total, bool cancellable) override;
  // Stops work that may be stopped once a stop signal has come.
  bool work_progress(std::int64_t done) override;
  void end_work() override { cancellable_ = false; }

 private:
  std::array<std::string, kInputFieldCount> shown_fields_ = default_field_texts();
  bool cancellable_ = false;
};

}  // namespace lumaskop::cli
