/*
 * Implements WindowInterface for tests. Each call is recorded in public members and the log, and
 * dialogs are answered from the front of the scripted queues, with fixed answers once a queue runs
 * dry. inputs links both sides: set_curve_inputs and set_value_field write into it, and wait_event
 * copies it into every control_activated event. A command therefore reads back what earlier
 * commands set, plus anything the test placed there.
 */
#include "support/scripted_window.h"

#include "analysis/views.h"

namespace lumaskop::testing {

void ScriptedWindow::begin_work(const std::string& text, std::int64_t, bool cancellable) {
  work_texts.push_back(text);
  work_cancellable.push_back(cancellable);
  // Example: after three progress reports, the next begin_work stores 3, so a test can split
  // work_done by the work it belongs to.
  work_begun_after.push_back(work_done.size());
}

bool ScriptedWindow::work_progress(std::int64_t done) {
  work_done.push_back(done);
  // With stop_after_reports = 2, the first report returns true (1 < 2), and the second and every
  // later one return false.
  return stop_after_reports < 0 || static_cast<int>(work_done.size()) < stop_after_reports;
}

WindowEvent ScriptedWindow::wait_event() {
  if (events.empty()) return WindowEvent{EventKind::close_requested, 0};
  WindowEvent e = events.front();
  events.pop_front();
  if (e.kind == EventKind::control_activated) e.inputs = inputs;
  return e;
}

Answer ScriptedWindow::show_message(const std::string& t, const std::string& text,
                                    MessageButtons buttons) {
  messages.push_back({t, text, buttons});
  log.push_back("message:" + t);
  // An ok-only box never takes an answer from yes_no_answers.
  if (buttons == MessageButtons::ok) return Answer::ok;
  if (yes_no_answers.empty()) return Answer::no;
  Answer a = yes_no_answers.front();
  yes_no_answers.pop_front();
  return a;
}

std::string ScriptedWindow::choose_file(const std::string& t, const std::string& pattern) {
  dialog_titles.push_back(t);
  dialog_patterns.push_back(pattern);
  log.push_back("choose_file");
  if (file_answers.empty()) return {};
  std::string path = file_answers.front();
  file_answers.pop_front();
  return path;
}

void ScriptedWindow::set_layer_rows(LayerListSnapshot snapshot) {
  rows = std::move(snapshot);
  log.push_back("rows");
}

void ScriptedWindow::set_summary(const std::string& text) {
  summary = text;
  log.push_back("summary");
}

void ScriptedWindow::set_curve_inputs(const CurveInputTexts& texts) {
  inputs.texts[0] = texts.start_time;
  inputs.texts[1] = texts.end_time;
  inputs.texts[2] = texts.from_layer;
  inputs.texts[3] = texts.to_layer;
  log.push_back("inputs");
}

void ScriptedWindow::set_value_field(LayerField field) { inputs.field = field; }

void ScriptedWindow::set_title(const std::string& t) {
  title = t;
  log.push_back("title");
}

std::vector<std::string> ScriptedWindow::column(int c) const {
  std::vector<std::string> out;
  out.reserve(rows.rows.size());
  // Cells are formatted by layer_cell_text with the snapshot's preview_valid.
  for (const LayerRow& r : rows.rows) out.push_back(layer_cell_text(r, c, rows.preview_valid));
  return out;
}

// The scripted queues, inputs, rows, summary, title, pending text and work records are kept.
void ScriptedWindow::clear_record() {
  messages.clear();
  dialog_titles.clear();
  dialog_patterns.clear();
  log.clear();
}

}  // namespace lumaskop::testing
