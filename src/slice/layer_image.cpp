#include "slice/layer_image.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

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
      return length | (std::uint64_t{length_bytes[0]} << 12) |
             (std::uint64_t{length_bytes[1]} << 4);
    case 1: return length | (std::uint64_t{length_bytes[0]} << 4);
    default: return length;
  }
}

// How a chunk's head turns the eight bytes at the chunk (the head in the lowest bits) into
// its size, run length and grey value without a branch on its kind. With t the eight bytes
// reversed (the head in the highest bits):
//   length = base + ((t >> length_shift) & length_mask),
//   value  = (previous value & keep) + (grey byte & grey) + delta.
// For black, grey and white chunks the mask takes the length bytes already moved up by the
// four bits that the head's low bits (in base) fill.
struct alignas(16) ChunkCode {
  std::uint32_t length_mask = 0;
  std::uint8_t length_shift = 0;
  std::uint8_t base = 0;
  std::uint8_t size = 0;
  std::uint8_t keep = 0;
  std::uint8_t grey = 0;
  std::int16_t delta = 0;
};

constexpr std::array<ChunkCode, 256> kChunkCode = [] {
  std::array<ChunkCode, 256> codes{};
  for (unsigned h = 0; h < 256; ++h) {
    ChunkCode& c = codes[h];
    const unsigned kind = h >> 6;
    c.size = kChunkSize[h];
    if (kind == 2) {
      const bool counted = (h & 0x10) != 0;
      c.length_shift = 48;  // the byte after the head
      c.length_mask = counted ? 0xFF : 0;
      c.base = counted ? 0 : 1;
      c.keep = 0xFF;
      const int step = static_cast<int>(h & 0x0F);
      c.delta = static_cast<std::int16_t>((h & 0x20) != 0 ? -step : step);
      continue;
    }
    const unsigned length_bytes = (h >> 4) & 3;
    const unsigned first = kind == 1 ? 2 : 1;  // the grey value sits between head and length
    c.length_shift = static_cast<std::uint8_t>(64 - 8 * (first + length_bytes) - 4);
    c.length_mask = ((std::uint32_t{1} << (8 * length_bytes)) - 1) << 4;
    c.base = static_cast<std::uint8_t>(h & 0x0F);
    c.grey = kind == 1 ? 0xFF : 0;
    c.delta = kind == 3 ? 255 : 0;
  }
  return codes;
}();

// v with its bytes in reverse order (compilers turn this into one instruction).
constexpr std::uint64_t byte_swap(std::uint64_t v) {
#if defined(__GNUC__) || defined(__clang__)
  return __builtin_bswap64(v);
#else
  v = ((v & 0x00FF00FF00FF00FFull) << 8) | ((v >> 8) & 0x00FF00FF00FF00FFull);
  v = ((v & 0x0000FFFF0000FFFFull) << 16) | ((v >> 16) & 0x0000FFFF0000FFFFull);
  return (v << 32) | (v >> 32);
#endif
}

// 8 x the size of a chunk, by its head: how far the next head lies in the eight bytes at the
// chunk. A table of its own, indexed by the head as it is, so that finding the next head
// costs one load and one shift.
constexpr std::array<std::uint8_t, 256> kChunkSizeBits = [] {
  std::array<std::uint8_t, 256> bits{};
  for (unsigned h = 0; h < 256; ++h) bits[h] = static_cast<std::uint8_t>(8 * kChunkSize[h]);
  return bits;
}();

