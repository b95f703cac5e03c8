// Importing a curve from a "layer,seconds" text file: line ends, fields, the range test, the
// counter in the message, the order of message and refresh, and every way the file can fail.

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/curve_import.h"
#include "app/cmd_import.h"
#include "app/commands.h"
#include "common/messages.h"
#include "model/app_state.h"
#include "platform/faults.h"
#include "platform/file.h"
#include "support/float_expect.h"
#include "support/goo_builder.h"
#include "support/scripted_window.h"
#include "support/special_files.h"
#include "support/system.h"

namespace lumaskop {
namespace {

using testing::expect_same_floats;

using testing::ScriptedWindow;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kStale = 99.0f;  // what an earlier curve left in the preview
constexpr std::int32_t kLayers = 10;

const std::string kLoadedText =
    " Schichten wurden aus der TXT-Datei uebernommen.\n"
    "Alle uebrigen Schichten behalten ihre bisherige Zeit.";

// Layer i (1-based) is stored with i + 0.5 seconds.
float stored_exposure(int layer) { return static_cast<float>(layer) + 0.5f; }

std::vector<float> stored_exposures() {
  std::vector<float> v;
  for (int l = 1; l <= kLayers; ++l) v.push_back(stored_exposure(l));
  return v;
}

// A loaded state of ten layers; with earlier_curve its preview holds a computed curve.
AppState ten_layers(bool earlier_curve) {
  AppState s;
  s.path = "/tmp/job.goo";
  s.layer_count = kLayers;
  for (int l = 1; l <= kLayers; ++l) {
    LayerInfo layer;
    layer.layer_number = l;
    layer.exposure = stored_exposure(l);
    s.layers.push_back(layer);
  }
  s.preview = earlier_curve ? std::vector<float>(kLayers, kStale) : stored_exposures();
  s.preview_valid = earlier_curve;
  s.chosen = exposure_column(s.layers, s.header);
  return s;
}

void write_text(const std::string& path, std::string_view text) {
  testing::write_file(path, testing::Bytes(text.begin(), text.end()));
}

class CurveImport : public ::testing::Test {
 protected:
  void TearDown() override { platform::faults::reset(); }

  // Writes text as the curve file, picks it in the dialog and imports it.
  bool import_text(AppState& state, std::string_view text) {
    write_text(path, text);
    window.file_answers.push_back(path);
    return import_curve_file(state, window, "");
  }

  // The single message, which must be "Kurve geladen" with the given count of layers set and
  // of lines skipped for their time, followed by more.
  void expect_loaded_message(std::int64_t count, std::int64_t invalid = 0,
                             const std::string& more = "") {
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].title, "Kurve geladen");
    std::string skipped;
    if (invalid == 1) skipped = "\n1 Zeile mit ungueltiger Zeit wurde uebersprungen.";
    if (invalid > 1) {
      skipped =
          "\n" + std::to_string(invalid) + " Zeilen mit ungueltiger Zeit wurden uebersprungen.";
    }
    EXPECT_EQ(window.messages[0].text, std::to_string(count) + " von " + std::to_string(kLayers) +
                                           kLoadedText + skipped + more);
    EXPECT_EQ(window.messages[0].buttons, MessageButtons::ok);
  }

  testing::TempDir dir;
  std::string path = dir.file("kurve.txt");
  ScriptedWindow window;
};

struct LinesCase {
  const char* name;
  std::string text;
  std::vector<std::pair<int, float>> set;  // layer, seconds
  int count;                               // distinct layers set
  int invalid = 0;        // lines naming a layer with a time that is NaN, infinite or below 0
  std::string more = "";  // the message's lines about unreadable lines and layers out of range
};

// The message's line about one unreadable line, or about count of them and the first.
std::string unreadable(int line, const std::string& quote, int count = 1) {
  const std::string first = "Zeile " + std::to_string(line) + ": \"" + quote + "\").";
  if (count == 1) return "\n1 Zeile konnte nicht gelesen werden (" + first;
  return "\n" + std::to_string(count) + " Zeilen konnten nicht gelesen werden (erste: " + first;
}

