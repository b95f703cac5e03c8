/*
 * Compares two slice jobs byte by byte, one forward pass per file, and collects each difference as
 * a Difference record. ByteWindow buffers each file and hands out spans; first_difference,
 * read_head and read_span all read through it. compare_jobs runs compare_headers over the header
 * and the gap up to the layer area, then compare_layer for each layer both jobs have, moving each
 * file's position by that record's own image length. It compares the bytes after the last layer
 * only when the counts agree. After each stage it checks the windows' read errors, which stick
 * once set, and turns the first into a read_failed status; difference_line, diff_total_line and
 * diff_text turn the records into text.
 */
#include "analysis/job_diff.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "analysis/views.h"
#include "common/text.h"
#include "slice/goo_layout.h"

namespace lumaskop {
namespace {

// Large reads keep the system calls few; a compare step takes at most half of it, so the
// window always holds a whole step.
constexpr std::size_t kWindowSize = std::size_t{1} << 20;
// 2^18 bytes against a window of 2^20, so a step is a quarter of the window and a refill at the
// requested position holds the whole step wherever the file has it.
constexpr std::int64_t kCompareStep = std::int64_t{1} << 18;

// A view of a file read in large blocks, meant to move forward. Bytes outside the file are
// not there: a request gives fewer bytes, or none.
class ByteWindow {
 public:
  // The buffer is allocated once at full window size and starts empty (len_ 0), so the first
  // request always refills.
  explicit ByteWindow(platform::File& file) : file_(file), buf_(kWindowSize) {}

  // Up to n bytes at pos (n at most half the window); fewer at the end of the file, none
  // before its start or after a read error.
  std::span<const std::byte> at(std::int64_t pos, std::size_t n) {
    // A position at or past the file's end gives nothing, and once error_ is set every later
    // request gives nothing either.
    if (pos < 0 || pos >= file_.size() || error_ != platform::kNoError) return {};
    // Clamps n to what the file holds from pos: size 100, pos 90, n 20 gives n 10.
    n = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(n), file_.size() - pos));
    const std::int64_t end = buf_pos_ + static_cast<std::int64_t>(len_);
    // Refills whenever the requested range is not wholly buffered; the refill restarts the buffer
    // at pos, so a backward request also works but costs a new read.
    if (pos < buf_pos_ || pos + static_cast<std::int64_t>(n) > end) refill(pos);
    const auto off = static_cast<std::size_t>(pos - buf_pos_);
    // Reached when the refill got no bytes at pos, after a read error or because the file got
    // shorter.
    if (off >= len_) return {};
    // Can be shorter than n when the refill stopped before filling the range.
    return {buf_.data() + off, std::min(n, len_ - off)};
  }

  int error() const { return error_; }

 private:
  // Fills the buffer from pos with as many read_at calls as it takes, since one read may return
  // fewer bytes than asked; on an error it keeps the bytes read so far and records the code.
  void refill(std::int64_t pos) {
    buf_pos_ = pos;
    len_ = 0;
    while (len_ < buf_.size() && buf_pos_ + static_cast<std::int64_t>(len_) < file_.size()) {
      auto got = file_.read_at(buf_pos_ + static_cast<std::int64_t>(len_),
                               std::span(buf_.data() + len_, buf_.size() - len_));
      if (!got) {
        error_ = got.error().code;
        return;
      }
      if (got.value() == 0) return;  // the file got shorter: the rest is not there
      len_ += got.value();
    }
  }

  // A reference: the File must outlive the window.
  platform::File& file_;
  std::vector<std::byte> buf_;
  // File position of buf_[0].
  std::int64_t buf_pos_ = 0;
  // How many bytes of buf_ hold file data.
  std::size_t len_ = 0;
  // The first read error's code; it stays set for the window's whole life.
  int error_ = platform::kNoError;
};

