// lumaskop-cli.exe under Wine answers every job exactly as lumaskop-cli does here: the same
// exit code and the same bytes on stdout and stderr, path separators and the wording of system
// error codes aside. Runs when scripts/windows.sh names the Windows build (LUMASKOP_WINDOWS_CLI,
// LUMASKOP_WINE).
#ifndef _WIN32

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/messages.h"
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
    // Each entry first gets the owner's rights back, so read-only.goo, which the previous run made
    // read-only, and anything else a job locked can still be removed. The error code is ignored,
    // so neither the removal nor the listing ever throws.
    std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(e.path(), ec);
  }
  // A five-layer job of uniform 2.5 s layers, with the first layer's exposure and the last layer's
  // pwm set apart from the rest.
  GooFixture f;
  f.layers = testing::uniform_layers(5, 2.5f);
  f.layers[0].exposure = 35;
  f.layers[4].pwm = 0xFFFF;
  testing::write_file(dir.file("job.goo"), f.bytes());
  testing::write_file(dir.file("read-only.goo"), f.bytes());
  // ASSERT_TRUE in a void function only returns from make_files, so on failure the files after
  // this one are not written and the job's comparison then fails.
  ASSERT_TRUE(testing::set_read_only(dir.file("read-only.goo"), true));
  GooFixture bad;
  // bad.goo is the job's default fixture with a layer count of 0.
  bad.layer_count = 0;
  testing::write_file(dir.file("bad.goo"), bad.bytes());
  // A patched state of the job and a backup of it, and a job that is not the same.
  GooFixture changed = f;
  // changed.goo differs from job.goo in one layer's exposure and in the bottom exposure. This
  // gives diff and restore a real difference to find.
  changed.layers[2].exposure = 4.5f;
  changed.bottom_exposure = 20.0f;
  testing::write_file(dir.file("changed.goo"), changed.bytes());
  std::filesystem::create_directory(dir.file("backups"), ec);
  // A backup in the backups folder holding the changed state, for the restore job that runs with
  // --output-dir pointing at that folder.
  testing::write_file(dir.file("backups/job_backup_1.goo"), changed.bytes());
  GooFixture longer = f;
  // longer.goo has one layer more than job.goo, a copy of its last layer.
  longer.layers.push_back(longer.layers.back());
  testing::write_file(dir.file("longer.goo"), longer.bytes());
  // Mixed CR LF and LF line ends, an unreadable time ("3,abc"), and "4,1,5", which reads as layer
  // 4 at 1.5 s.
  const std::string curve = "1,9.5\r\n3,abc\n4,1,5\n";
  testing::write_file(dir.file("curve.txt"), testing::Bytes(curve.begin(), curve.end()));
  // The recipe starts with a "#" line and a CR LF. It uses a decimal comma and refers to curve.txt
  // by a bare name.
  const std::string recipe =
      "# Harz X\r\ndelay-mode=1\nexposure gamma start=30 end=3,5 gamma=2\n"
      "wait-after-lift steps steps=2\npwm file file=curve.txt\n";
  testing::write_file(dir.file("recipe.txt"), testing::Bytes(recipe.begin(), recipe.end()));
  const std::string bad_recipe = "exposure linear\nlift-distance linear\n";
  testing::write_file(dir.file("bad-recipe.txt"),
                      testing::Bytes(bad_recipe.begin(), bad_recipe.end()));
  // LUMASKOP_SAMPLE_DIR is set at build time. Without the sample, the jobs on sample.goo run
  // against a missing file on both sides and must still agree.
  const std::string sample = std::string(LUMASKOP_SAMPLE_DIR) + "/Example_GOO.goo";
  if (std::filesystem::exists(sample))
    testing::write_file(dir.file("sample.goo"), testing::read_file(sample));
}

