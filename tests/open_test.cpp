// The open command, the command loop, the preconditions and the list and summary views,
// driven through the scripted window.

#include <gtest/gtest.h>

#include <cerrno>

#include "analysis/views.h"
#include "app/commands.h"
#include "common/messages.h"
#include "platform/faults.h"
#include "platform/file.h"
#include "support/goo_builder.h"
#include "support/sample_job.h"
#include "support/scripted_window.h"
#include "support/special_files.h"
#include "support/system.h"

namespace lumaskop {
namespace {

using testing::Bytes;
using testing::GooFixture;
using testing::ScriptedWindow;
using testing::TempDir;

const std::string kLoadFirst = "Bitte zuerst eine .goo-Datei laden.";

// Each test gets a fresh temp folder, app state and scripted window. Commands run against the
// state and the window, and the tests then read the window's recorded log, messages, rows and
// texts instead of a real screen.
class OpenCommand : public ::testing::Test {
 protected:
  // Both write overloads store bytes under name in the temp folder and return the full path, so
  // the test can hand that path to the open command.
  std::string write(const std::string& name, const GooFixture& f) {
    std::string path = dir_.file(name);
    testing::write_file(path, f.bytes());
    return path;
  }
  std::string write(const std::string& name, const Bytes& b) {
    std::string path = dir_.file(name);
    testing::write_file(path, b);
    return path;
  }
  // Presses the open button and answers the dialog with path.
  void open(const std::string& path) {
    // The answer is queued before OpenSlice runs because the command takes the next queued file
    // answer as the dialog's result. With nothing queued the dialog counts as cancelled, as the
    // first press in SuccessFillsStateAndRefreshesInOrder shows.
    window_.file_answers.push_back(path);
    OpenSlice(state_, window_);
  }
  void press(int control) {
    // One activation is queued and run_command_loop dispatches it, so a command is reached the
    // same way a click on its control would reach it.
    window_.events.push_back({EventKind::control_activated, control});
    run_command_loop(state_, window_);
  }
  // Only the layer table is set, to layers uniform entries; every other header field keeps the
  // fixture's default unless a test changes it.
  static GooFixture fixture(std::size_t layers) {
    GooFixture f;
    f.layers = testing::uniform_layers(layers);
    return f;
  }

