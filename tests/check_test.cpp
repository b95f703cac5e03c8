// The strict file check over GOO files built in code, each damaged in one way, and the sample.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "analysis/slice_texts.h"
#include "app/cmd_check.h"
#include "app/commands.h"
#include "common/messages.h"
#include "platform/faults.h"
#include "platform/file.h"
#include "slice/layer_image.h"
#include "support/goo_builder.h"
#include "support/sample_job.h"
#include "support/scripted_window.h"

namespace lumaskop {
namespace {

using testing::Bytes;
using testing::GooFixture;
using testing::ImageRun;
using testing::TempDir;

// The fixture's images are 8 x 4 = 32 pixels, and sound_runs adds up to exactly that: 10 + 3 + 1 +
// 4 + 14 = 32. The damage messages below name this size as "8 x 4 = 32 Pixel".
constexpr std::uint16_t kWidth = 8;
constexpr std::uint16_t kHeight = 4;

// An 8 x 4 image that uses every kind of chunk: black, grey, steps up and down (with and
// without a length byte), white.
std::vector<ImageRun> sound_runs() { return {{10, 0}, {3, 128}, {1, 130}, {4, 120}, {14, 255}}; }

// A job of three layers with sound 8 x 4 images.
GooFixture sound_job() {
  // Advance mode 1 keeps the advance-mode-zero hint out of the report, so a clean job gives the
  // single OK line. Every one of the three uniform layers gets the same encoded sound image.
  GooFixture f;
  f.width = kWidth;
  f.height = kHeight;
  f.advance_mode = 1;
  f.layers = testing::uniform_layers(3);
  for (auto& l : f.layers) l.runs = testing::encode_runs(sound_runs());
  return f;
}

// Writes the bytes to a fresh temp file and runs the strict check on an exclusive read handle. The
// handle is declared after the directory, so it is destroyed before the directory.
CheckResult check_bytes(const Bytes& bytes) {
  TempDir dir;
  testing::write_file(dir.file("job.goo"), bytes);
  auto file = platform::open_exclusive_read(dir.file("job.goo"));
  EXPECT_TRUE(file.ok());
  return check_slice_file(file.value());
}

TEST(FileCheck, SoundFixtureIsClean) {
  const GooFixture f = sound_job();
  // The encoder really used every kind of chunk.
  const Bytes runs = *f.layers[0].runs;
  // One flag per chunk kind. The top two bits of each encoded byte (runs[i] >> 6, always 0..3)
  // pick the flag.
  bool kinds[4] = {};
  for (std::size_t i = 0; i < runs.size(); ++i) kinds[runs[i] >> 6] = true;
  EXPECT_TRUE(kinds[0] && kinds[1] && kinds[2] && kinds[3]);

  // The fixture is the baseline that every damage case below starts from, so it must give no
  // problems and count all three layers.
  const CheckResult r = check_bytes(f.bytes());
  EXPECT_EQ(r.problem_count, 0);
  EXPECT_EQ(r.layers_checked, 3);
  EXPECT_FALSE(r.advance_mode_zero);
  EXPECT_EQ(check_report_text(r), "OK: 3 Schichten geprueft, keine Fehler.\n");
}

TEST(FileCheck, EachDamageNamesItsLayerAndOffset) {
  // Each case applies one damage and expects exactly one problem. The offset is a function because
  // record offsets are known only after build has reshaped the fixture.
  struct Case {
    const char* name;
    std::function<void(GooFixture&)> build;           // changes the fixture before writing
    std::function<void(GooFixture&, Bytes&)> damage;  // changes the written bytes
    CheckPlace place;
    std::int32_t layer;
    std::function<std::int64_t(const GooFixture&, const Bytes&)> offset;
    const char* words;
  };
  // rec(f, k) is where the record of 0-based layer k starts; reports call it layer k + 1. From the
  // cases: delimiter after the 70-byte head at +64, image length at +66, marker at +70, run data
  // from +71.
  auto rec = [](const GooFixture& f, std::size_t k) { return f.record_offset(k); };
  // The stored length runs from the marker through the checksum. With the marker at +70, the
  // checksum sits at +69 + length and the 0D 0A delimiter at +70 + length.
  auto length = [](const GooFixture& f, std::size_t k) {
    return std::int64_t{f.layers[k].stored_length()};
  };
  auto none = [](GooFixture&) {};
  auto keep = [](GooFixture&, Bytes&) {};
  auto runs = [](std::size_t k, std::vector<ImageRun> image) {
    return [k, image](GooFixture& f) { f.layers[k].runs = testing::encode_runs(image); };
  };
  // Pixel counts are worked examples: 10 + 21 = 31 is one short, and 10 + 3 + 20 = 33 overruns,
  // named at the third run's chunk (rec + 71 + 1 + 2). In 32 + 20, two bytes are left after a
  // complete image. The ending is 11 bytes, so a changed ending is named at size - 11 and a
  // missing one at rec(f, 3), where a fourth record would start. Header offsets follow the
  // expected messages: marker at 4, delimiter pair at 195308, layer count at 195310, resolution at
  // 195314, layer area offset at 195470.
  const Case cases[] = {
      {"bad checksum", none,
       [&](GooFixture& f, Bytes& b) { b[rec(f, 1) + 69 + length(f, 1)] ^= 0x01; },
       CheckPlace::layer, 2,
       [&](const GooFixture& f, const Bytes&) { return rec(f, 1) + 69 + length(f, 1); },
       "Pruefsumme"},
      {"bad delimiter after the layer head", none,
       [&](GooFixture& f, Bytes& b) { b[rec(f, 2) + 64] = 0; }, CheckPlace::layer, 3,
       [&](const GooFixture& f, const Bytes&) { return rec(f, 2) + 64; },
       "Trennzeichen nach dem Schichtkopf 00 0A"},
      {"bad delimiter after the image", none,
       [&](GooFixture& f, Bytes& b) { b[rec(f, 0) + 71 + length(f, 0)] = 0x0B; }, CheckPlace::layer,
       1, [&](const GooFixture& f, const Bytes&) { return rec(f, 0) + 70 + length(f, 0); },
       "Trennzeichen nach den Bilddaten 0D 0B"},
      {"wrong marker", none, [&](GooFixture& f, Bytes& b) { b[rec(f, 1) + 70] = 0x54; },
       CheckPlace::layer, 2, [&](const GooFixture& f, const Bytes&) { return rec(f, 1) + 70; },
       "beginnen mit 0x54 statt 0x55"},
      {"too few pixels", runs(1, {{10, 0}, {21, 255}}), keep, CheckPlace::layer, 2,
       [&](const GooFixture& f, const Bytes&) { return rec(f, 1) + 69 + length(f, 1); },
       "nur 31 statt 8 x 4 = 32 Pixel"},
      {"a run past the last pixel", runs(2, {{10, 0}, {3, 100}, {20, 255}}), keep,
       CheckPlace::layer, 3,
       [&](const GooFixture& f, const Bytes&) { return rec(f, 2) + 71 + 1 + 2; },
       "Bild ergibt 33 statt 8 x 4 = 32 Pixel"},
      {"a run after the complete image", runs(0, {{32, 0}, {20, 255}}), keep, CheckPlace::layer, 1,
       [&](const GooFixture& f, const Bytes&) { return rec(f, 0) + 71 + 2; },
       "es folgen noch 2 Bytes"},
      {"a step below 0", runs(0, {{10, 0}, {2, 5}, {1, 1}, {19, 255}}),
       [&](GooFixture& f, Bytes& b) {
         // Turn the step from 5 to 1 (-4) into -12, and keep the checksum right.
         const std::int64_t step = rec(f, 0) + 71 + 1 + 2;
         // Only the step byte at data index 3 changes. The checksum is redone below so that the
         // step is the single problem, named at rec + 71 + 3.
         b[step] = 0xAC;
         std::uint8_t sum = 0;
         // The checksum covers the run data from rec + 71 up to the byte before the checksum. It
         // is stored as the complement of their sum modulo 256.
         for (std::int64_t i = rec(f, 0) + 71; i < rec(f, 0) + 69 + length(f, 0); ++i) sum += b[i];
         // Writing ~sum puts back a matching checksum for the altered data.
         b[rec(f, 0) + 69 + length(f, 0)] = static_cast<std::uint8_t>(~sum);
       },
       CheckPlace::layer, 1, [&](const GooFixture& f, const Bytes&) { return rec(f, 0) + 71 + 3; },
       "Grauwert-Schritt"},
      {"data ending inside a run", none,
       [&](GooFixture& f, Bytes& b) {
         // The last chunk of layer 2's data becomes a grey chunk whose value byte is missing.
         const std::int64_t last = rec(f, 1) + 68 + length(f, 1);
         // Overwriting the last data byte with a chunk head that expects a value byte makes the
         // data end mid-run. The problem is named at that byte.
         b[last] = 0x40;
         std::uint8_t sum = 0;
         // The sum includes last, since it is still run data. The checksum goes right after it, at
         // rec + 69 + length.
         for (std::int64_t i = rec(f, 1) + 71; i <= last; ++i) sum += b[i];
         b[last + 1] = static_cast<std::uint8_t>(~sum);
       },
       CheckPlace::layer, 2,
       [&](const GooFixture& f, const Bytes&) { return rec(f, 1) + 68 + length(f, 1); },
       "mitten in einem Lauf"},
      {"file cut inside layer 3", none,
       [&](GooFixture& f, Bytes& b) { b.resize(static_cast<std::size_t>(rec(f, 2) + 75)); },
       CheckPlace::layer, 3,
       [](const GooFixture&, const Bytes& b) { return std::int64_t(b.size()); },
       "Datei endet vorzeitig"},
      {"file cut inside a layer head", none,
       [&](GooFixture& f, Bytes& b) { b.resize(static_cast<std::size_t>(rec(f, 1) + 20)); },
       CheckPlace::layer, 2,
       [](const GooFixture&, const Bytes& b) { return std::int64_t(b.size()); },
       "Datei endet im Schichtkopf, nach 20 von 70 Bytes"},
      {"bytes after the ending", none,
       [](GooFixture&, Bytes& b) {
         // The ending stays intact but is no longer last. The problem is named at the first extra
         // byte, size - 3.
         b.insert(b.end(), {1, 2, 3});
       },
       CheckPlace::ending, 0,
       [](const GooFixture&, const Bytes& b) { return std::int64_t(b.size()) - 3; },
       "3 Bytes nach der Abschlusskennung"},
      {"no ending", [](GooFixture& f) { f.trailer = false; }, keep, CheckPlace::ending, 0,
       [&](const GooFixture& f, const Bytes&) { return rec(f, 3); }, "nur 0 von 11 Bytes"},
      {"wrong ending", none, [](GooFixture&, Bytes& b) { b[b.size() - 2] = 0x51; },
       CheckPlace::ending, 0,
       [](const GooFixture&, const Bytes& b) { return std::int64_t(b.size()) - 11; },
       "00 00 00 07 00 00 00 44 4C 51 00 statt"},
      {"impossible image length",
       [](GooFixture& f) {
         // A length of 1 cannot hold an image. It is named at the length field, rec + 66, and the
         // single expected problem shows that layer 2 yields no further complaints.
         f.layers[1].image_length = 1;
         f.layers[1].runs.reset();
       },
       keep, CheckPlace::layer, 2,
       [&](const GooFixture& f, const Bytes&) { return rec(f, 1) + 66; },
       "Bilddatenlaenge 1 ist unmoeglich"},
      {"wrong header marker", none, [](GooFixture&, Bytes& b) { b[7] = 1; }, CheckPlace::header, 0,
       [](const GooFixture&, const Bytes&) { return std::int64_t{4}; },
       "Kennung 07 00 00 01 44 4C 50 00 statt"},
      {"bad header delimiter", none, [](GooFixture&, Bytes& b) { b[195309] = 0; },
       CheckPlace::header, 0, [](const GooFixture&, const Bytes&) { return std::int64_t{195308}; },
       "Trennzeichen 0D 00"},
      {"zero resolution", [](GooFixture& f) { f.height = 0; }, keep, CheckPlace::header, 0,
       [](const GooFixture&, const Bytes&) { return std::int64_t{195314}; }, "Aufloesung 8 x 0"},
      {"layer area beyond the file", [](GooFixture& f) { f.layer_area_offset = 1 << 30; }, keep,
       CheckPlace::header, 0, [](const GooFixture&, const Bytes&) { return std::int64_t{195470}; },
       "Schichtbereich-Offset 1073741824"},
      // Lengths and offsets are the unsigned numbers their 4 bytes hold.
      {"layer area offset with the top bit set", [](GooFixture& f) { f.layer_area_offset = -5; },
       keep, CheckPlace::header, 0,
       [](const GooFixture&, const Bytes&) { return std::int64_t{195470}; },
       "Schichtbereich-Offset 4294967291 liegt nicht"},
      {"image length with the top bit set", none,
       [&](GooFixture& f, Bytes& b) {
         // Read as unsigned, 0xFFFFFFFF reaches about 4 GiB past the field, beyond the file's end.
         // So the check reports a premature end at the file size, not a negative length.
         testing::put_u32_be(b, static_cast<std::size_t>(rec(f, 1) + 66), 0xFFFFFFFFu);
       },
       CheckPlace::layer, 2,
       [](const GooFixture&, const Bytes& b) { return std::int64_t(b.size()); },
       "Datei endet vorzeitig, es fehlen"},
  };
  // Each case starts from a fresh fixture. Build runs before the bytes are written and damage
  // after, and the offset is computed from the built fixture and the damaged bytes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GooFixture f = sound_job();
    c.build(f);
    Bytes b = f.bytes();
    c.damage(f, b);
    const CheckResult r = check_bytes(b);
    // ASSERT leaves the whole test on a wrong count, because problems[0] would then say nothing.
    // The full report is printed to show what was found.
    ASSERT_EQ(r.problem_count, 1) << check_report_text(r);
    const CheckProblem& p = r.problems[0];
    EXPECT_EQ(p.place, c.place);
    EXPECT_EQ(p.layer, c.layer);
    EXPECT_EQ(p.offset, c.offset(f, b));
    // The words only need to appear somewhere in the message.
    EXPECT_NE(p.what.find(c.words), std::string::npos) << p.what;
  }
}

// What the open refuses before it reads a layer is a header problem, and such a file gets no
// advance-mode hint (every job here has advance mode 0).
TEST(FileCheck, HeaderProblemsThatStopTheWalk) {
  struct Case {
    const char* name;
    std::function<void(GooFixture&)> build;
    std::function<void(Bytes&)> damage;
    // The complete first report line expected; the error total line is appended in the loop.
    std::string line;
  };
  auto none = [](GooFixture&) {};
  auto keep = [](Bytes&) {};
  // count(n) sets the header's layer count to n, unchecked by the builder.
  auto count = [](std::int32_t n) { return [n](GooFixture& f) { f.layer_count = n; }; };
  // The message for one above the maximum names 16777217, so kMaxLayerCount is 16777216.
  // 0x7FFFFFFF is the largest int32. Header length 195477 comes from the expected message.
  const Case cases[] = {
      {"shorter than the header", none, [](Bytes& b) { b.resize(1000); },
       "Header: Datei ist nur 1000 Bytes lang, kuerzer als der Header (195477 Bytes)\n"},
      {"layer count 0", count(0), keep,
       "Header: Ungueltige Schichtanzahl (0) (Byte-Offset 195310)\n"},
      {"layer count -1", count(-1), keep,
       "Header: Ungueltige Schichtanzahl (-1) (Byte-Offset 195310)\n"},
      {"layer count one above the maximum", count(kMaxLayerCount + 1), keep,
       "Header: Die Schichtanzahl im Header ist zu gross (16777217) (Byte-Offset 195310)\n"},
      {"layer count 2^31 - 1", count(0x7FFFFFFF), keep,
       "Header: Die Schichtanzahl im Header ist zu gross (2147483647) (Byte-Offset 195310)\n"},
      {"no marker", none, [](Bytes& b) { b[4] = 0; },
       "Header: Kennung 00 00 00 00 44 4C 50 00 statt 07 00 00 00 44 4C 50 00 (Byte-Offset 4)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GooFixture f = sound_job();
    // Every job here has advance mode 0. The exact report then proves that no advance-mode hint is
    // added when the walk never reached a layer.
    f.advance_mode = 0;
    c.build(f);
    Bytes b = f.bytes();
    c.damage(b);
    const CheckResult r = check_bytes(b);
    EXPECT_FALSE(r.advance_mode_zero);
    EXPECT_EQ(check_report_text(r), c.line + "FEHLER: 1 Problem gefunden.\n");
  }
}

// An exposure no printer may get, as a patch refuses to write it, is a problem of its layer.
TEST(FileCheck, InvalidExposuresAreProblems) {
  struct Case {
    const char* name;
    float exposure;
    // shown is the exposure as the report prints it.
    std::string shown;  // "" when the value is sound
  };
  // Values printed with two decimals, so -0.001 reads "-0.00" yet is refused. NaN, infinities and
  // values below zero fail. -0.0 passes because it is not below zero, and the largest finite float
  // passes.
  const Case cases[] = {
      {"NaN", std::numeric_limits<float>::quiet_NaN(), "NaN"},
      {"infinite", std::numeric_limits<float>::infinity(), "+Infinity"},
      {"minus infinite", -std::numeric_limits<float>::infinity(), "-Infinity"},
      {"negative", -2.5f, "-2.50"},
      {"a little below 0", -0.001f, "-0.00"},
      {"minus zero", -0.0f, ""},
      {"zero", 0.0f, ""},
      {"largest float", std::numeric_limits<float>::max(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GooFixture f = sound_job();
    f.layers[1].exposure = c.exposure;
    const CheckResult r = check_bytes(f.bytes());
    if (c.shown.empty()) {
      EXPECT_EQ(check_report_text(r), "OK: 3 Schichten geprueft, keine Fehler.\n");
      continue;
    }
    // The exposure field is at record offset + 10. The bad value sits in index 1, which is
    // reported as layer 2.
    EXPECT_EQ(check_report_text(r),
              "Schicht 2: ungueltige Belichtungszeit (" + c.shown + " s) (Byte-Offset " +
                  std::to_string(f.record_offset(1) + 10) + ")\nFEHLER: 1 Problem gefunden.\n");
  }
  // Each bad layer counts, and the walk goes on behind it.
  GooFixture f = sound_job();
  // Two bad layers with a sound one between them: both must be listed, in layer order, and all
  // three layers still counted.
  f.layers[0].exposure = -1;
  f.layers[2].exposure = std::numeric_limits<float>::quiet_NaN();
  const CheckResult r = check_bytes(f.bytes());
  ASSERT_EQ(r.problem_count, 2);
  EXPECT_EQ(r.problems[0].layer, 1);
  EXPECT_EQ(r.problems[1].layer, 3);
  EXPECT_EQ(r.layers_checked, 3);
}

TEST(FileCheck, CountsInTheSingular) {
  GooFixture f = sound_job();
  // One layer gives the singular "Schicht".
  f.layers.resize(1);
  EXPECT_EQ(check_report_text(check_bytes(f.bytes())), "OK: 1 Schicht geprueft, keine Fehler.\n");

  // 101 problems: one more than the report lists.
  f = sound_job();
  // 101 layers, each with its marker zeroed, give 101 problems. The report lists 100, leaving one
  // for the singular "weiteres Problem" line while the total stays plural.
  f.layers = testing::uniform_layers(101);
  for (auto& l : f.layers) l.runs = testing::encode_runs(sound_runs());
  Bytes b = f.bytes();
  for (std::size_t k = 0; k < 101; ++k) b[f.record_offset(k) + 70] = 0;
  const std::string text = check_report_text(check_bytes(b));
  EXPECT_NE(text.find("\n... und 1 weiteres Problem\nFEHLER: 101 Probleme gefunden.\n"),
            std::string::npos);
}

// A job with a V5 version text is refused by the open and is the check's only problem, whatever
// else its bytes say; every other version text is the classic layout.
TEST(GooV5, RefusedByTheOpenAndTheCheck) {
  struct Case {
    const char* name;
    std::array<std::uint8_t, 4> version;
    bool v5;
  };
  // Only V5.0, V5.1 and V5.2 are refused. v5.0, V5.x and the other texts must open as classic.
  const Case cases[] = {
      {"V5.0", {'V', '5', '.', '0'}, true},    {"V5.1", {'V', '5', '.', '1'}, true},
      {"V5.2", {'V', '5', '.', '2'}, true},    {"V3.0", {'V', '3', '.', '0'}, false},
      {"v3.0", {'v', '3', '.', '0'}, false},   {"V1.2", {'V', '1', '.', '2'}, false},
      {"four NUL bytes", {0, 0, 0, 0}, false}, {"v5.0", {'v', '5', '.', '0'}, false},
      {"V5.x", {'V', '5', '.', 'x'}, false},
  };
  TempDir dir;
  // A sound job is loaded before each open, so a refused open can be seen to leave it loaded.
  GooFixture loaded_job = sound_job();
  const std::string loaded = dir.file("loaded.goo");
  testing::write_file(loaded, loaded_job.bytes());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GooFixture f = sound_job();
    f.advance_mode = 0;
    Bytes b = f.bytes();
    // The version text occupies the first four bytes of the file.
    std::copy(c.version.begin(), c.version.end(), b.begin());
    const std::string path = dir.file("job.goo");
    testing::write_file(path, b);
    const std::string version(c.version.begin(), c.version.end());
    const std::string sentence = "Die Datei ist eine GOO-Datei der neueren Version " + version +
                                 " (zum Beispiel aus SatelLite); Lumaskop liest bisher nur das "
                                 "klassische GOO-Format";

    AppState state;
    testing::ScriptedWindow window;
    // Each case uses a fresh AppState holding the loaded job. clear_record drops the window's
    // record of that open, so only the second open's messages count.
    ASSERT_TRUE(open_slice_path(state, window, loaded).done);
    window.clear_record();
    const CommandOutcome opened = open_slice_path(state, window, path);
    testing::ScriptedWindow checked_window;
    // The check uses its own window and must show nothing there. Its findings come back in result,
    // and the file must stay byte for byte the same.
    const CheckOutcome checked = CheckSliceFile(checked_window, path);
    ASSERT_TRUE(checked.done);
    EXPECT_TRUE(checked_window.messages.empty());
    EXPECT_EQ(testing::read_file(path), b);  // nothing is written
    // Non-V5 texts open, become the current path and check clean.
    if (!c.v5) {
      EXPECT_TRUE(opened.done);
      EXPECT_EQ(state.path, path);
      EXPECT_EQ(checked.result.problem_count, 0) << check_report_text(checked.result);
      continue;
    }
    EXPECT_FALSE(opened.done);
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].title, "Fehler");
    EXPECT_EQ(window.messages[0].text,
              sentence + ":\n" + path + "\n\nDie zuvor geladene Datei bleibt geladen.");
    // After a refused open, the state still points at the loaded job with its three layers.
    EXPECT_EQ(state.path, loaded);
    EXPECT_EQ(state.layer_count, 3);
    EXPECT_EQ(check_report_text(checked.result),
              "Header: " + sentence + " (Byte-Offset 0)\nFEHLER: 1 Problem gefunden.\n");
  }

  // A V5 job's fields are little-endian: the layer count and the layer area offset read as
  // nonsense, the marker is the classic one. Only the version is named, also without a loaded
  // file; a file too short for any header is still refused for its length first.
  GooFixture f = sound_job();
  Bytes b = f.bytes();
  std::copy_n("V5.0", 4, b.begin());
  // Big-endian, these fields hold nonsense counts and offsets. The check must still report only
  // the version, not a layer count or layer area problem.
  testing::put_u32_be(b, 195310, 0xAA010000u);  // 426 layers, little-endian
  testing::put_u32_be(b, 195470, 0x95FB0200u);  // 195477, little-endian
  const std::string path = dir.file("v5.goo");
  testing::write_file(path, b);
  AppState state;
  testing::ScriptedWindow window;
  // No file was loaded before, so the message ends with the path and has no sentence about a kept
  // file.
  EXPECT_FALSE(open_slice_path(state, window, path).done);
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_EQ(window.messages[0].text,
            "Die Datei ist eine GOO-Datei der neueren Version V5.0 (zum Beispiel aus SatelLite); "
            "Lumaskop liest bisher nur das klassische GOO-Format:\n" +
                path);
  EXPECT_EQ(check_bytes(b).problem_count, 1);
  // 200 bytes is below the 195477-byte header, so the length problem is reported instead of the
  // version.
  b.resize(200);
  EXPECT_EQ(check_report_text(check_bytes(b)),
            "Header: Datei ist nur 200 Bytes lang, kuerzer als der Header (195477 Bytes)\n"
            "FEHLER: 1 Problem gefunden.\n");
}

#ifndef _WIN32  // on Windows nobody can change the file while the check holds it
// Another program (a slicer exporting the job again) cuts or extends the file while the check
// reads it; locks on Linux only bind those who ask. Whenever that happens, before any of the
// check's reads, the check reports the change instead of passing.
TEST(FileCheck, FileChangedWhileCheckedIsNeverOk) {
  // Two layers with images larger than the read window: the walk reads in several pieces.
  std::vector<ImageRun> image;
  // 60,000 runs of 20 pixels give 1,200,000 = 1500 x 800, alternating between values 200 and 100.
  for (int i = 0; i < 60'000; ++i)
    image.push_back({20, static_cast<std::uint8_t>(i % 2 ? 100 : 200)});
  GooFixture f;
  f.width = 1500;
  f.height = 800;
  f.advance_mode = 1;
  f.layers = testing::uniform_layers(2);
  for (auto& l : f.layers) l.runs = testing::encode_runs(image);
  const Bytes job = f.bytes();
  // More than 256 KiB of data past the fixture header makes the walk read in several pieces.
  ASSERT_GT(job.size(), testing::kFixtureHeaderEnd + (std::size_t{256} << 10));
  const auto size = static_cast<std::int64_t>(job.size());
  // The cut falls 1000 bytes into layer 2's record.
  const std::int64_t cut = f.record_offset(1) + 1000;

  TempDir dir;
  const std::string path = dir.file("job.goo");
  using platform::faults::Op;
  struct Case {
    const char* name;
    std::function<void()> change;
    std::int64_t least, most;  // the size the report names lies between these
  };
  // For cut and extended, the report must name exactly the new size.
  const Case cases[] = {
      {"cut", [&] { ASSERT_EQ(::truncate(path.c_str(), cut), 0); }, cut, cut},
      {"extended", [&] { ASSERT_EQ(::truncate(path.c_str(), size + 4096), 0); }, size + 4096,
       size + 4096},
      // Written again to its old length after the read that found it cut, before the check
      // asks for the size: the report names where that read found the file ending.
      {"cut and written again",
       [&] {
         // The file is cut first. A hook before the first current_size call then restores the full
         // job, so the size query sees the old length. The report must therefore name where the
         // read found the end, between cut and size - 1.
         ASSERT_EQ(::truncate(path.c_str(), cut), 0);
         platform::faults::run_before(Op::current_size, 1, [&] { testing::write_file(path, job); });
       },
       cut, size - 1},
  };
  for (const Case& c : cases) {
    // Counts the values of n at which the change actually fired.
    int reads_changed = 0;
    // n rises until the hook no longer fires, meaning the check made fewer than n reads. Each run
    // rewrites the full job and reopens it, so every n starts from the same file.
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(c.name) + " before read " + std::to_string(n));
      testing::write_file(path, job);
      auto file = platform::open_exclusive_read(path);
      ASSERT_TRUE(file.ok());
      bool changed = false;
      // The change runs just before the check's n-th read.
      platform::faults::run_before(Op::read, n, [&] {
        changed = true;
        c.change();
      });
      const CheckResult r = check_slice_file(file.value());
      // Clears every hook, including the nested current_size one, so none carries into the next
      // run.
      platform::faults::reset();
      if (!changed) break;  // the check made fewer than n reads
      ++reads_changed;
      // A change is a reported problem, not a read error.
      EXPECT_EQ(r.read_error, platform::kNoError);
      const std::string text = check_report_text(r);
      const std::string head = "Datei wurde waehrend der Pruefung veraendert (";
      const std::string tail =
          " statt " + std::to_string(size) + " Bytes).\nFEHLER: 1 Problem gefunden.\n";
      // rfind(head, 0) == 0 is a prefix test. The text must be head, a number, then tail.
      ASSERT_EQ(text.rfind(head, 0), 0u) << text;
      ASSERT_GT(text.size(), head.size() + tail.size()) << text;
      ASSERT_EQ(text.substr(text.size() - tail.size()), tail) << text;
      // stoll reads the leading digits after head and stops at " statt".
      const std::int64_t seen = std::stoll(text.substr(head.size()));
      EXPECT_GE(seen, c.least) << text;
      EXPECT_LE(seen, c.most) << text;
    }
    // At least three hooked reads per case, so the change was tried at several points of the walk.
    EXPECT_GE(reads_changed, 3) << c.name;
  }
}
#endif

