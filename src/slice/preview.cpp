/*
 * Reads one header preview as side x side RGB565 words from the format's offset in one exact read,
 * then widens each word into three RGB bytes with rgb565_to_rgb8.
 */
#include "slice/preview.h"

#include <cstddef>
#include <span>

#include "slice/slice.h"

namespace lumaskop {

platform::Result<RgbImage> read_preview(platform::File& file, PreviewKind kind,
                                        const GooFormat& format) {
  const bool big = kind == PreviewKind::big;
  const std::uint32_t side =
      big ? format.header.big_preview_side : format.header.small_preview_side;
  const std::int64_t at = big ? format.header.big_preview : format.header.small_preview;
  std::vector<std::byte> words(std::size_t{side} * side * 2);
  const ExactRead read = read_exactly_at(file, at, words);
  // When the file ends early only beyond_end is set and read.error stays kNoError, so the failure
  // carries that code.
  if (!read.ok()) return platform::FileError{{}, read.error};
  RgbImage image;
  image.width = side;
  image.height = side;
  image.rgb.resize(std::size_t{side} * side * 3);
  for (std::size_t i = 0; i < std::size_t{side} * side; ++i) {
    const Rgb8 c = rgb565_to_rgb8(format.u16(words.data() + 2 * i));
    image.rgb[3 * i] = c.r;
    image.rgb[3 * i + 1] = c.g;
    image.rgb[3 * i + 2] = c.b;
  }
  return image;
}

}  // namespace lumaskop