  TempDir dir_;
  AppState state_;
  ScriptedWindow window_;
};

// With nothing loaded, each command must answer with exactly one OK "Hinweis" message and nothing
// else. clear_record runs before each press so the counts hold per command, and at the end the
// state and the plain title must be unchanged.
TEST_F(OpenCommand, EveryCommandButOpenNeedsAFile) {
  for (int control : {kReportButtonId, kComputeButtonId, kPatchButtonId}) {
    SCOPED_TRACE(control);
    window_.clear_record();
    press(control);
    ASSERT_EQ(window_.messages.size(), 1u);
    EXPECT_EQ(window_.messages[0].title, "Hinweis");
    EXPECT_EQ(window_.messages[0].text, kLoadFirst);
    EXPECT_EQ(window_.messages[0].buttons, MessageButtons::ok);
    // The message is the only window call: no view is refreshed for a refused command.
    EXPECT_EQ(window_.log.size(), 1u);
  }
  EXPECT_EQ(state_.layer_count, 0);
  EXPECT_EQ(window_.title, "Lumaskop v6");
}

TEST_F(OpenCommand, LoopIgnoresOtherControlsAndEndsWithZeroOnClose) {
  // The list, panel and curve box ids, plus the unassigned ids 6, 13 and 19, are not commands; the
  // loop must pass over all of them without a window call.
  for (int control : {kLayerListId, kSummaryPanelId, kCurveTypeBoxId, 6, 13, 19}) {
    window_.events.push_back({EventKind::control_activated, control});
  }
  window_.events.push_back({EventKind::close_requested, 0});
  // This report press is queued after the close so the test can show the loop stops at the close
  // event: it returns 0 and leaves this event untaken.
  window_.events.push_back({EventKind::control_activated, kReportButtonId});
  EXPECT_EQ(run_command_loop(state_, window_), 0);
  EXPECT_TRUE(window_.log.empty());
  EXPECT_EQ(window_.events.size(), 1u);  // nothing is taken after the close
}

TEST_F(OpenCommand, SuccessFillsStateAndRefreshesInOrder) {
  GooFixture f = fixture(500);
  // The two exposures come back formatted with two decimals in input fields 0 and 1. Field 4 is
  // preset to "2.2" to show that opening a file leaves it alone.
  f.bottom_exposure = 35.0f;
  f.normal_exposure = 2.5f;
  window_.inputs.texts[4] = "2.2";
  press(kOpenButtonId);  // cancelled first: nothing happens
  // A cancelled dialog records only the file choice: no refresh and no message.
  EXPECT_EQ(window_.log, (std::vector<std::string>{"choose_file"}));
  window_.clear_record();

  open(write("model.goo", f));
  EXPECT_EQ(window_.dialog_titles, (std::vector<std::string>{"GOO-Datei waehlen"}));
  EXPECT_EQ(window_.dialog_patterns,
            (std::vector<std::string>{"GOO-Dateien (*.goo)|*.goo|Alle Dateien (*.*)|*.*"}));
  // The refresh order is fixed: layer rows, then summary, then input fields, then title. A skipped
  // or reordered step changes this log.
  EXPECT_EQ(window_.log,
            (std::vector<std::string>{"choose_file", "rows", "summary", "inputs", "title"}));
  EXPECT_TRUE(window_.messages.empty());
  EXPECT_EQ(window_.title, "Lumaskop v6 - model.goo");
  // The expected fields are 35.00 and 2.50 from the header, "1", the layer count 500, and the
  // untouched preset "2.2".
  EXPECT_EQ(window_.inputs.texts, (std::array<std::string, 5>{"35.00", "2.50", "1", "500", "2.2"}));
  EXPECT_EQ(state_.layer_count, 500);
  EXPECT_EQ(state_.layers.size(), 500u);
  EXPECT_EQ(state_.preview.size(), 500u);
  // A freshly opened file has no valid preview, so the preview column shows "-" in every row and
  // the patch command refuses below.
  EXPECT_FALSE(state_.preview_valid);
  EXPECT_EQ(state_.path, dir_.file("model.goo"));
  ASSERT_EQ(window_.rows.rows.size(), 500u);
  EXPECT_EQ(window_.column(5)[499], "-");

  window_.clear_record();
  press(kPatchButtonId);
  ASSERT_EQ(window_.messages.size(), 1u);
  EXPECT_EQ(window_.messages[0].text,
            "Bitte zuerst eine Belichtungskurve berechnen/laden (Vorschau).");
}

TEST_F(OpenCommand, TitleUsesTheNameAfterTheLastSeparator) {
  // A name without an extension is shown whole in the title.
  open(write("model", fixture(1)));
  EXPECT_EQ(window_.title, "Lumaskop v6 - model");
  AppState s;
  // update_title takes the text after the last separator, and a backslash counts as one, so this
  // Windows path yields model.goo.
  s.path = "C:\\jobs\\model.goo";
  update_title(s, window_);
  EXPECT_EQ(window_.title, "Lumaskop v6 - model.goo");
}

TEST_F(OpenCommand, OpenFailuresChangeNothing) {
  open(write("good.goo", fixture(3)));
  // This snapshot is taken after a good three-layer open; every failing case is compared against
  // it.
  const AppState before = state_;
  window_.clear_record();

  struct Case {
    const char* name;
    std::string path;
    int code;
  };
  std::string held = write("held.goo", fixture(2));
  // holder stays alive through the whole case loop, so held.goo is still locked when its case
  // runs.
  auto holder = platform::open_exclusive_read(held);  // another program has it open
  ASSERT_TRUE(holder.ok());
  std::vector<Case> cases = {
      {"missing file (typed name)", dir_.file("nope.goo"), testing::kOsCodes.not_found},
      {"file held open elsewhere", held, testing::kOsCodes.held_elsewhere},
      {"a folder", dir_.path(), testing::kOsCodes.is_directory},
  };
  // A pipe or a device must not block the open; it is refused like any failed open.
  const std::vector<testing::NonRegularFile> special = testing::non_regular_files(dir_);
  // special outlives cases, which keeps each name pointer taken from its strings valid while the
  // loop uses it.
  for (const auto& f : special) cases.push_back({f.name.c_str(), f.path, f.code});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    window_.clear_record();
    open(c.path);
    ASSERT_EQ(window_.messages.size(), 1u);
    EXPECT_EQ(window_.messages[0].title, "Fehler");
    // The message is built from a fixed heading, the path, the piece for the OS code, the list of
    // causes, and the closing sentence that appears because a file was already loaded.
    EXPECT_EQ(window_.messages[0].text,
              "Datei konnte nicht zum Lesen geoeffnet werden:\n" + c.path +
                  msg::os_error_piece(c.code) +
                  "\n\nMoegliche Ursachen: Datei wird gerade von einem anderen\nProgramm "
                  "verwendet (z.B. SatelLite, Virenscanner, Cloud-Sync)\noder der Pfad/die "
                  "Berechtigung stimmt nicht.\n\nDie zuvor geladene Datei bleibt geladen.");
    // The log shows only the dialog and the error message: a failed open refreshes no view.
    EXPECT_EQ(window_.log, (std::vector<std::string>{"choose_file", "message:Fehler"}));
    EXPECT_EQ(state_.path, before.path);
    EXPECT_EQ(state_.layer_count, 3);
    EXPECT_EQ(state_.layers.size(), 3u);
    EXPECT_EQ(window_.title, "Lumaskop v6 - good.goo");
  }
}

// Both exclusive opens must fail on a pipe or device with the expected code, and the error must
// carry the path that was tried.
TEST(RegularFilesOnly, OpensRefuseOtherKindsWithoutWaiting) {
  TempDir dir;
  std::string regular = dir.file("job.goo");
  testing::write_file(regular, {1, 2, 3});
  using Open = platform::Result<platform::File> (*)(const std::string&);
  const std::pair<const char*, Open> opens[] = {{"read", platform::open_exclusive_read},
                                                {"update", platform::open_exclusive_update}};
  for (const auto& [open_name, open] : opens) {
    for (const testing::NonRegularFile& f : testing::non_regular_files(dir)) {
      SCOPED_TRACE(std::string(open_name) + ": " + f.name);
      platform::Result<platform::File> r = open(f.path);
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().code, f.code);
      EXPECT_EQ(r.error().path, f.path);
    }
    // A regular file still opens, and its reads wait for the data as before.
    SCOPED_TRACE(open_name);
    platform::Result<platform::File> r = open(regular);
    ASSERT_TRUE(r.ok());
    // The buffer holds 8 bytes and the file 3, so read_at reports the 3 bytes it actually got.
    std::byte buf[8];
    platform::Result<std::size_t> got = r.value().read_at(0, buf);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got.value(), 3u);
  }
}

