/*
 * Reads a GOO slice file through SliceReader, a position over the file with one growing block
 * buffer whose reads beyond either end of the file give zeros, so header and record walks read
 * without checking bounds. read_slice_header seeks to each field the format's layout names, and
 * read_layer_table walks the records from the layer area, storing where each exposure field lies.
 * Later passes (read_layer_values, read_layer_columns, read_layer_image_bytes, read_layer_rows)
 * find each record again from that position. Image reads skip the block buffer and use
 * read_exactly_at, which tells OS errors and early file ends apart.
 */
#include "slice/slice.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace lumaskop {
namespace {

// Large enough to take the whole record head of many small layers at once, small enough
// that a job with big image data does not pay for reading bytes it skips.
constexpr std::size_t kBlockSize = 4096;

// The piece of a layer's image read_layer_rows reads at once: few system calls, and it stays
// in the CPU cache while its runs are decoded.
constexpr std::size_t kRowsPiece = std::size_t{256} << 10;

}  // namespace

// The buffer starts at one block; fill only ever grows it, to the largest single request.
SliceReader::SliceReader(platform::File& file) : file_(file), buf_(kBlockSize) {}

// read calls this only for positions inside the file, so left is above 0 and the clamp keeps the
// read within the size at the open. The counter is reset so that it counts only the requests this
// fill serves.
void SliceReader::fill(std::int64_t pos, std::size_t need) {
  std::int64_t left = file_.size() - pos;
  // When the last block served a single request, the reads are further apart than a block
  // (records with large image data): read just what is asked for.
  std::size_t want = reads_from_buffer_ == 1 ? need : std::max(kBlockSize, need);
  reads_from_buffer_ = 0;
  if (static_cast<std::int64_t>(want) > left) want = static_cast<std::size_t>(left);
  if (buf_.size() < want) buf_.resize(want);
  buf_pos_ = pos;
  // Cleared before the read, so a failed read leaves no stale bytes counted as valid at the new
  // buf_pos_.
  buf_len_ = 0;
  auto got = file_.read_at(pos, std::span(buf_.data(), want));
  if (!got) {
    error_ = got.error().code;
    return;
  }
  buf_len_ = got.value();
  // Fewer bytes than asked means the file ended before its size said; only the first such place is
  // kept.
  if (buf_len_ < want && cut_at_ < 0) cut_at_ = pos + static_cast<std::int64_t>(buf_len_);
}

// pos_ moves past the whole span before any copy, so a short or failed read still advances it.
// E.g. 10 bytes at -3 give 3 zeros, then 7 file bytes.
void SliceReader::read(std::span<std::byte> out) {
  const std::int64_t start = pos_;
  pos_ += static_cast<std::int64_t>(out.size());
  std::size_t i = 0;
  while (i < out.size()) {
    const std::int64_t at = start + static_cast<std::int64_t>(i);
    const std::size_t rest = out.size() - i;
    if (at < 0) {
      // Before the start of the file: zeros up to offset 0.
      std::size_t n =
          static_cast<std::size_t>(std::min<std::int64_t>(-at, static_cast<std::int64_t>(rest)));
      std::memset(out.data() + i, 0, n);
      i += n;
      continue;
    }
    // Past the end, or once an error is kept: stop, and the fill after the loop zeroes the rest.
    if (at >= file_.size() || error_ != platform::kNoError) break;
    if (at < buf_pos_ || at >= buf_pos_ + static_cast<std::int64_t>(buf_len_)) {
      fill(at, rest);
      if (buf_len_ == 0) break;  // read error, or the file shrank since it was opened
    }
    // Counted once per request, only when its first byte comes from the buffer.
    if (i == 0) ++reads_from_buffer_;
    std::size_t off = static_cast<std::size_t>(at - buf_pos_);
    std::size_t n = std::min(rest, buf_len_ - off);
    std::memcpy(out.data() + i, buf_.data() + off, n);
    i += n;
  }
  if (i < out.size()) std::memset(out.data() + i, 0, out.size() - i);
}

std::uint8_t read_u8(SliceReader& r) {
  std::byte b[1];
  r.read(b);
  return std::to_integer<std::uint8_t>(b[0]);
}

std::uint16_t read_u16(SliceReader& r, ByteOrder o) {
  std::byte b[2];
  r.read(b);
  return load_u16(o, b);
}

std::uint32_t read_u32(SliceReader& r, ByteOrder o) {
  std::byte b[4];
  r.read(b);
  return load_u32(o, b);
}

