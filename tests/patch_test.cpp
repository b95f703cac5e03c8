// The patch command: the backup, the read-only question, the bytes written into the slice
// file, the print-time arithmetic, and every failure path through the platform's fault seam.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "app/commands.h"
#include "common/messages.h"
#include "output/patch.h"
#include "platform/faults.h"
#include "platform/file.h"
#include "support/env_guard.h"
#include "support/float_expect.h"
#include "support/goo_builder.h"
#include "support/lock_holder.h"
#include "support/sample_job.h"
#include "support/scripted_window.h"
#include "support/system.h"

namespace lumaskop {
namespace {

using platform::faults::Op;
using testing::Bytes;
using testing::GooFixture;
using testing::ScriptedWindow;
using testing::TempDir;

// Infinity and NaN for the sum and exposure cases of the print-time arithmetic.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// The ceiling the patched print time is clamped to; the cases with an infinite or huge rise expect
// exactly this value.
constexpr std::int32_t kMaxTime = std::numeric_limits<std::int32_t>::max();

// Where the fixture writer puts the five header fields.
constexpr std::size_t kNormalExposurePos = 195336;
constexpr std::size_t kBottomExposurePos = 195369;
constexpr std::size_t kAdvanceModePos = 195445;
constexpr std::size_t kPrintTimePos = 195446;
constexpr std::size_t kTransitionPos = 195475;
// Not one of the five patched fields: the refusal test places a lone layer's exposure field here
// to show that a layer may not overlap the header.
constexpr std::int32_t kLayerCountPos = 195310;

// The body of the success message; the tests append the backup path to it, so its wording must
// match the command's text character for character.
const std::string kDoneText =
    "Belichtungszeiten wurden in die Datei geschrieben (inkl. Header-Abgleich).\n"
    "advance_mode wurde auf 1 gesetzt, damit der Drucker die Pro-Schicht-Werte\n"
    "tatsaechlich verwendet (statt sie aus Bottom/Common/Transition selbst zu berechnen).\n"
    "\n"
    "Backup der Originaldatei:\n";
// The yes/no question asked before the read-only attribute is cleared; it names no path.
const std::string kReadOnlyText =
    "Die Datei ist schreibgeschuetzt (Read-Only-Attribut).\n"
    "Schreibschutz jetzt entfernen und fortfahren?";

// Expected text when the slice file cannot be opened for writing after the backup exists; the code
// goes through msg::os_error_piece, so the OS part matches whatever the platform formats, and the
// backup path closes the text.
std::string open_failed_text(const std::string& path, int code, const std::string& backup) {
  return "Datei konnte nicht zum Schreiben geoeffnet werden:\n" + path + msg::os_error_piece(code) +
         "\n\nMoegliche Ursachen: Datei ist gerade in einem anderen Programm\n"
         "geoeffnet (z.B. SatelLite) oder gesperrt (Virenscanner/Cloud-Sync).\n"
         "Ein Backup liegt bereits sicher unter:\n" +
         backup;
}

// Expected text when the backup cannot be made; it names neither the slice file nor a backup,
// since none exists yet.
std::string backup_failed_text(int code) {
  return "Backup konnte nicht angelegt werden - Patch wird abgebrochen." +
         msg::os_error_piece(code);
}

// Expected text for a failed write; restored picks the sentence saying the old values were put
// back, false the one telling the user to replace the file by the backup.
std::string write_failed_text(const std::string& path, int code, bool restored,
                              const std::string& backup) {
  return "Datei konnte nicht vollstaendig geschrieben werden:\n" + path +
         msg::os_error_piece(code) + "\n\n" +
         (restored ? "Die urspruenglichen Werte wurden wiederhergestellt, die Datei ist "
                     "unveraendert."
                   : "Die urspruenglichen Werte konnten NICHT wiederhergestellt werden - die "
                     "Datei ist\nmoeglicherweise beschaedigt. Bitte die Datei durch das Backup "
                     "ersetzen.") +
         "\nBackup der Originaldatei:\n" + backup;
}

// Expected text when the bytes on disk no longer match the loaded state; a backup path is part of
// it, because the copy exists by then.
std::string changed_text(const std::string& path, const std::string& backup) {
  return "Die Datei wurde seit dem Laden veraendert:\n" + path +
         "\n\nEs wurde nichts geschrieben. Bitte die Datei neu laden und die Kurve erneut "
         "berechnen.\nEin Backup liegt unter:\n" +
         backup;
}

// Expected text when the file at the path is no longer the loaded one; an empty backup selects the
// no-backup sentence. The tests that call it are compiled on non-Windows builds only, so the
// attribute keeps the unused function quiet on Windows.
[[maybe_unused]] std::string replaced_text(const std::string& path, const std::string& backup) {
  return "Die Datei wurde von einem anderen Programm ersetzt oder veraendert:\n" + path +
         "\n\nDie Datei unter diesem Pfad wurde NICHT gepatcht. Bitte die Datei neu laden und "
         "die\nKurve erneut berechnen.\n" +
         (backup.empty() ? "Es wurde kein Backup angelegt."
                         : "Ein Backup der geladenen Datei liegt unter:\n" + backup);
}

// Expected text when another program cut the file during the writes: the values were put back, but
// the file is incomplete.
[[maybe_unused]] std::string shortened_text(const std::string& path, const std::string& backup) {
  return "Die Datei wurde waehrend des Schreibens von einem anderen Programm gekuerzt:\n" + path +
         "\n\nDie urspruenglichen Werte wurden wiederhergestellt, die Datei ist aber\nnicht "
         "mehr vollstaendig. Bitte die Datei durch das Backup ersetzen.\nBackup der "
         "Originaldatei:\n" +
         backup;
}

// Bit pattern of a float, so comparisons tell -0 from +0 and match a NaN with itself; bits(-0.0f)
// is 0x80000000, for example.
std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// What a patch is allowed to have changed, seen from the loaded state.
struct Loaded {
  // Kept as bit patterns so the defaulted == below compares exactly: a NaN exposure equals itself
  // and -0 differs from 0.
  std::vector<std::uint32_t> exposures;
  std::uint32_t bottom_exposure = 0;
  std::uint32_t normal_exposure = 0;
  std::int32_t print_time = 0;
  std::int16_t transition_layer_count = 0;
  std::uint8_t advance_mode = 0;
  bool operator==(const Loaded&) const = default;
};

// Snapshot of every value a patch may change in the state; a test takes it before a patch and
// compares after, to show that a refused or failed patch left the state as loaded.
Loaded loaded_values(const AppState& s) {
  Loaded l;
  for (const LayerInfo& layer : s.layers) l.exposures.push_back(bits(layer.exposure));
  l.bottom_exposure = bits(s.header.bottom_exposure);
  l.normal_exposure = bits(s.header.normal_exposure);
  l.print_time = s.header.print_time;
  l.transition_layer_count = s.header.transition_layer_count;
  l.advance_mode = s.header.advance_mode;
  return l;
}

// The fixture's file with the preview and header values put in where the fixture writer
// placed the fields, in the order the patch writes them.
Bytes expected_file(const GooFixture& f, const Bytes& before, const std::vector<float>& preview,
                    float bottom, std::int32_t print_time) {
  // Starts from the given bytes, so every byte the patch must not touch, image data included,
  // carries over unchanged.
  Bytes b = before;
  for (std::size_t i = 0; i < preview.size(); ++i) {
    // The exposure float sits 10 bytes into each layer record, big-endian, in the fixture writer's
    // layout.
    testing::put_f32_be(b, static_cast<std::size_t>(f.record_offset(i)) + 10, preview[i]);
  }
  // The bottom value comes from the caller because it depends on the bottom layer count: with the
  // fixture's two bottom layers it is preview[1].
  testing::put_f32_be(b, kBottomExposurePos, bottom);
  // The normal exposure takes the last layer's new value.
  testing::put_f32_be(b, kNormalExposurePos, preview.back());
  testing::put_u32_be(b, kPrintTimePos, static_cast<std::uint32_t>(print_time));
  // The transition count goes to 0 and advance mode to 1, matching what the success message tells
  // the user.
  testing::put_u16_be(b, kTransitionPos, 0);
  testing::put_u8(b, kAdvanceModePos, 1);
  return b;
}

// Five layers with distinct image sizes and contents, two bottom layers.
GooFixture five_layers() {
  GooFixture f;
  f.layers = testing::uniform_layers(5, 2.5f);
  // Two layers at 35 s and three at 2.5 s give an old exposure sum of 77.5, the base of the
  // print-time numbers in the tests below.
  f.layers[0].exposure = 35.0f;
  f.layers[1].exposure = 35.0f;
  for (std::size_t i = 0; i < 5; ++i) {
    // Image lengths 40, 53, 66, 79, 92 and fills 0x30 to 0x34 make each record's bytes distinct,
    // so a write landing in the wrong record shows in a byte compare.
    f.layers[i].image_length = static_cast<std::uint32_t>(40 + 13 * i);
    f.layers[i].image_fill = static_cast<std::uint8_t>(0x30 + i);
  }
  return f;
}

// The same with records so far apart that no two fields share a block write.
GooFixture five_layers_far_apart() {
  GooFixture f = five_layers();
  // Only the first four images grow, to 5000 bytes and more; the exposure fields of consecutive
  // records then lie over 5000 bytes apart, while the last record keeps its 92-byte image.
  for (std::size_t i = 0; i < 4; ++i)
    f.layers[i].image_length = 5000 + 13 * static_cast<std::uint32_t>(i);
  return f;
}

// Each test gets a temp folder with profile and jobs; USERPROFILE points at profile, so a default
// backup lands in profile/Downloads, which the refused cases check was never created.
class PatchCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing::make_dir(dir_.file("profile")));
    ASSERT_TRUE(testing::make_dir(dir_.file("jobs")));
    env_.set("USERPROFILE", dir_.file("profile"));
  }
  // Clearing the injected faults after every test keeps a fault armed by a test that stopped early
  // out of the tests after it.
  void TearDown() override { platform::faults::reset(); }

  // Writes f as jobs/<name>, loads it and sets preview as the computed curve.
  void load(const GooFixture& f, const std::vector<float>& preview,
            const std::string& name = "model.goo") {
    fixture_ = f;
    path_ = dir_.file("jobs/" + name);
    original_ = f.bytes();
    testing::write_file(path_, original_);
    // A fresh state, so nothing from an earlier load in the same test (several tests loop over
    // load) carries into this one.
    state_ = AppState{};
    ASSERT_TRUE(open_slice_path(state_, window_, path_).done);
    // The preview must have one value per loaded layer; only then does it replace the computed
    // curve and get marked valid.
    ASSERT_EQ(state_.preview.size(), preview.size());
    state_.preview = preview;
    state_.preview_valid = true;
    // Forgets the load's own messages and views, so each test's expectations see only what the
    // patch shows.
    window_.clear_record();
  }

  CommandOutcome patch() { return WritePatch(state_, window_, options_); }
  Bytes file() const { return testing::read_file(path_); }
  // The default backup name: the job's stem plus _backup_n, numbered from 1; tests that load other
  // names build their own path.
  std::string backup(int n) const {
    return dir_.file("profile/Downloads/model_backup_" + std::to_string(n) + ".goo");
  }

  // The state of a fresh load of the file equals the values in state_.
  void expect_state_matches_file() {
    // A second, independent load of the written file: if the patch updated state_ to anything but
    // what landed on disk, the snapshots differ.
    AppState fresh;
    ScriptedWindow w;
    ASSERT_TRUE(open_slice_path(fresh, w, path_).done);
    EXPECT_TRUE(loaded_values(fresh) == loaded_values(state_));
  }

  TempDir dir_;
  testing::EnvGuard env_;
  GooFixture fixture_;
  std::string path_;
  Bytes original_;
  AppState state_;
  ScriptedWindow window_;
  CommandOptions options_;
};