// Every refused open leaves the loaded file loaded, state and views alike, and says so; without
// a loaded file the text has no such sentence.
TEST_F(OpenCommand, RefusedFilesLeaveTheLoadedFileLoaded) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::string text;  // {} stands for the path
  };
  // Every bad file is derived from a valid two-layer file, either by cutting it short or by
  // overwriting one big-endian 32-bit word.
  const Bytes good = fixture(2).bytes();
  // Offsets 4 and 8 fall inside the marker and offset 195310 holds the layer count, as the case
  // names and expected texts show.
  auto with = [&](std::size_t pos, std::uint32_t v) {
    Bytes b = good;
    testing::put_u32_be(b, pos, v);
    return b;
  };
  // The cases follow the checks in order: length, then marker, then layer count. A file one byte
  // short of the 195477-byte header is still too short. The count word is read as signed, so
  // 0xFFFFFFFF shows as -1 and 0x80000000 shows as -2147483648.
  const std::vector<Case> cases = {
      {"empty file", {}, "Die Datei ist zu kurz fuer eine GOO-Datei (0 Bytes):\n{}"},
      {"one byte short of the header", Bytes(good.begin(), good.begin() + 195476),
       "Die Datei ist zu kurz fuer eine GOO-Datei (195476 Bytes):\n{}"},
      {"zero-filled", Bytes(400000, 0), "Die Datei ist keine GOO-Datei (Kennung fehlt):\n{}"},
      {"marker changed in its last byte", with(8, 0x444C5001),
       "Die Datei ist keine GOO-Datei (Kennung fehlt):\n{}"},
      {"marker changed in its first byte", with(4, 0x06000000),
       "Die Datei ist keine GOO-Datei (Kennung fehlt):\n{}"},
      {"layer count 0", with(195310, 0), "Ungueltige Schichtanzahl im Header (0)."},
      {"layer count -1", with(195310, 0xFFFFFFFFu), "Ungueltige Schichtanzahl im Header (-1)."},
      {"layer count -2^31", with(195310, 0x80000000u),
       "Ungueltige Schichtanzahl im Header (-2147483648)."},
  };
  // Only the first "{}" is replaced with the path; the layer-count texts contain none and come
  // back unchanged.
  auto expand = [](std::string text, const std::string& path) {
    if (auto at = text.find("{}"); at != std::string::npos) text.replace(at, 2, path);
    return text;
  };
  // Each case runs twice, once over a loaded file and once with nothing loaded. State and window
  // are reset before every run, so one run cannot leak into the next.
  for (bool loaded : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (loaded ? ", a file loaded" : ", nothing loaded"));
      state_ = AppState{};
      window_ = ScriptedWindow{};
      if (loaded) {
        open(write("good.goo", fixture(3)));
        // These user-entered values must survive a refused open. If the open reloaded the inputs
        // from the bad header, the inputs check would catch it.
        window_.inputs.texts = {"10", "2", "1", "3", "1.0"};  // the user's own inputs
      }
      // The state and the shown window are copied before clear_record, so the comparisons cover
      // the views and not only the log.
      const AppState before = state_;
      const ScriptedWindow shown = window_;
      window_.clear_record();
      const std::string path = write("bad.goo", c.bytes);
      open(path);
      ASSERT_EQ(window_.messages.size(), 1u);
      EXPECT_EQ(window_.messages[0].title, "Fehler");
      EXPECT_EQ(
          window_.messages[0].text,
          expand(c.text, path) + (loaded ? "\n\nDie zuvor geladene Datei bleibt geladen." : ""));
      EXPECT_EQ(window_.log, (std::vector<std::string>{"choose_file", "message:Fehler"}));
      EXPECT_EQ(state_.path, before.path);
      EXPECT_EQ(state_.layer_count, before.layer_count);
      EXPECT_EQ(state_.header.print_time, before.header.print_time);
      EXPECT_EQ(state_.header.layer_count, before.header.layer_count);
      EXPECT_EQ(state_.layers.size(), before.layers.size());
      EXPECT_EQ(window_.title, shown.title);
      EXPECT_EQ(window_.summary, shown.summary);
      EXPECT_EQ(window_.inputs.texts, shown.inputs.texts);
      EXPECT_EQ(window_.rows.rows.size(), shown.rows.rows.size());
      if (!loaded) continue;
      // Every command keeps working on the loaded file.
      window_.clear_record();
      // Computing over the kept file with the user's start value 10 and end value 2 on a linear
      // curve gives the three-layer preview 10.00, 6.00, 2.00. That proves the kept inputs and
      // tables still drive the commands.
      window_.inputs.curve = CurveType::Linear;
      press(kComputeButtonId);
      EXPECT_TRUE(window_.messages.empty());
      EXPECT_TRUE(state_.preview_valid);
      EXPECT_EQ(window_.column(5), (std::vector<std::string>{"10.00", "6.00", "2.00"}));
    }
  }
}

