// The window program's command line, run as a user runs it: --help and --version answer
// without a window, a wrong option gets the usage on stderr.

#include <gtest/gtest.h>

#include <signal.h>

#include <QDeadlineTimer>
#include <QThread>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/goo_builder.h"
#include "support/run_process.h"

namespace lumaskop {
namespace {

TEST(WindowCommandLine, HelpVersionAndWrongUsageNeedNoDisplay) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
    const char* out_starts;  // "" for nothing on stdout
    const char* err_starts;  // "" for nothing on stderr
  };
  const Case cases[] = {
      {"help", {"--help"}, 0, "Usage:\n  lumaskop [FILE]\n", ""},
      {"version", {"--version"}, 0, "lumaskop 6.0.0 (Lumaskop v6)\n", ""},
      {"help after a file", {"job.goo", "--help"}, 0, "Usage:\n", ""},
      {"unknown option",
       {"--frobnicate"},
       2,
       "",
       "lumaskop: unknown option --frobnicate\n\nUsage:\n"},
      {"unknown short option", {"-q", "job.goo"}, 2, "", "lumaskop: unknown option -q\n\nUsage:\n"},
      {"two files", {"a.goo", "b.goo"}, 2, "", "lumaskop: only one FILE can be opened\n\nUsage:\n"},
      // Without a window system: one German line that names the way without a window,
      // instead of Qt's abort.
      {"no display", {}, 1, "", "lumaskop: Keine grafische Sitzung erreichbar"},
      {"no display with a file", {"--", "-job.goo"}, 1, "", "lumaskop: Keine grafische Sitzung"},
  };
  // No display at all: any attempt to open a window would fail instead of answering.
  const std::map<std::string, std::string> no_display = {
      {"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> argv = {LUMASKOP_GUI_PATH};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const testing::ProcessResult r = testing::run_process(argv, no_display);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.out.rfind(c.out_starts, 0), 0u) << r.out;
    EXPECT_EQ(r.err.rfind(c.err_starts, 0), 0u) << r.err;
    if (*c.out_starts == '\0') {
      EXPECT_EQ(r.out, "");
    }
    if (*c.err_starts == '\0') {
      EXPECT_EQ(r.err, "");
    }
    if (c.exit_code == 1) {
      EXPECT_NE(r.err.find("lumaskop-cli"), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    }
  }
}

// Each stop signal ends the running window program by that signal, and the program leaves
// nothing behind in its temporary folder (Qt's settings folder is removed with it).
TEST(WindowCommandLine, StopSignalsLeaveNothingBehind) {
  testing::TempDir dir;
  testing::GooFixture goo;
  goo.layers = testing::uniform_layers(5);
  const std::string job = dir.file("job.goo");
  testing::write_file(job, goo.bytes());
  const std::string runtime = dir.file("runtime");
  std::filesystem::create_directory(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);

  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    const std::string tmp = dir.file("tmp" + std::to_string(sig));
    std::filesystem::create_directory(tmp);
    testing::StartedProcess p = testing::start_process(
        {LUMASKOP_GUI_PATH, "--", job},
        {{"QT_QPA_PLATFORM", "offscreen"}, {"TMPDIR", tmp}, {"XDG_RUNTIME_DIR", runtime}});
    ASSERT_GT(p.id(), 0);
    // Started once its private settings folder exists.
    QDeadlineTimer deadline(20000);
    while (std::filesystem::is_empty(tmp) && !deadline.hasExpired()) QThread::msleep(10);
    EXPECT_FALSE(std::filesystem::is_empty(tmp)) << "the program made its folder";
    // Time to open the job and wait in its loop; a signal at any moment must work anyway.
    QThread::msleep(200);
    ASSERT_EQ(::kill(static_cast<pid_t>(p.id()), sig), 0);
    const testing::ProcessResult r = p.wait();
    EXPECT_EQ(r.exit_code, -1) << "ended by the signal, as without a handler";
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(tmp))
      left.push_back(entry.path().filename().string());
    EXPECT_TRUE(left.empty()) << left.front();
  }
}

}  // namespace
}  // namespace lumaskop
