// Header and layer walks over GOO files built in code.

#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/faults.h"
#include "platform/file.h"
#include "slice/slice.h"
#include "support/goo_builder.h"
#include "support/sample_job.h"

namespace lumaskop {
namespace {

using testing::Bytes;
using testing::GooFixture;
using testing::TempDir;

// Collects everything one walk produces. error is the reader's error code after both reads, and 0
// means no read failed.
struct Walked {
  SliceHeader header;
  HeaderFieldPositions positions;
  LayerTable layers;
  std::vector<float> preview;
  int error = 0;
};

// Writes bytes to a file and walks it as the open does: header, then (count >= 1) layers.
Walked walk(const Bytes& bytes) {
  TempDir dir;
  testing::write_file(dir.file("job.goo"), bytes);
  // Opened exclusively, as the window opens jobs.
  auto file = platform::open_exclusive_read(dir.file("job.goo"));
  EXPECT_TRUE(file.ok());
  Walked w;
  SliceReader reader(file.value());
  read_slice_header(reader, w.header, w.positions);
  // A count of zero or a negative count (such as FFFFFFFF read as -1) skips the layer walk
  // entirely.
  if (w.header.layer_count >= 1) {
    read_layer_table(reader, w.header.layer_count, w.header.layer_area_offset, w.layers, w.preview);
  }
  // Read once, after both steps, so a failure in either the header or the layer walk shows here.
  w.error = reader.error();
  return w;
}

// Compares floats by their bit pattern, so NaN payloads and the sign of an infinity are checked
// exactly.
std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// Each case reads its four bytes three ways from offset 0: as a big-endian u32, as a u16 cast to
// signed (FF FE gives -2), and as an f32 whose bits must equal the u32 (2.5 is 0x40200000).
TEST(SliceReaders, BigEndianValues) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::uint32_t u32;
    std::int16_t i16;
  };
  const Case cases[] = {
      {"u16 FF FE is -2 as i16", {0xFF, 0xFE, 0x00, 0x00}, 0xFFFE0000u, -2},
      {"u32 300", {0x00, 0x00, 0x01, 0x2C}, 300u, 0},
      {"f32 2.5", {0x40, 0x20, 0x00, 0x00}, 0x40200000u, 0x4020},
      {"PWM 00 FF is 255", {0x00, 0xFF, 0x00, 0x00}, 0x00FF0000u, 255},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::write_file(dir.file("v"), c.bytes);
    auto file = platform::open_exclusive_read(dir.file("v"));
    ASSERT_TRUE(file.ok());
    SliceReader r(file.value());
    EXPECT_EQ(read_u32_be(r), c.u32);
    // Seeking back to 0 makes each reading start from the same bytes.
    r.seek(0);
    EXPECT_EQ(static_cast<std::int16_t>(read_u16_be(r)), c.i16);
    r.seek(0);
    EXPECT_EQ(bits(read_f32_be(r)), c.u32);
    EXPECT_EQ(r.position(), 4);
    // Past the end everything reads as 0 and the position keeps moving.
    EXPECT_EQ(read_u32_be(r), 0u);
    EXPECT_EQ(read_u8(r), 0u);
    EXPECT_EQ(r.position(), 9);
  }
  // Checks the float value itself as well, not only its bits.
  testing::write_file(dir.file("v"), {0x40, 0x20, 0x00, 0x00});
  auto file = platform::open_exclusive_read(dir.file("v"));
  SliceReader r(file.value());
  EXPECT_EQ(read_f32_be(r), 2.5f);
}