TEST_F(OpenCommand, HugeLayerCountIsRefusedBeforeAnythingChanges) {
  open(write("good.goo", fixture(3)));
  const AppState before = state_;
  window_.clear_record();
  GooFixture bad = fixture(1);
  // The count is one past the bound, which the message shows as 16777217. print_time is set to 999
  // as a marker: if any header field were applied before the refusal, print_time would change.
  bad.layer_count = kMaxLayerCount + 1;
  bad.print_time = 999;
  open(write("huge.goo", bad));
  ASSERT_EQ(window_.messages.size(), 1u);
  EXPECT_EQ(window_.messages[0].title, "Fehler");
  EXPECT_EQ(window_.messages[0].text,
            "Die Schichtanzahl im Header ist zu gross (16777217)."
            "\n\nDie zuvor geladene Datei bleibt geladen.");
  EXPECT_EQ(state_.layer_count, 3);
  EXPECT_EQ(state_.header.print_time, before.header.print_time);

  // The bound itself loads, also from a file far too short for it.
  window_.clear_record();
  // Exactly the bound is accepted even though the file holds far fewer layers; the last entry,
  // which has no data behind it, reads as exposure 0.
  bad.layer_count = kMaxLayerCount;
  open(write("bound.goo", bad));
  EXPECT_TRUE(window_.messages.empty());
  EXPECT_EQ(state_.layers.size(), static_cast<std::size_t>(kMaxLayerCount));
  EXPECT_EQ(state_.layers.back().exposure, 0.0f);
}

