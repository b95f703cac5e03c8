/*
 * Loads a curve text file into a fresh preview. The path comes from the caller or a file dialog,
 * the file is opened for exclusive reading, and each layer is seeded with its old value before the
 * file's lines overwrite the layers they name. A failed open or read shows an error with the
 * system code, refreshes the layer list and leaves the curve untouched. On success the new list
 * rows and the summary are built first, the summary is shown, and only then does take_preview
 * replace the state's curve and the window get the rows.
 */
#include "app/cmd_import.h"

#include <string>
#include <utility>

#include "analysis/curve_import.h"
#include "app/commands.h"
#include "common/messages.h"
#include "common/text.h"
#include "platform/file.h"

namespace lumaskop {
namespace {

constexpr std::string_view kOpenFailed = "TXT-Datei konnte nicht geoeffnet werden:\n";
constexpr std::string_view kReadFailed = "TXT-Datei konnte nicht gelesen werden:\n";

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
  // Built every time, but used only when unreadable is at least 1; its closing parenthesis ends
  // the sentence opened by either branch below.
  const std::string first = "Zeile " + format_integer(tally.first_unreadable_line) + ": \"" +
                            tally.first_unreadable_text + "\").";
  if (tally.unreadable == 1) {
    text += "\n1 Zeile konnte nicht gelesen werden (" + first;
  } else if (tally.unreadable > 1) {
    text += "\n" + format_integer(tally.unreadable) +
            " Zeilen konnten nicht gelesen werden (erste: " + first;
  }
  const std::string range = " Schicht ausserhalb von 1 bis " + format_integer(layer_count) + ".";
  if (tally.out_of_range == 1) {
    text += "\n1 Zeile nennt eine" + range;
  } else if (tally.out_of_range > 1) {
    text += "\n" + format_integer(tally.out_of_range) + " Zeilen nennen eine" + range;
  }
  return text;
}

void show_error(WindowInterface& window, std::string_view what, const std::string& path, int code) {
  window.show_message(std::string(msg::kTitleError),
                      std::string(what) + path + msg::os_error_piece(code), MessageButtons::ok);
}

}  // namespace

bool import_curve_file(AppState& state, WindowInterface& window, const std::string& given) {
  const std::string path = !given.empty()
                               ? given
                               : window.choose_file(std::string(kCurveFileDialogTitle),
                                                    std::string(kCurveFileDialogPattern));
  // No path given and none chosen in the dialog ends the import with no message and no change.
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
  PreviewValues preview(count);
  for (std::size_t i = 0; i < count; ++i) preview[i] = old_value(state, i);
  const CurveTally tally = read_curve_lines(opened.value(), state.layer_count, preview);
  (void)opened.value().close();  // only read: a failed close loses nothing
  // Only a read error counts as failure here; lines with bad times, unreadable text or layers out
  // of range are just counted in the tally.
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
