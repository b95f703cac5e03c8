#pragma once
// A GOO layout as one value: where the header's fields lie, how a layer record is framed,
// what ends the file, and the byte order of its numbers with the readers and writers chosen
// by it. The reader, the walk, the check and the patch take their positions and encoders from
// a description; kClassicGoo describes the classic layout. Another variant of the format is
// another description of its own, plus its own trailer step where its file ends differently.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "slice/goo_layout.h"
#include "slice/layer_image.h"

namespace lumaskop {

enum class ByteOrder : std::uint8_t { big, little };

// A 16-bit number at p in byte order o.
constexpr std::uint16_t load_u16(ByteOrder o, const std::byte* p) {
  const auto b0 = std::to_integer<unsigned>(p[0]);
  const auto b1 = std::to_integer<unsigned>(p[1]);
  return static_cast<std::uint16_t>(o == ByteOrder::big ? (b0 << 8) | b1 : (b1 << 8) | b0);
}

// A 32-bit number at p in byte order o.
constexpr std::uint32_t load_u32(ByteOrder o, const std::byte* p) {
  const auto b = [p](int i) { return std::to_integer<std::uint32_t>(p[i]); };
  if (o == ByteOrder::big) return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
  return (b(3) << 24) | (b(2) << 16) | (b(1) << 8) | b(0);
}

// Writes v at p in byte order o.
constexpr void store_u16(ByteOrder o, std::uint16_t v, std::byte* p) {
  const auto hi = std::byte(v >> 8);
  const auto lo = std::byte(v & 0xFF);
  p[0] = o == ByteOrder::big ? hi : lo;
  p[1] = o == ByteOrder::big ? lo : hi;
}

// Writes v at p in byte order o.
constexpr void store_u32(ByteOrder o, std::uint32_t v, std::byte* p) {
  for (int i = 0; i < 4; ++i) {
    const int shift = o == ByteOrder::big ? 24 - 8 * i : 8 * i;
    p[i] = std::byte((v >> shift) & 0xFF);
  }
}

// A 32-bit float at p in byte order o.
inline float load_f32(ByteOrder o, const std::byte* p) {
  return std::bit_cast<float>(load_u32(o, p));
}

// Writes the 32-bit float v at p in byte order o.
inline void store_f32(ByteOrder o, float v, std::byte* p) {
  store_u32(o, std::bit_cast<std::uint32_t>(v), p);
}

// A text field of the header: its offset and its length in bytes.
struct GooText {
  std::int64_t pos = 0;
  std::int64_t size = 0;
};

// Absolute offsets of the header's parts and fields.
struct GooHeaderLayout {
  std::int64_t version = 0;  // the version text ("V3.0" and the like)
  std::size_t version_size = 0;
  std::int64_t marker = 0;
  GooText software;
  GooText software_detail;
  GooText created;
  GooText printer;
  std::int64_t small_preview = 0;  // side x side RGB565 words, the delimiter behind them
  std::uint32_t small_preview_side = 0;
  std::int64_t big_preview = 0;
  std::uint32_t big_preview_side = 0;
  std::array<std::int64_t, 2> preview_delimiters{};
  std::int64_t layer_count = 0;   // i32
  std::int64_t resolution_x = 0;  // u16
  std::int64_t resolution_y = 0;  // u16
  std::int64_t size_x = 0;        // f32 mm
  std::int64_t size_y = 0;
  std::int64_t layer_thickness = 0;
  std::int64_t exposure = 0;
  std::int64_t delay_mode = 0;  // u8
  std::int64_t bottom_exposure = 0;
  std::int64_t bottom_layers = 0;      // i32
  std::int64_t bottom_pwm = 0;         // 16 bits
  std::int64_t pwm = 0;                // 16 bits
  std::int64_t advance_mode = 0;       // u8
  std::int64_t print_time = 0;         // i32 s
  std::int64_t layer_area_offset = 0;  // i32
  std::int64_t transition_layers = 0;  // i16
  std::int64_t end = 0;  // every header field lies before it; the layer records begin here
};

// A layer record's framing, relative to its start: a head of values, a delimiter, the image
// length L, then the L image bytes (marker, runs, checksum) and a delimiter behind them.
struct GooRecordLayout {
  std::int64_t z = 0;  // f32
  std::int64_t exposure = 0;
  std::int64_t off_time = 0;
  std::int64_t pwm = 0;             // 16 bits
  std::int64_t head_delimiter = 0;  // the delimiter behind the head
  std::int64_t image_length = 0;    // u32, L
  std::int64_t image = 0;           // the image bytes; the head read per layer is everything before
  std::int64_t overhead = 0;        // bytes of a record besides its L image bytes
};

// What follows the last layer record, and so which trailer step a walk ends with.
enum class GooTrailer : std::uint8_t {
  ending_bytes,  // a fixed run of bytes (GooFormat::ending) and nothing behind it
};

// The largest record head (the bytes up to the image) a layout may have: the walks hold one
// on the stack.
inline constexpr std::int64_t kMaxRecordHead = 256;

// One layout of the format.
struct GooFormat {
  ByteOrder order = ByteOrder::big;
  std::array<std::byte, 8> marker{};     // at header.marker
  std::array<std::byte, 2> delimiter{};  // behind previews, record heads and images
  std::uint8_t image_marker = 0;         // the first byte of a layer's image
  GooHeaderLayout header;
  GooRecordLayout record;
  GooTrailer trailer = GooTrailer::ending_bytes;
  std::array<std::uint8_t, 11> ending{};  // for GooTrailer::ending_bytes

