// lumaskop-cli.exe under Wine answers every job exactly as lumaskop-cli does here: the same
// exit code and the same bytes on stdout and stderr, path separators aside. Runs when
// scripts/windows.sh names the Windows build (LUMASKOP_WINDOWS_CLI, LUMASKOP_WINE).
#ifndef _WIN32

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/goo_builder.h"
#include "support/run_process.h"
#include "support/system.h"

namespace lumaskop {
namespace {

using testing::GooFixture;
using testing::ProcessResult;
using testing::TempDir;

// The files a job works on, written afresh before each run so both programs start alike.
void make_files(const TempDir& dir) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir.path(), ec)) {
    std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(e.path(), ec);
  }
  GooFixture f;
  f.layers = testing::uniform_layers(5, 2.5f);
  f.layers[0].exposure = 35;
  f.layers[4].pwm = 0xFFFF;
  testing::write_file(dir.file("job.goo"), f.bytes());
  testing::write_file(dir.file("read-only.goo"), f.bytes());
  ASSERT_TRUE(testing::set_read_only(dir.file("read-only.goo"), true));
  GooFixture bad;
  bad.layer_count = 0;
  testing::write_file(dir.file("bad.goo"), bad.bytes());
  const std::string curve = "1,9.5\r\n3,abc\n4,1,5\n";
  testing::write_file(dir.file("curve.txt"), testing::Bytes(curve.begin(), curve.end()));
  const std::string sample = std::string(LUMASKOP_SAMPLE_DIR) + "/Example_GOO.goo";
  if (std::filesystem::exists(sample)) testing::write_file(dir.file("sample.goo"), testing::read_file(sample));
}

std::string with_slashes(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

TEST(CliOnWindows, SameOutputAsHere) {
  const char* exe = std::getenv("LUMASKOP_WINDOWS_CLI");
  const char* wine = std::getenv("LUMASKOP_WINE");
  if (exe == nullptr || wine == nullptr) GTEST_SKIP() << "no Windows build named";
  TempDir dir;
  const auto f = [&](const std::string& name) { return dir.file(name); };
  const std::vector<std::vector<std::string>> jobs = {
      {"--help"},
      {"--version"},
      {"info", f("job.goo")},
      {"info", f("sample.goo")},
      {"layers", f("job.goo")},
      {"layers", f("sample.goo"), "--curve", "gamma", "--gamma", "2,2", "--from", "3"},
      {"layers", f("job.goo"), "--curve", "linear", "--start", "12,5", "--to", "4"},
      {"layers", f("job.goo"), "--curve", "file", "--curve-file", f("curve.txt")},
      {"layers", f("job.goo"), "--curve", "gamma", "--gamma", "abc"},
      {"report", f("job.goo"), "--output-dir", f("out")},
      {"patch", f("job.goo"), "--curve", "linear", "--output-dir", f("out")},
      {"patch", f("sample.goo"), "--curve", "gamma", "--output-dir", f("out")},
      {"patch", f("read-only.goo"), "--curve", "linear", "--output-dir", f("out")},
      {"patch", f("read-only.goo"), "--curve", "linear", "--yes", "--output-dir", f("out")},
      {"info", f("missing.goo")},
      {"layers", f("bad.goo")},
      {"layers", f("job.goo"), "--curve", "file", "--curve-file", f("none.txt")},
      {"report", f("job.goo"), "--output-dir", f("no/such/folder")},
      {"patch", f("job.goo")},
      {"frobnicate"},
  };
  const std::map<std::string, std::string> env = {{"WINEDEBUG", "-all"}};
  for (const auto& args : jobs) {
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    SCOPED_TRACE(joined);
    make_files(dir);
    std::vector<std::string> here = args;
    here.insert(here.begin(), LUMASKOP_CLI_PATH);
    const ProcessResult want = testing::run_process(here, env);
    EXPECT_FALSE(want.out.empty() && want.err.empty());
    // The patch changed the file; the Windows side starts from the same bytes.
    make_files(dir);
    std::vector<std::string> there = args;
    there.insert(there.begin(), {wine, exe});
    const ProcessResult got = testing::run_process(there, env);
    EXPECT_EQ(got.exit_code, want.exit_code);
    EXPECT_EQ(with_slashes(got.out), with_slashes(want.out));
    EXPECT_EQ(with_slashes(got.err), with_slashes(want.err));
  }
}

}  // namespace
}  // namespace lumaskop

#endif
