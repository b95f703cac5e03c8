/*
 * Builds byte images of .goo jobs for tests, plus the file helpers that go with them.
 * GooFixture::bytes sizes the buffer first and fills it with kPattern. It then writes header
 * fields at fixed big-endian offsets and appends layer_record output for each layer, plus an
 * optional 11-byte trailer. record_offset repeats the same 72-plus-stored-length arithmetic, so
 * tests can find a record. cached_job, sparse_job and hollow_job make large jobs once under a
 * final name and reuse them on later runs.
 */
#include "support/goo_builder.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <span>
#include <stdexcept>

#include "platform/file.h"
#include "support/system.h"

namespace lumaskop::testing {
namespace {

// Every byte the builder does not set keeps this value, so gaps, unset header fields and plain
// image data all hold a known nonzero byte.
constexpr std::uint8_t kPattern = 0xA5;

// Fills a fixed-width field, cutting text at width and padding with zeros: "Resin" in 32 bytes
// leaves 27 zero bytes. Uses operator[], so pos + width must lie inside b.
void put_text(Bytes& b, std::size_t pos, const std::string& text, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    b[pos + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0;
  }
}

}  // namespace

// The put_ and get_ helpers use at(), so an offset past the buffer throws std::out_of_range
// instead of writing beyond it.
void put_u8(Bytes& b, std::size_t pos, std::uint8_t v) { b.at(pos) = v; }

void put_u16_be(Bytes& b, std::size_t pos, std::uint16_t v) {
  b.at(pos) = static_cast<std::uint8_t>(v >> 8);
  b.at(pos + 1) = static_cast<std::uint8_t>(v);
}

// High half first, so 0x01020304 lands as 01 02 03 04.
void put_u32_be(Bytes& b, std::size_t pos, std::uint32_t v) {
  put_u16_be(b, pos, static_cast<std::uint16_t>(v >> 16));
  put_u16_be(b, pos + 2, static_cast<std::uint16_t>(v));
}

// Stores the float's bit pattern unchanged, so -0 and NaN payloads survive for the bit-for-bit
// comparisons.
void put_f32_be(Bytes& b, std::size_t pos, float v) {
  put_u32_be(b, pos, std::bit_cast<std::uint32_t>(v));
}

std::uint32_t get_u32_be(const Bytes& b, std::size_t pos) {
  return (std::uint32_t{b.at(pos)} << 24) | (std::uint32_t{b.at(pos + 1)} << 16) |
         (std::uint32_t{b.at(pos + 2)} << 8) | std::uint32_t{b.at(pos + 3)};
}

float get_f32_be(const Bytes& b, std::size_t pos) {
  return std::bit_cast<float>(get_u32_be(b, pos));
}

// Record k starts at the layer area offset plus 72 and the stored length of each earlier record.
// With no override, no gap and image lengths 10 and 20, record 2 starts at kFixtureHeaderEnd + 82
// + 92.
std::int64_t GooFixture::record_offset(std::size_t k) const {
  std::int64_t pos =
      layer_area_offset.value_or(static_cast<std::int32_t>(kFixtureHeaderEnd + gap_before_layers));
  for (std::size_t j = 0; j < k; ++j) pos += 72 + layers[j].stored_length();
  return pos;
}

Bytes GooFixture::bytes() const {
  std::size_t layers_begin = kFixtureHeaderEnd + gap_before_layers;
  std::size_t size = layers_begin;
  for (const FixtureLayer& l : layers) size += 72 + l.stored_length();
  if (trailer) size += 11;
  // Sizing first lets every later write use fixed offsets into a buffer already pattern-filled.
  Bytes b(size, kPattern);

  put_text(b, 0, "V3.0", 4);
  const std::uint8_t marker[8] = {0x07, 0, 0, 0, 0x44, 0x4C, 0x50, 0};
  std::copy(std::begin(marker), std::end(marker), b.begin() + 4);
  put_text(b, 12, software, 32);
  put_text(b, 44, software_detail, 24);
  put_text(b, 68, created, 24);
  put_text(b, 92, printer, 32);
  put_text(b, 124, "Resin", 32);
  put_text(b, 156, "Profile", 32);
  put_u16_be(b, 27106, 0x0D0A);
  put_u16_be(b, 195308, 0x0D0A);
  // An explicit layer_count lets a test write a count that disagrees with the records actually
  // appended.
  put_u32_be(
      b, 195310,
      static_cast<std::uint32_t>(layer_count.value_or(static_cast<std::int32_t>(layers.size()))));
  // An absent width or height leaves those header bytes at kPattern.
  if (width) put_u16_be(b, 195314, *width);
  if (height) put_u16_be(b, 195316, *height);
  put_f32_be(b, 195320, size_x);
  put_f32_be(b, 195324, size_y);
  put_f32_be(b, 195332, layer_thickness);
  put_f32_be(b, 195336, normal_exposure);
  put_u8(b, 195340, static_cast<std::uint8_t>(dynamic_exposure_delay));
  put_f32_be(b, 195369, bottom_exposure);
  put_u32_be(b, 195373, static_cast<std::uint32_t>(bottom_layer_count));
  put_u16_be(b, 195441, static_cast<std::uint16_t>(bottom_light_pwm));
  put_u16_be(b, 195443, static_cast<std::uint16_t>(normal_light_pwm));
  put_u8(b, 195445, advance_mode);
  put_u32_be(b, 195446, static_cast<std::uint32_t>(print_time));
  // Only this header field follows layer_area_offset; the records themselves are always placed at
  // layers_begin.
  put_u32_be(b, 195470,
             static_cast<std::uint32_t>(
                 layer_area_offset.value_or(static_cast<std::int32_t>(layers_begin))));
  put_u16_be(b, 195475, static_cast<std::uint16_t>(transition_layer_count));

  std::size_t pos = layers_begin;
  for (const FixtureLayer& l : layers) {
    const Bytes record = layer_record(l);
    std::copy(record.begin(), record.end(), b.begin() + static_cast<std::ptrdiff_t>(pos));
    pos += record.size();
  }
  if (trailer) {
    const std::uint8_t tail[11] = {0, 0, 0, 7, 0, 0, 0, 0x44, 0x4C, 0x50, 0};
    std::copy(std::begin(tail), std::end(tail), b.begin() + static_cast<std::ptrdiff_t>(pos));
  }
  return b;
}

// Header fields sit in the first 70 bytes, image data starts at 70, and 0x0D0A follows it, for 72
// + length bytes in all. With runs, byte 70 is 0x55, the runs start at 71, and byte 69 + length is
// the complement of their 8-bit sum. For runs {1, 2}: length 4, bytes 70..73 are 0x55, 1, 2, ~3.
Bytes layer_record(const FixtureLayer& l) {
  const std::uint32_t length = l.stored_length();
  Bytes b(72 + std::size_t{length}, kPattern);
  put_f32_be(b, 6, l.z);
  put_f32_be(b, 10, l.exposure);
  put_f32_be(b, 14, l.off_time);
  put_u16_be(b, 62, l.pwm);
  put_u16_be(b, 64, 0x0D0A);
  put_u32_be(b, 66, length);
  if (l.runs) {
    b[70] = 0x55;
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < l.runs->size(); ++i) {
      b[71 + i] = (*l.runs)[i];
      sum = static_cast<std::uint8_t>(sum + (*l.runs)[i]);
    }
    b[69 + length] = static_cast<std::uint8_t>(~sum);
  } else {
    std::fill(b.begin() + 70, b.begin() + 70 + length, l.image_fill);
  }
  put_u16_be(b, 70 + length, 0x0D0A);
  return b;
}