// The message's line about lines naming a layer outside the job of ten.
std::string out_of_range(int count) {
  if (count == 1) return "\n1 Zeile nennt eine Schicht ausserhalb von 1 bis 10.";
  return "\n" + std::to_string(count) + " Zeilen nennen eine Schicht ausserhalb von 1 bis 10.";
}

const std::vector<LinesCase> kLinesCases = {
    {"empty file", "", {}, 0},
    {"only unusable lines",
     "\n\n   \nabc\n0,5\n",
     {},
     0,
     0,
     unreadable(4, "abc") + out_of_range(1)},
    {"LF lines", "3,2.5\n5,4\n", {{3, 2.5f}, {5, 4}}, 2},
    {"CR LF lines", "3,2.5\r\n5,4\r\n", {{3, 2.5f}, {5, 4}}, 2},
    {"CR-only lines", "3,2.5\r5,4\r6,1", {{3, 2.5f}, {5, 4}, {6, 1}}, 3},
    {"mixed line ends and blank lines",
     "1,1\n\r2,2\r\n\r\n\n3,3\r\r4,4",
     {{1, 1}, {2, 2}, {3, 3}, {4, 4}},
     4},
    {"last line without a line end", "3,2.5\n9,0.25", {{3, 2.5f}, {9, 0.25f}}, 2},
    {"byte-order mark skipped",
     "\xEF\xBB\xBF"
     "3,2.5\n5,4\n",
     {{3, 2.5f}, {5, 4}},
     2},
    {"byte-order mark only at the very start",
     "3,1\n\xEF\xBB\xBF"
     "5,4\n",
     {{3, 1}},
     1,
     0,
     unreadable(2,
                "\xEF\xBB\xBF"
                "5,4")},
    {"byte-order mark alone", "\xEF\xBB\xBF", {}, 0},
    {"spaces around everything", "   7 ,  2.5", {{7, 2.5f}}, 1},
    {"spaces and tabs around everything", " \t7 ;\t 2,5 \t", {{7, 2.5f}}, 1},
    // As a German spreadsheet saves its cells.
    {"semicolon and decimal comma", "3;7,5\n4;2,25\n", {{3, 7.5f}, {4, 2.25f}}, 2},
    {"semicolon and decimal point", "3;7.5\n", {{3, 7.5f}}, 1},
    {"tab and decimal comma", "5\t3,5\n6\t4.5\n", {{5, 3.5f}, {6, 4.5f}}, 2},
    {"comma, then a decimal comma", "10,7,5\n", {{10, 7.5f}}, 1},
    {"a semicolon goes before a comma", "4,1;5\n", {}, 0, 0, unreadable(1, "4,1;5")},
    {"a tab goes before a comma", "4\t1,5\n", {{4, 1.5f}}, 1},
    {"later line wins, the layer counts once", "3,1\n3,2\n4,1\n3,5\n", {{3, 5}, {4, 1}}, 2},
    {"numbers outside the layers", "0,1\n-1,1\n11,1\n2147483648,1\n", {}, 0, 0, out_of_range(4)},
    {"first and last layer", "1,0.5\n10,12.75\n", {{1, 0.5f}, {10, 12.75f}}, 2},
    {"layer number keeps its low 32 bits", "4294967299,6\n", {{3, 6}}, 1},
    {"hex and binary layer numbers", "$A,1\n%11;2\n", {{10, 1}, {3, 2}}, 2},
    {"tab before the layer number", "\t4,1.5\n", {{4, 1.5f}}, 1},
    {"signs", "+4,+1.5\n", {{4, 1.5f}}, 1},
    {"negative time skipped", "4,-1.5\n", {}, 0, 1},
    {"negative zero is 0 s", "4,-0\n", {{4, -0.0f}}, 1},
    {"infinities and NaN are invalid times",
     "2,+Infinity\n3, -infinity \n4,NaN\n5,1e39\n7;inf\n8,nan(12)\n6,2\n",
     {{6, 2}},
     1,
     6},
    {"bad time keeps an earlier one", "3,1\n3,-2\n", {{3, 1}}, 1, 1},
    {"bad times outside the layers count as outside",
     "0,NaN\n11,-1\nabc,-1\n",
     {},
     0,
     0,
     unreadable(3, "abc,-1") + out_of_range(2)},
    {"exponent and digits beyond float",
     "6,2.5e-1\n7,0.1000000000000000055511151231257827\n",
     {{6, 0.25f}, {7, 0.1f}},
     2},
    {"header line", "Schicht,Zeit\n3,1\n", {{3, 1}}, 1, 0, unreadable(1, "Schicht,Zeit")},
    {"line numbers count empty lines",
     "\n\r\n3,1\r\n  \r\n3,x\r\n4,x\r\n",
     {{3, 1}},
     1,
     0,
     unreadable(5, "3,x", 2)},
    {"all at once",
     "2,1\n0,1\n12,1\nx\n4,NaN\ny\nz\n",
     {{2, 1}},
     1,
     1,
     unreadable(4, "x", 3) + out_of_range(2)},
    {"long line quoted with its first 40 characters",
     "Schicht;Belichtungszeit in Sekunden (gemessen)\n",
     {},
     0,
     0,
     unreadable(1, "Schicht;Belichtungszeit in Sekunden (gem...")},
    {"40 characters quoted whole",
     "Schicht;Belichtungszeit in Sekunden (gem\n",
     {},
     0,
     0,
     unreadable(1, "Schicht;Belichtungszeit in Sekunden (gem")},
    {"characters, not bytes",
     "Schichtnummer;Belichtungszeit f\xC3\xBCr Schichten\n",
     {},
     0,
     0,
     unreadable(1, "Schichtnummer;Belichtungszeit f\xC3\xBCr Schich...")},
};