TEST(FileCheck, ReportKeepsAHundredLinesAndCountsTheRest) {
  GooFixture f = sound_job();
  f.advance_mode = 0;
  f.layers = testing::uniform_layers(150);
  for (auto& l : f.layers) {
    l.runs = testing::encode_runs(sound_runs());
  }
  Bytes b = f.bytes();
  // Zeroing the marker at +70 in all 150 records gives one problem per layer.
  for (std::size_t k = 0; k < 150; ++k) b[f.record_offset(k) + 70] = 0;  // every marker wrong
  const CheckResult r = check_bytes(b);
  EXPECT_EQ(r.problem_count, 150);
  // Only kShownProblems problems are kept while the count stays 150. The lines go up to Schicht
  // 100 and no further.
  EXPECT_EQ(r.problems.size(), kShownProblems);
  const std::string text = check_report_text(r);
  EXPECT_EQ(text.rfind("Schicht 1: Bilddaten beginnen mit 0x00 statt 0x55 (Byte-Offset " +
                           std::to_string(f.record_offset(0) + 70) + ")\n",
                       0),
            0u);
  EXPECT_NE(text.find("\nSchicht 100: "), std::string::npos);
  EXPECT_EQ(text.find("Schicht 101:"), std::string::npos);
  // With advance mode 0, the hint follows the "weitere Probleme" line. The last 31 characters are
  // the total line.
  EXPECT_NE(text.find("\n... und 50 weitere Probleme\nHinweis: Advance-Modus im Header ist 0."),
            std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 31), "FEHLER: 150 Probleme gefunden.\n");
}