TEST_F(OpenCommand, ReadErrorLeavesThePreviousFileLoaded) {
  open(write("good.goo", fixture(3)));
  window_.clear_record();
  GooFixture far = fixture(5);
  far.gap_before_layers = 10000;  // the layer walk needs a read of its own
  std::string other = write("other.goo", far);
  {
    // The fault exists only inside this block: the third read fails with EIO, and later reads in
    // the test run normally.
    platform::faults::Armed fault(platform::faults::Op::read, 3, EIO);
    open(other);
  }
  ASSERT_EQ(window_.messages.size(), 1u);
  EXPECT_EQ(window_.messages[0].title, "Fehler");
  // rfind at position 0 checks only that the message starts with the read-error heading, path and
  // OS piece; the rest of the text is not compared.
  EXPECT_EQ(window_.messages[0].text.rfind(
                "Datei konnte nicht gelesen werden:\n" + other + msg::os_error_piece(EIO), 0),
            0u);
  EXPECT_EQ(state_.layer_count, 3);
  EXPECT_EQ(state_.path, dir_.file("good.goo"));
  EXPECT_EQ(window_.title, "Lumaskop v6 - good.goo");
}

TEST_F(OpenCommand, ReopeningReplacesTablesAndDropsThePreview) {
  open(write("big.goo", fixture(500)));
  // The preview is forced valid so the test can show that reopening clears it.
  state_.preview_valid = true;
  open(write("small.goo", fixture(3)));
  ASSERT_EQ(state_.layers.size(), 3u);
  // Layer numbers are 1-based, so index 2 holds layer 3.
  EXPECT_EQ(state_.layers[2].layer_number, 3);
  EXPECT_FALSE(state_.preview_valid);
  EXPECT_EQ(window_.rows.rows.size(), 3u);
}

