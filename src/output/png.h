#pragma once
// PNG files of 8-bit pictures: a layer's grey image or a preview's colours.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/file.h"

namespace lumaskop {

// The colour layout of the pixels handed to write_png.
enum class PngPixels {
  grey,  // one byte a pixel
  rgb,   // three bytes a pixel: red, green, blue
};

// An 8-bit picture, row 0 first, rows without padding.
struct PngPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  PngPixels pixels = PngPixels::grey;
  std::span<const std::uint8_t> data;  // width x height x bytes a pixel
};

// How writing a PNG file ended: an OS error of a write, or the encoder's refusal in words.
struct [[nodiscard]] PngWritten {
  int code = platform::kNoError;
  std::string encoder_error;
  bool ok() const { return code == platform::kNoError && encoder_error.empty(); }
};

// A PNG stream written into a file from offset 0 a row at a time: the encoder holds a few
// rows and a write buffer, whatever the picture's size. The bytes are the same as write_png's
// for the same pixels. Running out of memory throws std::bad_alloc.
class PngRowWriter {
 public:
  PngRowWriter(platform::File& file, std::uint32_t width, std::uint32_t height, PngPixels pixels);
  PngRowWriter(const PngRowWriter&) = delete;
  PngRowWriter& operator=(const PngRowWriter&) = delete;
  ~PngRowWriter();

  // Encodes the next row (width x bytes a pixel); false once the writing failed, after which
  // further rows are ignored.
  bool write_row(std::span<const std::uint8_t> row);
  // How the writing ended; the stream is whole only when every row was written and this is ok.
  PngWritten finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Encodes picture as a PNG stream and writes it into file from offset 0, a buffer at a time.
// Running out of memory throws std::bad_alloc.
PngWritten write_png(platform::File& file, const PngPicture& picture);

}  // namespace lumaskop