// The first index at which [pa, pa + len) of a and [pb, pb + len) of b differ, or -1. A byte
// that one file has and the other does not differs; bytes neither has are alike.
std::int64_t first_difference(ByteWindow& a, std::int64_t pa, ByteWindow& b, std::int64_t pb,
                              std::int64_t len) {
  // Walks len in steps of at most kCompareStep, comparing the part both sides got. Example: len
  // 10, A has all 10 bytes, B only 6 and they agree: m is 6, the sizes differ, so the result is 6.
  std::int64_t done = 0;
  while (done < len) {
    const auto step = static_cast<std::size_t>(std::min(kCompareStep, len - done));
    const std::span<const std::byte> sa = a.at(pa + done, step);
    const std::span<const std::byte> sb = b.at(pb + done, step);
    const std::size_t m = std::min(sa.size(), sb.size());
    // memcmp checks a whole step quickly; mismatch runs only to find the exact index once a
    // difference is known.
    if (m > 0 && std::memcmp(sa.data(), sb.data(), m) != 0) {
      const auto at =
          std::mismatch(sa.begin(), sa.begin() + static_cast<std::ptrdiff_t>(m), sb.begin());
      return done + (at.first - sa.begin());
    }
    // One file ran out first: its first missing byte is the difference.
    if (sa.size() != sb.size()) return done + static_cast<std::int64_t>(m);
    if (m < step) return -1;  // both files end here
    done += static_cast<std::int64_t>(m);
  }
  return -1;
}

// A record head of both files, with how many of its bytes each file has.
struct Head {
  // The record's bytes before the image; bytes the file lacks stay zero.
  std::array<std::byte, goo::kLayerImage> bytes{};
  // How many leading bytes of bytes the file really has.
  std::size_t present = 0;
};

// One request of the whole head at pos; a record cut short by the file's end gives a smaller
// present.
Head read_head(ByteWindow& w, std::int64_t pos) {
  Head h;
  const std::span<const std::byte> got = w.at(pos, h.bytes.size());
  std::copy(got.begin(), got.end(), h.bytes.begin());
  h.present = got.size();
  return h;
}

// The first differing byte of [from, from + n) of two heads, or -1; a byte one of them lacks
// differs.
int head_difference(const Head& a, const Head& b, std::int64_t from, std::int64_t n) {
  // Treats a byte present in one head and missing from the other as different and one missing from
  // both as equal, the same rule first_difference keeps.
  for (std::int64_t i = from; i < from + n; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const bool in_a = k < a.present;
    const bool in_b = k < b.present;
    if (in_a != in_b || (in_a && a.bytes[k] != b.bytes[k])) return static_cast<int>(i);
  }
  return -1;
}

// A per-layer value of the record: its item (a LayerField or kLayerZItem), offset and size.
struct RecordSpot {
  // A LayerField value, or kLayerZItem for Z.
  int item = 0;
  // Offset of the value from the start of the record.
  std::int64_t offset = 0;
  // The value's bytes; layer_value_text reads a 2-byte value as a signed 16-bit number.
  std::uint8_t size = 4;
};

// Z and every field of the table, in record order.
const std::vector<RecordSpot>& record_spots() {
  // Built once on the first call; sorting by offset makes a layer's field differences come out in
  // record order.
  static const std::vector<RecordSpot> spots = [] {
    std::vector<RecordSpot> s{{kLayerZItem, goo::kLayerZ, 4}};
    for (const LayerFieldInfo& f : kLayerFields)
      s.push_back({static_cast<int>(f.field), f.record_offset, f.size});
    std::sort(s.begin(), s.end(),
              [](const RecordSpot& x, const RecordSpot& y) { return x.offset < y.offset; });
    return s;
  }();
  return spots;
}

// Which bytes of a record head the spots cover, and the image length.
const std::array<bool, goo::kLayerImage>& covered_head_bytes() {
  // The spots' bytes plus the four image-length bytes; any other differing head byte is reported
  // as a layer_bytes difference. The index is not checked, so every spot must lie within the head.
  static const std::array<bool, goo::kLayerImage> covered = [] {
    std::array<bool, goo::kLayerImage> c{};
    for (const RecordSpot& s : record_spots())
      for (int i = 0; i < s.size; ++i) c[static_cast<std::size_t>(s.offset + i)] = true;
    for (int i = 0; i < 4; ++i) c[static_cast<std::size_t>(goo::kLayerImageLength + i)] = true;
    return c;
  }();
  return covered;
}

// Copies the first size bytes (at most 4) into a zeroed array; from must hold at least size bytes.
std::array<std::byte, 4> value_bytes(std::span<const std::byte> from, std::uint8_t size) {
  std::array<std::byte, 4> v{};
  std::copy_n(from.begin(), size, v.begin());
  return v;
}

