#include "app/cmd_render.h"

#include <vector>

#include "app/cmd_plot.h"
#include "common/messages.h"
#include "common/text.h"
#include "output/png.h"
#include "platform/file.h"
#include "slice/layer_image.h"

namespace lumaskop {
namespace {

void show_error(WindowInterface& window, const std::string& text) {
  window.show_message(std::string(msg::kTitleError), text, MessageButtons::ok);
}

std::string read_failure_text(const std::string& path, int code) {
  return "Datei konnte nicht gelesen werden:\n" + path + msg::os_error_piece(code);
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
  const PngWritten written = write_png(file.file(), picture);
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
  const std::uint32_t width = state.header.resolution_x;
  const std::uint32_t height = state.header.resolution_y;
  if (width == 0 || height == 0) {
    show_error(window, name + " hat kein Bild: die Aufloesung im Header ist " +
                           format_integer(width) + " x " + format_integer(height) + ".");
    return {};
  }

  auto opened = platform::open_exclusive_read(state.path);
  if (!opened) {
    show_error(window, open_failure_text(state.path, opened.error().code));
    return {};
  }
  std::vector<std::byte> encoded;
  const ExactRead read = read_layer_image_bytes(
      opened.value(), state.layers[static_cast<std::size_t>(layer - 1)], encoded);
  (void)opened.value().close();  // only read: a failed close loses nothing
  if (read.error != platform::kNoError) {
    show_error(window, read_failure_text(state.path, read.error));
    return {};
  }
  std::vector<std::uint8_t> grey;
  if (read.ok()) grey.resize(std::size_t{width} * height);
  if (!read.ok() || !decode_layer_image(encoded, width, height, grey)) {
    show_error(window,
               "Das Bild von " + name + " ist beschaedigt; es wird keine Datei geschrieben.");
    return {};
  }
  encoded = {};  // the runs are no longer needed while the PNG is made
  return write_png_file(window, {width, height, PngPixels::grey, grey}, path);
}

CommandOutcome RenderPreview(const AppState& state, WindowInterface& window, PreviewKind kind,
                             const std::string& path) {
  auto opened = platform::open_exclusive_read(state.path);
  if (!opened) {
    show_error(window, open_failure_text(state.path, opened.error().code));
    return {};
  }
  platform::Result<RgbImage> preview = read_preview(opened.value(), kind);
  (void)opened.value().close();  // only read: a failed close loses nothing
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
