// Opening a job beside other readers: the command line's read-only commands share the file with
// each other, while a patch (and the window) keep it to themselves.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/commands.h"
#include "platform/file.h"
#include "support/goo_builder.h"
#include "support/lock_holder.h"
#include "support/run_process.h"
#include "support/system.h"

namespace lumaskop {
namespace {

using testing::Bytes;
using testing::GooFixture;
using testing::ProcessResult;
using testing::TempDir;

using Opener = std::function<platform::Result<platform::File>(const std::string&)>;

const Opener kReader = [](const std::string& p) { return platform::open_shared_read(p); };
const Opener kWindow = [](const std::string& p) { return platform::open_exclusive_read(p); };
const Opener kWriter = [](const std::string& p) { return platform::open_exclusive_update(p); };

Bytes small_job() {
  GooFixture f;
  f.width = 4;
  f.height = 2;
  f.layers = testing::uniform_layers(3, 2.5f);
  for (auto& layer : f.layers) layer.runs = testing::encode_runs({{3, 0}, {5, 200}});
  return f.bytes();
}

ProcessResult cli(std::vector<std::string> args) {
  args.insert(args.begin(), LUMASKOP_CLI_PATH);
  return testing::run_process(args);
}

TEST(SharedRead, ReadersShareTheFileAndNobodyElseDoes) {
  TempDir dir;
  const std::string job = dir.file("job.goo");
  testing::write_file(job, small_job());
  struct Case {
    const char* name;
    Opener holder;
    Opener second;
    bool opens;
  };
  const Case cases[] = {
      {"two readers", kReader, kReader, true},
      {"a reader while the window holds it", kWindow, kReader, false},
      {"a reader while a patch writes", kWriter, kReader, false},
      {"a patch while a reader reads", kReader, kWriter, false},
      {"the window while a reader reads", kReader, kWindow, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto held = c.holder(job);
    ASSERT_TRUE(held.ok());
    auto second = c.second(job);
    EXPECT_EQ(second.ok(), c.opens);
    if (!second.ok()) {
      EXPECT_EQ(second.error().code, testing::kOsCodes.held_elsewhere);
    }
  }
  // Once the holders are gone everybody gets in again.
  EXPECT_TRUE(kWriter(job).ok());
}

#ifndef _WIN32
// Other programs' POSIX record locks: a reader keeps out of a write lock only, and its own
// read lock keeps out programs that want to write.
TEST(SharedRead, RecordLocksOfOtherPrograms) {
  TempDir dir;
  const std::string job = dir.file("job.goo");
  testing::write_file(job, small_job());
  {
    testing::RecordLockHolder writer(job, true);
    ASSERT_TRUE(writer.held());
    auto reader = platform::open_shared_read(job);
    ASSERT_FALSE(reader.ok());
    EXPECT_EQ(reader.error().code, testing::kOsCodes.held_elsewhere);
  }
  {
    testing::RecordLockHolder other_reader(job, false);
    ASSERT_TRUE(other_reader.held());
    EXPECT_TRUE(platform::open_shared_read(job).ok());
  }
}
#endif

// Every read-only command runs while another reader has the job open; a patch is refused then
// and leaves the job as it was, and while a patch writes every reader is refused.
TEST(SharedRead, CommandLineReadersBesideAReaderButNotBesideAWriter) {
  TempDir dir;
  const std::string job = dir.file("job.goo");
  const Bytes bytes = small_job();
  testing::write_file(job, bytes);
  ASSERT_TRUE(testing::make_dir(dir.file("out")));
  const std::vector<std::vector<std::string>> readers = {
      {"info", job},
      {"info", job, "--area"},
      {"layers", job, "--area"},
      {"layers", job, "--field", "off-time"},
      {"check", job},
      {"render", job, "2", "--output", dir.file("layer.png")},
      {"render", job, "--preview", "small", "--output", dir.file("small.png")},
      {"plot", job, "--output", dir.file("chart.svg")},
      {"report", job, "--output-dir", dir.file("out")},
  };
  const std::vector<std::string> patch = {
      "patch", job, "--curve", "linear", "--yes", "--output-dir", dir.file("out")};
  {
    auto reader = platform::open_shared_read(job);
    ASSERT_TRUE(reader.ok());
    for (const auto& args : readers) {
      SCOPED_TRACE(args[0] + " " + args.back());
      const ProcessResult r = cli(args);
      EXPECT_EQ(r.exit_code, 0) << r.err;
    }
    const ProcessResult refused = cli(patch);
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.err,
              "Fehler: " + open_failure_text(job, testing::kOsCodes.held_elsewhere) + "\n");
    EXPECT_EQ(testing::read_file(job), bytes);
  }
  {
    auto writer = platform::open_exclusive_update(job);
    ASSERT_TRUE(writer.ok());
    for (const auto& args : readers) {
      SCOPED_TRACE(args[0] + " " + args.back() + " beside a writer");
      const ProcessResult r = cli(args);
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(r.err,
                "Fehler: " + open_failure_text(job, testing::kOsCodes.held_elsewhere) + "\n");
    }
  }
  // Alone, the patch goes through.
  const ProcessResult patched = cli(patch);
  EXPECT_EQ(patched.exit_code, 0) << patched.err;
}

}  // namespace
}  // namespace lumaskop
