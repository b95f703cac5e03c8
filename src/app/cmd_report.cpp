#include "app/commands.h"
#include "common/messages.h"
#include "output/naming.h"
#include "output/report.h"
#include "platform/file.h"

namespace lumaskop {

CommandOutcome ExportReport(AppState& state, WindowInterface& window,
                            const CommandOptions& options) {
  if (state.path.empty() || state.layer_count < 1) {
    window.show_message(std::string(msg::kTitleHint), std::string(msg::kLoadFileFirst),
                        MessageButtons::ok);
    return {};
  }
  const std::string folder = resolve_output_folder(options.output_dir);
  ReportResult report = write_report_file(folder, file_stem(state.path) + "_report_", state.layers);
  if (report.code != platform::kNoError) {
    // Without any known folder there is no name to show.
    window.show_message(std::string(msg::kTitleError),
                        "Report konnte nicht geschrieben werden" +
                            (report.path.empty() ? "." : ":\n" + report.path) +
                            msg::os_error_piece(report.code),
                        MessageButtons::ok);
    return {};
  }
  std::string title;
  std::string text;
  try {
    title = msg::kTitleDone;
    text = "Report gespeichert unter:\n" + report.path;
  } catch (...) {
    // Out of memory for the message: the command ends as if it had not run.
    platform::remove_file(report.path);
    throw;
  }
  window.show_message(title, text, MessageButtons::ok);
  return {true, std::move(report.path)};
}

}  // namespace lumaskop
