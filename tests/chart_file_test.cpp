// The chart written as an SVG file: a failed write or close leaves no file behind, on every
// system (on Windows the unfinished file is open without sharing and cannot go by name).

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "app/cmd_plot.h"
#include "app/commands.h"
#include "common/messages.h"
#include "platform/faults.h"
#include "platform/file.h"
#include "support/goo_builder.h"
#include "support/scripted_window.h"
#include "support/system.h"

namespace lumaskop {
namespace {

using platform::faults::Op;
using testing::GooFixture;
using testing::ScriptedWindow;
using testing::TempDir;

// Gathers the file names in the folder so a test can prove a failed write left nothing behind, not
// even a temporary file under another name. With the error_code form of directory_iterator, a
// folder that cannot be read gives an empty list instead of throwing.
std::vector<std::string> folder_entries(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(testing::fs_path(dir), ec)) {
    names.push_back(e.path().filename().string());
  }
  return names;
}

// Each test gets a fresh folder and a 40-layer job with 2.5 s exposures, already opened, so
// WriteChartSvg has state to draw from.
class ChartFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing::make_dir(out_));
    GooFixture f;
    f.layers = testing::uniform_layers(40, 2.5f);
    testing::write_file(job_, f.bytes());
    ASSERT_TRUE(open_slice_path(state_, window_, job_).done);
    // Drops whatever the open recorded, so the tests count only the messages that the chart write
    // shows.
    window_.clear_record();
  }

  TempDir dir_;
  // Members are set up in the order they are declared, so dir_ must come before these paths that
  // are built from it.
  const std::string job_ = dir_.file("job.goo");
  const std::string out_ = dir_.file("charts");
  // The chart goes in its own subfolder, so folder_entries sees nothing there except what
  // WriteChartSvg leaves.
  const std::string chart_ = out_ + testing::kSep + "chart.svg";
  AppState state_;
  ScriptedWindow window_;
};

TEST_F(ChartFile, IsWrittenWhole) {
  const CommandOutcome out = WriteChartSvg(state_, window_, chart_);
  ASSERT_TRUE(out.done);
  EXPECT_EQ(out.written_path, chart_);
  EXPECT_TRUE(window_.messages.empty());
  const testing::Bytes svg = testing::read_file(chart_);
  const std::string text(svg.begin(), svg.end());
  EXPECT_EQ(text.rfind("<?xml", 0), 0u) << text.substr(0, 80);
  // find_last_not_of skips any trailing newlines; the six characters ending at the last one must
  // be the closing tag.
  EXPECT_EQ(text.substr(text.find_last_not_of('\n') - 5, 6), "</svg>");
}

TEST_F(ChartFile, FailedWriteOrCloseLeavesNoFile) {
  struct Case {
    std::string name;
    Op op;
    int code;
  };
  const Case cases[] = {
      {"write", Op::write, ENOSPC},
      {"close", Op::close, EIO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandOutcome out;
    {
      // The fault lives only in this block, so it is gone before the checks run and before the
      // next case or the final write.
      platform::faults::Armed fault(c.op, 1, c.code);
      out = WriteChartSvg(state_, window_, chart_);
    }
    EXPECT_FALSE(out.done);
    ASSERT_EQ(window_.messages.size(), 1u);
    EXPECT_EQ(window_.messages[0].title, "Fehler");
    EXPECT_EQ(window_.messages[0].text,
              "Diagramm konnte nicht geschrieben werden:\n" + chart_ + msg::os_error_piece(c.code));
    EXPECT_EQ(platform::path_kind(chart_), platform::PathKind::missing);
    // An empty folder shows that neither the chart's name nor any partial file under another name
    // is left.
    EXPECT_EQ(folder_entries(out_), std::vector<std::string>{});
    // Clears the message record, so the next case's size check counts from zero.
    window_.clear_record();
  }
  // The name is free again: the next try writes the chart.
  EXPECT_TRUE(WriteChartSvg(state_, window_, chart_).done);
}

TEST_F(ChartFile, TakenNameIsNotReplaced) {
  // Puts three bytes at the chart's name; afterwards the same three bytes must still be there, so
  // the file was neither replaced nor cut short.
  testing::write_file(chart_, testing::Bytes{1, 2, 3});
  EXPECT_FALSE(WriteChartSvg(state_, window_, chart_).done);
  ASSERT_EQ(window_.messages.size(), 1u);
  EXPECT_EQ(window_.messages[0].text,
            "Die Datei gibt es schon, sie wird nicht ersetzt:\n" + chart_);
  EXPECT_EQ(testing::read_file(chart_), (testing::Bytes{1, 2, 3}));
}

}  // namespace
}  // namespace lumaskop