// A text field always takes its full width from the file. Bytes are read as Latin-1 and turned
// into UTF-8. NUL and control bytes are dropped, not treated as the end. Outer blanks are trimmed,
// while inner blanks stay.
TEST(SliceReaders, TextFields) {
  struct Case {
    const char* name;
    Bytes bytes;  // padded with NUL to 12 bytes
    std::string want;
  };
  const Case cases[] = {
      {"NUL does not end the field", {'A', 'B', 0, 0, 'C', 'D'}, "ABCD"},
      {"blanks around a word", {' ', ' ', 'w', 'o', 'r', 'd', ' ', ' '}, "word"},
      {"only NUL and blanks", {0, ' ', 0, ' '}, ""},
      {"byte E9 is U+00E9", {'c', 'a', 'f', 0xE9}, "caf\xC3\xA9"},
      {"UTF-8 pair reads as two Latin-1 chars", {0xC3, 0xA4}, "\xC3\x83\xC2\xA4"},
      {"tab and line feed dropped, sides join", {'a', '\t', 'b', '\n', 'c'}, "abc"},
      {"DEL dropped, tilde kept", {'x', 0x7F, '~'}, "x~"},
      {"inner blanks stay", {'a', ' ', ' ', 'b'}, "a  b"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b = c.bytes;
    // Padding with NUL makes every case fill exactly 12 bytes, and the reader must end at position
    // 12.
    b.resize(12, 0);
    testing::write_file(dir.file("t"), b);
    auto file = platform::open_exclusive_read(dir.file("t"));
    ASSERT_TRUE(file.ok());
    SliceReader r(file.value());
    EXPECT_EQ(read_text_field(r, 12), c.want);
    EXPECT_EQ(r.position(), 12);
  }
}

// Builds a header full of edge values. The NaN payload and negative infinity must survive bit for
// bit. The byte 0xFF reads as a delay of -1, so that byte is signed. The gap of 13 bytes is added
// to the layer area offset. The field positions stay at fixed offsets whatever the values are.
TEST(SliceHeaderWalk, ReadsEveryFieldAndTheFixedPositions) {
  GooFixture f;
  f.software = "CHITUBOX";
  f.software_detail = "  V2.1 ";
  f.created = "2026-12-01";
  f.printer = "Mars \xE9";
  f.layer_thickness = 0.05f;
  f.normal_exposure = std::bit_cast<float>(0x7FC00001u);  // a NaN with payload
  f.dynamic_exposure_delay = -1;                          // byte 0xFF
  f.bottom_exposure = -std::numeric_limits<float>::infinity();
  f.bottom_layer_count = -3;
  f.bottom_light_pwm = -2;
  f.normal_light_pwm = 200;
  f.advance_mode = 2;
  f.print_time = -5;
  f.transition_layer_count = -7;
  f.gap_before_layers = 13;
  f.layers = testing::uniform_layers(3);
  const Walked w = walk(f.bytes());
  const SliceHeader& h = w.header;
  EXPECT_EQ(h.software, "CHITUBOX");
  // The blanks around "  V2.1 " are trimmed away, and the Latin-1 0xE9 in the printer name becomes
  // the UTF-8 pair C3 A9.
  EXPECT_EQ(h.software_detail, "V2.1");
  EXPECT_EQ(h.created, "2026-12-01");
  EXPECT_EQ(h.printer, "Mars \xC3\xA9");
  EXPECT_EQ(h.layer_count, 3);
  EXPECT_EQ(h.layer_thickness, 0.05f);
  EXPECT_EQ(bits(h.normal_exposure), 0x7FC00001u);
  EXPECT_EQ(h.dynamic_exposure_delay, -1);
  EXPECT_EQ(bits(h.bottom_exposure), bits(-std::numeric_limits<float>::infinity()));
  EXPECT_EQ(h.bottom_layer_count, -3);
  EXPECT_EQ(h.bottom_light_pwm, -2);
  EXPECT_EQ(h.normal_light_pwm, 200);
  EXPECT_EQ(h.advance_mode, 2);
  EXPECT_EQ(h.print_time, -5);
  EXPECT_EQ(h.layer_area_offset, 195477 + 13);
  EXPECT_EQ(h.transition_layer_count, -7);
  EXPECT_EQ(w.positions.normal_exposure_pos, 195336);
  EXPECT_EQ(w.positions.bottom_exposure_pos, 195369);
  EXPECT_EQ(w.positions.advance_mode_pos, 195445);
  EXPECT_EQ(w.positions.print_time_pos, 195446);
  EXPECT_EQ(w.positions.transition_layer_count_pos, 195475);
  EXPECT_EQ(w.error, 0);
}

// The layer count is the big-endian u32 at offset 195310 read as int32. So 0xFFFFFFFF gives -1,
// 0x80000000 gives INT32_MIN, and 0x01000001 gives 16777217. Only the header is read, so a huge
// count never starts a layer walk.
TEST(SliceHeaderWalk, LayerCountBitPatterns) {
  struct Case {
    const char* name;
    std::uint32_t stored;
    std::int32_t want;
  };
  const Case cases[] = {{"zero", 0u, 0},
                        {"FF FF FF FF", 0xFFFFFFFFu, -1},
                        {"80 00 00 00", 0x80000000u, INT32_MIN},
                        {"one", 1u, 1},
                        {"large", 0x01000001u, 16777217}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GooFixture f;
    f.layers = testing::uniform_layers(1);
    Bytes b = f.bytes();
    // The count is overwritten after building, so the file still holds exactly one layer record.
    testing::put_u32_be(b, 195310, c.stored);
    TempDir dir;
    testing::write_file(dir.file("j"), b);
    auto file = platform::open_exclusive_read(dir.file("j"));
    SliceReader r(file.value());
    SliceHeader h;
    HeaderFieldPositions p;
    read_slice_header(r, h, p);
    EXPECT_EQ(h.layer_count, c.want);
  }
}

// When a file is cut short, the missing fields read as zero instead of failing. A cut at 195310
// loses the count, yet the earlier software field is still read. A cut at 195340 keeps the count
// and normal exposure, but the layer area offset becomes 0.
TEST(SliceHeaderWalk, CutFiles) {
  GooFixture f;
  f.layers = testing::uniform_layers(2);
  const Bytes full = f.bytes();
  {
    SCOPED_TRACE("ends before the layer count: count reads 0");
    const Walked w = walk(Bytes(full.begin(), full.begin() + 195310));
    EXPECT_EQ(w.header.layer_count, 0);
    EXPECT_EQ(w.header.software, "Slicer");
  }
  {
    SCOPED_TRACE("ends inside the header after the count: later fields 0, positions fixed");
    const Walked w = walk(Bytes(full.begin(), full.begin() + 195340));
    EXPECT_EQ(w.header.layer_count, 2);
    EXPECT_EQ(w.header.normal_exposure, 2.5f);
    EXPECT_EQ(w.header.bottom_exposure, 0.0f);
    EXPECT_EQ(w.header.print_time, 0);
    EXPECT_EQ(w.header.layer_area_offset, 0);
    EXPECT_EQ(w.positions.transition_layer_count_pos, 195475);
    // With offset 0 the walk reads header bytes as records, yet it still gives two numbered
    // layers.
    ASSERT_EQ(w.layers.size(), 2u);  // the walk runs from offset 0 over the header bytes
    EXPECT_EQ(w.layers[1].layer_number, 2);
  }
  {
    SCOPED_TRACE("empty file");
    const Walked w = walk({});
    EXPECT_EQ(w.header.layer_count, 0);
    EXPECT_EQ(w.header.software, "");
  }
}

// Each record begins where the previous one began plus 72 plus its image length L, so these
// lengths place every following record. The gap moves the whole layer area. PWM 0xFFFF reads as -1
// and 0x00FF as 255, so the PWM field is a signed 16-bit value.
TEST(LayerWalk, RecordPositionsFollowTheImageLengths) {
  GooFixture f;
  f.gap_before_layers = 1000;
  f.layers = testing::uniform_layers(5);
  const std::uint32_t lengths[] = {0, 1, 5000, 7, 3};
  for (int i = 0; i < 5; ++i) {
    f.layers[i].image_length = lengths[i];
    f.layers[i].exposure = 1.0f + static_cast<float>(i);
    f.layers[i].off_time = 0.5f * static_cast<float>(i);
    f.layers[i].z = 0.025f * static_cast<float>(i + 1);
  }
  f.layers[3].pwm = 0xFFFF;
  f.layers[4].pwm = 0x00FF;
  f.layers[2].exposure = std::bit_cast<float>(0x7FC00000u);
  const Walked w = walk(f.bytes());
  ASSERT_EQ(w.layers.size(), 5u);
  ASSERT_EQ(w.preview.size(), 5u);
  for (std::size_t k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    const LayerInfo& l = w.layers[k];
    EXPECT_EQ(l.layer_number, static_cast<int>(k + 1));
    // A layer's exposure lies 10 bytes after the start of its record.
    EXPECT_EQ(l.exposure_pos, f.record_offset(k) + 10);
    EXPECT_EQ(bits(l.exposure), bits(f.layers[k].exposure));
    EXPECT_EQ(bits(w.preview[k]), bits(l.exposure));  // NaN copied bit for bit
    EXPECT_EQ(l.z, f.layers[k].z);
    EXPECT_EQ(l.off_time, f.layers[k].off_time);
  }
  EXPECT_EQ(w.layers[3].pwm, -1);
  EXPECT_EQ(w.layers[4].pwm, 255);
  // A record with L = 0 is followed by the next one 72 bytes after its begin.
  EXPECT_EQ(w.layers[1].exposure_pos - w.layers[0].exposure_pos, 72);
}

// Four records of 100 image bytes each, with the file cut 8 bytes into record 2. Reading past the
// end is not an error, so error stays 0.
TEST(LayerWalk, FileCutInTheLayerAreaGivesZeros) {
  GooFixture f;
  f.layers = testing::uniform_layers(4, 3.0f);
  for (auto& l : f.layers) l.image_length = 100;
  Bytes b = f.bytes();
  // Cut inside record 2 (0-based), after its Z but before its exposure.
  b.resize(static_cast<std::size_t>(f.record_offset(2) + 8));
  const Walked w = walk(b);
  ASSERT_EQ(w.layers.size(), 4u);
  EXPECT_EQ(w.layers[1].exposure, 3.0f);
  EXPECT_EQ(w.layers[2].exposure, 0.0f);
  EXPECT_EQ(w.layers[2].off_time, 0.0f);
  EXPECT_EQ(w.layers[3].exposure, 0.0f);
  EXPECT_EQ(w.layers[3].pwm, 0);
  EXPECT_EQ(w.preview[3], 0.0f);
  // Record 2 reads L = 0, so record 3 is taken to begin 72 bytes after it.
  EXPECT_EQ(w.layers[3].exposure_pos, w.layers[2].exposure_pos + 72);
  EXPECT_EQ(w.error, 0);
}

// None of these offsets or lengths stops the walk or sets an error. It always produces three
// numbered layers.
TEST(LayerWalk, OddOffsetsAndLengthsDoNotStopTheWalk) {
  struct Case {
    const char* name;
    std::int32_t area_offset;
    std::uint32_t first_length;
  };
  const Case cases[] = {
      {"negative layer area offset", -100, 8},
      {"offset far beyond the end", 0x7FFFFFF0, 8},
      {"negative image length moves back", 195477, 0xFFFFFF00u},
      {"huge image length", 195477, 0x7FFFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GooFixture f;
    f.layer_area_offset = c.area_offset;
    f.layers = testing::uniform_layers(3);
    f.layers[0].image_length = 8;
    Bytes b = f.bytes();
    // The first record's image length at area start + 66 is overwritten. 0xFFFFFF00 is taken as a
    // negative length and moves the next record backwards.
    testing::put_u32_be(b, 195477 + 66, c.first_length);
    const Walked w = walk(b);
    ASSERT_EQ(w.layers.size(), 3u);
    EXPECT_EQ(w.layers[2].layer_number, 3);
    EXPECT_EQ(w.error, 0);
  }
}

TEST(LayerWalk, ReadErrorIsKept) {
  GooFixture f;
  f.gap_before_layers = 10000;  // the walk's first read cannot come from the header's block
  f.layers = testing::uniform_layers(3);
  TempDir dir;
  testing::write_file(dir.file("j"), f.bytes());
  auto file = platform::open_exclusive_read(dir.file("j"));
  SliceReader r(file.value());
  SliceHeader h;
  HeaderFieldPositions p;
  read_slice_header(r, h, p);
  // Only the first read after the header fails. r.error() keeps EIO after the reset, because the
  // reset only affects later calls.
  platform::faults::fail_nth(platform::faults::Op::read, 1, EIO);
  LayerTable layers;
  std::vector<float> preview;
  read_layer_table(r, h.layer_count, h.layer_area_offset, layers, preview);
  platform::faults::reset();
  EXPECT_EQ(r.error(), EIO);
}

// The test is skipped when no sample job is available. The header values and the exposure ramp of
// the real file are checked.
TEST(SampleJob, ReadsAll426Layers) {
  TempDir dir;
  const std::string path = testing::sample_job_copy(dir);
  if (path.empty()) GTEST_SKIP() << "no sample job";
  auto file = platform::open_exclusive_read(path);
  ASSERT_TRUE(file.ok());
  SliceReader r(file.value());
  SliceHeader h;
  HeaderFieldPositions p;
  read_slice_header(r, h, p);
  ASSERT_EQ(h.layer_count, 426);
  EXPECT_EQ(h.layer_area_offset, 195477);
  EXPECT_EQ(h.bottom_exposure, 35.0f);
  EXPECT_EQ(h.normal_exposure, 2.5f);
  EXPECT_EQ(h.bottom_layer_count, 2);
  EXPECT_EQ(h.transition_layer_count, 5);
  EXPECT_EQ(h.print_time, 4246);
  LayerTable layers;
  std::vector<float> preview;
  read_layer_table(r, h.layer_count, h.layer_area_offset, layers, preview);
  ASSERT_EQ(layers.size(), 426u);
  // Two bottom layers at 35 s, then five transition layers, each 4.0625 s below the one before (35
  // − 4.0625 = 30.9375), then 2.5 s.
  const float want[] = {35, 35, 30.9375f, 26.875f, 22.8125f, 18.75f, 14.6875f, 2.5f};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(layers[i].exposure, want[i]) << i;
  EXPECT_EQ(layers[425].exposure, 2.5f);
  // Every record's image data starts with 0x55 and the records tile the file exactly.
  std::int64_t end = layers[425].exposure_pos - 10;
  (void)file.value().close();  // on Windows nobody else may read a file opened without sharing
  Bytes bytes = testing::read_file(path);
  ASSERT_FALSE(bytes.empty());
  // Each record's image data begins 70 bytes after the start of the record.
  for (const LayerInfo& l : layers) EXPECT_EQ(bytes[l.exposure_pos - 10 + 70], 0x55);
  std::uint32_t last_length = testing::get_u32_be(bytes, static_cast<std::size_t>(end + 66));
  // The last image length is read at record start + 66. The record start plus 72, plus that
  // length, plus 11 bytes must equal the file size, so nothing lies between or after the records.
  EXPECT_EQ(end + 72 + last_length + 11, static_cast<std::int64_t>(bytes.size()));
}

}  // namespace
}  // namespace lumaskop