float read_f32(SliceReader& r, ByteOrder o) { return std::bit_cast<float>(read_u32(r, o)); }

std::uint16_t read_u16_be(SliceReader& r) { return read_u16(r, ByteOrder::big); }
std::uint32_t read_u32_be(SliceReader& r) { return read_u32(r, ByteOrder::big); }
float read_f32_be(SliceReader& r) { return read_f32(r, ByteOrder::big); }

// A negative n reads nothing and leaves the position unchanged.
std::string read_text_field(SliceReader& r, std::int64_t n) {
  std::string raw(static_cast<std::size_t>(std::max<std::int64_t>(n, 0)), '\0');
  r.read(std::as_writable_bytes(std::span(raw)));
  // Each byte is one ISO-8859-1 character, held here as its UTF-8 encoding.
  std::string text;
  for (char c : raw) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) continue;
    if (u < 0x80) {
      text += c;
    } else {
      // Bytes 0x80..0xFF take two UTF-8 bytes: 0xE9 becomes 0xC3 0xA9 (0xC0 | 3, 0x80 | 0x29).
      text += static_cast<char>(0xC0 | (u >> 6));
      text += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  // Only spaces are trimmed; NULs and tabs were already dropped, so a field of spaces and NULs
  // gives an empty string.
  std::size_t b = text.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  std::size_t e = text.find_last_not_of(' ');
  return text.substr(b, e - b + 1);
}

// The reader turns fields beyond the file's end into 0, so a short file yields zeros and empty
// texts there rather than a failure.
void read_slice_header(SliceReader& r, SliceHeader& h, HeaderFieldPositions& p,
                       const GooFormat& format) {
  const GooHeaderLayout& at = format.header;
  const ByteOrder o = format.order;
  const auto text = [&r](const GooText& t) {
    r.seek(t.pos);
    return read_text_field(r, t.size);
  };
  // Field by field in file order; whatever lies between them is not read.
  h.software = text(at.software);
  h.software_detail = text(at.software_detail);
  h.created = text(at.created);
  h.printer = text(at.printer);
  r.seek(at.layer_count);
  h.layer_count = static_cast<std::int32_t>(read_u32(r, o));
  r.seek(at.resolution_x);
  h.resolution_x = read_u16(r, o);
  r.seek(at.resolution_y);
  h.resolution_y = read_u16(r, o);
  r.seek(at.size_x);
  h.size_x = read_f32(r, o);
  r.seek(at.size_y);
  h.size_y = read_f32(r, o);
  r.seek(at.layer_thickness);
  h.layer_thickness = read_f32(r, o);
  r.seek(at.exposure);
  h.normal_exposure = read_f32(r, o);
  r.seek(at.delay_mode);
  h.dynamic_exposure_delay = static_cast<std::int8_t>(read_u8(r));
  r.seek(at.bottom_exposure);
  h.bottom_exposure = read_f32(r, o);
  r.seek(at.bottom_layers);
  h.bottom_layer_count = static_cast<std::int32_t>(read_u32(r, o));
  r.seek(at.bottom_pwm);
  h.bottom_light_pwm = static_cast<std::int16_t>(read_u16(r, o));
  r.seek(at.pwm);
  h.normal_light_pwm = static_cast<std::int16_t>(read_u16(r, o));
  r.seek(at.advance_mode);
  h.advance_mode = read_u8(r);
  r.seek(at.print_time);
  h.print_time = static_cast<std::int32_t>(read_u32(r, o));
  r.seek(at.layer_area_offset);
  h.layer_area_offset = static_cast<std::int32_t>(read_u32(r, o));
  r.seek(at.transition_layers);
  h.transition_layer_count = static_cast<std::int16_t>(read_u16(r, o));
  // These positions come from the layout alone, not from the bytes read.
  p = header_field_positions(format);
}

// read_at may return fewer bytes than asked, hence the loop; a zero-byte return means the file
// ends inside the span. On either failure into keeps what was read; an empty span returns ok
// without reading.
ExactRead read_exactly_at(platform::File& file, std::int64_t pos, std::span<std::byte> into) {
  ExactRead r;
  std::size_t done = 0;
  while (done < into.size()) {
    auto got = file.read_at(pos + static_cast<std::int64_t>(done), into.subspan(done));
    if (!got) {
      r.error = got.error().code;
      return r;
    }
    if (got.value() == 0) {
      r.beyond_end = true;
      return r;
    }
    done += got.value();
  }
  return r;
}

