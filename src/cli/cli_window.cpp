/*
 * Messages and questions go to stderr: only an OK message needs no answer, others take answer_yes
 * or set declined, and cancellable work stops once a stop signal has come.
 */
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

void CliWindow::begin_work(const std::string&, std::int64_t, bool cancellable) {
  cancellable_ = cancellable;
}

bool CliWindow::work_progress(std::int64_t) {
  // Work begun as not cancellable runs on through a stop signal, so a file being written is not
  // left half-done.
  return !cancellable_ || platform::stop_requested() == 0;
}

}  // namespace lumaskop::cli