// Lines that cannot be read, each alone in a file: none of them changes a layer.
TEST_F(CurveImport, UnreadableLines) {
  const std::vector<std::string> lines = {
      "13, 8 s", "10,7.5,255", "Schicht;Zeit", "9,",     "33, 8 s",   "7,1.25,x,y",
      "7,abc",   "8,",         "abc",          ",5",     ";",         "4;",
      "4x,1",    "4 5,1",      "$,1",          "%2,1",   "+,1",       "$A.5,1",
      "4,1,5,5", "4,1 5",      "4,1.5s",       "4,nanx", "4,infinit", "4,--1",
      "4,1e",    "4,.",        "4,0x10",       "4;1;5",  "4\t1\t5",   "1.5,4",
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    window = ScriptedWindow{};
    AppState state = ten_layers(false);
    EXPECT_TRUE(import_text(state, "  " + line + "\t\r\n"));
    expect_same_floats(state.preview, stored_exposures());
    expect_loaded_message(0, 0, unreadable(1, line));
  }
}

TEST_F(CurveImport, LinesOfTheFile) {
  for (const LinesCase& c : kLinesCases) {
    SCOPED_TRACE(c.name);
    window = ScriptedWindow{};
    AppState state = ten_layers(false);
    EXPECT_TRUE(import_text(state, c.text));
    std::vector<float> want = stored_exposures();
    for (auto [layer, seconds] : c.set) want[static_cast<std::size_t>(layer - 1)] = seconds;
    expect_same_floats(state.preview, want);
    EXPECT_TRUE(state.preview_valid);
    expect_loaded_message(c.count, c.invalid, c.more);
  }
}