ExactRead read_layer_image_bytes(platform::File& file, const LayerInfo& layer,
                                 std::vector<std::byte>& out, const GooFormat& format) {
  const GooRecordLayout& rec = format.record;
  // The record's start, recovered from the exposure position read_layer_table stored.
  const std::int64_t begin = layer.exposure_pos - rec.exposure;
  std::array<std::byte, 4> length_bytes{};
  ExactRead r = read_exactly_at(file, begin + rec.image_length, length_bytes);
  if (!r.ok()) return r;
  const std::uint32_t length = format.u32(length_bytes.data());
  const std::int64_t image = begin + rec.image;
  // The length is checked against the file size before out is resized, so a damaged length cannot
  // allocate more than the file holds.
  if (image + std::int64_t{length} > file.size()) {
    r.beyond_end = true;
    return r;
  }
  out.resize(length);
  return read_exactly_at(file, image, out);
}

RowsRead read_layer_rows(platform::File& file, const LayerInfo& layer, std::uint32_t width,
                         std::uint32_t height, const RowAssembler::RowFn& row,
                         const GooFormat& format) {
  RowsRead result;
  const GooRecordLayout& rec = format.record;
  const std::int64_t begin = layer.exposure_pos - rec.exposure;
  std::array<std::byte, 4> length_bytes{};
  ExactRead r = read_exactly_at(file, begin + rec.image_length, length_bytes);
  // A zero width or height returns unsound without an error, before RowAssembler (which needs
  // width at least 1) is built.
  if (!r.ok() || width == 0 || height == 0) {
    result.error = r.error;
    return result;
  }
  const std::uint32_t length = format.u32(length_bytes.data());
  const std::int64_t image = begin + rec.image;
  // Fewer than 2 bytes leave no room for marker and checksum; this, like an image past the file's
  // end, returns unsound with no error.
  if (length < 2 || image + std::int64_t{length} > file.size()) return result;
  std::array<std::byte, 1> marker{};
  r = read_exactly_at(file, image, marker);
  if (!r.ok() || std::to_integer<std::uint8_t>(marker[0]) != format.image_marker) {
    result.error = r.error;
    return result;
  }

  // Below kRowsPiece the buffer holds the whole length, so one pass reads the payload: length 10
  // gives payload bytes image+1..image+8 and the checksum at image+9.
  std::vector<std::byte> buf(std::min<std::size_t>(kRowsPiece, length));
  RowAssembler rows(width, row);
  ImageScan scan;
  scan.expected = std::uint64_t{width} * height;
  std::uint8_t sum = 0;
  std::int64_t pos = image + 1;
  const std::int64_t end = image + std::int64_t{length} - 1;  // the checksum's place
  std::size_t carry = 0;  // bytes of a chunk that the last piece cut, at the front of buf
  // Each pass reads fresh bytes behind the carried ones and adds only those to the sum, so each
  // payload byte counts once; last is set on the pass that reaches the checksum.
  while (pos < end && !rows.stopped()) {
    const auto want = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(buf.size() - carry), end - pos));
    const auto fresh = std::span(buf).subspan(carry, want);
    r = read_exactly_at(file, pos, fresh);
    if (!r.ok()) {
      result.error = r.error;
      return result;
    }
    sum = static_cast<std::uint8_t>(sum + byte_sum(fresh));
    pos += static_cast<std::int64_t>(want);
    const std::size_t held = carry + want;
    const std::size_t used = decode_image_runs(
        scan, std::span(buf).first(held), pos - static_cast<std::int64_t>(held), pos == end, rows);
    carry = held - used;
    // The unused tail of a cut chunk moves to the front for the next pass to complete.
    std::memmove(buf.data(), buf.data() + used, carry);
  }
  // A stop returns before the checksum is read, so sound stays false.
  if (rows.stopped()) {
    result.stopped = true;
    return result;
  }
  std::array<std::byte, 1> checksum{};
  r = read_exactly_at(file, end, checksum);
  result.error = r.error;
  // The checksum covers the payload only, not the marker.
  result.sound = r.ok() && image_scan_sound(scan) && rows.rows_done() == height &&
                 std::to_integer<std::uint8_t>(checksum[0]) == image_checksum(sum);
  return result;
}

