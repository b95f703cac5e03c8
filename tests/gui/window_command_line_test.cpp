// The window program's command line, run as a user runs it: --help and --version answer
// without a window, a wrong option gets the usage on stderr.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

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
      {"unknown option", {"--frobnicate"}, 2, "", "lumaskop: unknown option --frobnicate\n\nUsage:\n"},
      {"unknown short option", {"-q", "job.goo"}, 2, "", "lumaskop: unknown option -q\n\nUsage:\n"},
      {"two files", {"a.goo", "b.goo"}, 2, "", "lumaskop: only one FILE can be opened\n\nUsage:\n"},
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
  }
}

}  // namespace
}  // namespace lumaskop