// What an unreadable line's quote shows of it.
TEST(CurveLineQuote, CharactersAndReplacements) {
  struct Case {
    const char* name;
    std::string line;
    bool cut;
    std::string want;
  };
  const std::string forty(40, 'a');
  const std::string umlauts = "\xC3\xA4\xC3\xB6\xC3\xBC";  // three characters, six bytes
  const std::string replacement = "\xEF\xBF\xBD";
  const std::vector<Case> cases = {
      {"short", "abc", false, "abc"},
      {"empty", "", false, ""},
      {"40 characters", forty, false, forty},
      {"41 characters", forty + "b", false, forty + "..."},
      {"cut line", "abc", true, "abc..."},
      {"two-byte characters count once", std::string(37, 'a') + umlauts + "x", false,
       std::string(37, 'a') + umlauts + "..."},
      {"never inside a character", std::string(39, 'a') + umlauts, false,
       std::string(39, 'a') + "\xC3\xA4..."},
      {"four-byte character", "\xF0\x9F\x98\x80", false, "\xF0\x9F\x98\x80"},
      {"Latin-1 byte", "f\xFCr", false, "f" + replacement + "r"},
      {"lone continuation byte", "\x80", false, replacement},
      {"truncated sequence", "a\xE2\x82", false, "a" + replacement + replacement},
      {"overlong encoding", "\xC0\xAF", false, replacement + replacement},
      {"surrogate", "\xED\xA0\x80", false, replacement + replacement + replacement},
      {"control characters", std::string("a\0b\x1B[2Jc\x7F", 9), false,
       "a" + replacement + "b" + replacement + "[2Jc" + replacement},
      {"tab stays", "1\t2\t3", false, "1\t2\t3"},
      {"invalid bytes count as characters", std::string(41, '\xFF'), false,
       [&] {
         std::string s;
         for (int i = 0; i < 40; ++i) s += replacement;
         return s + "...";
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(quote_curve_line(c.line, c.cut), c.want);
  }
}

TEST_F(CurveImport, DialogThenMessageThenRefresh) {
  AppState state = ten_layers(true);
  EXPECT_TRUE(import_text(state, "3,1\n"));
  EXPECT_EQ(window.dialog_titles, std::vector<std::string>{"Belichtungskurve (TXT) waehlen"});
  EXPECT_EQ(window.dialog_patterns,
            std::vector<std::string>{"TXT-Dateien (*.txt)|*.txt|Alle Dateien (*.*)|*.*"});
  EXPECT_EQ(window.log, (std::vector<std::string>{"choose_file", "message:Kurve geladen", "rows"}));
  // The earlier curve is gone: layers the file does not name show their stored time.
  std::vector<float> want = stored_exposures();
  want[2] = 1;
  expect_same_floats(state.preview, want);
  ASSERT_EQ(window.rows.rows.size(), static_cast<std::size_t>(kLayers));
  EXPECT_TRUE(window.rows.preview_valid);
  EXPECT_EQ(window.rows.rows[2].preview, 1.0f);
  EXPECT_EQ(window.rows.rows[3].preview, stored_exposure(4));
}

// A file naming layers many times never reports more layers than it set.
TEST_F(CurveImport, CountIsOfDistinctLayers) {
  AppState state = ten_layers(false);
  std::string text;
  for (int i = 0; i < 12; ++i) text += "1," + std::to_string(i) + "\n2,1\n";
  EXPECT_TRUE(import_text(state, text));
  EXPECT_EQ(state.preview[0], 11.0f);
  expect_loaded_message(2);
}

TEST_F(CurveImport, CancelledDialogChangesNothing) {
  for (bool earlier_curve : {false, true}) {
    SCOPED_TRACE(earlier_curve ? "after a curve" : "without a curve");
    window = ScriptedWindow{};
    AppState state = ten_layers(earlier_curve);
    const std::vector<float> before = state.preview;
    EXPECT_FALSE(import_curve_file(state, window, ""));
    EXPECT_EQ(window.log, std::vector<std::string>{"choose_file"});
    EXPECT_TRUE(window.messages.empty());
    EXPECT_EQ(state.preview_valid, earlier_curve);
    expect_same_floats(state.preview, before);
  }
}

TEST_F(CurveImport, FileThatCannotBeOpened) {
  const std::string missing = dir.file("fehlt.txt");
  const std::string locked = dir.file("gesperrt.txt");
  write_text(locked, "3,1\n");
  struct Case {
    const char* name;
    std::string path;
    int code;
  };
  // A missing file reports 2 on every system.
  std::vector<Case> cases = {
      {"missing (typed) name", missing, 2},
      {"folder", dir.path(), testing::kOsCodes.is_directory},
      {"held by another opener", locked, testing::kOsCodes.held_elsewhere},
  };
  // Not one byte is read from a pipe or device (/dev/zero would never end).
  const std::vector<testing::NonRegularFile> special = testing::non_regular_files(dir);
  for (const auto& f : special) cases.push_back({f.name.c_str(), f.path, f.code});
  platform::Result<platform::File> holder = platform::open_exclusive_read(locked);
  ASSERT_TRUE(holder.ok());

  for (const Case& c : cases) {
    for (bool earlier_curve : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (earlier_curve ? ", after a curve" : ""));
      window = ScriptedWindow{};
      window.file_answers.push_back(c.path);
      AppState state = ten_layers(earlier_curve);
      EXPECT_FALSE(import_curve_file(state, window, ""));
      ASSERT_EQ(window.messages.size(), 1u);
      EXPECT_EQ(window.messages[0].title, "Fehler");
      EXPECT_EQ(window.messages[0].text, "TXT-Datei konnte nicht geoeffnet werden:\n" + c.path +
                                             msg::os_error_piece(c.code));
#ifdef __linux__
      // On Linux a folder is named as such.
      if (c.path == dir.path()) {
        EXPECT_TRUE(window.messages[0].text.ends_with("\n(Systemfehler 21: ist ein Ordner)"));
      }
#endif
      EXPECT_EQ(window.log, (std::vector<std::string>{"choose_file", "message:Fehler", "rows"}));
      // The preview and whether a curve is ready are exactly as before the dialog.
      expect_same_floats(state.preview,
                         earlier_curve ? std::vector<float>(kLayers, kStale) : stored_exposures());
      EXPECT_EQ(state.preview_valid, earlier_curve);
      EXPECT_EQ(window.rows.preview_valid, earlier_curve);
    }
  }
}

// A read that fails part-way must not pass for a loaded curve, nor leave half of one.
TEST_F(CurveImport, ReadErrorInTheMiddleOfTheFile) {
  // Two blocks' worth of lines, each naming layer 3 or 4.
  std::string text;
  while (text.size() < kCurveReadBlock + kCurveReadBlock / 2) text += "3,1.25\r\n4,2.75\r\n";
  for (int failing_read : {1, 2}) {
    for (bool earlier_curve : {false, true}) {
      SCOPED_TRACE("read " + std::to_string(failing_read) +
                   (earlier_curve ? ", after a curve" : ""));
      window = ScriptedWindow{};
      AppState state = ten_layers(earlier_curve);
      {
        platform::faults::Armed fault(platform::faults::Op::read, failing_read, EIO);
        EXPECT_FALSE(import_text(state, text));
      }
      ASSERT_EQ(window.messages.size(), 1u);
      EXPECT_EQ(window.messages[0].title, "Fehler");
      EXPECT_EQ(window.messages[0].text,
                "TXT-Datei konnte nicht gelesen werden:\n" + path + msg::os_error_piece(EIO));
      EXPECT_EQ(window.log, (std::vector<std::string>{"choose_file", "message:Fehler", "rows"}));
      expect_same_floats(state.preview,
                         earlier_curve ? std::vector<float>(kLayers, kStale) : stored_exposures());
      EXPECT_EQ(state.preview_valid, earlier_curve);
    }
  }
  // The file is closed again: it can be imported right after.
  window = ScriptedWindow{};
  AppState state = ten_layers(false);
  window.file_answers.push_back(path);
  EXPECT_TRUE(import_curve_file(state, window, ""));
  EXPECT_EQ(state.preview[2], 1.25f);
  EXPECT_EQ(state.preview[3], 2.75f);
}

// Lines that straddle the end of a read block, including a CR LF split between two blocks.
TEST_F(CurveImport, LinesAcrossReadBlocks) {
  const std::string payload = "3,2.5\r\n4,1.5\r5,0.5\n6,7.25";
  for (std::size_t shift = 0; shift <= payload.size(); ++shift) {
    SCOPED_TRACE("payload begins " + std::to_string(shift) + " bytes before the block end");
    window = ScriptedWindow{};
    // A filler line of spaces puts the payload where it must be.
    std::string text(kCurveReadBlock - shift - 1, ' ');
    text += '\n';
    text += payload;
    AppState state = ten_layers(false);
    EXPECT_TRUE(import_text(state, text));
    std::vector<float> want = stored_exposures();
    want[2] = 2.5f;
    want[3] = 1.5f;
    want[4] = 0.5f;
    want[5] = 7.25f;
    expect_same_floats(state.preview, want);
    expect_loaded_message(4);
  }
}

// A CR that ends a block is one line end with an LF that opens the next, and none with anything
// else; a file that ends right at a block end keeps its last line.
TEST_F(CurveImport, CarriageReturnAtTheBlockEnd) {
  struct Case {
    const char* name;
    std::string after_cr;
    std::vector<std::pair<int, float>> set;
    int count;
  };
  const std::vector<Case> cases = {
      {"CR LF split", "\n5,4\n", {{2, 3}, {5, 4}}, 2},
      {"CR alone", "5,4\n", {{2, 3}, {5, 4}}, 2},
      {"CR then CR LF", "\r\n5,4", {{2, 3}, {5, 4}}, 2},
      {"CR ends the file", "", {{2, 3}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window = ScriptedWindow{};
    std::string text(kCurveReadBlock - 5, ' ');
    text += "\n2,3\r";
    ASSERT_EQ(text.size(), kCurveReadBlock);
    text += c.after_cr;
    AppState state = ten_layers(false);
    EXPECT_TRUE(import_text(state, text));
    std::vector<float> want = stored_exposures();
    for (auto [layer, seconds] : c.set) want[static_cast<std::size_t>(layer - 1)] = seconds;
    expect_same_floats(state.preview, want);
    expect_loaded_message(c.count);
  }

  window = ScriptedWindow{};
  std::string exact(kCurveReadBlock - 6, ' ');
  exact += "\n9,4.5";
  ASSERT_EQ(exact.size(), kCurveReadBlock);
  AppState state = ten_layers(false);
  EXPECT_TRUE(import_text(state, exact));
  EXPECT_EQ(state.preview[8], 4.5f);
  expect_loaded_message(1);
}

// A line longer than 4 KiB cannot be a "layer,seconds" line: it is not applied but counted,
// wherever it lies in the read blocks, and the lines around it still count.
TEST_F(CurveImport, OverlongLinesAreSkipped) {
  struct Case {
    const char* name;
    std::size_t before;  // bytes of earlier lines, to move the long line across block ends
    std::size_t length;  // length of the line "7,2.5" padded with spaces
    bool applied;
  };
  const Case cases[] = {
      {"4 KiB in one block", 0, kCurveMaxLine, true},
      {"one byte more in one block", 0, kCurveMaxLine + 1, false},
      {"4 KiB across a block end", kCurveReadBlock - 100, kCurveMaxLine, true},
      {"one byte more across a block end", kCurveReadBlock - 100, kCurveMaxLine + 1, false},
      {"several blocks long", 10, 3 * kCurveReadBlock, false},
  };
  for (const Case& c : cases) {
    for (const char* end : {"\n", "\r\n", ""}) {
      SCOPED_TRACE(std::string(c.name) + (*end ? "" : ", last line"));
      window = ScriptedWindow{};
      std::string text = "1,1\n";
      if (c.before > 0) text += std::string(c.before - text.size() - 1, ' ') + "\n";
      std::string line = "7,2.5";
      line.resize(c.length, ' ');
      text += line + end;
      if (*end) text += "8,3\n";
      AppState state = ten_layers(false);
      EXPECT_TRUE(import_text(state, text));
      std::vector<float> want = stored_exposures();
      want[0] = 1;
      if (c.applied) want[6] = 2.5f;
      if (*end) want[7] = 3;
      expect_same_floats(state.preview, want);
      expect_loaded_message(1 + (c.applied ? 1 : 0) + (*end ? 1 : 0), 0,
                            c.applied ? "" : unreadable(c.before > 0 ? 3 : 2, "7,2.5..."));
    }
  }
}

// What the message says of a line over the limit: one of only spaces and tabs is an empty
// line; any other cannot be read and is quoted with its start, as far as it was kept.
TEST_F(CurveImport, OverlongLinesInTheMessage) {
  struct Case {
    const char* name;
    std::string line;
    bool blank;
    std::string quote;
  };
  const std::string blanks = std::string(3 * kCurveMaxLine, ' ') + "\t\t";
  const std::vector<Case> cases = {
      {"only spaces and tabs", blanks, true, ""},
      {"text after 4 KiB of spaces", blanks + "x", false, "..."},
      {"text within the first 4 KiB", "\t" + std::string(50, 'y') + blanks, false,
       std::string(40, 'y') + "..."},
      {"4 KiB of spaces and then a pair", std::string(kCurveMaxLine, ' ') + "5,1", false, "..."},
  };
  for (const Case& c : cases) {
    for (std::size_t before : {std::size_t{0}, kCurveReadBlock - 10}) {
      SCOPED_TRACE(std::string(c.name) + (before > 0 ? ", across a block end" : ""));
      window = ScriptedWindow{};
      AppState state = ten_layers(false);
      // The long line is the second, "x" the fifth.
      const std::string text = std::string(before, ' ') + "\n" + c.line + "\n\n4,3\nx\n";
      EXPECT_TRUE(import_text(state, text));
      std::vector<float> want = stored_exposures();
      want[3] = 3;
      expect_same_floats(state.preview, want);
      expect_loaded_message(1, 0, c.blank ? unreadable(5, "x") : unreadable(2, c.quote, 2));
    }
  }
}

// From a real open through the compute command to the list's last column.
TEST_F(CurveImport, ImportedTimesShowInTheList) {
  testing::GooFixture goo;
  goo.layers = testing::uniform_layers(5, 2.5f);
  const std::string goo_path = dir.file("job.goo");
  testing::write_file(goo_path, goo.bytes());
  AppState state;
  ASSERT_TRUE(open_slice_path(state, window, goo_path).done);
  EXPECT_EQ(window.column(5), std::vector<std::string>(5, "-"));
  window.clear_record();

  write_text(path, "Schicht,Zeit\r\n2,7.25\r\n 4 , 0.125 \r\n");
  window.inputs.curve = CurveType::FromTextFile;
  window.file_answers.push_back(path);
  EXPECT_TRUE(ComputeCurve(state, window, window.inputs).done);
  EXPECT_EQ(window.column(5), (std::vector<std::string>{"2.50", "7.25", "2.50", "0.12", "2.50"}));
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_EQ(window.messages[0].text,
            "2 von 5" + kLoadedText +
                "\n1 Zeile konnte nicht gelesen werden (Zeile 1: \"Schicht,Zeit\").");
}

}  // namespace
}  // namespace lumaskop