namespace {

// The walk of read_layer_table over n records in byte order O; false when progress asked to
// stop. The layout comes as a copy, so that the stores into the table cannot alias it.
template <ByteOrder O>
bool walk_layer_records(SliceReader& r, const GooRecordLayout rec, std::size_t n, LayerTable& table,
                        std::vector<float>& seed, const ProgressFn& progress) {
  std::array<std::byte, kMaxRecordHead> buf{};
  // rec.image must not exceed kMaxRecordHead, or first() would reach past buf.
  const auto head = std::span(buf).first(static_cast<std::size_t>(rec.image));
  // The bytes behind the image: the image length counts only its own.
  const std::int64_t behind = rec.overhead - rec.image;
  // Progress hears the count of records read so far before records 0, 4096, 8192 and so on.
  for (std::size_t i = 0; i < n; ++i) {
    if (progress && i % kLayerProgressStep == 0 && !progress(static_cast<std::int64_t>(i)))
      return false;
    LayerInfo& l = table[i];
    const std::int64_t begin = r.position();
    l.layer_number = static_cast<std::int32_t>(i + 1);
    // Set from the record's start, so later passes find the record again as exposure_pos -
    // rec.exposure.
    l.exposure_pos = begin + rec.exposure;
    r.read(head);
    l.z = load_f32(O, head.data() + rec.z);
    l.exposure = load_f32(O, head.data() + rec.exposure);
    l.off_time = load_f32(O, head.data() + rec.off_time);
    l.pwm = static_cast<std::int16_t>(load_u16(O, head.data() + rec.pwm));
    seed[i] = l.exposure;
    const auto image_length =
        static_cast<std::int32_t>(load_u32(O, head.data() + rec.image_length));
    // The head read moved the position by rec.image, so this skip lands at begin + rec.overhead +
    // image_length, the next record's start.
    r.skip(image_length + behind);
  }
  return true;
}

}  // namespace

bool read_layer_table(SliceReader& r, std::int32_t count, std::int32_t layer_area_offset,
                      LayerTable& layers, std::vector<float>& preview, const ProgressFn& progress,
                      const GooFormat& format) {
  const auto n = static_cast<std::size_t>(std::max(count, 0));
  LayerTable table(n);
  std::vector<float> seed(n);
  r.seek(layer_area_offset);
  // The byte order selects an instantiation once, so every load in the walk uses a fixed order.
  const bool walked =
      format.order == ByteOrder::big
          ? walk_layer_records<ByteOrder::big>(r, format.record, n, table, seed, progress)
          : walk_layer_records<ByteOrder::little>(r, format.record, n, table, seed, progress);
  if (!walked) return false;
  // Swapped only after a full walk, so a stop leaves layers and preview as they were.
  layers.swap(table);
  preview.swap(seed);
  return true;
}

bool read_layer_values(SliceReader& r, std::span<const LayerInfo> layers,
                       std::int64_t record_offset, std::uint8_t size, std::vector<float>& values,
                       const ProgressFn& progress, const GooFormat& format) {
  std::vector<float> read(layers.size());
  const std::int64_t exposure = format.record.exposure;
  for (std::size_t i = 0; i < layers.size(); ++i) {
    if (progress && i % kLayerProgressStep == 0 && !progress(static_cast<std::int64_t>(i)))
      return false;
    // Values beyond the file's end read as 0.
    r.seek(layers[i].exposure_pos - exposure + record_offset);
    read[i] = read_header_value(r, r.position(), size, format);
  }
  values.swap(read);
  return true;
}

bool read_layer_columns(SliceReader& r, std::span<const LayerInfo> layers,
                        std::span<const RecordColumn> columns, const ProgressFn& progress,
                        const GooFormat& format) {
  std::vector<std::vector<float>> read(columns.size(), std::vector<float>(layers.size()));
  const std::int64_t exposure = format.record.exposure;
  for (std::size_t i = 0; i < layers.size(); ++i) {
    if (progress && i % kLayerProgressStep == 0 && !progress(static_cast<std::int64_t>(i)))
      return false;
    const std::int64_t record = layers[i].exposure_pos - exposure;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      read[c][i] = read_header_value(r, record + columns[c].record_offset, columns[c].size, format);
    }
  }
  // Every column's values pointer must be set; the swaps follow the full pass, so a stop changes
  // none.
  for (std::size_t c = 0; c < columns.size(); ++c) columns[c].values->swap(read[c]);
  return true;
}

float read_header_value(SliceReader& r, std::int64_t pos, std::uint8_t size,
                        const GooFormat& format) {
  r.seek(pos);
  // Any size other than 2 reads as an f32.
  if (size == 2) return static_cast<float>(static_cast<std::int16_t>(read_u16(r, format.order)));
  return read_f32(r, format.order);
}

}  // namespace lumaskop