// The bytes [pos, pos + n) of a file, those it lacks left 0; false after a read error.
bool read_span(ByteWindow& w, std::int64_t pos, std::span<std::byte> into) {
  // Zeroing first makes missing bytes read as 0; the loop stops at the first short chunk, and the
  // result reflects the window's error from this or any earlier call.
  std::fill(into.begin(), into.end(), std::byte{0});
  std::size_t done = 0;
  while (done < into.size()) {
    const std::size_t step = std::min<std::size_t>(into.size() - done, kCompareStep);
    const std::span<const std::byte> got = w.at(pos + static_cast<std::int64_t>(done), step);
    std::copy(got.begin(), got.end(), into.begin() + static_cast<std::ptrdiff_t>(done));
    if (got.size() < step) break;
    done += step;
  }
  return w.error() == platform::kNoError;
}

// The header part of a comparison: the values a patch writes, the layer count and the first
// other differing byte up to the first layer.
void compare_headers(ByteWindow& wa, ByteWindow& wb, const SliceHeader& ha, const SliceHeader& hb,
                     JobDiff& diff) {
  // Unlike first_difference, header bytes a shorter file lacks read as 0 here and so match a 0 in
  // the other file.
  std::vector<std::byte> a(static_cast<std::size_t>(kHeaderEnd));
  std::vector<std::byte> b(a.size());
  // On a read error nothing is recorded; compare_jobs' failed() then reports the error.
  if (!read_span(wa, 0, a) || !read_span(wb, 0, b)) return;
  std::vector<bool> covered(a.size(), false);
  // The layer count's bytes are reported as a layer_count difference below, so they must not also
  // count as other header bytes.
  for (int i = 0; i < 4; ++i) covered[static_cast<std::size_t>(goo::kLayerCount + i)] = true;
  const std::vector<HeaderValueSpot>& spots = writable_header_values();
  // item is the index k, which difference_line uses to find the spot again. A 4-byte value at 100
  // that differs only in byte 102 gives offset 102 and pos_a = pos_b = 100.
  for (std::size_t k = 0; k < spots.size(); ++k) {
    const HeaderValueSpot& s = spots[k];
    const auto p = static_cast<std::size_t>(s.pos);
    for (std::size_t i = 0; i < s.size; ++i) covered[p + i] = true;
    const auto va = std::span(a).subspan(p, s.size);
    const auto vb = std::span(b).subspan(p, s.size);
    const auto at = std::mismatch(va.begin(), va.end(), vb.begin());
    if (at.first == va.end()) continue;
    Difference d{.kind = DiffKind::header_value, .item = static_cast<int>(k)};
    d.offset = s.pos + (at.first - va.begin());
    d.pos_a = d.pos_b = s.pos;
    d.size = s.size;
    d.a = value_bytes(va, s.size);
    d.b = value_bytes(vb, s.size);
    diff.differences.push_back(d);
  }
  // Only the first uncovered differing byte is kept, so the header gives at most one header_bytes
  // difference.
  std::int64_t other = -1;
  for (std::size_t i = 0; i < a.size() && other < 0; ++i) {
    if (!covered[i] && a[i] != b[i]) other = static_cast<std::int64_t>(i);
  }
  // The bytes between the header and the first layer belong to the header as well.
  if (other < 0 && ha.layer_area_offset == hb.layer_area_offset &&
      ha.layer_area_offset > kHeaderEnd) {
    // The gap is compared only when no other header byte differs, both layer areas start at the
    // same offset and that offset lies past kHeaderEnd.
    const std::int64_t at = first_difference(wa, kHeaderEnd, wb, kHeaderEnd,
                                             std::int64_t{ha.layer_area_offset} - kHeaderEnd);
    if (at >= 0) other = kHeaderEnd + at;
  }
  // A header_bytes difference carries only the offset.
  if (other >= 0) diff.differences.push_back({.kind = DiffKind::header_bytes, .offset = other});
  // The offset is the first differing byte of the 4-byte count field.
  if (ha.layer_count != hb.layer_count) {
    const auto va = std::span(a).subspan(static_cast<std::size_t>(goo::kLayerCount), 4);
    const auto vb = std::span(b).subspan(static_cast<std::size_t>(goo::kLayerCount), 4);
    Difference d{
        .kind = DiffKind::layer_count, .count_a = ha.layer_count, .count_b = hb.layer_count};
    d.offset =
        goo::kLayerCount + (std::mismatch(va.begin(), va.end(), vb.begin()).first - va.begin());
    diff.differences.push_back(d);
  }
}

