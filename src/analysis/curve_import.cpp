#include "analysis/curve_import.h"

#include <cmath>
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
// A line longer than kCurveMaxLine is dropped as it goes, so at most that much is ever kept.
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
        keep(block.substr(pos));
        return;
      }
      const std::string_view piece = block.substr(pos, end - pos);
      if (!overlong_ && partial_.size() + piece.size() <= kCurveMaxLine) {
        if (partial_.empty()) {
          on_line(piece);
        } else {
          partial_.append(piece);
          on_line(std::string_view(partial_));
        }
      }
      partial_.clear();
      overlong_ = false;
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
    if (!overlong_ && !partial_.empty()) on_line(std::string_view(partial_));
    partial_.clear();
    overlong_ = false;
    after_cr_ = false;
  }

 private:
  static std::size_t find_line_end(std::string_view s, std::size_t pos) {
    for (std::size_t i = pos; i < s.size(); ++i) {
      if (s[i] == '\n' || s[i] == '\r') return i;
    }
    return std::string_view::npos;
  }

  // Keeps the start of a line that goes on in the next block, unless it is already too long.
  void keep(std::string_view piece) {
    if (overlong_ || partial_.size() + piece.size() > kCurveMaxLine) {
      overlong_ = true;
      partial_.clear();
      return;
    }
    partial_.append(piece);
  }

  std::string partial_;
  bool overlong_ = false;  // the line being kept has passed kCurveMaxLine
  bool after_cr_ = false;
};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Takes the lines of one file into a preview and counts what they did.
struct Tally {
  std::vector<bool> named;  // one flag per layer
  CurveTally counts;

  void take(const CurveLine& line, PreviewExposures& preview) {
    if (line.kind == CurveLine::invalid_time) ++counts.invalid_times;
    if (line.kind != CurveLine::time) return;
    const auto i = static_cast<std::size_t>(line.layer - 1);
    preview[i] = line.seconds;
    if (!named[i]) {
      named[i] = true;
      ++counts.layers_set;
    }
  }
};

std::string loaded_text(const CurveTally& tally, std::int32_t layer_count) {
  std::string text = format_integer(tally.layers_set) + " von " + format_integer(layer_count) +
                     " Schichten wurden aus der TXT-Datei uebernommen.\n"
                     "Alle uebrigen Schichten behalten ihre bisherige Zeit.";
  if (tally.invalid_times == 1) {
    text += "\n1 Zeile mit ungueltiger Zeit wurde uebersprungen.";
  } else if (tally.invalid_times > 1) {
    text += "\n" + format_integer(tally.invalid_times) +
            " Zeilen mit ungueltiger Zeit wurden uebersprungen.";
  }
  return text;
}

void show_error(WindowInterface& window, std::string_view what, const std::string& path,
                int code) {
  window.show_message(std::string(msg::kTitleError),
                      std::string(what) + path + msg::os_error_piece(code), MessageButtons::ok);
}

}  // namespace

CurveLine read_curve_line(std::string_view line, std::int32_t layer_count) {
  line = trim_spaces(line);
  const std::size_t comma = line.find(',');
  if (comma == std::string_view::npos) return {};
  const std::string_view rest = line.substr(comma + 1);
  const std::int32_t layer = low_32_bits(parse_integer(trim_spaces(line.substr(0, comma))));
  if (layer < 1 || layer > layer_count) return {};
  const float seconds = parse_decimal(trim_spaces(rest.substr(0, rest.find(','))));
  // No printer may get such a time; the line is not applied.
  if (!std::isfinite(seconds) || seconds < 0) return {CurveLine::invalid_time, layer, seconds};
  return {CurveLine::time, layer, seconds};
}

CurveTally read_curve_lines(platform::File& file, std::int32_t layer_count,
                            PreviewExposures& preview, std::size_t block_size) {
  Tally tally{std::vector<bool>(preview.size()), {}};
  auto on_line = [&](std::string_view line) { tally.take(read_curve_line(line, layer_count), preview); };
  LineSplitter splitter;
  std::vector<std::byte> block(block_size);
  std::int64_t pos = 0;
  for (;;) {
    platform::Result<std::size_t> got = file.read_at(pos, block);
    if (!got) {
      tally.counts.code = got.error().code;
      return tally.counts;
    }
    if (got.value() == 0) break;
    std::string_view text(reinterpret_cast<const char*>(block.data()), got.value());
    // Windows editors put a byte-order mark before the first line.
    if (pos == 0 && text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    splitter.feed(text, on_line);
    pos += static_cast<std::int64_t>(got.value());
  }
  splitter.finish(on_line);
  return tally.counts;
}

bool import_curve_file(AppState& state, WindowInterface& window) {
  const std::string path = window.choose_file(std::string(kCurveFileDialogTitle),
                                              std::string(kCurveFileDialogPattern));
  if (path.empty()) return false;

  platform::Result<platform::File> opened = platform::open_exclusive_read(path);
  if (!opened) {
    show_error(window, kOpenFailed, path, opened.error().code);
    refresh_layer_list(state, window);
    return false;
  }

  // The lines go into a fresh preview: layers the file does not name keep their present time,
  // whatever an earlier curve held, and a file that cannot be read leaves the old curve alone.
  const auto count = static_cast<std::size_t>(state.layer_count);
  PreviewExposures preview(count);
  for (std::size_t i = 0; i < count; ++i) preview[i] = state.layers[i].exposure;
  const CurveTally tally = read_curve_lines(opened.value(), state.layer_count, preview);
  opened.value().close();
  if (tally.code != platform::kNoError) {
    show_error(window, kReadFailed, path, tally.code);
    refresh_layer_list(state, window);
    return false;
  }

  // All is built before the state changes: running out of memory leaves the old curve.
  LayerListSnapshot rows = layer_rows_with(state, preview, window);
  const std::string text = loaded_text(tally, state.layer_count);
  window.show_message(std::string(msg::kTitleCurveLoaded), text, MessageButtons::ok);
  take_preview(state, preview);
  window.set_layer_rows(std::move(rows));
  return true;
}

}  // namespace lumaskop