std::uint32_t FixtureLayer::stored_length() const {
  return runs ? static_cast<std::uint32_t>(runs->size() + 2) : image_length;
}

namespace {

// Appends one black, grey or white chunk: head with kind and the length's low four bits,
// the grey value for kind 01, then as few length bytes as the rest of the length needs.
void append_run_chunk(Bytes& out, std::uint64_t length, std::uint8_t value) {
  // Kind 0 is for black, 3 for white, 1 for any grey. For a grey run of 300: high is 18, one
  // length byte, head 0x40|0x10|0x0C = 0x5C, then the value, then 0x12. Three length bytes cap
  // high below 2^24, matching kLongestChunk.
  const unsigned kind = value == 0 ? 0 : value == 255 ? 3 : 1;
  const std::uint64_t high = length >> 4;
  const unsigned length_bytes = high == 0 ? 0 : high < 0x100 ? 1 : high < 0x10000 ? 2 : 3;
  out.push_back(static_cast<std::uint8_t>((kind << 6) | (length_bytes << 4) | (length & 0x0F)));
  if (kind == 1) out.push_back(value);
  for (unsigned i = length_bytes; i > 0; --i)
    out.push_back(static_cast<std::uint8_t>(high >> (8 * (i - 1))));
}

}  // namespace

Bytes encode_runs(const std::vector<ImageRun>& runs) {
  constexpr std::uint64_t kLongestChunk = (std::uint64_t{1} << 28) - 1;
  Bytes out;
  // Starting at -1 keeps the first run out of the short difference form.
  int previous = -1;
  for (const ImageRun& r : runs) {
    const int step = static_cast<int>(r.value) - previous;
    // Difference form for a grey run within 15 of the previous value and 1..255 long. From 100 to
    // 97 for 5 layers: step -3, bytes 0xB3 then 0x05; a single-layer run drops the length byte.
    if (previous >= 0 && r.value != 0 && r.value != 255 && step >= -15 && step <= 15 &&
        r.length >= 1 && r.length <= 255) {
      const unsigned sign = step < 0 ? 0x20 : 0;
      const unsigned magnitude = static_cast<unsigned>(step < 0 ? -step : step);
      if (r.length == 1) {
        out.push_back(static_cast<std::uint8_t>(0x80 | sign | magnitude));
      } else {
        out.push_back(static_cast<std::uint8_t>(0x90 | sign | magnitude));
        out.push_back(static_cast<std::uint8_t>(r.length));
      }
    } else {
      // A run longer than kLongestChunk is split into several chunks. The do-while emits one chunk
      // even for a zero-length run.
      std::uint64_t left = r.length;
      do {
        const std::uint64_t piece = std::min(left, kLongestChunk);
        append_run_chunk(out, piece, r.value);
        left -= piece;
      } while (left > 0);
    }
    // Updated after either form, so the next difference is measured from this run's value.
    previous = r.value;
  }
  return out;
}

