// The CSV report command: the exact bytes, the numbered names and the failure messages.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "app/commands.h"
#include "common/messages.h"
#include "output/report.h"
#include "platform/faults.h"
#include "platform/file.h"
#include "support/env_guard.h"
#include "support/goo_builder.h"
#include "support/scripted_window.h"
#include "support/system.h"

namespace lumaskop {
namespace {

using platform::faults::Op;
using testing::Bytes;
using testing::GooFixture;
using testing::ScriptedWindow;
using testing::TempDir;

// Copies the bytes one by one into a string, so file contents compare directly with expected CSV
// text, including its \r\n pairs.
std::string as_text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Returns the sorted file names in dir, so the comparison does not depend on the order the system
// lists them in. Because the error_code form of the iterator is used, a folder that does not exist
// gives an empty list instead of an exception.
std::vector<std::string> folder_entries(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(testing::fs_path(dir), ec)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Each layer tests one formatting rule: 12.3456 rounds to three decimals as 12.346, PWM 0xFFFF
// comes out as -1, and a quiet NaN and negative infinity are written as the words NaN and
// -Infinity. The braces hold Z, exposure, off time and PWM, in the same order as the CSV columns.
GooFixture four_layers() {
  GooFixture f;
  f.layers = testing::uniform_layers(4);
  f.layers[0] = {0.05f, 35.0f, 1.0f, 255};
  f.layers[1] = {12.3456f, 2.5f, 0.5f, 0};
  f.layers[2] = {0.1f, 2.0f, 0.0f, 0xFFFF};
  f.layers[3] = {0.2f, std::numeric_limits<float>::quiet_NaN(),
                 -std::numeric_limits<float>::infinity(), 255};
  return f;
}

// The expected bytes have a German header row, ';' between fields, three decimals for every float,
// 1-based layer numbers, and \r\n after every row including the last.
const std::string kFourLayerReport =
    "Schicht;Z_mm;Belichtung_s;Off_s;PWM\r\n"
    "1;0.050;35.000;1.000;255\r\n"
    "2;12.346;2.500;0.500;0\r\n"
    "3;0.100;2.000;0.000;-1\r\n"
    "4;0.200;NaN;-Infinity;255\r\n";

// USERPROFILE points into the temporary folder, so the default output folder is profile/Downloads
// under it and the user's real folder is never touched.
class ReportCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only the profile folder is made here; the Downloads folder is left to each test or to the
    // command.
    ASSERT_TRUE(testing::make_dir(dir_.file("profile")));
    env_.set("USERPROFILE", dir_.file("profile"));
  }
  // Fault injection is reset even when an assertion ended the test early, so a pending failure
  // cannot reach the next test.
  void TearDown() override { platform::faults::reset(); }

  // The stem of model.goo gives the report names model_report_N.csv. The open's own messages are
  // cleared, so each test sees only what the report command shows.
  void load(const GooFixture& f) {
    path_ = dir_.file("model.goo");
    testing::write_file(path_, f.bytes());
    ASSERT_TRUE(open_slice_path(state_, window_, path_).done);
    window_.clear_record();
  }
  CommandOutcome report() { return ExportReport(state_, window_, options_); }
  std::string downloads() const { return dir_.file("profile/Downloads"); }
  // n is the 1-based export number that the command picks.
  std::string report_path(int n) const {
    return downloads() + testing::kSep + "model_report_" + std::to_string(n) + ".csv";
  }

