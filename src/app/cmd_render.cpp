#include "app/cmd_render.h"

#include <span>
#include <vector>

#include "analysis/slice_texts.h"
#include "app/cmd_plot.h"
#include "common/messages.h"
#include "common/text.h"
#include "output/png.h"
#include "platform/file.h"
#include "slice/check.h"
#include "slice/goo_layout.h"
#include "slice/slice.h"

namespace lumaskop {
namespace {

constexpr const char* kRenderWork = "Bild wird geschrieben...";
// Rows between two looks at whether the work is to stop.
constexpr std::int64_t kRowsPerReport = 256;

void show_error(WindowInterface& window, const std::string& text) {
  window.show_message(std::string(msg::kTitleError), text, MessageButtons::ok);
}

std::string read_failure_text(const std::string& path, int code) {
  return "Datei konnte nicht gelesen werden:\n" + path + msg::os_error_piece(code);
}

// The lines of the check's findings that leave the layer's image unreadable, as the check
// says them, joined by line ends; "" when the image can be read.
std::string image_fault_lines(const CheckFindings& found) {
  std::string lines;
  for (const CheckFinding& f : found.findings) {
    // A change of the file while it was read is as bad: what was read may be half of each.
    if (f.place == CheckPlace::file || fault_hides_image(f.fault)) {
      if (!lines.empty()) lines += '\n';
      lines += check_problem_line(
          {f.place, f.layer, f.offset, check_fault_text(f, FindingContext::reading)});
      lines.pop_back();  // the line end; the message ends without one
    }
  }
  return lines;
}

// Keeps the new PNG file at path once written is ok; removes it and says why otherwise.
CommandOutcome keep_png_file(WindowInterface& window, platform::NewFile& file,
                             const PngWritten& written, const std::string& path) {
  if (!written.encoder_error.empty()) {
    file.discard();
    show_error(window, "Bild konnte nicht geschrieben werden:\n" + path +
                           "\n(PNG: " + written.encoder_error + ")");
    return {};
  }
  int code = written.code;
  if (code == platform::kNoError) {
    code = file.keep();
  } else {
    file.discard();
  }
  if (code != platform::kNoError) {
    show_error(window, new_file_failure_text(path, code, "Bild"));
    return {};
  }
  return {true, path};
}

// Writes picture into a new file at path; nothing stays at path unless all of it is written.
CommandOutcome write_png_file(WindowInterface& window, const PngPicture& picture,
                              const std::string& path) {
  platform::Result<platform::NewFile> created = platform::NewFile::create(path);
  if (!created) {
    show_error(window, new_file_failure_text(path, created.error().code, "Bild"));
    return {};
  }
  platform::NewFile& file = created.value();
  return keep_png_file(window, file, write_png(file.file(), picture), path);
}

}  // namespace

std::string missing_layer_text(std::string_view layer, std::int32_t layer_count) {
  return "Schicht " + std::string(layer) + " gibt es nicht; die Datei hat die Schichten 1 bis " +
         format_integer(layer_count) + ".";
}

CommandOutcome RenderLayer(const AppState& state, WindowInterface& window, std::int64_t layer,
                           const std::string& path) {
  if (layer < 1 || layer > state.layer_count) {
    show_error(window, missing_layer_text(format_integer(layer), state.layer_count));
    return {};
  }
  const std::string name = "Schicht " + format_integer(layer);
  const std::uint16_t width = state.header.resolution_x;
  const std::uint16_t height = state.header.resolution_y;
  if (width == 0 || height == 0) {
    show_error(window, name + " hat kein Bild: die Aufloesung im Header ist " +
                           format_integer(width) + " x " + format_integer(height) + ".");
    return {};
  }

  platform::File job;
  if (std::string refusal = reopen_loaded(state, job); !refusal.empty()) {
    show_error(window, refusal);
    return {};
  }
  const LayerInfo& record = state.layers[static_cast<std::size_t>(layer - 1)];
  // The runs are followed once without keeping anything, so that a damaged image is refused
  // before the PNG costs anything: a header may claim a screen of 65535 x 65535 pixels.
  const CheckFindings found = check_layer_record(job, record.exposure_pos - goo::kLayerExposure,
                                                 static_cast<std::int32_t>(layer), width, height);
  if (found.read_error != platform::kNoError) {
    show_error(window, read_failure_text(state.path, found.read_error));
    return {};
  }
  if (std::string faults = image_fault_lines(found); !faults.empty()) {
    show_error(window, "Das Bild von " + name +
                           " ist beschaedigt; es wird keine Datei geschrieben:\n" + faults);
    return {};
  }

  platform::Result<platform::NewFile> created = platform::NewFile::create(path);
  if (!created) {
    show_error(window, new_file_failure_text(path, created.error().code, "Bild"));
    return {};
  }
  platform::NewFile& file = created.value();
  PngRowWriter png(file.file(), width, height, PngPixels::grey);
  // A giant layer takes a while: the window may show it, and a stop takes the file back.
  WorkScope work(window);
  window.begin_work(kRenderWork, height, true);
  std::int64_t rows_done = 0;
  bool user_stopped = false;
  const RowsRead rows =
      read_layer_rows(job, record, width, height, [&](std::span<const std::uint8_t> row) {
        if (++rows_done % kRowsPerReport == 0 && !window.work_progress(rows_done)) {
          user_stopped = true;
          return false;
        }
        return png.write_row(row);
      });
  (void)job.close();  // only read: a failed close loses nothing
  const PngWritten written = png.finish();
  if (user_stopped) {
    file.discard();
    return {};
  }
  if (rows.error != platform::kNoError) {
    file.discard();
    show_error(window, read_failure_text(state.path, rows.error));
    return {};
  }
  if (!rows.stopped && !rows.sound) {
    // Sound a moment ago: another program has written into the file since.
    file.discard();
    show_error(window, "Das Bild von " + name +
                           " wurde waehrend des Lesens veraendert; es wird "
                           "keine Datei geschrieben:\n" +
                           state.path);
    return {};
  }
  return keep_png_file(window, file, written, path);
}

CommandOutcome RenderPreview(const AppState& state, WindowInterface& window, PreviewKind kind,
                             const std::string& path) {
  platform::File job;
  if (std::string refusal = reopen_loaded(state, job); !refusal.empty()) {
    show_error(window, refusal);
    return {};
  }
  platform::Result<RgbImage> preview = read_preview(job, kind);
  (void)job.close();  // only read: a failed close loses nothing
  if (!preview) {
    const int code = preview.error().code;
    show_error(window, code == platform::kNoError
                           ? "Die Datei ist zu kurz fuer die Vorschau:\n" + state.path
                           : read_failure_text(state.path, code));
    return {};
  }
  const RgbImage& image = preview.value();
  return write_png_file(window, {image.width, image.height, PngPixels::rgb, image.rgb}, path);
}

}  // namespace lumaskop