std::string with_slashes(std::string text) {
  // Paths printed on Windows use backslashes. Both outputs go through this before comparing, so
  // any backslash, in a path or not, counts as a slash.
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

// The one wording that differs by design: here a failed system call ends in
// "\n(Systemfehler N: T)" or "\n(Systemfehler N)", on Windows in "\n(Windows-Fehlercode: N)".
// Each such piece, exactly as this build writes it for its N, becomes the Windows piece of the
// same N; anything else is left for the comparison to find.
std::string with_windows_error_pieces(std::string text) {
  static const std::string kStart = "\n(Systemfehler ";
  std::size_t at = 0;
  while ((at = text.find(kStart, at)) != std::string::npos) {
    const std::size_t digits = at + kStart.size();
    std::size_t end = digits;
    while (end < text.size() && end - digits < 9 && text[end] >= '0' && text[end] <= '9') ++end;
    // "\n(Systemfehler x)" has no digits; the search resumes past the marker and the text stays as
    // it is.
    if (end == digits) {
      at = end;
      continue;
    }
    const std::string number = text.substr(digits, end - digits);
    const std::string piece = msg::os_error_piece(std::stoi(number));
    // Only the exact piece this build writes for N is replaced. For N = 2, "\n(Systemfehler 2: ist
    // ein Ordner)" carries the wrong text and is kept, so the comparison reports it.
    if (text.compare(at, piece.size(), piece) != 0) {
      at = end;
      continue;
    }
    const std::string windows = "\n(Windows-Fehlercode: " + number + ")";
    // For example, "\n(Systemfehler 32)" becomes "\n(Windows-Fehlercode: 32)", and the search goes
    // on after the inserted text.
    text.replace(at, piece.size(), windows);
    at += windows.size();
  }
  return text;
}

TEST(CliOnWindows, SystemErrorPiecesCompareByCode) {
  struct Case {
    const char* name;
    std::string here;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"piece with its text",
       "Fehler: x:\n/a/b\n(Systemfehler 2: Datei oder Ordner nicht gefunden)\n\nMehr\n",
       "Fehler: x:\n/a/b\n(Windows-Fehlercode: 2)\n\nMehr\n"},
      {"piece without a text", "a\n(Systemfehler 32)\n", "a\n(Windows-Fehlercode: 32)\n"},
      {"two pieces",
       "\n(Systemfehler 21: ist ein Ordner)\n(Systemfehler 5: Ein-/Ausgabefehler des "
       "Datentraegers)",
       "\n(Windows-Fehlercode: 21)\n(Windows-Fehlercode: 5)"},
      {"wrong text stays", "\n(Systemfehler 2: ist ein Ordner)",
       "\n(Systemfehler 2: ist ein Ordner)"},
      {"text where none belongs stays", "\n(Systemfehler 3: x)", "\n(Systemfehler 3: x)"},
      {"missing text stays", "\n(Systemfehler 2)", "\n(Systemfehler 2)"},
      {"no number stays", "\n(Systemfehler x)", "\n(Systemfehler x)"},
      {"not after a line end stays", "(Systemfehler 32)", "(Systemfehler 32)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(with_windows_error_pieces(c.here), c.want);
  }
}

TEST(CliOnWindows, SameOutputAsHere) {
  const char* exe = std::getenv("LUMASKOP_WINDOWS_CLI");
  const char* wine = std::getenv("LUMASKOP_WINE");
  // The test skips unless both the Windows program and Wine are named in the environment.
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
      {"info", f("sample.goo"), "--area"},
      {"layers", f("sample.goo"), "--curve", "linear", "--area"},
      {"layers", f("job.goo"), "--area"},
      {"info", f("job.goo"), "--area"},
      {"layers", f("sample.goo"), "--curve", "area", "--start", "10", "--end", "2", "--area-of",
       "previous", "--area-min", "0,5", "--area"},
      {"patch", f("sample.goo"), "--field", "lift-speed", "--curve", "area", "--start", "180",
       "--end", "60", "--area-max", "900", "--output-dir", f("out")},
      {"layers", f("job.goo"), "--curve", "area", "--area-of", "this"},
      {"patch", f("job.goo"), "--curve", "area", "--output-dir", f("out")},
      {"layers", f("job.goo"), "--curve", "area", "--area-min", "5", "--area-max", "abc"},
      {"render", f("sample.goo"), "120", "--output", f("layer.png")},
      {"render", f("sample.goo"), "--preview", "small", "--output", f("small.png")},
      {"render", f("sample.goo"), "--preview", "big", "--output", f("big.png")},
      {"render", f("sample.goo"), "0", "--output", f("layer.png")},
      {"render", f("job.goo"), "2", "--output", f("layer.png")},
      {"render", f("sample.goo"), "1", "--output", f("job.goo")},
      {"diff", f("job.goo"), f("changed.goo")},
      {"diff", f("job.goo"), f("job.goo")},
      {"diff", f("job.goo"), f("longer.goo")},
      {"diff", f("job.goo"), f("bad.goo")},
      {"diff", f("job.goo")},
      {"restore", f("job.goo"), "--output-dir", f("backups")},
      {"restore", f("job.goo"), "--backup", f("changed.goo"), "--output-dir", f("out")},
      {"restore", f("read-only.goo"), "--backup", f("changed.goo"), "--output-dir", f("out")},
      {"restore", f("read-only.goo"), "--backup", f("changed.goo"), "--yes", "--output-dir",
       f("out")},
      {"restore", f("job.goo"), "--backup", f("longer.goo"), "--output-dir", f("out")},
      {"restore", f("job.goo"), "--backup", f("job.goo"), "--output-dir", f("out")},
      {"restore", f("job.goo"), "--output-dir", f("out")},
      {"layers", f("job.goo"), "--recipe", f("recipe.txt")},
      {"patch", f("job.goo"), f("bad.goo"), f("sample.goo"), "--recipe", f("recipe.txt"),
       "--output-dir", f("out")},
      {"patch", f("job.goo"), "--recipe", f("bad-recipe.txt"), "--output-dir", f("out")},
      {"islands", f("sample.goo")},
      {"islands", f("sample.goo"), "--min-pixels", "300"},
      {"islands", f("job.goo")},
      {"islands", f("job.goo"), "--min-pixels", "x"},
      {"info", f("sample.goo"), "--area", "--islands"},
      {"info", f("job.goo"), "--islands"},
  };
  // WINEDEBUG=-all keeps Wine's own diagnostics off stderr, where they would break the
  // byte-for-byte comparison. Both runs get the same environment.
  const std::map<std::string, std::string> env = {{"WINEDEBUG", "-all"}};
  for (const auto& args : jobs) {
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    SCOPED_TRACE(joined);
    // Every job starts from freshly written files, because earlier jobs patch, restore, render or
    // leave files read-only.
    make_files(dir);
    std::vector<std::string> here = args;
    here.insert(here.begin(), LUMASKOP_CLI_PATH);
    const ProcessResult want = testing::run_process(here, env);
    // A job that prints nothing at all would make the comparison say nothing, so each job must
    // write to stdout or stderr.
    EXPECT_FALSE(want.out.empty() && want.err.empty());
    // A file written by --output (render, plot) holds the same bytes on both sides.
    const auto output = std::find(args.begin(), args.end(), "--output");
    // The output path is taken only when --output is followed by a value. For jobs without it,
    // written stays empty and no file is compared.
    const std::string written =
        output != args.end() && output + 1 != args.end() ? *(output + 1) : "";
    // The native result is read now because the next make_files deletes everything in the folder.
    const testing::Bytes want_file = written.empty() || !std::filesystem::exists(written)
                                         ? testing::Bytes{}
                                         : testing::read_file(written);
    // The patch changed the file; the Windows side starts from the same bytes.
    make_files(dir);
    std::vector<std::string> there = args;
    // Wine goes first, then the Windows program, then the same arguments.
    there.insert(there.begin(), {wine, exe});
    const ProcessResult got = testing::run_process(there, env);
    EXPECT_EQ(got.exit_code, want.exit_code);
    if (!written.empty()) {
      const testing::Bytes got_file =
          std::filesystem::exists(written) ? testing::read_file(written) : testing::Bytes{};
      EXPECT_TRUE(got_file == want_file) << got_file.size() << " bytes, here " << want_file.size();
    }
    // Only the native side's system error pieces are rewritten to the Windows form. Slashes are
    // then evened out on both sides.
    EXPECT_EQ(with_slashes(got.out), with_slashes(with_windows_error_pieces(want.out)));
    std::string err = with_windows_error_pieces(want.err);
    // A file in a missing folder is "path not found" (3) to Windows, where POSIX says "no such
    // file or folder" (2); the rest of the message is the same.
    if (args[0] == "report" && args.back() == f("no/such/folder")) {
      const std::string posix_code = "(Windows-Fehlercode: 2)";
      const std::size_t at = err.find(posix_code);
      if (at != std::string::npos) err.replace(at, posix_code.size(), "(Windows-Fehlercode: 3)");
    }
    EXPECT_EQ(with_slashes(got.err), with_slashes(err));
  }
}

}  // namespace
}  // namespace lumaskop

#endif
