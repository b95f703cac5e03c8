// The window program's command line, the open of a job named on it, and how the open reports
// its progress and stops when the user asks.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/commands.h"
#include "support/goo_builder.h"
#include "support/scripted_window.h"
#include "ui/window_args.h"

namespace lumaskop {
namespace {

using Action = WindowArgs::Action;
using testing::GooFixture;
using testing::ScriptedWindow;
using testing::TempDir;

// The program's name is put first, as argv[0] is in a real run, so each case lists only the user's
// own arguments; args outlives the call, so the pointers from args.data() stay valid while
// parse_window_args reads them.
WindowArgs parse(std::vector<const char*> args) {
  args.insert(args.begin(), "lumaskop");
  return parse_window_args(static_cast<int>(args.size()), args.data());
}

// In each case an empty file or error string means none is expected; for "option value is not the
// file", ":1" is taken as the value of -display, so no FILE is set.
TEST(WindowArgs, FileHelpVersionQtOptionsAndMistakes) {
  struct Case {
    const char* name;
    std::vector<const char*> args;
    Action action;
    const char* file;
    const char* error;
  };
  const Case cases[] = {
      {"nothing", {}, Action::run, "", ""},
      {"a file", {"job.goo"}, Action::run, "job.goo", ""},
      {"help", {"--help"}, Action::help, "", ""},
      {"version", {"--version"}, Action::version, "", ""},
      {"help wins over a file", {"job.goo", "--help"}, Action::help, "", ""},
      {"Qt options with values",
       {"-platform", "offscreen", "--style", "fusion", "job.goo"},
       Action::run,
       "job.goo",
       ""},
      {"Qt option with =", {"-style=fusion", "-reverse", "job.goo"}, Action::run, "job.goo", ""},
      {"option value is not the file", {"-display", ":1"}, Action::run, "", ""},
      {"after -- a dash is a name", {"--", "-odd.goo"}, Action::run, "-odd.goo", ""},
      {"a lone dash is a name", {"-"}, Action::run, "-", ""},
      {"unknown long option",
       {"--frobnicate"},
       Action::usage_error,
       "",
       "unknown option --frobnicate"},
      {"unknown short option", {"-x", "job.goo"}, Action::usage_error, "", "unknown option -x"},
      {"--help with a value", {"--help=1"}, Action::usage_error, "", "unknown option --help=1"},
      {"two files", {"a.goo", "b.goo"}, Action::usage_error, "", "only one FILE can be opened"},
      {"empty file", {""}, Action::usage_error, "", "FILE must not be empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WindowArgs got = parse(c.args);
    EXPECT_EQ(got.action, c.action);
    EXPECT_EQ(got.file, c.file);
    EXPECT_EQ(got.error, c.error);
  }
}

// What follows "--" is the user's alone: Qt reads only the arguments before it, so a job
// named "-reverse" never turns the layout around.
TEST(WindowArgs, QtSeesOnlyTheArgumentsBeforeTheEndOfOptions) {
  struct Case {
    const char* name;
    std::vector<const char*> args;
    // For {"-platform", "offscreen", "--", "-style"} the expected count is 3: the program name,
    // -platform and offscreen, while "--" and everything after it is kept from Qt.
    int qt_argc;  // the program's name included
    const char* file;
  };
  const Case cases[] = {
      {"nothing", {}, 1, ""},
      {"Qt options and a file", {"-style", "fusion", "job.goo"}, 4, "job.goo"},
      {"a Qt flag after --", {"--", "-reverse"}, 1, "-reverse"},
      {"Qt options before --", {"-platform", "offscreen", "--", "-style"}, 3, "-style"},
      {"a file before --", {"job.goo", "--"}, 2, "job.goo"},
      {"-- as an option's value", {"-title", "--", "job.goo"}, 4, "job.goo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WindowArgs got = parse(c.args);
    EXPECT_EQ(got.action, Action::run);
    EXPECT_EQ(got.qt_argc, c.qt_argc);
    EXPECT_EQ(got.file, c.file);
  }
}

// Each test gets a fresh temporary folder, state and scripted window; the window records the
// title, messages and progress reports that the checks read.
class StartFile : public ::testing::Test {
 protected:
  // Writes a job with the given number of uniform layers into the temporary folder and returns its
  // full path.
  std::string write(const std::string& name, std::size_t layers) {
    GooFixture f;
    f.layers = testing::uniform_layers(layers);
    const std::string path = dir_.file(name);
    testing::write_file(path, f.bytes());
    return path;
  }

  TempDir dir_;
  AppState state_;
  ScriptedWindow window_;
};

TEST_F(StartFile, RelativeNameOpensFromTheCurrentFolderLikeTheButton) {
  write("job.goo", 3);
  // getcwd with a null buffer allocates the folder name, which is why it is freed below; the old
  // folder is restored before the checks so later tests run from where they started.
  char* here = ::getcwd(nullptr, 0);
  ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
  const CommandOutcome opened = open_start_file(state_, window_, "job.goo");
  ASSERT_EQ(::chdir(here), 0);
  std::free(here);
  EXPECT_TRUE(opened.done);
  // The stored path is the absolute one inside the temporary folder, so the relative name was
  // resolved against the current folder.
  EXPECT_EQ(state_.path, dir_.file("job.goo"));
  EXPECT_EQ(window_.title, "Lumaskop v6 - job.goo");
  EXPECT_TRUE(window_.messages.empty());

  // A missing file gets the message the button's open gives for it, and nothing changes.
  ScriptedWindow by_button;
  // The button's open on a separate state and window, given the same missing path, yields the
  // reference message.
  AppState other;
  by_button.file_answers.push_back(dir_.file("missing.goo"));
  OpenSlice(other, by_button);
  EXPECT_FALSE(open_start_file(state_, window_, dir_.file("missing.goo")).done);
  ASSERT_EQ(window_.messages.size(), 1u);
  ASSERT_EQ(by_button.messages.size(), 1u);
  EXPECT_EQ(window_.messages[0].title, "Fehler");
  // The start file's message may add a paragraph beginning "\n\nDie zuvor", so only the text
  // before it must match; without that marker find gives npos and the whole text is compared.
  EXPECT_EQ(window_.messages[0].text.substr(0, window_.messages[0].text.find("\n\nDie zuvor")),
            by_button.messages[0].text);
  // The failed open leaves the earlier job in place.
  EXPECT_EQ(state_.path, dir_.file("job.goo"));
}

// The start file is UTF-8 like every path in the core: a relative name beyond ASCII is made
// absolute without passing through the system's narrow code page.
TEST_F(StartFile, RelativeNameBeyondAsciiOpensFromTheCurrentFolder) {
  // The name is written as UTF-8 byte escapes, so the test does not depend on how the source file
  // is encoded.
  const std::string name = "W\xC3\xBCrfel \xE2\x80\x93 Probe.goo";
  write(name, 2);
  char* here = ::getcwd(nullptr, 0);
  ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
  const CommandOutcome opened = open_start_file(state_, window_, name);
  ASSERT_EQ(::chdir(here), 0);
  std::free(here);
  EXPECT_TRUE(opened.done);
  EXPECT_EQ(state_.path, dir_.file(name));
  EXPECT_EQ(window_.title, "Lumaskop v6 - " + name);
  EXPECT_TRUE(window_.messages.empty());
}

TEST_F(StartFile, OpenReportsProgressAndAStoppedOpenChangesNothing) {
  const std::string first = write("first.goo", 3);
  // With 3 * step + 5 layers a full walk reports at 0, step, 2 * step and 3 * step; the last 5
  // layers do not reach another step.
  const std::string big = write("big.goo", 3 * kLayerProgressStep + 5);
  ASSERT_TRUE(open_start_file(state_, window_, first).done);
  // A three-layer job reports once, at 0, as one piece of work that can be stopped and is ended
  // once.
  ASSERT_EQ(window_.work_texts.size(), 1u);
  EXPECT_TRUE(window_.work_cancellable[0]);
  EXPECT_EQ(window_.work_done, std::vector<std::int64_t>{0});
  EXPECT_EQ(window_.work_ends, 1);

  // A full walk reports every step.
  ScriptedWindow full;
  AppState full_state;
  ASSERT_TRUE(open_start_file(full_state, full, big).done);
  const std::int64_t step = kLayerProgressStep;
  EXPECT_EQ(full.work_done, (std::vector<std::int64_t>{0, step, 2 * step, 3 * step}));

  // Stopped after the second report: no message, no view touched, the first file stays.
  const AppState before = state_;
  window_.clear_record();
  window_.work_done.clear();
  // The scripted window asks to stop after its second report, so exactly two reports are recorded.
  window_.stop_after_reports = 2;
  EXPECT_FALSE(open_start_file(state_, window_, big).done);
  EXPECT_EQ(window_.work_done.size(), 2u);
  EXPECT_EQ(window_.work_ends, 2);
  EXPECT_TRUE(window_.log.empty());
  EXPECT_EQ(state_.path, before.path);
  EXPECT_EQ(state_.layer_count, before.layer_count);
  EXPECT_EQ(state_.layers.size(), before.layers.size());
  EXPECT_EQ(state_.preview, before.preview);
  EXPECT_EQ(window_.title, "Lumaskop v6 - first.goo");
}

}  // namespace
}  // namespace lumaskop
