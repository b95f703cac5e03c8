#include "app/cmd_plot.h"

#include <span>

#include "analysis/chart.h"
#include "analysis/views.h"
#include "common/messages.h"
#include "platform/file.h"

namespace lumaskop {
namespace {

void show_failure(WindowInterface& window, const std::string& path, int code) {
  const std::string text =
      code == platform::exists_error_code()
          ? "Die Datei gibt es schon, sie wird nicht ersetzt:\n" + path
          : "Diagramm konnte nicht geschrieben werden:\n" + path + msg::os_error_piece(code);
  window.show_message(std::string(msg::kTitleError), text, MessageButtons::ok);
}

}  // namespace

CommandOutcome WriteChartSvg(const AppState& state, WindowInterface& window, const std::string& path) {
  const std::string svg =
      chart_svg(layout_chart(layer_list_snapshot(state), kChartFileWidth, kChartFileHeight));
  auto created = platform::create_exclusive_new(path);
  if (!created) {
    show_failure(window, path, created.error().code);
    return {};
  }
  platform::File& file = created.value();
  int code = file.write_at(0, std::as_bytes(std::span(svg.data(), svg.size())));
  if (code != platform::kNoError) {
    // Removed while still open and locked: the name is this call's own.
    platform::remove_file(path);
    file.close();
  } else if ((code = file.close()) != platform::kNoError) {
    platform::remove_file(path);
  }
  if (code != platform::kNoError) {
    show_failure(window, path, code);
    return {};
  }
  return {true, path};
}

}  // namespace lumaskop
