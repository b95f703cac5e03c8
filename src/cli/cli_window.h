#pragma once
// Where the commands' messages and questions go on the command line: messages to stderr, a
// Yes/No question answered by --yes, long work stopped by a stop signal. The inputs come from
// the arguments as a CommandInputs value and what the commands show is built from the state,
// so the views are dropped.

#include <cstdint>
#include <string>

#include "app/window_port.h"

namespace lumaskop::cli {

class CliWindow : public WindowInterface {
 public:
  // Answer to a Yes/No question.
  bool answer_yes = false;
  // Whether a Yes/No question was answered No.
  bool declined = false;

  WindowEvent wait_event() override { return {EventKind::close_requested, 0}; }
  Answer show_message(const std::string& title, const std::string& text,
                      MessageButtons buttons) override;
  // Nobody is there to choose: as if the dialog had been cancelled.
  std::string choose_file(const std::string&, const std::string&) override { return {}; }
  void set_layer_rows(LayerListSnapshot) override {}
  bool has_layer_list() const override { return false; }
  void set_summary(const std::string&) override {}
  void set_curve_inputs(const CurveInputTexts&) override {}
  void set_title(const std::string&) override {}
  void begin_work(const std::string& text, std::int64_t total, bool cancellable) override;
  // Stops work that may be stopped once a stop signal has come.
  bool work_progress(std::int64_t done) override;
  void end_work() override { cancellable_ = false; }

 private:
  bool cancellable_ = false;
};

}  // namespace lumaskop::cli