// Compares layer `layer` (from 1) whose records begin at pa and pb; moves both past them.
void compare_layer(ByteWindow& wa, std::int64_t& pa, ByteWindow& wb, std::int64_t& pb,
                   std::int32_t layer, JobDiff& diff) {
  // The heads at each file's current record position, which can differ once earlier image lengths
  // differed.
  const Head a = read_head(wa, pa);
  const Head b = read_head(wb, pb);
  // pos_a and pos_b hold each file's own start of the value, while offset is the differing byte's
  // position in A.
  for (const RecordSpot& s : record_spots()) {
    const int at = head_difference(a, b, s.offset, s.size);
    if (at < 0) continue;
    Difference d{.kind = DiffKind::layer_field, .layer = layer, .item = s.item};
    d.offset = pa + at;
    d.pos_a = pa + s.offset;
    d.pos_b = pb + s.offset;
    d.size = s.size;
    d.a = value_bytes(std::span(a.bytes).subspan(static_cast<std::size_t>(s.offset)), s.size);
    d.b = value_bytes(std::span(b.bytes).subspan(static_cast<std::size_t>(s.offset)), s.size);
    diff.differences.push_back(d);
  }
  // As in the header, only the first differing byte outside the covered ones is kept.
  std::int64_t other = -1;
  const auto& covered = covered_head_bytes();
  for (std::size_t i = 0; i < covered.size() && other < 0; ++i) {
    const auto k = static_cast<std::int64_t>(i);
    if (!covered[i] && head_difference(a, b, k, 1) >= 0) other = pa + k;
  }
  // A missing length byte reads as 0, since absent head bytes stay zero.
  const std::uint32_t len_a = load_u32_be(a.bytes.data() + goo::kLayerImageLength);
  const std::uint32_t len_b = load_u32_be(b.bytes.data() + goo::kLayerImageLength);
  std::int64_t image = -1;
  // When the lengths differ the image difference points at the first differing length byte and the
  // image bytes are not compared; otherwise len_a image bytes are compared.
  const int length_at = head_difference(a, b, goo::kLayerImageLength, 4);
  if (length_at >= 0) {
    image = pa + length_at;
  } else {
    const std::int64_t at =
        first_difference(wa, pa + goo::kLayerImage, wb, pb + goo::kLayerImage, len_a);
    if (at >= 0) image = pa + goo::kLayerImage + at;
  }
  if (other < 0 && length_at < 0) {
    // The delimiter behind the image, where both images have the same length.
    const std::int64_t behind = goo::kLayerImage + std::int64_t{len_a};
    // Checked only when the head showed no other byte difference, so at most one layer_bytes
    // difference comes from a layer.
    const std::int64_t at = first_difference(wa, pa + behind, wb, pb + behind, 2);
    if (at >= 0) other = pa + behind + at;
  }
  if (other >= 0) {
    diff.differences.push_back({.kind = DiffKind::layer_bytes, .layer = layer, .offset = other});
  }
  if (image >= 0) {
    diff.differences.push_back({.kind = DiffKind::image, .layer = layer, .offset = image});
  }
  // Each file moves past its own record, so after unequal image lengths the two positions drift
  // apart and later layers still line up by record.
  pa += goo::kLayerOverhead + std::int64_t{len_a};
  pb += goo::kLayerOverhead + std::int64_t{len_b};
}

// Decodes the saved bytes by the spot's format with kClassicGoo's readers; the one-byte formats
// use v[0] only, and an unlisted format gives "".
std::string header_value_text(const HeaderValueSpot& s, const std::array<std::byte, 4>& v) {
  const GooFormat& f = kClassicGoo;
  const auto i16 = [&] { return static_cast<std::int16_t>(f.u16(v.data())); };
  switch (s.format) {
    case HeaderValueFormat::seconds: return format_decimal(f.f32(v.data()), 2) + " s";
    case HeaderValueFormat::field: return field_value_text(f.f32(v.data()), s.field);
    case HeaderValueFormat::pwm:
    case HeaderValueFormat::transitions: return format_integer(i16());
    case HeaderValueFormat::delay_mode:
      return format_integer(static_cast<std::int8_t>(std::to_integer<std::uint8_t>(v[0])));
    case HeaderValueFormat::byte: return format_integer(std::to_integer<std::uint8_t>(v[0]));
    case HeaderValueFormat::print_time:
      return format_integer(static_cast<std::int32_t>(f.u32(v.data()))) + " s";
  }
  return {};
}