// An image far larger than the read window: runs that straddle the window's edges must be
// joined, and a fault behind the first window still names its own offset.
TEST(FileCheck, ImagesLargerThanTheReadWindow) {
  std::vector<ImageRun> image;
  // 150,000 runs of 20 pixels give 3,000,000 = 2000 x 1500.
  for (int i = 0; i < 150'000; ++i)
    image.push_back({20, static_cast<std::uint8_t>(i % 2 ? 100 : 200)});
  GooFixture f;
  f.width = 2000;
  f.height = 1500;
  f.advance_mode = 1;
  f.layers = testing::uniform_layers(2);
  for (auto& l : f.layers) l.runs = testing::encode_runs(image);
  // Over 400,000 encoded bytes, so runs cross many window edges.
  ASSERT_GT(f.layers[0].runs->size(), 400'000u);
  EXPECT_EQ(check_bytes(f.bytes()).problem_count, 0);

  // The last run of layer 2 one pixel longer: its chunk lies far behind the first window.
  image.back().length = 21;
  f.layers[1].runs = testing::encode_runs(image);
  const CheckResult r = check_bytes(f.bytes());
  ASSERT_EQ(r.problem_count, 1) << check_report_text(r);
  EXPECT_EQ(r.problems[0].layer, 2);
  EXPECT_EQ(r.problems[0].offset,
            f.record_offset(1) + 71 + std::int64_t(f.layers[1].runs->size()) - 3);
}

TEST(FileCheck, ByteSumMatchesAPlainSum) {
  // Sizes sit on both sides of 8 and 1024, plus zero. Byte values wrap: for i = 1, 37 + 250 = 287
  // becomes 31.
  for (std::size_t n : {0u, 1u, 7u, 8u, 9u, 1023u, 1024u, 1025u, 5000u}) {
    SCOPED_TRACE(n);
    std::vector<std::byte> bytes(n);
    unsigned plain = 0;
    for (std::size_t i = 0; i < n; ++i) {
      bytes[i] = std::byte(static_cast<std::uint8_t>(i * 37 + 250));
      plain += static_cast<std::uint8_t>(i * 37 + 250);
    }
    // The plain sum cast to uint8 is the sum modulo 256. Empty input must give 0.
    EXPECT_EQ(byte_sum(bytes), static_cast<std::uint8_t>(plain));
  }
}

TEST(FileCheck, SampleJobIsClean) {
  TempDir dir;
  const std::string sample = testing::sample_job_copy(dir);
  // An empty path means no sample is available, and the test is skipped.
  if (sample.empty()) GTEST_SKIP() << "sample job not present";
  testing::ScriptedWindow window;
  const CheckOutcome out = CheckSliceFile(window, sample);
  ASSERT_TRUE(out.done);
  EXPECT_EQ(out.result.problem_count, 0) << check_report_text(out.result);
  // The sample has 426 layers and advance mode 0, so the hint flag is set while there are no
  // problems.
  EXPECT_EQ(out.result.layers_checked, 426);
  EXPECT_TRUE(out.result.advance_mode_zero);
}

TEST(FileCheck, MissingFileIsReportedAsTheOpenReportsIt) {
  TempDir dir;
  testing::ScriptedWindow window;
  // The check is not done and shows exactly one error, worded as the open words it.
  const CheckOutcome out = CheckSliceFile(window, dir.file("gone.goo"));
  EXPECT_FALSE(out.done);
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_EQ(window.messages[0].title, "Fehler");
  // A prefix test: the message must start with the open's wording, the path and the OS error
  // piece.
  EXPECT_EQ(window.messages[0].text.rfind("Datei konnte nicht zum Lesen geoeffnet werden:\n" +
                                              dir.file("gone.goo") + msg::os_error_piece(2),
                                          0),
            0u);
}

}  // namespace
}  // namespace lumaskop
