#include "analysis/curve_import.h"

#include <string>
#include <vector>

#include "analysis/curve.h"
#include "app/commands.h"
#include "common/messages.h"
#include "common/text.h"
#include "platform/file.h"

namespace lumaskop {
namespace {

constexpr std::string_view kOpenFailed = "TXT-Datei konnte nicht geoeffnet werden:\n";
constexpr std::string_view kReadFailed = "TXT-Datei konnte nicht gelesen werden:\n";

// Cuts a byte stream that arrives in blocks into lines ended by LF, CR or CR LF. A line that
// lies wholly inside one block is handed out in place; only a line that spans blocks is copied.
class LineSplitter {
 public:
  template <class OnLine>
  void feed(std::string_view block, OnLine&& on_line) {
    std::size_t pos = 0;
    if (after_cr_ && !block.empty()) {
      // The CR that ended the previous block and this LF are one line end.
      if (block.front() == '\n') pos = 1;
      after_cr_ = false;
    }
    while (pos < block.size()) {
      const std::size_t end = find_line_end(block, pos);
      if (end == std::string_view::npos) {
        partial_.append(block.substr(pos));
        return;
      }
      if (partial_.empty()) {
        on_line(block.substr(pos, end - pos));
      } else {
        partial_.append(block.substr(pos, end - pos));
        on_line(std::string_view(partial_));
        partial_.clear();
      }
      pos = end + 1;
      if (block[end] == '\r') {
        if (pos == block.size()) {
          after_cr_ = true;
        } else if (block[pos] == '\n') {
          ++pos;
        }
      }
    }
  }

  // Hands out the last line when it has no line end.
  template <class OnLine>
  void finish(OnLine&& on_line) {
    if (!partial_.empty()) on_line(std::string_view(partial_));
    partial_.clear();
    after_cr_ = false;
  }

 private:
  static std::size_t find_line_end(std::string_view s, std::size_t pos) {
    for (std::size_t i = pos; i < s.size(); ++i) {
      if (s[i] == '\n' || s[i] == '\r') return i;
    }
    return std::string_view::npos;
  }

  std::string partial_;
  bool after_cr_ = false;
};

void reset_preview(AppState& state) {
  const auto count = static_cast<std::size_t>(state.layer_count > 0 ? state.layer_count : 0);
  state.preview.resize(count);
  for (std::size_t i = 0; i < count; ++i) state.preview[i] = state.layers[i].exposure;
}

void show_error(WindowInterface& window, std::string_view what, const std::string& path,
                int code) {
  window.show_message(std::string(msg::kTitleError),
                      std::string(what) + path + msg::os_error_piece(code), MessageButtons::ok);
}

}  // namespace

bool apply_curve_line(std::string_view line, std::int32_t layer_count, PreviewExposures& preview) {
  line = trim_spaces(line);
  if (line.empty()) return false;
  const std::size_t comma = line.find(',');
  if (comma == std::string_view::npos) return false;
  const std::string_view rest = line.substr(comma + 1);
  const std::int32_t layer = low_32_bits(parse_integer(trim_spaces(line.substr(0, comma))));
  const float seconds = parse_decimal(trim_spaces(rest.substr(0, rest.find(','))));
  if (layer < 1 || layer > layer_count) return false;
  preview[static_cast<std::size_t>(layer - 1)] = seconds;
  return true;
}

bool import_curve_file(AppState& state, WindowInterface& window) {
  const std::string path = window.choose_file(std::string(kCurveFileDialogTitle),
                                              std::string(kCurveFileDialogPattern));
  if (path.empty()) return false;

  // Layers the file does not name keep their present time, whatever an earlier curve held.
  reset_preview(state);

  platform::Result<platform::File> opened = platform::open_exclusive_read(path);
  if (!opened) {
    show_error(window, kOpenFailed, path, opened.error().code);
    refresh_layer_list(state, window);
    return false;
  }
  platform::File& file = opened.value();

  // Counted in 64 bits: a file may name more layers than a 32-bit count holds.
  std::int64_t applied = 0;
  auto on_line = [&](std::string_view line) {
    if (apply_curve_line(line, state.layer_count, state.preview)) ++applied;
  };
  LineSplitter splitter;
  std::vector<std::byte> block(kCurveReadBlock);
  std::int64_t pos = 0;
  for (;;) {
    platform::Result<std::size_t> got = file.read_at(pos, block);
    if (!got) {
      // Half a file is not the curve the user chose: drop what was taken from it, as when the
      // file cannot be opened, and say so.
      const int code = got.error().code;
      file.close();
      reset_preview(state);
      show_error(window, kReadFailed, path, code);
      refresh_layer_list(state, window);
      return false;
    }
    const std::size_t n = got.value();
    if (n == 0) break;
    splitter.feed(std::string_view(reinterpret_cast<const char*>(block.data()), n), on_line);
    pos += static_cast<std::int64_t>(n);
  }
  splitter.finish(on_line);
  file.close();

  state.preview_valid = true;
  window.show_message(std::string(msg::kTitleCurveLoaded),
                      format_integer(applied) + " von " + format_integer(state.layer_count) +
                          " Schichten wurden aus der TXT-Datei uebernommen.\n"
                          "Alle uebrigen Schichten behalten ihre bisherige Zeit.",
                      MessageButtons::ok);
  refresh_layer_list(state, window);
  return true;
}

}  // namespace lumaskop
