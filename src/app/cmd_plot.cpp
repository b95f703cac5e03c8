#include "app/cmd_plot.h"

#include <span>

#include "analysis/areas.h"
#include "analysis/chart.h"
#include "analysis/views.h"
#include "common/messages.h"
#include "platform/file.h"

namespace lumaskop {
namespace {

// What stands under the name when it is not a file that can be written, as the start of the
// message; "" for a file or nothing.
const char* taken_by(platform::NameKind kind) {
  switch (kind) {
    case platform::NameKind::directory: return "einen Ordner";
    case platform::NameKind::pipe: return "eine benannte Pipe (FIFO)";
    case platform::NameKind::special: return "eine Geraetedatei oder einen Socket";
    case platform::NameKind::dangling_link:
      return "eine symbolische Verknuepfung, deren Ziel fehlt";
    case platform::NameKind::missing:
    case platform::NameKind::file: break;
  }
  return "";
}

void show_failure(WindowInterface& window, const std::string& path, int code) {
  window.show_message(std::string(msg::kTitleError), new_file_failure_text(path, code, "Diagramm"),
                      MessageButtons::ok);
}

}  // namespace

std::string new_file_failure_text(const std::string& path, int code, const std::string& noun) {
  // The code alone does not tell these apart (a folder, a pipe and a dangling link all give
  // "exists" on POSIX), so the message says what is there.
  if (const std::string taken = taken_by(platform::name_kind(path)); !taken.empty()) {
    return "Unter diesem Namen gibt es schon " + taken + "; das " + noun +
           " wird nicht geschrieben:\n" + path;
  }
  if (code == platform::exists_error_code()) {
    return "Die Datei gibt es schon, sie wird nicht ersetzt:\n" + path;
  }
  return noun + " konnte nicht geschrieben werden:\n" + path + msg::os_error_piece(code);
}

CommandOutcome WriteChartSvg(const AppState& state, WindowInterface& window,
                             const std::string& path) {
  // The areas are known only where an area curve had them read: the chart then shows them
  // beside the values, as the window's chart does.
  const std::string svg =
      chart_svg(layout_chart(layer_list_snapshot(state), kChartFileWidth, kChartFileHeight,
                             [&state](std::size_t row) { return known_area_mm2(state, row); }));
  platform::Result<platform::NewFile> created = platform::NewFile::create(path);
  if (!created) {
    show_failure(window, path, created.error().code);
    return {};
  }
  // Until kept, a failed chart is removed through its own handle, so no part of it stays.
  platform::NewFile& file = created.value();
  int code = file.file().write_at(0, std::as_bytes(std::span(svg.data(), svg.size())));
  if (code == platform::kNoError) {
    code = file.keep();
  } else {
    file.discard();
  }
  if (code != platform::kNoError) {
    show_failure(window, path, code);
    return {};
  }
  return {true, path};
}

}  // namespace lumaskop