TEST_F(PatchCommand, WritesEveryExposureAndTheHeaderFields) {
  const std::vector<float> preview = {30.0f, 20.5f, 0.0f, 1.5f, 3.0f};
  load(five_layers(), preview);

  CommandOutcome out = patch();

  EXPECT_TRUE(out.done);
  EXPECT_EQ(out.written_path, backup(1));
  ASSERT_EQ(window_.messages.size(), 1u);
  EXPECT_EQ(window_.messages[0].title, "Fertig");
  EXPECT_EQ(window_.messages[0].text, kDoneText + backup(1));
  EXPECT_EQ(window_.messages[0].buttons, MessageButtons::ok);
  // After the success message, the row list, summary and input views are redrawn, in this order.
  EXPECT_EQ(window_.log, (std::vector<std::string>{"message:Fertig", "rows", "summary", "inputs"}));

  // Sums 55 and 77.5: the print time falls by 22.5, rounded away from zero to 23.
  const Bytes after = file();
  // 4000 is the fixture's print time; the bottom value 20.5 is preview[1] because the fixture has
  // two bottom layers.
  EXPECT_EQ(after, expected_file(fixture_, original_, preview, 20.5f, 4000 - 23));
  // The patch writes in place: the file keeps its length.
  EXPECT_EQ(after.size(), original_.size());
  EXPECT_EQ(testing::read_file(backup(1)), original_);

  for (std::size_t i = 0; i < preview.size(); ++i) {
    EXPECT_EQ(bits(state_.layers[i].exposure), bits(preview[i])) << i;
    EXPECT_EQ(window_.rows.rows[i].value, preview[i]) << i;
  }
  EXPECT_EQ(state_.header.bottom_exposure, 20.5f);
  EXPECT_EQ(state_.header.normal_exposure, 3.0f);
  // 3977 = 4000 - 23, the same value that went into the file.
  EXPECT_EQ(state_.header.print_time, 3977);
  EXPECT_EQ(state_.header.transition_layer_count, 0);
  EXPECT_EQ(state_.header.advance_mode, 1);
  EXPECT_EQ(state_.header.bottom_layer_count, 2);
  EXPECT_TRUE(state_.preview_valid);
  EXPECT_EQ(state_.preview, preview);
  // The input fields show the new header exposures with two decimals, then "1" and the layer count
  // 5.
  EXPECT_EQ(window_.inputs.texts[0], "20.50");
  EXPECT_EQ(window_.inputs.texts[1], "3.00");
  EXPECT_EQ(window_.inputs.texts[2], "1");
  EXPECT_EQ(window_.inputs.texts[3], "5");
  expect_state_matches_file();
}

TEST_F(PatchCommand, OddValuesReachTheFileBitForBit) {
  // A negative zero is 0 s and allowed; the smallest subnormal and the largest float too.
  const std::vector<float> preview = {-0.0f, 1e-45f, 0.1f, 3.4028235e38f, 2.5f};
  load(five_layers(), preview);
  ASSERT_TRUE(patch().done);
  // The largest float makes the sum grow beyond any print time: it stops at the 32-bit top.
  EXPECT_EQ(file(), expected_file(fixture_, original_, preview, 1e-45f,
                                  std::numeric_limits<std::int32_t>::max()));
  // -0.0 is stored with its sign bit, not folded to +0; the subnormal keeps its single set bit.
  EXPECT_EQ(bits(state_.layers[0].exposure), 0x80000000u);
  EXPECT_EQ(bits(state_.layers[1].exposure), 1u);
  expect_state_matches_file();
}