  TempDir dir_;
  testing::EnvGuard env_;
  std::string path_;
  AppState state_;
  ScriptedWindow window_;
  CommandOptions options_;
};

// A success shows exactly one OK message titled Fertig that names the file, and the file holds
// exactly the expected bytes.
TEST_F(ReportCommand, WritesTheLayerTableAsCsv) {
  load(four_layers());
  CommandOutcome out = report();
  EXPECT_TRUE(out.done);
  EXPECT_EQ(out.written_path, report_path(1));
  ASSERT_EQ(window_.messages.size(), 1u);
  EXPECT_EQ(window_.messages[0].title, "Fertig");
  EXPECT_EQ(window_.messages[0].text, "Report gespeichert unter:\n" + report_path(1));
  EXPECT_EQ(window_.messages[0].buttons, MessageButtons::ok);
  EXPECT_EQ(window_.log, (std::vector<std::string>{"message:Fertig"}));
  EXPECT_EQ(as_text(testing::read_file(report_path(1))), kFourLayerReport);
}

// The backup file proves that only earlier reports count toward the number. The second export
// picks 2, and file 1 is left as it was.
TEST_F(ReportCommand, EveryExportTakesTheNextNumber) {
  load(four_layers());
  // Backups have their own numbers.
  ASSERT_TRUE(testing::make_dir(downloads()));
  testing::write_file(downloads() + "/model_backup_1.goo", Bytes{1});
  EXPECT_EQ(report().written_path, report_path(1));
  EXPECT_EQ(report().written_path, report_path(2));
  EXPECT_EQ(testing::read_file(report_path(1)), testing::read_file(report_path(2)));
  EXPECT_EQ(as_text(testing::read_file(report_path(2))), kFourLayerReport);
  EXPECT_EQ(
      folder_entries(downloads()),
      (std::vector<std::string>{"model_backup_1.goo", "model_report_1.csv", "model_report_2.csv"}));
}

// The exposures come from the layer table, not from state_.preview, whether or not the preview is
// marked valid. The values 7 and 8 only appear after WritePatch has written them into the layers.
TEST_F(ReportCommand, ShowsTheLayersNotThePreview) {
  GooFixture f;
  f.layers = testing::uniform_layers(2, 2.5f);
  load(f);
  state_.preview = {7.0f, 8.0f};
  const std::string before =
      "Schicht;Z_mm;Belichtung_s;Off_s;PWM\r\n1;0.050;2.500;1.000;255\r\n2;0.100;2.500;1.000;"
      "255\r\n";
  // No curve needed; an unwritten curve does not show.
  for (bool valid : {false, true}) {
    state_.preview_valid = valid;
    CommandOutcome out = report();
    ASSERT_TRUE(out.done);
    EXPECT_EQ(as_text(testing::read_file(out.written_path)), before);
  }
  // After a patch the written times show.
  ASSERT_TRUE(WritePatch(state_, window_).done);
  CommandOutcome out = report();
  ASSERT_TRUE(out.done);
  EXPECT_EQ(as_text(testing::read_file(out.written_path)),
            "Schicht;Z_mm;Belichtung_s;Off_s;PWM\r\n1;0.050;7.000;1.000;255\r\n"
            "2;0.100;8.000;1.000;255\r\n");
}

// With 5000 rows there is 1 header line plus 5000 rows, so 5001 \r\n pairs. The last Z is 5000 ×
// 0.05 = 250.000. The exact half 1.0625 is written as 1.062, not 1.063. The command's file must
// match report_text on the same layers byte for byte.
TEST_F(ReportCommand, LargeTableIsWrittenWhole) {
  GooFixture f;
  f.layers = testing::uniform_layers(5000, 2.5f);
  f.layers[4999].exposure = 1.0625f;
  load(f);
  CommandOutcome out = report();
  ASSERT_TRUE(out.done);
  const std::string text = as_text(testing::read_file(out.written_path));
  EXPECT_EQ(text, report_text(state_.layers));
  std::size_t lines = 0;
  // Counts the \r\n pairs, stepping past each pair so none is counted twice.
  for (std::size_t p = 0; (p = text.find("\r\n", p)) != std::string::npos; p += 2) ++lines;
  EXPECT_EQ(lines, 5001u);
  // The first line feed must come directly after the first carriage return, so the file does not
  // start with bare \n endings.
  EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
  const std::string last = "5000;250.000;1.062;1.000;255\r\n";
  EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

// Each case makes one file operation fail with EIO. Whatever fails, the user gets one Fehler
// message with the path and the system error. The 5000-layer case makes sure the report needs a
// second write that can fail.
TEST_F(ReportCommand, FailuresSayTheReportWasNotWritten) {
  struct Case {
    std::string name;
    Op op;
    int nth;
    std::size_t layers;
  };
  const Case cases[] = {
      {"creation", Op::create_new, 1, 3},
      {"first write", Op::write, 1, 3},
      {"a later write", Op::write, 2, 5000},
      {"close", Op::close, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GooFixture f;
    f.layers = testing::uniform_layers(c.layers);
    load(f);
    // Arms a failure for the nth call of c.op only.
    platform::faults::fail_nth(c.op, c.nth, EIO);
    CommandOutcome out = report();
    // Reset right after the command, so the folder listing below and the next case's load use real
    // file operations.
    platform::faults::reset();
    EXPECT_FALSE(out.done);
    ASSERT_EQ(window_.messages.size(), 1u);
    EXPECT_EQ(window_.messages[0].title, "Fehler");
    EXPECT_EQ(window_.messages[0].text, "Report konnte nicht geschrieben werden:\n" +
                                            report_path(1) + msg::os_error_piece(EIO));
    // An unfinished report does not stay behind.
    EXPECT_EQ(folder_entries(downloads()), std::vector<std::string>{});
    // Clearing the record lets the next case's size check count only its own message.
    window_.clear_record();
  }
}

// Downloads is made a plain file, so no report can be created inside it. The command must fail
// without changing that file's two bytes.
TEST_F(ReportCommand, FolderThatCannotHoldFilesIsReported) {
  load(four_layers());
  testing::write_file(downloads(), Bytes{1, 2});
  EXPECT_FALSE(report().done);
  ASSERT_EQ(window_.messages.size(), 1u);
  EXPECT_EQ(window_.messages[0].title, "Fehler");
  // The name it tried and the system's error (the code differs between the systems).
  const std::string tried = "Report konnte nicht geschrieben werden:\n" + report_path(1) + "\n(";
  // rfind with position 0 returns 0 only when the text starts with the tried prefix, which makes
  // it a starts-with test.
  EXPECT_EQ(window_.messages[0].text.rfind(tried, 0), 0u) << window_.messages[0].text;
  EXPECT_EQ(testing::read_file(downloads()), (Bytes{1, 2}));

  window_.clear_record();
  // output_dir replaces Downloads. The command does not create a missing folder; it reports the
  // system's folder-not-found code together with the full name it tried.
  options_.output_dir = dir_.file("no/such/folder");
  EXPECT_FALSE(report().done);
  EXPECT_EQ(window_.messages.at(0).text,
            "Report konnte nicht geschrieben werden:\n" + dir_.file("no/such/folder") +
                testing::kSep + "model_report_1.csv" +
                msg::os_error_piece(testing::kOsCodes.folder_not_found));

  window_.clear_record();
  // The temporary root holds no report yet, so numbering starts again at 1 there.
  options_.output_dir = dir_.path();
  CommandOutcome out = report();
  EXPECT_TRUE(out.done);
  EXPECT_EQ(out.written_path, dir_.file("model_report_1.csv"));
}

}  // namespace
}  // namespace lumaskop
