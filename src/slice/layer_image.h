#pragma once
// A layer's image data: a 0x55 marker, run-length encoded grey values, and a checksum byte.
// The scanner follows the runs without ever holding the image, so a layer of any size costs
// a few bytes of state.

#include <cstddef>
#include <cstdint>
#include <span>

namespace lumaskop {

// The byte in front of every layer's encoded image.
inline constexpr std::uint8_t kImageMarker = 0x55;
// The longest run chunk: head, grey value and three length bytes.
inline constexpr std::size_t kMaxRunChunkSize = 5;

// Where scanning one layer's encoded runs stands, and the first fault of each kind found.
// Offsets are absolute file positions of the chunk concerned; -1 means no such fault.
struct ImageScan {
  std::uint64_t expected = 0;     // width x height
  std::uint64_t pixels = 0;       // pixels of the runs scanned so far
  std::uint8_t value = 0;         // grey value of the last run (difference chunks build on it)
  std::int64_t overflow_at = -1;  // a run that reaches past the last pixel
  std::int64_t extra_at = -1;     // the first chunk after the image was complete
  std::int64_t bad_step_at = -1;  // a difference chunk that leaves the range 0..255
  std::int64_t cut_at = -1;       // a chunk that the end of the data cuts short
};

// The checksum of a payload: the bitwise NOT of the low 8 bits of its byte sum.
std::uint8_t image_checksum(std::uint8_t byte_sum);

// Low 8 bits of the sum of the bytes.
std::uint8_t byte_sum(std::span<const std::byte> bytes);

// Scans the whole chunks at the start of bytes, which lie at file offset `offset`, and returns
// how many bytes they take. When `last` is false a chunk that does not fit completely is left
// for the next call (fewer than kMaxRunChunkSize bytes stay); when `last` is true bytes ends
// the payload and such a chunk is recorded in cut_at.
std::size_t scan_image_runs(ImageScan& scan, std::span<const std::byte> bytes,
                            std::int64_t offset, bool last);

}  // namespace lumaskop