// NaN, infinity or a time below 0 never reaches the file: refused before the backup.
TEST_F(PatchCommand, InvalidPreviewIsRefusedBeforeTheBackup) {
  // A quiet NaN with a nonzero payload; the expected message still reads plain NaN.
  const float payload_nan = std::bit_cast<float>(std::uint32_t{0x7FC01234});
  struct Case {
    const char* name;
    std::vector<float> preview;
    std::string want;  // "Schicht N: T s"
  };
  // Each message names the first bad layer counted from 1, with the value to two decimals: -1e-45
  // prints as -0.00 yet is refused, being below 0, while -0.0 passes the same check; in the last
  // case layer 3's -3 is named though infinity and -1 follow.
  const Case cases[] = {
      {"negative time", {1, 2, 3, -1.5f, 5}, "Schicht 4: -1.50 s"},
      {"NaN", {payload_nan, 2, 3, 4, 5}, "Schicht 1: NaN s"},
      {"plus infinity", {1, 2, 3, 4, kInf}, "Schicht 5: +Infinity s"},
      {"minus infinity", {1, 2, -kInf, 4, 5}, "Schicht 3: -Infinity s"},
      {"tiny negative", {1, -1e-45f, 3, 4, 5}, "Schicht 2: -0.00 s"},
      {"first of several", {1, 2, -3, kInf, -1}, "Schicht 3: -3.00 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(five_layers(), c.preview);
    // A full copy, so the snapshot compare below sees any change the refused patch made to the
    // state.
    const AppState before = state_;
    EXPECT_FALSE(patch().done);
    ASSERT_EQ(window_.messages.size(), 1u);
    EXPECT_EQ(window_.messages[0].title, "Fehler");
    EXPECT_EQ(window_.messages[0].text,
              "Die Vorschau enthaelt ungueltige Belichtungszeiten (" + c.want +
                  ").\nEs wurde nichts geschrieben und kein Backup angelegt.");
    EXPECT_EQ(window_.log, std::vector<std::string>{"message:Fehler"});
    EXPECT_EQ(file(), original_);
    EXPECT_TRUE(loaded_values(state_) == loaded_values(before));
    EXPECT_TRUE(state_.preview_valid);
    // A float-aware compare: the NaN case would fail a plain ==, yet the preview must be kept
    // exactly as given.
    testing::expect_same_floats(state_.preview, c.preview);
    // The Downloads folder does not even exist, so the refusal came before any backup work.
    EXPECT_EQ(platform::path_kind(dir_.file("profile/Downloads")), platform::PathKind::missing);
  }
}

TEST_F(PatchCommand, BottomExposureComesFromTheClampedBottomLayer) {
  struct Case {
    std::string name;
    std::int32_t bottom_layer_count;
    std::size_t layers;
    std::size_t want_index;
  };
  // The bottom exposure is taken from layer clamp(count, 1, layers) - 1: a count of 0 or below
  // picks index 0, 3 picks index 2, anything from 5 up picks the last layer, and a single layer is
  // always index 0.
  const Case cases[] = {
      {"zero", 0, 5, 0},
      {"negative", -3, 5, 0},
      {"lowest", std::numeric_limits<std::int32_t>::min(), 5, 0},
      {"one", 1, 5, 0},
      {"three", 3, 5, 2},
      {"all", 5, 5, 4},
      {"more than all", 99, 5, 4},
      {"largest", kMaxTime, 5, 4},
      {"single layer", 0, 1, 0},
      {"single layer, count 7", 7, 1, 0},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GooFixture f;
    f.layers = testing::uniform_layers(c.layers);
    f.bottom_layer_count = c.bottom_layer_count;
    std::vector<float> preview;
    for (std::size_t i = 0; i < c.layers; ++i) preview.push_back(10.0f + static_cast<float>(i));
    // Each case writes its own job file, so its backup numbering starts at 1 again.
    load(f, preview, "job" + std::to_string(++k) + ".goo");

    ASSERT_TRUE(patch().done);
    const Bytes after = file();
    EXPECT_EQ(testing::get_f32_be(after, kBottomExposurePos), preview[c.want_index]);
    EXPECT_EQ(testing::get_f32_be(after, kNormalExposurePos), preview.back());
    EXPECT_EQ(state_.header.bottom_exposure, preview[c.want_index]);
    EXPECT_EQ(state_.header.normal_exposure, preview.back());
    // The stored bottom layer count stays as loaded, even when it lies outside 1..layers.
    EXPECT_EQ(state_.header.bottom_layer_count, c.bottom_layer_count);
  }
}

TEST(PatchArithmetic, RoundsHalvesAwayFromZero) {
  struct Case {
    double delta;
    double want;
  };
  // Halves go away from zero; the largest double below 0.5 and its negative round to 1 and -1,
  // infinity and 1e300 pass through, and NaN gives 0.
  const Case cases[] = {
      {2.5, 3},
      {-2.5, -3},
      {0.4, 0},
      {-0.5, -1},
      {0.5, 1},
      {-0.4, 0},
      {1.49, 1},
      {-1.5, -2},
      {0, 0},
      {1e300, 1e300},
      {0.49999999999999994, 1},
      {-0.49999999999999994, -1},
      {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()},
      {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delta);
    EXPECT_EQ(round_half_away(c.delta), c.want);
  }
}

TEST(PatchArithmetic, PrintTimeStaysInsideItsRange) {
  struct Case {
    std::string name;
    std::int32_t print_time;
    float sum_new;
    float sum_old;
    std::int32_t want;
  };
  // The result is the loaded time plus the rounded difference of the sums, clamped to
  // 0..INT32_MAX: 100 + (1 - 500) would be -399 and becomes 0, a NaN or inf - inf difference
  // leaves the time as it was, and a negative loaded time with no change comes out as 0.
  const Case cases[] = {
      {"up by 2.5", 4000, 12.5f, 10.0f, 4003},
      {"down by 2.5", 4000, 7.5f, 10.0f, 3997},
      {"down by 0.4", 4000, 9.6f, 10.0f, 4000},
      {"below zero", 100, 1.0f, 500.0f, 0},
      {"exactly zero", 100, 0.0f, 100.0f, 0},
      {"infinite rise", 4000, kInf, 10.0f, kMaxTime},
      {"infinite fall", 4000, -kInf, 10.0f, 0},
      {"both infinite", 4000, kInf, kInf, 4000},
      {"not a number", 4000, kNaN, 10.0f, 4000},
      {"huge rise", 4000, 3e38f, -3e38f, kMaxTime},
      {"just below the top", kMaxTime - 3, 3.0f, 0.0f, kMaxTime},
      {"past the top", kMaxTime, 1.0f, 0.0f, kMaxTime},
      {"negative loaded time", -5, 1.0f, 1.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(patched_print_time(c.print_time, c.sum_new, c.sum_old), c.want);
  }
}

TEST(PatchPlan, LayerFieldsLieBetweenTheHeaderAndTheFileEnd) {
  constexpr std::int64_t kSize = 200000;
  struct Case {
    std::string name;
    std::int64_t pos;
    bool fits;
  };
  // The header's last byte is 195476, so a 4-byte field fits from 195477 on, and at 195473 its
  // last byte lands on the header; at kSize - 4 the field ends on the file's last byte, at kSize -
  // 3 one byte past it.
  const Case cases[] = {
      {"first byte after the header", 195477, true},
      {"last four bytes of the file", kSize - 4, true},
      {"ends on the last header byte", 195473, false},
      {"last byte on the header", 195474, false},
      {"at the start of the file", 0, false},
      {"last byte past the end", kSize - 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LayerTable layers(1);
    layers[0].exposure_pos = c.pos;
    const std::vector<float> old = {0.0f};
    const std::vector<float> preview = {1.0f};
    FieldChange change;
    change.old_values = old;
    change.new_values = preview;
    EXPECT_EQ(plan_fits(make_patch_plan(layers, change, SliceHeader{}), kSize), c.fits);
  }
}

TEST_F(PatchCommand, PrintTimeFollowsTheChangeOfTheFloatSums) {
  struct Case {
    std::string name;
    std::int32_t print_time;
    std::vector<float> old_exposures;
    std::vector<float> preview;
    std::int32_t want;
  };
  // Sums are taken in float, in layer order: 3.75 + 3.75 = 7.5 against 5 is a rise of 2.5, rounded
  // to 3; 2 x 3.4e38 overflows to infinity and clamps to the top.
  const Case cases[] = {
      {"rise by 2.5", 4000, {2.5f, 2.5f}, {3.75f, 3.75f}, 4003},
      {"fall by 2.5", 4000, {2.5f, 2.5f}, {1.25f, 1.25f}, 3997},
      {"fall below zero", 10, {35.0f, 35.0f}, {1.0f, 1.0f}, 0},
      // In float, 16777216 + 1 stays 16777216: the old total is 16777216, the new 16777218.
      {"float accumulation", 100, {16777216.0f, 1.0f, 1.0f}, {16777216.0f, 2.0f, 0.0f}, 102},
      {"infinite total", 4000, {2.5f, 2.5f}, {3.4e38f, 3.4e38f}, kMaxTime},
      {"stored time not a number", 4000, {kNaN}, {2.5f}, 4000},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GooFixture f;
    f.layers = testing::uniform_layers(c.old_exposures.size());
    for (std::size_t i = 0; i < c.old_exposures.size(); ++i)
      f.layers[i].exposure = c.old_exposures[i];
    f.print_time = c.print_time;
    load(f, c.preview, "job" + std::to_string(++k) + ".goo");
    ASSERT_TRUE(patch().done);
    EXPECT_EQ(static_cast<std::int32_t>(testing::get_u32_be(file(), kPrintTimePos)), c.want);
    EXPECT_EQ(state_.header.print_time, c.want);
  }
}

TEST_F(PatchCommand, ReadOnlyFileAsksFirst) {
  const std::vector<float> preview = {1, 2, 3, 4, 5};
  for (Answer answer : {Answer::no, Answer::yes}) {
    SCOPED_TRACE(answer == Answer::yes ? "yes" : "no");
    // A different name per answer, so the file the no case leaves read-only is not the one the yes
    // case loads.
    load(five_layers(), preview, answer == Answer::yes ? "model.goo" : "other.goo");
    ASSERT_TRUE(testing::set_read_only(path_, true));
    const Loaded before = loaded_values(state_);
    // The scripted window gives this answer to the read-only question.
    window_.yes_no_answers.push_back(answer);

    CommandOutcome out = patch();

    ASSERT_GE(window_.messages.size(), 1u);
    EXPECT_EQ(window_.messages[0].title, "Schreibgeschuetzt");
    EXPECT_EQ(window_.messages[0].text, kReadOnlyText);
    EXPECT_EQ(window_.messages[0].buttons, MessageButtons::yes_no);
#ifndef _WIN32
    // The mode is read after the patch, for the checks in each branch below.
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
#endif
    // Both answers leave a backup equal to the loaded file, so the copy exists whatever the user
    // answers.
    const std::string made = out.written_path;
    EXPECT_EQ(testing::read_file(made), original_);
    if (answer == Answer::no) {
      EXPECT_FALSE(out.done);
      EXPECT_EQ(window_.messages.size(), 1u);
      EXPECT_EQ(window_.log, (std::vector<std::string>{"message:Schreibgeschuetzt"}));
      EXPECT_EQ(file(), original_);
      EXPECT_EQ(platform::is_read_only(path_), std::optional<bool>(true));
#ifndef _WIN32
      // Refused: the mode stays 0444, with no write bit added.
      EXPECT_EQ(st.st_mode & 07777, 0444u);
#endif
      EXPECT_TRUE(loaded_values(state_) == before);
    } else {
      EXPECT_TRUE(out.done);
      ASSERT_EQ(window_.messages.size(), 2u);
      EXPECT_EQ(window_.messages[1].title, "Fertig");
      // New sum 15 against 77.5: -62.5 rounds away from zero to -63, and the bottom value 2 is
      // preview[1].
      EXPECT_EQ(file(), expected_file(fixture_, original_, preview, 2.0f, 4000 - 63));
      EXPECT_EQ(platform::is_read_only(path_), std::optional<bool>(false));
#ifndef _WIN32
      // Only the owner's write permission was added, and it stays.
      EXPECT_EQ(st.st_mode & 07777, 0644u);
#endif
    }
    window_.clear_record();
  }
}

// Enough layers for several progress reports while the fields are checked and written.
GooFixture many_layers() {
  GooFixture f;
  f.layers = testing::uniform_layers(static_cast<std::size_t>(3 * kPatchProgressStep), 2.5f);
  return f;
}

TEST_F(PatchCommand, ProgressShowsBothStepsAndOnlyTheBackupCanBeStopped) {
  const GooFixture job = many_layers();
  const std::vector<float> preview(job.layers.size(), 4.0f);
  const auto size = static_cast<std::int64_t>(job.bytes().size());
  // Progress units of the write step: every layer field and the five header fields, counted once
  // when checked and once when written.
  const std::int64_t units = 2 * (static_cast<std::int64_t>(job.layers.size()) + 5);

  // Unstopped: the backup's bytes, then the fields checked and written, each rising.
  load(job, preview);
  ScriptedWindow shown;
  ASSERT_TRUE(WritePatch(state_, shown, options_).done);
  ASSERT_EQ(shown.work_texts,
            (std::vector<std::string>{"Backup wird angelegt...",
                                      "Belichtungszeiten werden geschrieben..."}));
  // The backup step can be stopped, the write step cannot.
  EXPECT_EQ(shown.work_cancellable, (std::vector<bool>{true, false}));
  // The count of reports made before the second step began; all of them belong to the backup.
  const std::size_t backup_reports = shown.work_begun_after[1];
  ASSERT_GE(backup_reports, 1u);
  // The backup's last report is the job's full size in bytes.
  EXPECT_EQ(shown.work_done[backup_reports - 1], size);
  const std::vector<std::int64_t> writing(
      shown.work_done.begin() + static_cast<std::ptrdiff_t>(backup_reports), shown.work_done.end());
  ASSERT_GE(writing.size(), 4u);
  EXPECT_TRUE(std::is_sorted(writing.begin(), writing.end()));
  EXPECT_LE(writing.back(), units);
  // More than half the units means the write pass reported too, not only the check pass.
  EXPECT_GT(writing.back(), units / 2) << "the writes report as well as the check";
  EXPECT_GE(shown.work_ends, 1);

  struct Case {
    const char* name;
    const char* job;
    int stop_at;  // the report (1-based) from which on the user asks to stop
    bool written;
  };
  // Stopping at report 1 interrupts the copy; at the last backup report the finished copy is still
  // discarded; from the first report of the write step on the request is ignored and the patch
  // completes.
  const Case cases[] = {
      {"during the copy", "copy.goo", 1, false},
      {"while the backup is flushed", "flush.goo", static_cast<int>(backup_reports), false},
      {"once the fields are checked and written", "write.goo", static_cast<int>(backup_reports) + 1,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(job, preview, c.job);
    ScriptedWindow window;
    window.stop_after_reports = c.stop_at;
    const Loaded before = loaded_values(state_);

    CommandOutcome out = WritePatch(state_, window, options_);

    EXPECT_EQ(out.done, c.written);
    EXPECT_GE(window.work_ends, 1);
    if (c.written) {
      EXPECT_EQ(window.log.at(0), "message:Fertig");
      EXPECT_EQ(bits(state_.layers.back().exposure), bits(4.0f));
      EXPECT_EQ(testing::read_file(out.written_path), original_);
      continue;
    }
    // Stopped: no message, no view, no backup, not a byte of the job changed.
    EXPECT_TRUE(window.log.empty());
    EXPECT_EQ(file(), original_);
    EXPECT_TRUE(loaded_values(state_) == before);
  }
  // Only the backups of the two patches that ran are there.
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.file("profile/Downloads")))
    left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  // model_backup_1 comes from the unstopped run above and write_backup_1 from the case that
  // completed; the stopped cases left no backup.
  EXPECT_EQ(left, (std::vector<std::string>{"model_backup_1.goo", "write_backup_1.goo"}));
}

TEST_F(PatchCommand, SecondPatchMakesANewBackupAndChangesNoByte) {
  const std::vector<float> preview = {40, 30, 20, 10, 5};
  load(five_layers(), preview);
  ASSERT_TRUE(patch().done);
  const Bytes once = file();
  const std::int32_t print_time = state_.header.print_time;
  window_.clear_record();

  // The same preview again: the file is as the state says, a new backup takes number 2, and the
  // rewrite changes no byte.
  CommandOutcome again = patch();
  EXPECT_TRUE(again.done);
  EXPECT_EQ(again.written_path, backup(2));
  EXPECT_EQ(window_.messages.at(0).text, kDoneText + backup(2));
  EXPECT_EQ(file(), once);
  EXPECT_EQ(testing::read_file(backup(1)), original_);
  EXPECT_EQ(testing::read_file(backup(2)), once);
  // Equal sums give a difference of 0, so the print time stays.
  EXPECT_EQ(state_.header.print_time, print_time);
}

TEST_F(PatchCommand, GivenOutputFolderTakesTheBackup) {
  ASSERT_TRUE(testing::make_dir(dir_.file("out")));
  // A dummy holding number 1, so the next free number, 2, is chosen and the dummy stays as it was.
  testing::write_file(dir_.file("out/model_backup_1.goo"), Bytes{1});
  options_.output_dir = dir_.file("out");
  load(five_layers(), {1, 1, 1, 1, 1});
  CommandOutcome out = patch();
  EXPECT_TRUE(out.done);
  EXPECT_EQ(out.written_path, dir_.file("out/model_backup_2.goo"));
  EXPECT_EQ(testing::read_file(dir_.file("out/model_backup_1.goo")), Bytes{1});
  EXPECT_EQ(testing::read_file(out.written_path), original_);
  // With an output folder given, Downloads is not created.
  EXPECT_EQ(platform::path_kind(dir_.file("profile/Downloads")), platform::PathKind::missing);
}

TEST_F(PatchCommand, FieldsSharingBytesEndWithTheLastValueWritten) {
  // An image length of -72 makes every record start where the first one does.
  GooFixture f = five_layers();
  load(f, {1, 1, 1, 1, 1});
  Bytes odd = original_;
  // Offset 66 of the first record holds its image length; 0xFFFFFFB8 reads as -72, cancelling the
  // 72 fixed bytes of a record.
  testing::put_u32_be(odd, static_cast<std::size_t>(f.record_offset(0)) + 66, 0xFFFFFFB8u);
  testing::write_file(path_, odd);
  original_ = odd;
  state_ = AppState{};
  ASSERT_TRUE(open_slice_path(state_, window_, path_).done);
  // After the reload, every layer's exposure position is the first record's, layer 4's included.
  ASSERT_EQ(state_.layers[4].exposure_pos, state_.layers[0].exposure_pos);
  state_.preview = {1, 2, 3, 4, 5};
  state_.preview_valid = true;

  ASSERT_TRUE(patch().done);
  Bytes want = original_;
  // Five writes to one spot leave the last value, 5.
  testing::put_f32_be(want, static_cast<std::size_t>(f.record_offset(0)) + 10, 5.0f);
  testing::put_f32_be(want, kBottomExposurePos, 2.0f);
  testing::put_f32_be(want, kNormalExposurePos, 5.0f);
  // After the reload every layer reads 35 s from the shared spot: old sum 175, new sum 15, so the
  // time falls by 160.
  testing::put_u32_be(want, kPrintTimePos, 4000 - 160);
  testing::put_u16_be(want, kTransitionPos, 0);
  testing::put_u8(want, kAdvanceModePos, 1);
  EXPECT_EQ(file(), want);

  // The state now says what the file holds: patching again is allowed and changes nothing.
  window_.clear_record();
  ASSERT_TRUE(patch().done) << (window_.messages.empty() ? "" : window_.messages[0].text);
  EXPECT_EQ(file(), want);
  EXPECT_EQ(testing::read_file(backup(2)), want);

  // A failed write puts back exactly what the file held, shared bytes included: the one
  // block of layer fields is written, then the header write fails.
  window_.clear_record();
  state_.preview = {9, 8, 7, 6, 0.5f};
  // The second write is the header write that follows the single block of layer fields.
  platform::faults::fail_nth(Op::write, 2, EIO);
  EXPECT_FALSE(patch().done);
  platform::faults::reset();
  ASSERT_EQ(window_.messages.size(), 1u);
  // Backup 3, since the two successful patches above made 1 and 2.
  EXPECT_EQ(window_.messages[0].text, write_failed_text(path_, EIO, true, backup(3)));
  // The file is back at want, the shared bytes included.
  EXPECT_EQ(file(), want);
}

TEST_F(PatchCommand, FieldsOutsideTheLayerAreaAreRefusedBeforeTheBackup) {
  // Moves the layer area so a lone layer's record starts 10 bytes before field, which puts its
  // exposure float right on that header field.
  auto on_header = [](std::int64_t field) {
    return [field](GooFixture& f) {
      f.layers.resize(1);
      f.layer_area_offset = static_cast<std::int32_t>(field - 10);
    };
  };
  struct Case {
    std::string name;
    std::function<void(GooFixture&)> shape;
    std::size_t cut;  // bytes cut off the end after the load; 0: none
  };
  const Case cases[] = {
      // The last record is 72 + 92 bytes, the closing bytes 11: 12 bytes of it stay, so its
      // exposure field (bytes 10 to 13) is cut in two.
      {"cut after the load", [](GooFixture&) {}, 11 + 164 - 12},
      {"layers beyond the end", [](GooFixture& f) { f.layer_area_offset = 400000; }, 0},
      {"layers before the start", [](GooFixture& f) { f.layer_area_offset = -1000; }, 0},
      // One layer whose exposure field lies on the header. On the layer count, the write
      // would leave a file that no longer opens.
      {"a layer on the layer count", on_header(kLayerCountPos), 0},
      {"a layer on the print time", on_header(kPrintTimePos), 0},
      {"a layer on the last header byte", on_header(195476 - 3), 0},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GooFixture f = five_layers();
    c.shape(f);
    load(f, std::vector<float>(f.layers.size(), 1.0f), "job" + std::to_string(++k) + ".goo");
    if (c.cut > 0) {
      original_.resize(original_.size() - c.cut);
      testing::write_file(path_, original_);
    }
    const Loaded before = loaded_values(state_);

    EXPECT_FALSE(patch().done);
    ASSERT_EQ(window_.messages.size(), 1u);
    EXPECT_EQ(window_.messages[0].title, "Fehler");
    EXPECT_EQ(window_.messages[0].text,
              "Die Datei ist kuerzer als erwartet oder beschaedigt: nicht alle zu schreibenden\n"
              "Felder liegen innerhalb der Datei.\n" +
                  path_ +
                  "\n\nPatch wird abgebrochen. Es wurde nichts geschrieben und kein Backup "
                  "angelegt.");
    // The file, cut or not, is left exactly as it was when the patch started.
    EXPECT_EQ(file(), original_);
    EXPECT_TRUE(loaded_values(state_) == before);
    EXPECT_EQ(platform::path_kind(dir_.file("profile/Downloads")), platform::PathKind::missing);
    window_.clear_record();
  }
}

TEST_F(PatchCommand, FileChangedSinceTheLoadIsNotWritten) {
  struct Case {
    std::string name;
    std::function<std::size_t(const GooFixture&)> pos;
    std::uint8_t value;
  };
  // Each case changes one byte the patch would check: record_offset + 13 is the last byte of an
  // exposure float, kPrintTimePos + 3 the last byte of the print time.
  const Case cases[] = {
      {"an exposure", [](const GooFixture& f) { return f.record_offset(3) + 13; }, 0x01},
      {"the first exposure", [](const GooFixture& f) { return f.record_offset(0) + 10; }, 0x41},
      {"the last exposure", [](const GooFixture& f) { return f.record_offset(4) + 13; }, 0x02},
      {"the print time", [](const GooFixture&) { return kPrintTimePos + 3; }, 0x77},
      {"the advance mode", [](const GooFixture&) { return kAdvanceModePos; }, 1},
      {"the transition count", [](const GooFixture&) { return kTransitionPos; }, 0x10},
  };
  // Close records are read back in one block, records far apart one by one.
  GooFixture spread = five_layers();
  // Layers 1 to 3 get images of 7000, 8000 and 9000 bytes.
  for (std::size_t i = 1; i < 4; ++i) spread.layers[i].image_length = 6000 + 1000 * i;
  int k = 0;
  for (const GooFixture& f : {five_layers(), spread}) {
    for (const Case& c : cases) {
      // Only the spread layout has a layer-1 image above 4096 bytes, which labels the case.
      SCOPED_TRACE(c.name + (f.layers[1].image_length > 4096 ? ", far apart" : ", close"));
      load(f, {1, 2, 3, 4, 5}, "job" + std::to_string(++k) + ".goo");
      Bytes changed = original_;
      // The change is made on disk after the load, so the state still holds the loaded values.
      changed[c.pos(f)] = c.value;
      testing::write_file(path_, changed);
      const Loaded before = loaded_values(state_);

      CommandOutcome out = patch();
      EXPECT_FALSE(out.done);
      ASSERT_EQ(window_.messages.size(), 1u);
      EXPECT_EQ(window_.messages[0].title, "Fehler");
      // written_path carries the backup path even on failure, and the message names it.
      EXPECT_EQ(window_.messages[0].text, changed_text(path_, out.written_path));
      EXPECT_EQ(window_.log, (std::vector<std::string>{"message:Fehler"}));
      EXPECT_EQ(file(), changed);
      // The backup copies the file as it is now, changed byte included.
      EXPECT_EQ(testing::read_file(out.written_path), changed);
      EXPECT_TRUE(loaded_values(state_) == before);
      window_.clear_record();
    }
    // Unchanged, the same layout goes through.
    load(f, {1, 2, 3, 4, 5}, "job" + std::to_string(++k) + ".goo");
    EXPECT_TRUE(patch().done);
    window_.clear_record();
  }
}

TEST_F(PatchCommand, FileHeldByAnotherOpenerIsNotTouched) {
  load(five_layers(), {1, 2, 3, 4, 5});
  // Another opener holding the file exclusively for reading.
  auto held = platform::open_exclusive_read(path_);
  ASSERT_TRUE(held.ok());
  EXPECT_FALSE(patch().done);
  ASSERT_EQ(window_.messages.size(), 1u);
  // The copy fails first, with the platform's code for a file held elsewhere, so no backup exists.
  EXPECT_EQ(window_.messages[0].text, backup_failed_text(testing::kOsCodes.held_elsewhere));
  (void)held.value().close();
  EXPECT_EQ(file(), original_);
  EXPECT_EQ(platform::path_kind(backup(1)), platform::PathKind::missing);
}

#ifndef _WIN32  // POSIX record locks; Windows refuses every other opener by share mode
TEST_F(PatchCommand, OtherProgramsRecordLocksAreHonoured) {
  struct Case {
    std::string name;
    bool write_lock;
    bool backup_made;
    // The whole message text, given the slice file's and the backup's path.
    std::function<std::string(const std::string&, const std::string&)> text;
  };
  const Case cases[] = {
      // A writer's lock keeps even the backup from copying a file that is being written.
      {"write lock (lockf)", true, false,
       [](const std::string&, const std::string&) { return backup_failed_text(EWOULDBLOCK); }},
      // A reader's lock allows the copy, but not the open for writing.
      {"read lock (fcntl)", false, true,
       [](const std::string& p, const std::string& b) {
         return open_failed_text(p, EWOULDBLOCK, b);
       }},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(five_layers(), {1, 2, 3, 4, 5}, "job" + std::to_string(++k) + ".goo");
    const std::string made =
        dir_.file("profile/Downloads/job" + std::to_string(k) + "_backup_1.goo");
    // The lock stays held until release() below.
    testing::RecordLockHolder holder(path_, c.write_lock);
    ASSERT_TRUE(holder.held());

    EXPECT_FALSE(patch().done);
    ASSERT_EQ(window_.messages.size(), 1u);
    EXPECT_EQ(window_.messages[0].text, c.text(path_, made));
    EXPECT_EQ(file(), original_);
    EXPECT_EQ(platform::path_kind(made),
              c.backup_made ? platform::PathKind::file : platform::PathKind::missing);
    // A write lock also stops a plain load: the read open fails with the same OS error piece the
    // stress test looks for.
    if (c.write_lock) {
      AppState other;
      ScriptedWindow w;
      EXPECT_FALSE(open_slice_path(other, w, path_).done);
      ASSERT_EQ(w.messages.size(), 1u);
      EXPECT_EQ(w.messages[0].text.rfind("Datei konnte nicht zum Lesen geoeffnet werden:\n" +
                                             path_ + msg::os_error_piece(11),
                                         0),
                0u);
    }

    // The lock was the only obstacle.
    holder.release();
    window_.clear_record();
    EXPECT_TRUE(patch().done);
    window_.clear_record();
  }
}
#endif

#ifndef _WIN32  // hard links and rename over an existing name
TEST_F(PatchCommand, FileReplacedByAnotherProgramIsNeverReportedAsPatched) {
  // Another program saves the way editors and sync clients do: a new file, here with the
  // very same bytes, renamed over the path. A second name keeps the loaded file reachable.
  struct Case {
    std::string name;
    Op op;  // the replacement happens right before the first call of op
    bool backup_made;
  };
  const Case cases[] = {
      {"before the backup", Op::copy, false},
      {"between the backup and the open for writing", Op::open_update, true},
      // The writes went to the loaded file, which no longer is the one at the path.
      {"after the writes, before the flush", Op::sync, true},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "job" + std::to_string(++k);
    load(five_layers(), {9, 8, 7, 6, 5}, name + ".goo");
    const std::string kept = dir_.file("jobs/" + name + "_kept.goo");
    // A hard link to the loaded file: after the rename it stays readable under kept, to check that
    // nothing written into it remains.
    ASSERT_EQ(::link(path_.c_str(), kept.c_str()), 0);
    const Loaded before = loaded_values(state_);
    // The replacement runs inside the patch, right before the first call of c.op.
    platform::faults::run_before(c.op, 1, [&] {
      testing::write_file(path_ + ".new", original_);
      ASSERT_EQ(::rename((path_ + ".new").c_str(), path_.c_str()), 0);
    });

    CommandOutcome out = patch();
    platform::faults::reset();

    const std::string made = dir_.file("profile/Downloads/" + name + "_backup_1.goo");
    EXPECT_FALSE(out.done);
    ASSERT_EQ(window_.messages.size(), 1u);
    EXPECT_EQ(window_.messages[0].title, "Fehler");
    EXPECT_EQ(window_.messages[0].text, replaced_text(path_, c.backup_made ? made : ""));
    EXPECT_EQ(window_.log, (std::vector<std::string>{"message:Fehler"}));
    // The replacement carries the original bytes and is not patched.
    EXPECT_EQ(file(), original_);
    // The loaded file, now reachable only as kept, also holds the original bytes; in the last case
    // the writes it received were put back.
    EXPECT_EQ(testing::read_file(kept), original_);
    if (c.backup_made) {
      EXPECT_EQ(testing::read_file(made), original_);
    } else {
      EXPECT_EQ(platform::path_kind(made), platform::PathKind::missing);
    }
    EXPECT_TRUE(loaded_values(state_) == before);
    window_.clear_record();
  }
}
#endif

#ifndef _WIN32  // on Windows nobody can open the file while the patch holds it
TEST_F(PatchCommand, FileCutWhileWrittenIsPutBackAndReported) {
  // A writer that ignores every lock cuts the file in the middle of the layers while the
  // patch writes: either the fields written behind the new end or the new end itself show
  // in the size check after the flush, or reading a block of close fields again comes short.
  struct Case {
    std::string name;
    bool far_apart;
    Op op;  // the cut happens right before the n-th call of op
    int nth;
  };
  const Case cases[] = {
      {"far apart, before the first write", true, Op::write, 1},
      {"far apart, before the flush", true, Op::sync, 1},
      {"close, before the block write", false, Op::write, 1},
      {"close, before the block is read again", false, Op::read, 2},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "job" + std::to_string(++k);
    load(c.far_apart ? five_layers_far_apart() : five_layers(), {9, 8, 7, 6, 5}, name + ".goo");
    const Loaded before = loaded_values(state_);
    // The cut point is the start of layer 2's record, so layers 2 to 4 lie past the new end.
    const auto cut = static_cast<std::size_t>(fixture_.record_offset(2));
    // Runs right before the nth call of c.op, while the patch has the file open.
    platform::faults::run_before(
        c.op, c.nth, [&] { ASSERT_EQ(::truncate(path_.c_str(), static_cast<off_t>(cut)), 0); });

    CommandOutcome out = patch();
    platform::faults::reset();

    const std::string made = dir_.file("profile/Downloads/" + name + "_backup_1.goo");
    EXPECT_FALSE(out.done);
    ASSERT_EQ(window_.messages.size(), 1u);
    EXPECT_EQ(window_.messages[0].text, shortened_text(path_, made));
    EXPECT_TRUE(loaded_values(state_) == before);
    EXPECT_EQ(testing::read_file(made), original_);

    // Nothing of the patch is left: the bytes before the cut are the old ones, and so is
    // every field that lies in what is there now.
    const Bytes after = file();
    ASSERT_GE(after.size(), cut);
    // The file stays shorter than the original: the values are put back, but the file does not
    // regain its length.
    ASSERT_LT(after.size(), original_.size());
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(cut),
                           original_.begin()));
    for (std::size_t i = 0; i < 5; ++i) {
      const auto pos = static_cast<std::size_t>(fixture_.record_offset(i)) + 10;
      // Fields past the current end cannot be compared.
      if (pos + 4 > after.size()) continue;
      EXPECT_EQ(testing::get_u32_be(after, pos), testing::get_u32_be(original_, pos)) << i;
    }
    window_.clear_record();
  }
}
#endif