TEST(LayerListView, CellTexts) {
  AppState s;
  s.layer_count = 2;
  // The columns show the first field as a plain integer, the second with three decimals, the third
  // and fourth with two, and the fifth as an integer. 12.3456 prints as 12.346 and 2.125 prints as
  // 2.12.
  s.layers = {{1, 0.05f, 2.125f, 1.0f, -1, 10}, {2, 12.3456f, 35.0f, 0.0f, 255, 82}};
  s.chosen = exposure_column(s.layers, s.header);
  s.preview = {7.5f, -0.001f};
  ScriptedWindow w;
  refresh_layer_list(s, w);
  EXPECT_EQ(w.column(0), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(w.column(1), (std::vector<std::string>{"0.050", "12.346"}));
  EXPECT_EQ(w.column(2), (std::vector<std::string>{"2.12", "35.00"}));
  EXPECT_EQ(w.column(3), (std::vector<std::string>{"1.00", "0.00"}));
  EXPECT_EQ(w.column(4), (std::vector<std::string>{"-1", "255"}));
  EXPECT_EQ(w.column(5), (std::vector<std::string>{"-", "-"}));
  s.preview_valid = true;
  refresh_layer_list(s, w);
  // Once the preview is valid, column 5 shows it with two decimals, and -0.001 keeps its sign as
  // "-0.00".
  EXPECT_EQ(w.column(5), (std::vector<std::string>{"7.50", "-0.00"}));
  // The list keeps its own copy: later state changes do not reach it.
  s.layers[0].exposure = 99;
  EXPECT_EQ(w.column(2)[0], "2.12");
}

TEST(SummaryView, WholeText) {
  AppState s;
  // The path mixes both separators; Datei shows the text after the last one of either kind.
  s.path = "C:\\jobs/model.goo";
  s.header.software = "CHITUBOX";
  s.header.software_detail = "V2.1";
  s.header.printer = "Mars";
  s.header.created = "2026";
  s.header.layer_count = 1000;
  s.header.layer_thickness = 0.05f;
  s.header.bottom_layer_count = 6;
  s.header.bottom_exposure = 35;
  s.header.normal_exposure = 2.5f;
  s.header.transition_layer_count = -1;
  s.header.advance_mode = 2;
  s.header.normal_light_pwm = 255;
  s.header.bottom_light_pwm = -2;
  s.header.dynamic_exposure_delay = -1;
  s.header.print_time = -7;
  s.layer_count = 2;
  s.layers = {{1, 0, 10.0f, 0.5f, 0, 0}, {2, 0, 2.25f, 0.25f, 0, 0}};
  s.chosen = exposure_column(s.layers, s.header);
  s.preview = {1, 1};
  // Height is 1000 × 0.05 = 50.00 mm. Advance mode 2 prints as "1" with the per-layer-table note.
  // The exposure sum 10 + 2.25 = 12.25 prints as 12.2, and 12.25 / 60 prints as 0.2 min. The
  // off-time sum 0.5 + 0.25 = 0.75 prints as 0.8. The negative print time is shown as it is.
  EXPECT_EQ(summary_text(s),
            "Lumaskop v6\n"
            "Datei: model.goo\n"
            "Software: CHITUBOX V2.1\n"
            "Drucker: Mars\n"
            "Erstellt: 2026\n"
            "----------------------------------------\n"
            "Schichten gesamt: 1000\n"
            "Schichtdicke: 0.050 mm\n"
            "Modellhoehe (Layer x Dicke): 50.00 mm\n"
            "Bottom-Layer: 6\n"
            "Bottom-Belichtung: 35.00 s\n"
            "Normale Belichtung: 2.50 s\n"
            "Transition Layers: -1\n"
            "Advance-Mode: 1 (Drucker nutzt Pro-Schicht-Tabelle)\n"
            "Light-PWM (normal/bottom): 255 / -2\n"
            "Belichtungsverzoegerung dynamisch: -1\n"
            "----------------------------------------\n"
            "Summe Belichtungszeit: 12.2 s (0.2 min)\n"
            "Summe Off-Zeit: 0.8 s\n"
            "Druckzeit laut Header: -7 s");
}

TEST(SummaryView, EmptyTextsModeZeroAndFloatSums) {
  AppState s;
  s.layer_count = 3;
  // 1e8 + 1 + 1 in float arithmetic stays 1e8; a double sum would give 100000002.
  s.layers = {{1, 0, 1e8f, 0, 0, 0}, {2, 0, 1.0f, 0, 0, 0}, {3, 0, 1.0f, 0, 0, 0}};
  s.chosen = exposure_column(s.layers, s.header);
  s.preview = {0, 0, 0};
  s.header.advance_mode = 0;
  // An infinite thickness must still format, and it does as "+Infinity".
  s.header.layer_thickness = std::numeric_limits<float>::infinity();
  const std::string t = summary_text(s);
  // The software name and its detail are joined by one space, so two empty strings leave two
  // spaces after the colon.
  EXPECT_NE(t.find("\nSoftware:  \n"), std::string::npos);
  EXPECT_NE(t.find("\nDatei: \n"), std::string::npos);
  EXPECT_NE(t.find("\nSchichtdicke: +Infinity mm\n"), std::string::npos);
  EXPECT_NE(t.find("\nAdvance-Mode: 0 (Drucker ignoriert Pro-Schicht-Tabelle, rechnet selbst!)\n"),
            std::string::npos);
  // With the float sum at 1e8, dividing by 60 in float gives 1666666.625, which prints with one
  // decimal as 1666666.6.
  EXPECT_NE(t.find("\nSumme Belichtungszeit: 100000000.0 s (1666666.6 min)\n"), std::string::npos);
}

TEST(SampleJob, OpensThroughTheCommand) {
  TempDir dir;
  const std::string path = testing::sample_job_copy(dir);
  // The test is skipped when no sample copy can be provided.
  if (path.empty()) GTEST_SKIP() << "no sample job";
  AppState s;
  ScriptedWindow w;
  // open_slice_path opens the given path with no dialog, and done reports that the file was taken.
  ASSERT_TRUE(open_slice_path(s, w, path).done);
  EXPECT_EQ(s.layer_count, 426);
  EXPECT_EQ(w.rows.rows.size(), 426u);
  EXPECT_EQ(w.title, "Lumaskop v6 - Example_GOO.goo");
  EXPECT_NE(w.summary.find("\nSchichten gesamt: 426\n"), std::string::npos);
  EXPECT_NE(w.summary.find("\nDruckzeit laut Header: 4246 s"), std::string::npos);
  EXPECT_EQ(w.inputs.texts[0], "35.00");
  EXPECT_EQ(w.inputs.texts[3], "426");
}

}  // namespace
}  // namespace lumaskop
