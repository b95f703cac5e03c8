#include "app/commands.h"
#include "common/messages.h"
#include "output/naming.h"
#include "output/report.h"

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
    window.show_message(std::string(msg::kTitleError), "Report konnte nicht geschrieben werden.",
                        MessageButtons::ok);
    return {};
  }
  window.show_message(std::string(msg::kTitleDone), "Report gespeichert unter:\n" + report.path,
                      MessageButtons::ok);
  return {true, report.path};
}

}  // namespace lumaskop