  // Readers and writers of the layout's numbers, in its byte order.
  constexpr std::uint16_t u16(const std::byte* p) const { return load_u16(order, p); }
  constexpr std::uint32_t u32(const std::byte* p) const { return load_u32(order, p); }
  float f32(const std::byte* p) const { return load_f32(order, p); }
  constexpr void put_u16(std::uint16_t v, std::byte* p) const { store_u16(order, v, p); }
  constexpr void put_u32(std::uint32_t v, std::byte* p) const { store_u32(order, v, p); }
  void put_f32(float v, std::byte* p) const { store_f32(order, v, p); }
};

// The classic layout: big-endian, 72 bytes of framing per layer record, an 11-byte ending.
inline constexpr GooFormat kClassicGoo = {
    .order = ByteOrder::big,
    .marker = kGooMarker,
    .delimiter = {std::byte{0x0D}, std::byte{0x0A}},
    .image_marker = kImageMarker,
    .header =
        {
            .version = goo::kVersion,
            .version_size = kGooVersionSize,
            .marker = goo::kMarker,
            .software = {goo::kSoftware, 32},
            .software_detail = {goo::kSoftwareDetail, 24},
            .created = {goo::kCreated, 24},
            .printer = {goo::kPrinter, 32},
            .small_preview = goo::kSmallPreview,
            .small_preview_side = 116,
            .big_preview = goo::kBigPreview,
            .big_preview_side = 290,
            .preview_delimiters = {goo::kSmallPreviewDelimiter, goo::kBigPreviewDelimiter},
            .layer_count = goo::kLayerCount,
            .resolution_x = goo::kResolutionX,
            .resolution_y = goo::kResolutionY,
            .size_x = goo::kSizeX,
            .size_y = goo::kSizeY,
            .layer_thickness = goo::kLayerThickness,
            .exposure = goo::kExposure,
            .delay_mode = goo::kDelayMode,
            .bottom_exposure = goo::kBottomExposure,
            .bottom_layers = goo::kBottomLayers,
            .bottom_pwm = goo::kBottomPwm,
            .pwm = goo::kPwm,
            .advance_mode = goo::kAdvanceMode,
            .print_time = goo::kPrintTime,
            .layer_area_offset = goo::kLayerAreaOffset,
            .transition_layers = goo::kTransitionLayers,
            .end = kHeaderEnd,
        },
    .record =
        {
            .z = goo::kLayerZ,
            .exposure = goo::kLayerExposure,
            .off_time = goo::kLayerOffTime,
            .pwm = goo::kLayerPwm,
            .head_delimiter = goo::kLayerHeadDelimiter,
            .image_length = goo::kLayerImageLength,
            .image = goo::kLayerImage,
            .overhead = goo::kLayerOverhead,
        },
    .trailer = GooTrailer::ending_bytes,
    .ending = {0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x44, 0x4C, 0x50, 0x00},
};

static_assert(kClassicGoo.record.image <= kMaxRecordHead);
static_assert(kClassicGoo.header.small_preview_side * kClassicGoo.header.small_preview_side * 2 ==
                  goo::kSmallPreviewSize &&
              kClassicGoo.header.big_preview_side * kClassicGoo.header.big_preview_side * 2 ==
                  goo::kBigPreviewSize);
static_assert(kClassicGoo.header.end == 195477 && kClassicGoo.record.image == kLayerHeadSize);
static_assert([] {
  for (std::size_t i = 0; i < sizeof kFileEnding; ++i)
    if (kClassicGoo.ending[i] != kFileEnding[i]) return false;
  return sizeof kFileEnding == kClassicGoo.ending.size();
}());

}  // namespace lumaskop
