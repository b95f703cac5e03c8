#pragma once
// The two preview pictures in a job's header, as a slicer drew them.

#include <cstdint>
#include <vector>

#include "platform/file.h"
#include "slice/goo_format.h"

namespace lumaskop {

enum class PreviewKind { small, big };

// A picture as 8-bit RGB, three bytes a pixel, row 0 first.
struct RgbImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgb;
};

// One RGB565 word as 8 bits a channel, the low bits filled by repeating the high ones.
struct Rgb8 {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
};
constexpr Rgb8 rgb565_to_rgb8(std::uint16_t w) {
  const unsigned r = (w >> 11) & 0x1F;
  const unsigned g = (w >> 5) & 0x3F;
  const unsigned b = w & 0x1F;
  return {static_cast<std::uint8_t>(r << 3 | r >> 2), static_cast<std::uint8_t>(g << 2 | g >> 4),
          static_cast<std::uint8_t>(b << 3 | b >> 2)};
}

// The header's small (116 x 116) or big (290 x 290) preview of file, RGB565 words in the
// format's byte order there. A file too short to hold it fails with platform::kNoError as its
// code.
platform::Result<RgbImage> read_preview(platform::File& file, PreviewKind kind,
                                        const GooFormat& format = kClassicGoo);

}  // namespace lumaskop
