#pragma once
// A layer's image data: a 0x55 marker, run-length encoded grey values, and a checksum byte.
// The scanner follows the runs without ever holding the image, so a layer of any size costs
// a few bytes of state.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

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
  std::uint64_t lit = 0;          // pixels above 0 among them (surplus runs included)
  std::uint64_t grey_sum = 0;     // sum of their grey values (surplus runs included)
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
std::size_t scan_image_runs(ImageScan& scan, std::span<const std::byte> bytes, std::int64_t offset,
                            bool last);

// Whether a whole scan found the image sound: every pixel covered exactly, no fault.
bool image_scan_sound(const ImageScan& scan);

// Gathers an image's runs, in order from pixel 0, into rows of `width` pixels and hands on each
// row as soon as it is complete, row 0 first. Holds one row, whatever the image's size.
class RowAssembler {
 public:
  // Told each complete row (width grey values); answers false to stop.
  using RowFn = std::function<bool(std::span<const std::uint8_t> row)>;

  // Allocates the row; width must be at least 1.
  RowAssembler(std::uint32_t width, RowFn row);

  // Adds `length` pixels of grey `value` behind those added so far; nothing once stopped.
  void add(std::uint64_t length, std::uint8_t value);
  // Whether the row function asked to stop.
  bool stopped() const { return stopped_; }
  // The rows handed on so far.
  std::uint64_t rows_done() const { return rows_done_; }

 private:
  void hand_on();

  std::vector<std::uint8_t> row_;
  std::size_t filled_ = 0;
  std::uint64_t rows_done_ = 0;
  bool stopped_ = false;
  RowFn on_row_;
};

// Scans like scan_image_runs and hands every run that fits into the image to rows; what reaches
// past the last pixel is left out, as the scan's faults say.
std::size_t decode_image_runs(ImageScan& scan, std::span<const std::byte> bytes,
                              std::int64_t offset, bool last, RowAssembler& rows);

// Lit pixels (grey value above 0) next to each other in one row of an image: x0 .. x1 - 1
// of row y, and the sum of their grey values.
struct LitStretch {
  std::uint32_t y = 0;
  std::uint32_t x0 = 0;
  std::uint32_t x1 = 0;
  std::uint32_t grey = 0;
};

// Scans like scan_image_runs and appends the lit pixels of every run that fits into an image
// `width` pixels wide to out, in pixel order, split at the rows' ends; runs next to each other
// in a row join one stretch (also one that out ends with). What reaches past the last pixel is
// left out, as the scan's faults say.
std::size_t collect_lit_stretches(ImageScan& scan, std::span<const std::byte> bytes,
                                  std::int64_t offset, bool last, std::uint32_t width,
                                  std::vector<LitStretch>& out);

// A rectangle of an image in pixels; x and y from the top left corner (row 0 first).
struct ImageRegion {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Decodes a layer's L image bytes (marker, runs, checksum) into out, width x height 8-bit grey
// values row 0 first (out.size() must be width x height). False, with out undefined, when the
// image is damaged: a wrong marker or checksum, a run fault, or pixels missing or too many.
bool decode_layer_image(std::span<const std::byte> image, std::uint32_t width, std::uint32_t height,
                        std::span<std::uint8_t> out);

// Decodes the part `region` of a layer's image (checked as decode_layer_image checks it)
// straight into a view of view_width x view_height (out.size() must be that), without a
// full-size buffer. region must lie inside the image and be at least as large as the view
// in both directions: image pixel (x, y) of the region falls into view pixel
// ((x - region.x) * view_width / region.width, (y - region.y) * view_height / region.height),
// and the brightest pixel falling into a view pixel gives its value, so thin features never
// vanish. False when the image is damaged.
bool decode_layer_view(std::span<const std::byte> image, std::uint32_t width, std::uint32_t height,
                       const ImageRegion& region, std::uint32_t view_width,
                       std::uint32_t view_height, std::span<std::uint8_t> out);

}  // namespace lumaskop