// Heights go 0.05, 0.10, ...; all other fields keep their defaults.
std::vector<FixtureLayer> uniform_layers(std::size_t n, float exposure) {
  std::vector<FixtureLayer> v(n);
  for (std::size_t i = 0; i < n; ++i) {
    v[i].z = 0.05f * static_cast<float>(i + 1);
    v[i].exposure = exposure;
  }
  return v;
}

TempDir::TempDir() {
  const std::filesystem::path tmp = std::filesystem::temp_directory_path();
  std::random_device random;
  // create_directory fails on a name that already exists, so no folder is shared. The constructor
  // throws after 100 misses.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path candidate = tmp / ("lumaskop-test-" + std::to_string(random()));
    std::error_code ec;
    if (std::filesystem::create_directory(candidate, ec)) {
      // The path is kept as UTF-8 bytes; fs_path converts it back when the filesystem is touched.
      const std::u8string utf8 = candidate.u8string();
      path_.assign(utf8.begin(), utf8.end());
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave read-only files behind; make them removable first.
  for (auto& e : std::filesystem::recursive_directory_iterator(fs_path(path_), ec)) {
    std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(fs_path(path_), ec);
}

// Turns '/' into the platform separator, so tests can write "jobs/x.goo" on any platform.
std::string TempDir::file(const std::string& name) const {
  std::string native = name;
  std::replace(native.begin(), native.end(), '/', platform::kPathSeparator);
  return path_ + kSep + native;
}

void write_file(const std::string& path, const Bytes& bytes) {
  std::ofstream out(fs_path(path), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // A failed open or write throws, so a test never goes on with a half-written input.
  if (!out) throw std::runtime_error("cannot write " + path);
}

Bytes read_file(const std::string& path) {
  std::ifstream in(fs_path(path), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {

// Makes, once, the job dir/name of `layers` records without a trailer: fill gets the path of
// a new unfinished file and the header to put in it, and says whether it wrote all of it.
// The job takes its name only when complete, so an interrupted run leaves no half job.
std::string cached_job(const std::string& dir, const std::string& name, int layers,
                       const std::function<bool(const std::string&, const Bytes&)>& fill) {
  // Any existing file at the path is reused as is, without checking its contents.
  make_dir(dir);
  const std::string path = dir + kSep + name;
  if (platform::path_kind(path) == platform::PathKind::file) return path;
  GooFixture f;
  f.trailer = false;
  f.layer_count = layers;
  const std::string part = path + ".part";
  platform::remove_file(part);  // left over from an interrupted run
  // The header comes from a trailer-less fixture whose layer_count says `layers` but which holds
  // no records; fill must supply them.
  if (!fill(part, f.bytes())) throw std::runtime_error("cannot write " + path);
  std::error_code ec;
  std::filesystem::rename(fs_path(part), fs_path(path), ec);
  if (ec) throw std::runtime_error("cannot write " + path);
  return path;
}

}  // namespace

// The first eight layers get 35 s and the rest 2.5 s. Each record is 72 + image_length bytes, so
// record i starts at header size + i × (72 + image_length).
std::string sparse_job(const std::string& dir, int layers, std::uint32_t image_length) {
  const std::string name =
      "sparse_" + std::to_string(layers) + "_" + std::to_string(image_length) + ".goo";
  return cached_job(dir, name, layers, [&](const std::string& part, const Bytes& header) {
    auto created = platform::create_exclusive_new(part);
    if (!created) return false;
    platform::File& file = created.value();
    auto put = [&](std::int64_t pos, const std::uint8_t* data, std::size_t n) {
      return file.write_at(pos, std::as_bytes(std::span(data, n))) == platform::kNoError;
    };
    bool ok = put(0, header.data(), header.size());
    std::int64_t pos = static_cast<std::int64_t>(header.size());
    Bytes head(70, 0);
    const std::uint8_t delimiter[2] = {0x0D, 0x0A};
    // The loop stops at the first failed write, but close still runs before the result is
    // reported.
    for (int i = 0; ok && i < layers; ++i) {
      put_f32_be(head, 6, 0.05f * static_cast<float>(i + 1));
      put_f32_be(head, 10, i < 8 ? 35.0f : 2.5f);
      put_f32_be(head, 14, 1.0f);
      put_u16_be(head, 62, 255);
      put_u32_be(head, 66, image_length);
      // Only the record heads are written; the image bytes between them stay holes.
      ok = put(pos, head.data(), 70) && put(pos + 70 + image_length, delimiter, 2);
      pos += 72 + image_length;
    }
    return file.close() == platform::kNoError && ok;
  });
}

std::string hollow_job(const std::string& dir, int layers) {
  const std::string name = "hollow_" + std::to_string(layers) + ".goo";
  return cached_job(dir, name, layers, [&](const std::string& part, const Bytes& header) {
    write_file(part, header);
    // A zero record: image length 0, so records follow each other every 72 bytes.
    const std::uintmax_t size = header.size() + 72 * static_cast<std::uintmax_t>(layers);
    std::error_code ec;
    std::filesystem::resize_file(fs_path(part), size, ec);
    return !ec;
  });
}

}  // namespace lumaskop::testing
