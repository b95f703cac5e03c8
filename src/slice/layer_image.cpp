#include "slice/layer_image.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace lumaskop {
namespace {

// Bytes a chunk takes, by its head byte. Bits 7-6 give the kind: 00 black, 01 grey (the grey
// value follows the head), 10 a step from the previous grey value, 11 white. For every kind
// but the step, bits 5-4 count the length bytes that follow (0 to 3); a step chunk carries one
// length byte when bit 4 is set and has length 1 otherwise.
constexpr std::array<std::uint8_t, 256> kChunkSize = [] {
  std::array<std::uint8_t, 256> sizes{};
  for (unsigned h = 0; h < 256; ++h) {
    const unsigned kind = h >> 6;
    const unsigned length_bytes = (h >> 4) & 3;
    sizes[h] = static_cast<std::uint8_t>(kind == 2 ? 1 + (length_bytes & 1)
                                                   : 1 + (kind == 1 ? 1 : 0) + length_bytes);
  }
  return sizes;
}();

constexpr unsigned kKindBlack = 0;
constexpr unsigned kKindGrey = 1;
constexpr unsigned kKindStep = 2;

// The run length of a black, grey or white chunk: the head's low four bits below the length
// bytes, which follow the head (and the grey value) most significant first.
std::uint64_t run_length(unsigned head, const std::uint8_t* length_bytes) {
  std::uint64_t length = head & 0x0F;
  switch ((head >> 4) & 3) {
    case 3:
      return length | (std::uint64_t{length_bytes[0]} << 20) |
             (std::uint64_t{length_bytes[1]} << 12) | (std::uint64_t{length_bytes[2]} << 4);
    case 2:
      return length | (std::uint64_t{length_bytes[0]} << 12) | (std::uint64_t{length_bytes[1]} << 4);
    case 1:
      return length | (std::uint64_t{length_bytes[0]} << 4);
    default:
      return length;
  }
}

// Records what a run that does not fit into the image means: it either reaches past the
// last pixel, or it comes after the image was already complete.
void note_surplus(ImageScan& scan, std::uint64_t pixels_before, std::int64_t at) {
  if (pixels_before < scan.expected) {
    if (scan.overflow_at < 0) scan.overflow_at = at;
  } else if (scan.overflow_at < 0 && scan.extra_at < 0) {
    scan.extra_at = at;
  }
}

}  // namespace

std::uint8_t image_checksum(std::uint8_t sum) { return static_cast<std::uint8_t>(~sum); }

std::uint8_t byte_sum(std::span<const std::byte> bytes) {
  // Eight bytes at a time: the even and the odd bytes are added into four 16-bit lanes each,
  // which are folded before they can overflow (128 rounds add at most 128 x 510).
  constexpr std::uint64_t kLanes = 0x00FF00FF00FF00FFull;
  constexpr std::size_t kRoundsPerFold = 128;
  const std::byte* p = bytes.data();
  std::size_t n = bytes.size();
  std::uint64_t total = 0;
  while (n >= 8) {
    std::uint64_t lanes = 0;
    std::size_t rounds = std::min(n / 8, kRoundsPerFold);
    for (std::size_t r = 0; r < rounds; ++r, p += 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      lanes += (w & kLanes) + ((w >> 8) & kLanes);
    }
    n -= rounds * 8;
    total += (lanes & 0xFFFF) + ((lanes >> 16) & 0xFFFF) + ((lanes >> 32) & 0xFFFF) + (lanes >> 48);
  }
  for (; n > 0; --n, ++p) total += std::to_integer<std::uint8_t>(*p);
  return static_cast<std::uint8_t>(total);
}

std::size_t scan_image_runs(ImageScan& scan, std::span<const std::byte> bytes,
                            std::int64_t offset, bool last) {
  const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t n = bytes.size();
  std::uint64_t pixels = scan.pixels;
  unsigned value = scan.value;
  std::size_t i = 0;
  while (i < n) {
    const unsigned head = b[i];
    const std::size_t size = kChunkSize[head];
    if (size > n - i) {
      if (last) scan.cut_at = offset + static_cast<std::int64_t>(i);
      break;
    }
    const unsigned kind = head >> 6;
    std::uint64_t length;
    if (kind == kKindStep) {
      length = (head & 0x10) != 0 ? b[i + 1] : 1;
      const int step = static_cast<int>(head & 0x0F);
      int next = static_cast<int>(value) + ((head & 0x20) != 0 ? -step : step);
      if (next < 0 || next > 255) [[unlikely]] {
        if (scan.bad_step_at < 0) scan.bad_step_at = offset + static_cast<std::int64_t>(i);
        next = next < 0 ? 0 : 255;
      }
      value = static_cast<unsigned>(next);
    } else {
      value = kind == kKindBlack ? 0u : kind == kKindGrey ? b[i + 1] : 255u;
      length = run_length(head, b + i + 1 + (kind == kKindGrey ? 1 : 0));
    }
    if (pixels >= scan.expected || length > scan.expected - pixels) [[unlikely]] {
      note_surplus(scan, pixels, offset + static_cast<std::int64_t>(i));
    }
    pixels += length;
    i += size;
  }
  scan.pixels = pixels;
  scan.value = static_cast<std::uint8_t>(value);
  return i;
}

}  // namespace lumaskop