// Z has three decimals; a 2-byte field is read as signed 16-bit and passed as a float, every other
// field as f32.
std::string layer_value_text(int item, const std::array<std::byte, 4>& v) {
  const GooFormat& f = kClassicGoo;
  if (item == kLayerZItem) return format_decimal(f.f32(v.data()), 3);
  const auto field = static_cast<LayerField>(item);
  // PWM as the layer table reads it: a signed 16-bit number.
  if (field_info(field).size == 2) {
    return field_value_text(static_cast<float>(static_cast<std::int16_t>(f.u16(v.data()))), field);
  }
  return field_value_text(f.f32(v.data()), field);
}

// The title `layers --field` prints over a field's stored values, without " alt".
std::string layer_item_label(int item) {
  // Z's label is the list's column title 1.
  if (item == kLayerZItem) return std::string(kLayerColumnTitles[1]);
  return std::string(field_info(static_cast<LayerField>(item)).label);
}

std::string more_bytes(std::int64_t offset) {
  return "weitere Bytes verschieden (ab Byte-Offset " + format_integer(offset) + ")";
}

}  // namespace

// Built once, and its order must not change, since Difference::item indexes it. Distance fields
// are skipped; the exposure and the PWM get fixed words, and another field gets a "Bottom-" entry
// only when header_bottom is not negative. stable_sort orders by position and keeps insertion
// order for equal positions.
const std::vector<HeaderValueSpot>& writable_header_values() {
  static const std::vector<HeaderValueSpot> spots = [] {
    std::vector<HeaderValueSpot> s;
    for (const LayerFieldInfo& f : kLayerFields) {
      if (f.kind == FieldKind::distance) continue;
      const std::string label(f.label);
      if (f.field == LayerField::exposure) {
        s.push_back({"Bottom-Belichtung", f.header_bottom, 4, HeaderValueFormat::seconds});
        s.push_back({"Normale Belichtung", f.header_normal, 4, HeaderValueFormat::seconds});
      } else if (f.kind == FieldKind::pwm) {
        s.push_back({"Light-PWM (bottom)", f.header_bottom, f.size, HeaderValueFormat::pwm});
        s.push_back({"Light-PWM (normal)", f.header_normal, f.size, HeaderValueFormat::pwm});
      } else {
        if (f.header_bottom >= 0) {
          s.push_back(
              {"Bottom-" + label, f.header_bottom, f.size, HeaderValueFormat::field, f.field});
        }
        s.push_back({label, f.header_normal, f.size, HeaderValueFormat::field, f.field});
      }
    }
    s.push_back({"Transition Layers", goo::kTransitionLayers, 2, HeaderValueFormat::transitions});
    s.push_back({"Advance-Mode", goo::kAdvanceMode, 1, HeaderValueFormat::byte});
    s.push_back(
        {"Belichtungsverzoegerung dynamisch", goo::kDelayMode, 1, HeaderValueFormat::delay_mode});
    s.push_back({"Druckzeit laut Header", goo::kPrintTime, 4, HeaderValueFormat::print_time});
    std::stable_sort(s.begin(), s.end(), [](const HeaderValueSpot& x, const HeaderValueSpot& y) {
      return x.pos < y.pos;
    });
    return s;
  }();
  return spots;
}

// Negative items and kLayerZItem or above are refused, so Z is never writable, and distance fields
// are refused too.
bool writable_layer_item(int item) {
  if (item < 0 || item >= kLayerZItem) return false;
  return field_info(static_cast<LayerField>(item)).kind != FieldKind::distance;
}