TEST_F(PatchCommand, FailuresNeverReportSuccessAndPutTheFileBack) {
  struct Fault {
    Op op;
    int nth;
    // true: the op fails from the nth call on; false: only the nth call fails.
    bool from_then_on;
  };
  // What the slice file holds after the failed patch.
  enum class Left { original, first_two_written, all_written };
  struct Case {
    std::string name;
    std::vector<Fault> faults;
    int code;
    bool backup_left;
    Left file;
    // The whole message text, given the slice file's and the backup's path.
    std::function<std::string(const std::string&, const std::string&)> text;
    // Records far apart: every layer field is a write of its own, and the header fields
    // one more write after them. Else the close records make one block write and the
    // header a second one, each read again right before it is written.
    bool far_apart = true;
  };
  // Five layers: with records far apart, the header write is write number six.
  const int n = 5;
  auto restored = [](int code) {
    return [code](const std::string& p, const std::string& b) {
      return write_failed_text(p, code, true, b);
    };
  };
  auto not_restored = [](int code) {
    return [code](const std::string& p, const std::string& b) {
      return write_failed_text(p, code, false, b);
    };
  };
  const Case cases[] = {
      {"copy",
       {{Op::copy, 1, false}},
       EACCES,
       false,
       Left::original,
       [](const std::string&, const std::string&) { return backup_failed_text(EACCES); }},
      {"folder flush",
       {{Op::sync_dir, 1, false}},
       EIO,
       false,
       Left::original,
       [](const std::string&, const std::string&) { return backup_failed_text(EIO); }},
      {"open for writing",
       {{Op::open_update, 1, false}},
       EBUSY,
       true,
       Left::original,
       [](const std::string& p, const std::string& b) { return open_failed_text(p, EBUSY, b); }},
      {"read back",
       {{Op::read, 1, false}},
       EIO,
       true,
       Left::original,
       [](const std::string& p, const std::string& b) {
         // A failed read comes before any write, so nothing needs putting back and the text says
         // nothing was written.
         return "Datei konnte vor dem Schreiben nicht gelesen werden:\n" + p +
                msg::os_error_piece(EIO) +
                "\n\nEs wurde nichts geschrieben.\nEin Backup liegt "
                "unter:\n" +
                b;
       }},
      {"first write", {{Op::write, 1, false}}, EIO, true, Left::original, restored(EIO)},
      {"third write", {{Op::write, 3, false}}, ENOSPC, true, Left::original, restored(ENOSPC)},
      {"the header write, after every layer",
       {{Op::write, n + 1, false}},
       EIO,
       true,
       Left::original,
       restored(EIO)},
      {"the block of close layers",
       {{Op::write, 1, false}},
       EIO,
       true,
       Left::original,
       restored(EIO),
       false},
      {"the header write after the block",
       {{Op::write, 2, false}},
       ENOSPC,
       true,
       Left::original,
       restored(ENOSPC),
       false},
      // The check reads everything in one block; the second read is the layer block's own.
      {"reading the block again",
       {{Op::read, 2, false}},
       EIO,
       true,
       Left::original,
       restored(EIO),
       false},
      {"flush", {{Op::sync, 1, false}}, EIO, true, Left::original, restored(EIO)},
      {"close", {{Op::close, 1, false}}, EIO, true, Left::original, restored(EIO)},
      {"every write from the third",
       {{Op::write, 3, true}},
       EIO,
       true,
       Left::first_two_written,
       not_restored(EIO)},
      {"flush and the flush after restoring",
       {{Op::sync, 1, true}},
       EIO,
       true,
       Left::original,
       not_restored(EIO)},
      // The data reached the disk before the close failed, and nothing could be put back.
      {"close, then the reopen",
       {{Op::close, 1, false}, {Op::open_update, 2, false}},
       EIO,
       true,
       Left::all_written,
       not_restored(EIO)},
  };
  const std::vector<float> preview = {9, 8, 7, 6, 5};
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(c.far_apart ? five_layers_far_apart() : five_layers(), preview,
         "job" + std::to_string(++k) + ".goo");
    const Loaded before = loaded_values(state_);
    // Each case's own job name gives its backup path, numbered 1.
    const std::string made =
        dir_.file("profile/Downloads/job" + std::to_string(k) + "_backup_1.goo");
    for (const Fault& f : c.faults) {
      if (f.from_then_on) {
        platform::faults::fail_from(f.op, f.nth, c.code);
      } else {
        platform::faults::fail_nth(f.op, f.nth, c.code);
      }
    }

    CommandOutcome out = patch();
    platform::faults::reset();

    EXPECT_FALSE(out.done);
    ASSERT_EQ(window_.messages.size(), 1u);
    EXPECT_EQ(window_.messages[0].title, "Fehler");
    EXPECT_EQ(window_.messages[0].text, c.text(path_, made));
    EXPECT_EQ(window_.log, (std::vector<std::string>{"message:Fehler"}));
    EXPECT_TRUE(loaded_values(state_) == before);
    if (c.backup_left) {
      EXPECT_EQ(testing::read_file(made), original_);
    } else {
      EXPECT_EQ(platform::path_kind(made), platform::PathKind::missing);
    }

    // The state still matches the file, so the retry passes the check; new sum 35 against 77.5
    // gives -42.5, rounded to -43, and the bottom value 8 is preview[1].
    if (c.file == Left::original) {
      EXPECT_EQ(file(), original_);
      // The state still describes the file, so the same patch goes through now.
      window_.clear_record();
      ASSERT_TRUE(patch().done);
      EXPECT_EQ(file(), expected_file(fixture_, original_, preview, 8, 4000 - 43));
    } else {
      // Close failed and the reopen for restoring failed too, so every written value stays in the
      // file.
      Bytes want = expected_file(fixture_, original_, preview, 8, 4000 - 43);
      // Writes 1 and 2 landed in layers 0 and 1; every write from the third on, the restoring ones
      // included, failed.
      if (c.file == Left::first_two_written) {
        want = original_;
        for (std::size_t i = 0; i < 2; ++i) {
          testing::put_f32_be(want, static_cast<std::size_t>(fixture_.record_offset(i)) + 10,
                              preview[i]);
        }
      }
      EXPECT_EQ(file(), want);
      // The state no longer matches the file: a new try writes nothing.
      window_.clear_record();
      // The retry compares the file against the loaded state, finds the written bytes and refuses.
      EXPECT_FALSE(patch().done);
      EXPECT_EQ(window_.messages.at(0).text.rfind("Die Datei wurde seit dem Laden veraendert:", 0),
                0u);
      EXPECT_EQ(file(), want);
    }
    window_.clear_record();
  }
}