// The eight bytes at p as one number, the first in the lowest bits.
inline std::uint64_t load_le64(const std::uint8_t* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  if constexpr (std::endian::native == std::endian::big) w = byte_swap(w);
  return w;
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

// Follows the whole chunks at the start of bytes (at file offset `offset`) as
// scan_image_runs describes, and hands every run that fits into the image to
// run(first pixel, length, grey value). Returns how many bytes the chunks take.
template <class RunFn>
std::size_t follow_runs(ImageScan& scan, std::span<const std::byte> bytes, std::int64_t offset,
                        bool last, RunFn&& run) {
  const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t n = bytes.size();
  std::uint64_t pixels = scan.pixels;
  unsigned value = scan.value;
  std::uint64_t lit = scan.lit;
  std::uint64_t grey_sum = scan.grey_sum;
  std::size_t i = 0;
  // While eight bytes are left every chunk lies whole in one load, and the next head is
  // taken from that load too, so finding the next chunk waits for no memory. Runs that end
  // before the last pixel and keep their value in range take this path; the first that does
  // not (and all after it) goes the careful way below.
  if (n >= 8) {
    unsigned head = b[0];
    const std::size_t last_load = n - 8;
    while (i <= last_load) {
      const std::uint64_t w = load_le64(b + i);
      const ChunkCode& c = kChunkCode[head];
      const std::uint64_t length = c.base + ((byte_swap(w) >> c.length_shift) & c.length_mask);
      const auto next = static_cast<unsigned>(
          static_cast<int>((value & c.keep) + (static_cast<unsigned>(w >> 8) & c.grey)) + c.delta);
      if ((next > 255) | (pixels + length >= scan.expected)) [[unlikely]]
        break;
      value = next;
      lit += next != 0 ? length : 0;
      grey_sum += length * next;
      run(pixels, length, next);
      pixels += length;
      i += c.size;
      head = static_cast<unsigned>(w >> kChunkSizeBits[head]) & 0xFF;
    }
  }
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
    if (value != 0) {
      lit += length;
      grey_sum += length * value;
    }
    if (pixels >= scan.expected || length > scan.expected - pixels) [[unlikely]] {
      note_surplus(scan, pixels, offset + static_cast<std::int64_t>(i));
      if (pixels < scan.expected) run(pixels, scan.expected - pixels, value);
    } else {
      run(pixels, length, value);
    }
    pixels += length;
    i += size;
  }
  scan.pixels = pixels;
  scan.value = static_cast<std::uint8_t>(value);
  scan.lit = lit;
  scan.grey_sum = grey_sum;
  return i;
}

// Checks the marker and the checksum of a layer's L image bytes and follows all its runs;
// whether the image is sound.
template <class RunFn>
bool follow_image(std::span<const std::byte> image, std::uint64_t expected, RunFn&& run) {
  if (image.size() < 2 || std::to_integer<std::uint8_t>(image[0]) != kImageMarker) return false;
  const auto payload = image.subspan(1, image.size() - 2);
  if (image_checksum(byte_sum(payload)) != std::to_integer<std::uint8_t>(image.back()))
    return false;
  ImageScan scan;
  scan.expected = expected;
  follow_runs(scan, payload, 1, true, run);
  return image_scan_sound(scan);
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

std::size_t scan_image_runs(ImageScan& scan, std::span<const std::byte> bytes, std::int64_t offset,
                            bool last) {
  return follow_runs(scan, bytes, offset, last, [](std::uint64_t, std::uint64_t, unsigned) {});
}

RowAssembler::RowAssembler(std::uint32_t width, RowFn row) : row_(width), on_row_(std::move(row)) {}

void RowAssembler::add(std::uint64_t length, std::uint8_t value) {
  while (length > 0 && !stopped_) {
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(length, row_.size() - filled_));
    std::memset(row_.data() + filled_, value, n);
    filled_ += n;
    length -= n;
    if (filled_ == row_.size()) hand_on();
  }
}

void RowAssembler::hand_on() {
  filled_ = 0;
  ++rows_done_;
  if (!on_row_(row_)) stopped_ = true;
}

std::size_t decode_image_runs(ImageScan& scan, std::span<const std::byte> bytes,
                              std::int64_t offset, bool last, RowAssembler& rows) {
  return follow_runs(scan, bytes, offset, last,
                     [&rows](std::uint64_t, std::uint64_t length, unsigned value) {
                       rows.add(length, static_cast<std::uint8_t>(value));
                     });
}

namespace {

// Gathers lit runs into stretches of one row. The stretch being built stays in registers and
// the row it lies in is known without a division, so a lit run inside that row costs a few
// compares and adds; crossing into another row costs one division.
class StretchCollector {
 public:
  StretchCollector(std::uint32_t width, std::vector<LitStretch>& out) : width_(width), out_(out) {
    // A stretch that out ends with goes on with the next run right behind it.
    if (!out_.empty()) {
      cur_ = out_.back();
      out_.pop_back();
      open_ = true;
    }
  }

  void run(std::uint64_t first, std::uint64_t length, unsigned value) {
    if (value == 0) return;
    if (first + length <= row_end_ && first >= row_begin_) [[likely]] {
      add(static_cast<std::uint32_t>(first - row_begin_), static_cast<std::uint32_t>(length),
          value);
      return;
    }
    split(first, length, value);
  }

  void finish() {
    if (open_) out_.push_back(cur_);
  }

