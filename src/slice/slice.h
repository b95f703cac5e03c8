#pragma once
// Reading a GOO slice file: the big-endian readers, the header walk and the layer walk.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/progress.h"
#include "platform/file.h"
#include "slice/goo_format.h"
#include "slice/goo_layout.h"
#include "slice/layer_image.h"

namespace lumaskop {

// The header values the system uses, in file order.
struct SliceHeader {
  std::string software;
  std::string software_detail;
  std::string created;
  std::string printer;
  std::int32_t layer_count = 0;
  std::uint16_t resolution_x = 0;  // pixels across the screen
  std::uint16_t resolution_y = 0;
  float size_x = 0;  // mm the screen spans
  float size_y = 0;
  float layer_thickness = 0;
  float normal_exposure = 0;
  std::int8_t dynamic_exposure_delay = 0;
  float bottom_exposure = 0;
  std::int32_t bottom_layer_count = 0;
  std::int16_t bottom_light_pwm = 0;
  std::int16_t normal_light_pwm = 0;
  std::uint8_t advance_mode = 0;
  std::int32_t print_time = 0;
  std::int32_t layer_area_offset = 0;
  std::int16_t transition_layer_count = 0;
};

// Absolute file positions of the five header fields that a patch rewrites, as a layout
// description places them (header_field_positions).
struct HeaderFieldPositions {
  std::int64_t normal_exposure_pos = 0;
  std::int64_t bottom_exposure_pos = 0;
  std::int64_t advance_mode_pos = 0;
  std::int64_t print_time_pos = 0;
  std::int64_t transition_layer_count_pos = 0;
};

// Where format places the header fields a patch rewrites.
constexpr HeaderFieldPositions header_field_positions(const GooFormat& format) {
  return {.normal_exposure_pos = format.header.exposure,
          .bottom_exposure_pos = format.header.bottom_exposure,
          .advance_mode_pos = format.header.advance_mode,
          .print_time_pos = format.header.print_time,
          .transition_layer_count_pos = format.header.transition_layers};
}

// One layer record's values and where its exposure field lies.
struct LayerInfo {
  std::int32_t layer_number = 0;
  float z = 0;
  float exposure = 0;
  float off_time = 0;
  std::int16_t pwm = 0;
  std::int64_t exposure_pos = 0;
};

using LayerTable = std::vector<LayerInfo>;

// Largest layer count the system loads (far beyond any real job).
inline constexpr std::int32_t kMaxLayerCount = 16'777'216;

constexpr std::uint16_t load_u16_be(const std::byte* p) { return load_u16(ByteOrder::big, p); }
constexpr std::uint32_t load_u32_be(const std::byte* p) { return load_u32(ByteOrder::big, p); }
constexpr void store_u32_be(std::uint32_t v, std::byte* p) { store_u32(ByteOrder::big, v, p); }
inline float load_f32_be(const std::byte* p) { return load_f32(ByteOrder::big, p); }
inline void store_f32_be(float v, std::byte* p) { store_f32(ByteOrder::big, v, p); }

// A read position over an open file with a block buffer. Bytes beyond the end of the file
// (or before its start) read as 0 without any I/O; the position moves on regardless.
// The first OS read error is kept and later reads give 0.
class SliceReader {
 public:
  explicit SliceReader(platform::File& file);

  std::int64_t position() const { return pos_; }
  void seek(std::int64_t pos) { pos_ = pos; }
  void skip(std::int64_t n) { pos_ += n; }
  // Copies out.size() bytes at the position and moves past them.
  void read(std::span<std::byte> out);
  // The first read error, or platform::kNoError.
  int error() const { return error_; }
  // Where the file ended when a read came back short of the size at the open (another
  // program cut it since), or -1.
  std::int64_t cut_at() const { return cut_at_; }

 private:
  void fill(std::int64_t pos, std::size_t need);

