// A stop signal (Ctrl-C, SIGTERM, SIGHUP) while lumaskop-cli patches a job: whatever step it
// lands in, the job is either untouched with no backup left behind, or written whole beside
// one whole backup. And a backup only ever appears under its numbered name complete.

#ifndef _WIN32

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "app/commands.h"
#include "cli/cli_window.h"
#include "platform/faults.h"
#include "platform/file.h"
#include "platform/stop_signals.h"
#include "support/goo_builder.h"
#include "support/scripted_window.h"
#include "support/system.h"

namespace lumaskop {
namespace {

using platform::faults::Op;
using testing::Bytes;
using testing::GooFixture;
using testing::TempDir;

// Five layers whose records lie far apart: the patch makes five layer writes and one header
// write.
GooFixture far_apart_job() {
  GooFixture f;
  f.layers = testing::uniform_layers(5, 2.5f);
  for (std::size_t i = 0; i < 5; ++i) {
    f.layers[i].image_length = 5000 + 13 * static_cast<std::uint32_t>(i);
    f.layers[i].image_fill = static_cast<std::uint8_t>(0x30 + i);
  }
  return f;
}
constexpr int kWrites = 6;
const std::vector<float> kNewExposures = {9, 8, 7, 6, 5};

// The names in a folder, sorted.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class StopDuringPatch : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing::make_dir(dir_.file("out")));
    ASSERT_TRUE(testing::make_dir(dir_.file("jobs")));
    ASSERT_TRUE(platform::catch_stop_signals());
    platform::clear_stop_request();
  }
  void TearDown() override {
    platform::faults::reset();
    platform::clear_stop_request();
  }

  // Writes the job as jobs/<name>, loads it as lumaskop-cli does and sets the new exposures
  // as the computed curve.
  void load(const std::string& name) {
    path_ = dir_.file("jobs/" + name);
    original_ = far_apart_job().bytes();
    testing::write_file(path_, original_);
    state_ = AppState{};
    ASSERT_TRUE(open_slice_path(state_, window_, path_).done);
    state_.preview = kNewExposures;
    state_.preview_valid = true;
  }

  CommandOutcome patch() {
    CommandOptions options;
    options.output_dir = dir_.file("out");
    options.ask_delay_mode = false;
    return WritePatch(state_, window_, options);
  }

  std::vector<float> exposures_on_disk() {
    AppState fresh;
    testing::ScriptedWindow w;
    EXPECT_TRUE(open_slice_path(fresh, w, path_).done);
    std::vector<float> out;
    for (const LayerInfo& layer : fresh.layers) out.push_back(layer.exposure);
    return out;
  }

  TempDir dir_;
  std::string path_;
  Bytes original_;
  AppState state_;
  cli::CliWindow window_;
};

TEST_F(StopDuringPatch, JobIsUntouchedOrWholeBesideAWholeBackup) {
  struct Case {
    std::string name;
    Op op;
    int nth;
    bool written;  // the patch runs to its end
  };
  const Case cases[] = {
      {"the backup copy", Op::copy, 1, false},
      {"naming the backup", Op::rename, 1, false},
      {"the flush of the backup's name", Op::sync_dir, 1, false},
      {"reading the fields back", Op::read, 1, true},
      {"the first write", Op::write, 1, true},
      {"the last write", Op::write, kWrites, true},
      {"the flush of the job", Op::sync, 1, true},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "job" + std::to_string(++k);
    load(name + ".goo");
    bool signalled = false;
    platform::faults::run_before(c.op, c.nth, [&] {
      signalled = true;
      std::raise(SIGTERM);
    });

    const CommandOutcome out = patch();
    platform::faults::reset();

    ASSERT_TRUE(signalled);
    EXPECT_EQ(platform::stop_requested(), SIGTERM);
    const std::string backup = dir_.file("out/" + name + "_backup_1.goo");
    if (c.written) {
      EXPECT_TRUE(out.done);
      EXPECT_EQ(out.written_path, backup);
      EXPECT_EQ(exposures_on_disk(), kNewExposures);
      EXPECT_EQ(testing::read_file(backup), original_);
      EXPECT_EQ(names_in(dir_.file("out")), std::vector<std::string>{name + "_backup_1.goo"});
      std::filesystem::remove(backup);
    } else {
      EXPECT_FALSE(out.done);
      EXPECT_EQ(testing::read_file(path_), original_);
      // Neither the backup nor the copy it was made from stays behind.
      EXPECT_EQ(names_in(dir_.file("out")), std::vector<std::string>{});
    }
    platform::clear_stop_request();
  }
}

TEST_F(StopDuringPatch, WithoutASignalNothingStops) {
  load("plain.goo");
  const CommandOutcome out = patch();
  ASSERT_TRUE(out.done);
  EXPECT_EQ(platform::stop_requested(), 0);
  EXPECT_EQ(exposures_on_disk(), kNewExposures);
  EXPECT_EQ(names_in(dir_.file("out")), std::vector<std::string>{"plain_backup_1.goo"});
}

// The backup's name is given only to a whole, flushed copy, never over another file.
TEST_F(StopDuringPatch, BackupNameIsTakenOnlyByAWholeCopy) {
  load("model.goo");
  const std::string first = dir_.file("out/model_backup_1.goo");
  // Another program takes the first name between the look and the naming.
  platform::faults::run_before(Op::rename, 1, [&] { testing::write_file(first, Bytes{1, 2, 3}); });
  CommandOutcome out = patch();
  platform::faults::reset();
  ASSERT_TRUE(out.done);
  EXPECT_EQ(out.written_path, dir_.file("out/model_backup_2.goo"));
  EXPECT_EQ(testing::read_file(first), (Bytes{1, 2, 3}));
  EXPECT_EQ(testing::read_file(out.written_path), original_);

  // A naming that fails leaves neither name nor copy, and the job as it was.
  load("other.goo");
  platform::faults::fail_nth(Op::rename, 1, EIO);
  out = patch();
  platform::faults::reset();
  EXPECT_FALSE(out.done);
  EXPECT_EQ(testing::read_file(path_), original_);
  EXPECT_EQ(names_in(dir_.file("out")),
            (std::vector<std::string>{"model_backup_1.goo", "model_backup_2.goo"}));
}

}  // namespace
}  // namespace lumaskop

#endif
