// The gate every reading of a job passes first, and the layout description the reader, the
// walk and the check take: the open and the check judge a file's start alike, and a layout of
// another byte order is read through the same walk.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/commands.h"
#include "platform/file.h"
#include "slice/check.h"
#include "slice/goo_format.h"
#include "slice/goo_gate.h"
#include "slice/slice.h"
#include "support/goo_builder.h"
#include "support/scripted_window.h"

namespace lumaskop {
namespace {

using testing::Bytes;
using testing::GooFixture;
using testing::TempDir;

// Builds an 8 by 4 job with three layers whose images are runs of 10 pixels at 0, 6 at 128 and 16
// at 255, which add up to 32 pixels, exactly 8 times 4, so every image covers the whole layer.
GooFixture sound_job() {
  GooFixture f;
  f.width = 8;
  f.height = 4;
  f.layers = testing::uniform_layers(3);
  for (auto& l : f.layers) l.runs = testing::encode_runs({{10, 0}, {6, 128}, {16, 255}});
  return f;
}

// The check's finding for each fault of the gate.
CheckFault check_fault_of(GooStartFault fault) {
  // Maps each gate fault to the finding the check is expected to give for it, so the test can
  // compare the two verdicts.
  switch (fault) {
    case GooStartFault::too_short: return CheckFault::file_too_short;
    case GooStartFault::v5: return CheckFault::goo_v5;
    case GooStartFault::marker: return CheckFault::marker;
    case GooStartFault::layer_count_too_large: return CheckFault::layer_count_too_large;
    case GooStartFault::layer_count_invalid: return CheckFault::layer_count_invalid;
    // `none` and `unreadable` have no matching finding; the test's cases never expect
    // `unreadable`, and the caller returns early for `none`.
    case GooStartFault::none:
    case GooStartFault::unreadable: break;
  }
  // A non-fatal failure is recorded, and `file_changed` is returned only so that the caller's
  // comparison fails as well.
  ADD_FAILURE() << "no finding for this fault";
  return CheckFault::file_changed;
}

// How the open's refusal for each fault begins.
std::string open_text_of(GooStartFault fault) {
  // Gives only the start of each refusal, because the caller checks the message with a starts-with
  // test and the full text continues with details after the opening parenthesis or newline.
  switch (fault) {
    case GooStartFault::too_short: return "Die Datei ist zu kurz fuer eine GOO-Datei (";
    case GooStartFault::v5: return "Die Datei ist eine GOO-Datei der neueren Version V5.";
    case GooStartFault::marker: return "Die Datei ist keine GOO-Datei (Kennung fehlt):\n";
    case GooStartFault::layer_count_too_large: return "Die Schichtanzahl im Header ist zu gross (";
    case GooStartFault::layer_count_invalid: return "Ungueltige Schichtanzahl im Header (";
    case GooStartFault::none:
    case GooStartFault::unreadable: break;
  }
  return "?";
}

// Selects exactly the five findings that `check_fault_of` can return, so the search below finds
// the check's first finding about the start and passes over any later findings about layers.
bool is_start_fault(CheckFault fault) {
  return fault == CheckFault::file_too_short || fault == CheckFault::goo_v5 ||
         fault == CheckFault::marker || fault == CheckFault::layer_count_too_large ||
         fault == CheckFault::layer_count_invalid;
}

// Every bad start gets one verdict: the gate's, the open's refusal and the check's first
// finding about the start name the same fault, the check at the place the gate names.
TEST(GooGate, OpenAndCheckGiveTheSameVerdict) {
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    GooStartFault want;
  };
  // Overwrites the first four bytes of the job with the given version text, for example "V5.0".
  const auto version = [](const char* v) {
    return [v](Bytes& b) { std::copy_n(v, 4, b.begin()); };
  };
  // Writes `n` big-endian at byte 195310; the cases use this to set the layer count.
  const auto count = [](std::uint32_t n) {
    return [n](Bytes& b) { testing::put_u32_be(b, 195310, n); };
  };
  // Applies `a` and then `b`, in that order; for the short V5 case the version is therefore
  // written before the file is cut to 200 bytes.
  const auto both = [](std::function<void(Bytes&)> a, std::function<void(Bytes&)> b) {
    return [a, b](Bytes& bytes) {
      a(bytes);
      b(bytes);
    };
  };
  // Sets byte 11 to 0x01, which the cases expect the gate to report as a wrong marker.
  const auto marker = [](Bytes& b) { b[11] = 0x01; };
  const auto cut = [](std::size_t n) { return [n](Bytes& b) { b.resize(n); }; };
  // The cases fix an order of precedence: length comes before version, version before marker, and
  // marker before layer count. V5 with a wrong marker still gives `v5`, and a wrong marker with a
  // count of 0 still gives `marker`. The count is read as signed: 0xFFFFFFFF (-1) and 0x80000000
  // are invalid, while 0x7FFFFFFF is positive and so too large.
  const Case cases[] = {
      {"sound", [](Bytes&) {}, GooStartFault::none},
      {"empty", cut(0), GooStartFault::too_short},
      {"one byte short of the header", cut(195476), GooStartFault::too_short},
      {"short with a V5 version", both(version("V5.0"), cut(200)), GooStartFault::too_short},
      {"V5.0", version("V5.0"), GooStartFault::v5},
      {"V5.1", version("V5.1"), GooStartFault::v5},
      {"V5.2", version("V5.2"), GooStartFault::v5},
      {"V5 with a wrong marker and no layers", both(version("V5.2"), both(marker, count(0))),
       GooStartFault::v5},
      {"V3.0", version("V3.0"), GooStartFault::none},
      {"wrong marker", marker, GooStartFault::marker},
      {"all zeros", [](Bytes& b) { std::fill(b.begin(), b.end(), 0); }, GooStartFault::marker},
      {"wrong marker and no layers", both(marker, count(0)), GooStartFault::marker},
      {"layer count 0", count(0), GooStartFault::layer_count_invalid},
      {"layer count -1", count(0xFFFFFFFFu), GooStartFault::layer_count_invalid},
      {"layer count -2^31", count(0x80000000u), GooStartFault::layer_count_invalid},
      {"layer count one above the maximum", count(kMaxLayerCount + 1),
       GooStartFault::layer_count_too_large},
      {"layer count 2^31 - 1", count(0x7FFFFFFF), GooStartFault::layer_count_too_large},
  };
  // All cases share one path, and each case overwrites the file before reading it.
  TempDir dir;
  const std::string path = dir.file("job.goo");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case damages a fresh copy of the sound job, so earlier damage never carries over into a
    // later case.
    Bytes b = sound_job().bytes();
    c.damage(b);
    testing::write_file(path, b);

