#include "cli/cli_window.h"

#include <cstdio>

#include "platform/stop_signals.h"

namespace lumaskop::cli {

Answer CliWindow::show_message(const std::string& title, const std::string& text,
                               MessageButtons buttons) {
  std::string line = title + ": " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  if (buttons == MessageButtons::ok) return Answer::ok;
  if (answer_yes) return Answer::yes;
  declined = true;
  return Answer::no;
}

std::string CliWindow::choose_file(const std::string&, const std::string&) {
  if (file_answers.empty()) return {};
  std::string path = file_answers.front();
  file_answers.pop_front();
  return path;
}

void CliWindow::begin_work(const std::string&, std::int64_t, bool cancellable) {
  cancellable_ = cancellable;
}

bool CliWindow::work_progress(std::int64_t) {
  return !cancellable_ || platform::stop_requested() == 0;
}

std::string CliWindow::field_text(InputField field) {
  auto i = static_cast<std::size_t>(field);
  return given_fields[i] ? *given_fields[i] : shown_fields_[i];
}

void CliWindow::set_curve_inputs(const CurveInputTexts& texts) {
  shown_fields_[0] = texts.start_time;
  shown_fields_[1] = texts.end_time;
  shown_fields_[2] = texts.from_layer;
  shown_fields_[3] = texts.to_layer;
}

}  // namespace lumaskop::cli