// failed() reports A's error when both windows failed; failed_in_b is set only when A read without
// error.
JobDiff compare_jobs(platform::File& a, const SliceHeader& header_a, platform::File& b,
                     const SliceHeader& header_b, const ProgressFn& progress) {
  JobDiff diff;
  ByteWindow wa(a);
  ByteWindow wb(b);
  const auto failed = [&] {
    if (wa.error() == platform::kNoError && wb.error() == platform::kNoError) return false;
    diff.status = DiffStatus::read_failed;
    diff.failed_in_b = wa.error() == platform::kNoError;
    diff.code = diff.failed_in_b ? wb.error() : wa.error();
    return true;
  };
  compare_headers(wa, wb, header_a, header_b, diff);
  if (failed()) return diff;
  // Only the layers both jobs have are compared, each file's walk starting at its own
  // layer_area_offset.
  const std::int32_t common = std::min(header_a.layer_count, header_b.layer_count);
  std::int64_t pa = header_a.layer_area_offset;
  std::int64_t pb = header_b.layer_area_offset;
  for (std::int32_t layer = 1; layer <= common; ++layer) {
    compare_layer(wa, pa, wb, pb, layer, diff);
    if (failed()) return diff;
    // progress is asked at every multiple of kLayerProgressStep up to common and not for the
    // layers after the last multiple; false ends the comparison as stopped, keeping the
    // differences found so far.
    if (progress && layer % kLayerProgressStep == 0 && !progress(layer)) {
      diff.status = DiffStatus::stopped;
      return diff;
    }
  }
  // With unequal counts the record boundaries no longer match, so the ending is not compared.
  if (header_a.layer_count != header_b.layer_count) return diff;
  // A rest is clamped to 0 when the records run past the file's end.
  const std::int64_t rest_a = std::max<std::int64_t>(0, a.size() - pa);
  const std::int64_t rest_b = std::max<std::int64_t>(0, b.size() - pb);
  std::int64_t at = first_difference(wa, pa, wb, pb, std::min(rest_a, rest_b));
  // Equal common bytes with unequal rests make the first extra byte the difference: rests 10 and
  // 12 give at 10, offset pa + 10.
  if (at < 0 && rest_a != rest_b) at = std::min(rest_a, rest_b);
  // Checked after the ending read, so a read error there drops the ending difference and reports
  // read_failed.
  if (failed()) return diff;
  if (at >= 0) diff.differences.push_back({.kind = DiffKind::ending_bytes, .offset = pa + at});
  return diff;
}

// The layer prefix is built for every kind but used only by the layer kinds.
std::string difference_line(const Difference& d) {
  const std::string layer = "Schicht " + format_integer(d.layer) + ": ";
  switch (d.kind) {
    case DiffKind::header_value: {
      const HeaderValueSpot& s = writable_header_values()[static_cast<std::size_t>(d.item)];
      return "Header: " + s.words + ": " + header_value_text(s, d.a) + " -> " +
             header_value_text(s, d.b);
    }
    case DiffKind::header_bytes: return "Header: " + more_bytes(d.offset);
    case DiffKind::layer_count:
      return "Schichtanzahl: " + format_integer(d.count_a) + " -> " + format_integer(d.count_b);
    case DiffKind::layer_field:
      return layer + layer_item_label(d.item) + ": " + layer_value_text(d.item, d.a) + " -> " +
             layer_value_text(d.item, d.b);
    case DiffKind::layer_bytes: return layer + more_bytes(d.offset);
    case DiffKind::image: return layer + "Bild verschieden";
    case DiffKind::ending_bytes: return "Dateiende: " + more_bytes(d.offset);
  }
  return {};
}

// Counts layer_field and layer_bytes as layers and image as images; the rest count as header.
// Example: one header_value, two layer_field and one image give "4 Unterschiede (Header: 1,
// Schichten: 2, Bilder: 1).".
std::string diff_total_line(const std::vector<Difference>& differences) {
  if (differences.empty()) return "Gleich.";
  std::int64_t layers = 0;
  std::int64_t images = 0;
  for (const Difference& d : differences) {
    if (d.kind == DiffKind::layer_field || d.kind == DiffKind::layer_bytes) ++layers;
    if (d.kind == DiffKind::image) ++images;
  }
  const auto n = static_cast<std::int64_t>(differences.size());
  return format_integer(n) + (n == 1 ? " Unterschied" : " Unterschiede") +
         " (Header: " + format_integer(n - layers - images) +
         ", Schichten: " + format_integer(layers) + ", Bilder: " + format_integer(images) + ").";
}

// An empty list gives just "Gleich.\n".
std::string diff_text(const std::vector<Difference>& differences) {
  std::string out;
  for (const Difference& d : differences) out += difference_line(d) + "\n";
  return out + diff_total_line(differences) + "\n";
}

}  // namespace lumaskop