    auto file = platform::open_exclusive_read(path);
    // The file has to open even when its start is bad, because the refusal is expected later, from
    // the gate.
    ASSERT_TRUE(file.ok());
    SliceReader reader(file.value());
    SliceHeader header;
    HeaderFieldPositions positions;
    const GooStart start = read_goo_start(reader, file.value().size(), header, positions);
    EXPECT_EQ(start.fault, c.want);
    // Even a V5 start is reported with the classic layout.
    EXPECT_EQ(start.format, &kClassicGoo);

    const CheckFindings found = scan_slice_file(file.value());
    (void)file.value().close();
    const auto first = std::find_if(found.findings.begin(), found.findings.end(),
                                    [](const CheckFinding& f) { return is_start_fault(f.fault); });

    // Each case gets fresh state and a scripted window, so `messages` holds only this open's
    // refusals.
    AppState state;
    testing::ScriptedWindow window;
    const CommandOutcome opened = open_slice_path(state, window, path);

    // A sound start must produce no refusal and no finding of any kind, not just no start finding.
    if (c.want == GooStartFault::none) {
      EXPECT_TRUE(opened.done);
      EXPECT_TRUE(window.messages.empty());
      EXPECT_EQ(first, found.findings.end());
      EXPECT_EQ(found.finding_count, 0);
      continue;
    }
    EXPECT_FALSE(opened.done);
    ASSERT_EQ(window.messages.size(), 1u);
    // `rfind(prefix, 0) == 0` tests whether the message starts with the expected text.
    EXPECT_EQ(window.messages[0].text.rfind(open_text_of(c.want), 0), 0u)
        << window.messages[0].text;
    ASSERT_NE(first, found.findings.end());
    EXPECT_EQ(first->fault, check_fault_of(c.want));
    EXPECT_EQ(first->place, CheckPlace::header);
    // The check must name the same byte offset that the gate gives for this fault in the classic
    // layout.
    EXPECT_EQ(first->offset, goo_start_offset(c.want, kClassicGoo));
  }
}