TEST(SampleJobPatch, LinearCurveChangesOnlyTheExposureFields) {
  TempDir dir;
  const std::string path = testing::sample_job_copy(dir);
  // The sample job is optional; without it the test is skipped.
  if (path.empty()) GTEST_SKIP() << "no sample job";
  testing::EnvGuard env;
  ASSERT_TRUE(testing::make_dir(dir.file("profile")));
  env.set("USERPROFILE", dir.file("profile"));
  const Bytes original = testing::read_file(path);

  AppState state;
  ScriptedWindow window;
  ASSERT_TRUE(open_slice_path(state, window, path).done);
  const AppState loaded = state;
  window.inputs.curve = CurveType::Linear;
  // A linear curve from 40 s to 2.5 s; "426" matches the sample job's layer count checked below.
  window.inputs.texts = {"40", "2.5", "1", "426", "1.0"};
  ComputeCurve(state, window, window.inputs);
  ASSERT_TRUE(state.preview_valid);
  EXPECT_EQ(state.preview.front(), 40.0f);
  EXPECT_EQ(state.preview.back(), 2.5f);

  CommandOutcome out = WritePatch(state, window);
  ASSERT_TRUE(out.done);
  // The backup is a byte copy of the file as it was before the patch.
  EXPECT_EQ(testing::read_file(out.written_path), original);

  // Every byte outside the 4 x N + 15 written ones is untouched: image data, record
  // delimiters and the closing bytes all stay.
  std::set<std::int64_t> written;
  auto add = [&](std::int64_t pos, int size) {
    for (int i = 0; i < size; ++i) written.insert(pos + i);
  };
  for (const LayerInfo& l : loaded.layers) add(l.exposure_pos, 4);
  add(loaded.field_positions.bottom_exposure_pos, 4);
  add(loaded.field_positions.normal_exposure_pos, 4);
  add(loaded.field_positions.print_time_pos, 4);
  add(loaded.field_positions.transition_layer_count_pos, 2);
  add(loaded.field_positions.advance_mode_pos, 1);
  // 1719 distinct positions: 426 exposures of 4 bytes plus 4 + 4 + 4 + 2 + 1 header bytes, so no
  // two fields overlap.
  EXPECT_EQ(written.size(), 4u * 426 + 15);

  const Bytes after = testing::read_file(path);
  ASSERT_EQ(after.size(), original.size());
  std::size_t changed_outside = 0;
  // Any byte that differs must be one of the written positions.
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (after[i] != original[i] && written.count(static_cast<std::int64_t>(i)) == 0) {
      ++changed_outside;
    }
  }
  EXPECT_EQ(changed_outside, 0u);

  AppState reread;
  ScriptedWindow w2;
  ASSERT_TRUE(open_slice_path(reread, w2, path).done);
  ASSERT_EQ(reread.layer_count, 426);
  for (std::size_t i = 0; i < 426; ++i) {
    SCOPED_TRACE(i);
    // Each layer keeps its position, z, off time and pwm; only the exposure changes.
    EXPECT_EQ(bits(reread.layers[i].exposure), bits(state.preview[i]));
    EXPECT_EQ(reread.layers[i].exposure_pos, loaded.layers[i].exposure_pos);
    EXPECT_EQ(bits(reread.layers[i].z), bits(loaded.layers[i].z));
    EXPECT_EQ(bits(reread.layers[i].off_time), bits(loaded.layers[i].off_time));
    EXPECT_EQ(reread.layers[i].pwm, loaded.layers[i].pwm);
  }
  EXPECT_TRUE(loaded_values(reread) == loaded_values(state));
  EXPECT_EQ(reread.header.advance_mode, 1);
  EXPECT_EQ(reread.header.transition_layer_count, 0);
  // The print time follows the same arithmetic, from the loaded time and the two float sums.
  EXPECT_EQ(reread.header.print_time,
            patched_print_time(loaded.header.print_time, sum_f32(state.preview),
                               sum_exposures(loaded.layers)));
}

}  // namespace
}  // namespace lumaskop