  platform::File& file_;
  std::int64_t pos_ = 0;
  std::vector<std::byte> buf_;
  std::int64_t buf_pos_ = 0;
  std::size_t buf_len_ = 0;
  int reads_from_buffer_ = 0;  // requests served by the current buffer
  int error_ = platform::kNoError;
  std::int64_t cut_at_ = -1;
};

std::uint8_t read_u8(SliceReader& r);
// A number at the position in byte order o; the reader moves past it.
std::uint16_t read_u16(SliceReader& r, ByteOrder o);
std::uint32_t read_u32(SliceReader& r, ByteOrder o);
float read_f32(SliceReader& r, ByteOrder o);
std::uint16_t read_u16_be(SliceReader& r);
std::uint32_t read_u32_be(SliceReader& r);
float read_f32_be(SliceReader& r);
// n bytes decoded as ISO-8859-1, control bytes and 0x7F dropped, blanks trimmed.
std::string read_text_field(SliceReader& r, std::int64_t n);

// Walks the header from offset 0 into header and positions, as format lays it out. Whether the
// bytes are a job of that layout at all is the gate's question (read_goo_start).
void read_slice_header(SliceReader& r, SliceHeader& header, HeaderFieldPositions& positions,
                       const GooFormat& format = kClassicGoo);

// How many layer records the walk reads between two reports to its progress.
inline constexpr std::int32_t kLayerProgressStep = 4096;

// How reading a span of bytes at a fixed place went: an OS error of a failed read, or the file
// ending before the span does (another program cut it, or a length in it is wrong).
struct ExactRead {
  int error = platform::kNoError;
  bool beyond_end = false;
  bool ok() const { return error == platform::kNoError && !beyond_end; }
};

// Fills `into` with the bytes of file at pos, reading until all are there.
ExactRead read_exactly_at(platform::File& file, std::int64_t pos, std::span<std::byte> into);

// The L encoded image bytes of layer (marker, runs, checksum) into out, read from its record
// in file; out is resized to L.
ExactRead read_layer_image_bytes(platform::File& file, const LayerInfo& layer,
                                 std::vector<std::byte>& out,
                                 const GooFormat& format = kClassicGoo);

// How handing out a layer's image a row at a time went.
struct [[nodiscard]] RowsRead {
  int error = platform::kNoError;  // the OS error of a failed read
  bool sound = false;    // every row went out, and marker, runs and checksum are a sound image's
  bool stopped = false;  // the row function asked to stop
};

// Reads layer's L image bytes (marker, runs, checksum) from its record in file in pieces of
// fixed size and hands its width x height grey values to row, a row at a time, row 0 first:
// a layer of any size costs a row and one read buffer. Everything is checked as
// decode_layer_image checks it, but the rows go out before the checksum at the end is known,
// so a caller that keeps them drops them unless the result is sound.
RowsRead read_layer_rows(platform::File& file, const LayerInfo& layer, std::uint32_t width,
                         std::uint32_t height, const RowAssembler::RowFn& row,
                         const GooFormat& format = kClassicGoo);

// Walks `count` layer records from `layer_area_offset` into layers (count entries) and seeds
// preview with each exposure. Both vectors are resized once; count must be at least 1. Tells
// progress the layers read so far every kLayerProgressStep layers; returns false, with layers
// and preview unchanged, when progress asked to stop.
bool read_layer_table(SliceReader& r, std::int32_t count, std::int32_t layer_area_offset,
                      LayerTable& layers, std::vector<float>& preview,
                      const ProgressFn& progress = {}, const GooFormat& format = kClassicGoo);

// One more value of every layer, read from the records the layer table found: the f32 (size
// 4) or 16-bit signed number (size 2) at record_offset of each record into values (resized to
// layers' size).
// Tells progress as read_layer_table does; returns false, with values unchanged, when it
// asked to stop.
bool read_layer_values(SliceReader& r, std::span<const LayerInfo> layers,
                       std::int64_t record_offset, std::uint8_t size, std::vector<float>& values,
                       const ProgressFn& progress = {}, const GooFormat& format = kClassicGoo);

// A value of every layer to read along with others: its place in the record, its size (4:
// f32, 2: 16-bit signed) and where the values go.
struct RecordColumn {
  std::int64_t record_offset = 0;
  std::uint8_t size = 4;
  std::vector<float>* values = nullptr;
};

// read_layer_values for several columns in one pass over the records: the columns of a record
// are read one after the other, so that a record costs one read where they lie close together.
// Returns false, with every column's values unchanged, when progress asked to stop.
bool read_layer_columns(SliceReader& r, std::span<const LayerInfo> layers,
                        std::span<const RecordColumn> columns, const ProgressFn& progress = {},
                        const GooFormat& format = kClassicGoo);

// A header value at pos: f32 (size 4) or a 16-bit signed number (size 2: the PWM, read as the
// layer table and the header read it, so 0xFFFF is -1).
float read_header_value(SliceReader& r, std::int64_t pos, std::uint8_t size,
                        const GooFormat& format = kClassicGoo);

}  // namespace lumaskop