// Numbers of either byte order, read and written through the same helpers.
TEST(GooFormat, ReadsAndWritesBothByteOrders) {
  // Each case lists the exact bytes that the three test values must be stored as in that byte
  // order.
  struct Case {
    const char* name;
    ByteOrder order;
    std::array<std::uint8_t, 4> u32_bytes;  // of 0x01020384
    std::array<std::uint8_t, 2> u16_bytes;  // of 0xA1B2
    std::array<std::uint8_t, 4> f32_bytes;  // of -2.5f (0xC0200000)
  };
  // The little-endian rows are the big-endian bytes reversed, for example 01 02 03 84 becomes 84
  // 03 02 01.
  const Case cases[] = {
      {"big-endian", ByteOrder::big, {0x01, 0x02, 0x03, 0x84}, {0xA1, 0xB2}, {0xC0, 0x20, 0, 0}},
      {"little-endian",
       ByteOrder::little,
       {0x84, 0x03, 0x02, 0x01},
       {0xB2, 0xA1},
       {0, 0, 0x20, 0xC0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One four-byte buffer is reused; the 16-bit step compares only its first two bytes.
    std::array<std::byte, 4> b{};
    store_u32(c.order, 0x01020384u, b.data());
    EXPECT_EQ(std::memcmp(b.data(), c.u32_bytes.data(), 4), 0);
    EXPECT_EQ(load_u32(c.order, b.data()), 0x01020384u);
    store_u16(c.order, 0xA1B2, b.data());
    EXPECT_EQ(std::memcmp(b.data(), c.u16_bytes.data(), 2), 0);
    EXPECT_EQ(load_u16(c.order, b.data()), 0xA1B2);
    store_f32(c.order, -2.5f, b.data());
    EXPECT_EQ(std::memcmp(b.data(), c.f32_bytes.data(), 4), 0);
    EXPECT_EQ(load_f32(c.order, b.data()), -2.5f);
  }
}

// Turns the numbers of a classic job at the layout's places into little-endian ones.
void swap_at(Bytes& b, std::int64_t pos, std::size_t size) {
  // Reversing `size` bytes of a big-endian number gives the little-endian bytes of the same value;
  // `pos + size` must lie within `b`.
  std::reverse(b.begin() + pos, b.begin() + pos + static_cast<std::int64_t>(size));
}

// A layout that differs from the classic one only in its byte order is read through the same
// header walk, record walk, image read and record check, with every value as the classic
// reading of the same job gives it.
TEST(GooFormat, ALittleEndianLayoutIsReadByTheSameWalks) {
  // Copying the classic layout and changing only `order` keeps every field offset the same, so
  // both readings look at the same places.
  GooFormat little = kClassicGoo;
  little.order = ByteOrder::little;
  GooFixture f = sound_job();
  // Distinct values in two layers make the record comparisons below able to tell layers apart.
  f.layers[1].exposure = 7.25f;
  f.layers[2].pwm = 0xFFFF;  // -1 as the table reads it
  // The fixture writes big-endian bytes; `b` is turned into the little-endian file by swapping the
  // fields below.
  const Bytes big_bytes = f.bytes();
  Bytes b = big_bytes;
  const GooHeaderLayout& h = little.header;
  // Each 4-byte header field is reversed in place; the image bytes are left untouched, so only
  // numbers change their byte order.
  for (std::int64_t pos : {h.layer_count, h.size_x, h.size_y, h.layer_thickness, h.exposure,
                           h.bottom_exposure, h.bottom_layers, h.print_time, h.layer_area_offset})
    swap_at(b, pos, 4);
  for (std::int64_t pos :
       {h.resolution_x, h.resolution_y, h.bottom_pwm, h.pwm, h.transition_layers})
    swap_at(b, pos, 2);
  const GooRecordLayout& r = little.record;
  // Each layer's record starts at `record_offset(k)`, and its fields are found at the layout's
  // offsets from that start.
  for (std::size_t k = 0; k < f.layers.size(); ++k) {
    const std::int64_t at = f.record_offset(k);
    for (std::int64_t pos : {r.z, r.exposure, r.off_time, r.image_length}) swap_at(b, at + pos, 4);
    swap_at(b, at + r.pwm, 2);
  }

  TempDir dir;
  struct Read {
    SliceHeader header;
    HeaderFieldPositions positions;
    LayerTable layers;
    std::vector<float> preview;
    std::vector<std::vector<std::byte>> images;
    std::vector<std::int64_t> findings;
  };
  // Reads one job fully through the shared walks; both calls write to the same path, so the second
  // reading replaces the first file.
  const auto read = [&](const Bytes& bytes, const GooFormat& format) {
    const std::string path = dir.file("job.goo");
    testing::write_file(path, bytes);
    auto file = platform::open_exclusive_read(path);
    EXPECT_TRUE(file.ok());
    SliceReader reader(file.value());
    Read got;
    read_slice_header(reader, got.header, got.positions, format);
    EXPECT_TRUE(read_layer_table(reader, got.header.layer_count, got.header.layer_area_offset,
                                 got.layers, got.preview, {}, format));
    for (const LayerInfo& l : got.layers) {
      got.images.emplace_back();
      EXPECT_TRUE(read_layer_image_bytes(file.value(), l, got.images.back(), format).ok());
      // The record's start is recovered as the layer's exposure position minus the layout's
      // exposure offset within a record.
      const CheckFindings checked =
          check_layer_record(file.value(), l.exposure_pos - format.record.exposure, l.layer_number,
                             got.header.resolution_x, got.header.resolution_y, format);
      // Only the number of findings per layer is kept, so a sound record counts as 0.
      got.findings.push_back(checked.finding_count);
    }
    EXPECT_EQ(reader.error(), platform::kNoError);
    return got;
  };
  // The classic reading of the unswapped bytes is the baseline that most expectations below
  // compare against.
  const Read classic = read(big_bytes, kClassicGoo);
  const Read swapped = read(b, little);
  ASSERT_EQ(swapped.layers.size(), 3u);
  EXPECT_EQ(swapped.header.layer_count, 3);
  EXPECT_EQ(swapped.header.resolution_x, 8);
  EXPECT_EQ(swapped.header.print_time, classic.header.print_time);
  EXPECT_EQ(swapped.header.bottom_exposure, classic.header.bottom_exposure);
  EXPECT_EQ(swapped.header.transition_layer_count, classic.header.transition_layer_count);
  // The positions agree because both layouts share every offset.
  EXPECT_EQ(swapped.positions.print_time_pos, classic.positions.print_time_pos);
  EXPECT_EQ(swapped.preview, classic.preview);
  // Entry 1 of the preview carries the 7.25 given to layer 1.
  EXPECT_EQ(swapped.preview[1], 7.25f);
  // The stored 0xFFFF comes back as -1, so pwm is read as a signed 16-bit value.
  EXPECT_EQ(swapped.layers[2].pwm, -1);
  EXPECT_EQ(swapped.layers[2].exposure_pos, classic.layers[2].exposure_pos);
  EXPECT_EQ(swapped.images, classic.images);
  EXPECT_EQ(swapped.findings, (std::vector<std::int64_t>{0, 0, 0}));
}

}  // namespace
}  // namespace lumaskop