 private:
  void add(std::uint32_t x0, std::uint32_t n, unsigned value) {
    if (open_ && cur_.y == y_ && cur_.x1 == x0) {
      cur_.x1 += n;
      cur_.grey += n * value;
      return;
    }
    if (open_) out_.push_back(cur_);
    cur_ = {y_, x0, x0 + n, n * value};
    open_ = true;
  }

  // A run that begins in another row or goes on past the end of this one.
  [[gnu::noinline]] void split(std::uint64_t first, std::uint64_t length, unsigned value) {
    while (length > 0) {
      if (first >= row_end_ || first < row_begin_) {
        y_ = static_cast<std::uint32_t>(first / width_);
        row_begin_ = std::uint64_t{y_} * width_;
        row_end_ = row_begin_ + width_;
      }
      const std::uint64_t n = std::min(length, row_end_ - first);
      add(static_cast<std::uint32_t>(first - row_begin_), static_cast<std::uint32_t>(n), value);
      first += n;
      length -= n;
    }
  }

  std::uint32_t width_;
  std::vector<LitStretch>& out_;
  LitStretch cur_;
  bool open_ = false;
  std::uint64_t row_begin_ = 0;
  std::uint64_t row_end_ = 0;
  std::uint32_t y_ = 0;
};

}  // namespace

std::size_t collect_lit_stretches(ImageScan& scan, std::span<const std::byte> bytes,
                                  std::int64_t offset, bool last, std::uint32_t width,
                                  std::vector<LitStretch>& out) {
  StretchCollector collector(width, out);
  const std::size_t used =
      follow_runs(scan, bytes, offset, last,
                  [&collector](std::uint64_t first, std::uint64_t length, unsigned value) {
                    collector.run(first, length, value);
                  });
  collector.finish();
  return used;
}

bool image_scan_sound(const ImageScan& scan) {
  return scan.overflow_at < 0 && scan.extra_at < 0 && scan.bad_step_at < 0 && scan.cut_at < 0 &&
         scan.pixels == scan.expected;
}

bool decode_layer_image(std::span<const std::byte> image, std::uint32_t width, std::uint32_t height,
                        std::span<std::uint8_t> out) {
  const std::uint64_t expected = std::uint64_t{width} * height;
  if (out.size() != expected) return false;
  return follow_image(
      image, expected, [&](std::uint64_t first, std::uint64_t length, unsigned value) {
        std::memset(out.data() + first, static_cast<int>(value), static_cast<std::size_t>(length));
      });
}

bool decode_layer_view(std::span<const std::byte> image, std::uint32_t width, std::uint32_t height,
                       const ImageRegion& region, std::uint32_t view_width,
                       std::uint32_t view_height, std::span<std::uint8_t> out) {
  const std::uint64_t expected = std::uint64_t{width} * height;
  if (out.size() != std::uint64_t{view_width} * view_height || view_width == 0 ||
      view_height == 0 || region.width < view_width || region.height < view_height ||
      std::uint64_t{region.x} + region.width > width ||
      std::uint64_t{region.y} + region.height > height)
    return false;
  std::memset(out.data(), 0, out.size());
  const std::uint64_t x_end = std::uint64_t{region.x} + region.width;
  const std::uint64_t y_end = std::uint64_t{region.y} + region.height;
  return follow_image(
      image, expected, [&](std::uint64_t first, std::uint64_t length, unsigned value) {
        if (value == 0) return;
        const auto v = static_cast<std::uint8_t>(value);
        std::uint64_t y = first / width;
        std::uint64_t x = first % width;
        std::uint64_t left = length;
        while (left > 0 && y < y_end) {
          const std::uint64_t in_row = std::min<std::uint64_t>(left, width - x);
          if (y >= region.y) {
            const std::uint64_t a = std::max<std::uint64_t>(x, region.x);
            const std::uint64_t b = std::min<std::uint64_t>(x + in_row, x_end);
            if (a < b) {
              const std::uint64_t vy = (y - region.y) * view_height / region.height;
              const std::uint64_t va = (a - region.x) * view_width / region.width;
              const std::uint64_t vb = (b - 1 - region.x) * view_width / region.width;
              std::uint8_t* row = out.data() + vy * view_width;
              for (std::uint64_t vx = va; vx <= vb; ++vx) row[vx] = std::max(row[vx], v);
            }
          }
          left -= in_row;
          x = 0;
          ++y;
        }
      });
}

}  // namespace lumaskop
