// lumaskop-cli as a script calls it: arguments, exit codes, stdout and stderr.

#include <gtest/gtest.h>
#ifndef _WIN32
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <filesystem>

#include "common/messages.h"
#include "support/goo_builder.h"
#include "support/run_process.h"
#include "support/special_files.h"
#include "support/system.h"

namespace lumaskop {
namespace {

using testing::GooFixture;
using testing::ProcessResult;
using testing::TempDir;

// Runs the binary with args, adding env as extra environment settings (empty by default); the
// binary path goes in front as the program name.
ProcessResult cli(std::vector<std::string> args,
                  const std::map<std::string, std::string>& env = {}) {
  args.insert(args.begin(), LUMASKOP_CLI_PATH);
  return testing::run_process(args, env);
}

// Four layers at 2.5 s. Layer 1 gets 35 s and layer 4 a PWM of 0xFFFF, which the layers table
// shows as -1, so both a changed time and that PWM show up in the rows.
class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    GooFixture f;
    f.layers = testing::uniform_layers(4, 2.5f);
    f.layers[0].exposure = 35;
    f.layers[3].pwm = 0xFFFF;
    job_ = dir_.file("job.goo");
    testing::write_file(job_, f.bytes());
  }
  TempDir dir_;
  std::string job_;
};

// None of the files named here exists. Each line must be refused as wrong usage, exit 2 with the
// usage on stderr, before a missing file could give exit 1. The cases cover unknown subcommands, a
// missing or extra FILE, options a subcommand does not take, --steps without the steps curve, a
// value given to the --area flag, and render without a LAYER number or --output.
TEST_F(Cli, UsageErrorsExitTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"bogus", "x.goo"},
      {"info"},
      {"info", "a.goo", "b.goo"},
      {"info", "a.goo", "--curve", "linear"},
      {"layers", "a.goo", "--curve", "cubic"},
      {"layers", "a.goo", "--curve", "file"},
      {"layers", "a.goo", "--start", "3"},
      {"layers", "a.goo", "--curve"},
      {"layers", "a.goo", "--yes"},
      {"patch", "a.goo"},
      {"patch", "a.goo", "--curve", "linear", "--frobnicate"},
      {"report", "a.goo", "--curve", "linear"},
      {"check"},
      {"check", "a.goo", "--curve", "linear"},
      {"check", "a.goo", "--output-dir", "d"},
      {"plot", "a.goo"},
      {"plot", "a.goo", "--output"},
      {"info", "a.goo", "--output", "c.svg"},
      {"layers", "a.goo", "--steps", "3"},
      {"layers", "a.goo", "--curve", "linear", "--steps", "3"},
      {"layers", "a.goo", "--curve", "steps", "--steps"},
      {"info", "a.goo", "--curve", "steps"},
      {"info", "a.goo", "--area=yes"},
      {"report", "a.goo", "--area"},
      {"render", "a.goo", "--output", "l.png"},
      {"render", "a.goo", "1"},
      {"render", "a.goo", "abc", "--output", "l.png"},
      {"render", "a.goo", "1x", "--output", "l.png"},
      {"render", "a.goo", "1", "--preview", "big", "--output", "l.png"},
      {"render", "a.goo", "--preview", "huge", "--output", "l.png"},
      {"render", "a.goo", "1", "--area", "--output", "l.png"},
      {"layers", "a.goo", "--preview", "small"},
  };
  for (const auto& args : cases) {
    std::string joined;
    // The joined arguments name the failing case in the trace.
    for (const auto& a : args) joined += a + " ";
    SCOPED_TRACE(joined);
    ProcessResult r = cli(args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Usage:"), std::string::npos);
  }
}

TEST_F(Cli, HelpAndVersion) {
  ProcessResult help = cli({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("lumaskop-cli patch  FILE [--field F] CURVE [--delay-mode 0|1] [--yes] "
                          "[--output-dir DIR]"),
            std::string::npos);
  EXPECT_NE(help.out.find("lumaskop-cli SUBCOMMAND --help"), std::string::npos);

  // Each subcommand's own usage, also with its other arguments around --help.
  struct Case {
    std::vector<std::string> args;
    std::string synopsis;
    bool curve;  // the CURVE options are explained
  };
  // The last case puts --help after FILE and a curve. It must still print the patch usage and exit
  // 0 instead of running a patch.
  const Case cases[] = {
      {{"info", "--help"}, "info FILE [--area] [--islands]\n", false},
      {{"islands", "--help"}, "islands FILE [--min-pixels K]\n", false},
      {{"layers", "--help"},
       "layers FILE [--field F] [CURVE] [--area]\n"
       "       lumaskop-cli layers FILE --recipe R\n",
       true},
      {{"render", "--help"},
       "render FILE LAYER --output PATH.png\n"
       "       lumaskop-cli render FILE --preview small|big --output PATH.png\n",
       false},
      {{"report", "--help"}, "report FILE [--output-dir DIR]\n", false},
      {{"patch", "--help"},
       "patch FILE [--field F] CURVE [--delay-mode 0|1] [--yes] [--output-dir DIR]\n"
       "       lumaskop-cli patch FILE [FILE ...] --recipe R [--delay-mode 0|1] [--yes] "
       "[--output-dir DIR]\n",
       true},
      {{"patch", "job.goo", "--curve", "linear", "--help"},
       "patch FILE [--field F] CURVE [--delay-mode 0|1] [--yes] [--output-dir DIR]\n"
       "       lumaskop-cli patch FILE [FILE ...] --recipe R [--delay-mode 0|1] [--yes] "
       "[--output-dir DIR]\n",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.synopsis);
    ProcessResult r = cli(c.args);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("Usage: lumaskop-cli " + c.synopsis + "\n", 0), 0u) << r.out;
    // Compares presence with c.curve, so the CURVE block must appear for layers and patch and be
    // absent for the others.
    EXPECT_EQ(r.out.find("CURVE:  --curve linear|gamma|file") != std::string::npos, c.curve);
    EXPECT_NE(r.out.find("Exit codes: 0 done, 1 failed or refused, 2 wrong usage.\n"),
              std::string::npos);
  }
  // An unknown subcommand and a value given to --help are still wrong usage, even together with
  // help.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"bogus", "--help"},
                                               std::vector<std::string>{"info", "--help=yes"}}) {
    ProcessResult r = cli(args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
  }

  ProcessResult version = cli({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  // The version output only has to contain 6, the number info prints after Lumaskop v.
  EXPECT_NE(version.out.find("6"), std::string::npos);
}

TEST_F(Cli, InfoPrintsTheSummaryAndOneLineFeed) {
  ProcessResult r = cli({"info", job_});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind("Lumaskop v6\nDatei: job.goo\nSoftware: Slicer V1.2\n", 0), 0u);
  EXPECT_NE(r.out.find("\nSchichten gesamt: 4\n"), std::string::npos);
  // The last 30 characters are exactly the print time line, so the output ends with one line feed
  // and no blank line after it.
  EXPECT_EQ(r.out.substr(r.out.size() - 30), "Druckzeit laut Header: 4000 s\n");
}

// Without a curve the new column is - on each row. Z steps by 0.050 mm, layer 1 shows its 35 s,
// and layer 4 shows its 0xFFFF PWM as -1.
TEST_F(Cli, LayersPrintsTitlesAndRows) {
  ProcessResult r = cli({"layers", job_});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out,
            "Schicht\tZ (mm)\tBelichtung alt (s)\tOff (s)\tPWM\tBelichtung neu (s)\n"
            "1\t0.050\t35.00\t1.00\t255\t-\n"
            "2\t0.100\t2.50\t1.00\t255\t-\n"
            "3\t0.150\t2.50\t1.00\t255\t-\n"
            "4\t0.200\t2.50\t1.00\t-1\t-\n");
}

TEST_F(Cli, LayersWithALinearCurveUsesTheFieldDefaults) {
  // Defaults: start = bottom exposure 35.00, end = normal exposure 2.50, layers 1 to 4.
  ProcessResult r = cli({"layers", job_, "--curve", "linear"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("\n1\t0.050\t35.00\t1.00\t255\t35.00\n"), std::string::npos) << r.out;
  // Linear from 35 to 2.5 over layers 1 to 4 drops 32.5 / 3 = 10.83 a layer, so layer 2 gets
  // 24.17.
  EXPECT_NE(r.out.find("\n2\t0.100\t2.50\t1.00\t255\t24.17\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n4\t0.200\t2.50\t1.00\t-1\t2.50\n"), std::string::npos) << r.out;
  // Field texts are read as the window reads them: "12,5" is 12.5.
  ProcessResult c = cli({"layers", job_, "--curve=linear", "--start", "12,5", "--end", "4",
                         "--from", "2", "--to", "3"});
  EXPECT_EQ(c.exit_code, 0) << c.err;
  // Layer 1, before --from 2, keeps its old 35.00; layer 2 starts the ramp at 12.50. Layer 4,
  // after --to 3, takes the end 4.00, not its old 2.50.
  EXPECT_NE(c.out.find("\n1\t0.050\t35.00\t1.00\t255\t35.00\n"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("\n2\t0.100\t2.50\t1.00\t255\t12.50\n"), std::string::npos) << c.out;
  EXPECT_NE(c.out.find("\n4\t0.200\t2.50\t1.00\t-1\t4.00\n"), std::string::npos) << c.out;
  // A refused field: the window's hint on stderr, no rows, exit 1.
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Only one hint appears per run. The patch case names Bis Schicht for 12,5 given as a layer and
  // says nothing of the --gamma nan after it. An empty gamma text is refused too.
  const Case refused[] = {
      {{"layers", job_, "--curve", "linear", "--start", "abc"},
       "Hinweis: Ungueltige Eingabe im Feld \"Startzeit (s)\": \"abc\"\n"},
      {{"patch", job_, "--curve", "gamma", "--to", "12,5", "--gamma", "nan"},
       "Hinweis: Ungueltige Eingabe im Feld \"Bis Schicht\": \"12,5\"\n"},
      {{"layers", job_, "--curve", "gamma", "--gamma", ""},
       "Hinweis: Ungueltige Eingabe im Feld \"Gamma\": \"\"\n"},
  };
  for (const Case& f : refused) {
    SCOPED_TRACE(f.err);
    ProcessResult r = cli(f.args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, f.err);
  }
}

// A curve text not given is what the window's field would show after the open and the field
// choice: the chosen field's bottom and normal header value, layer 1 to the last, gamma 1.0.
TEST_F(Cli, CurveTextsNotGivenAreTheChosenFieldsDefaults) {
  GooFixture f;
  f.layers = testing::uniform_layers(4, 2.5f);
  f.bottom_exposure = 30;
  f.normal_exposure = 3;
  f.bottom_light_pwm = 200;
  f.normal_light_pwm = 100;
  const std::string job = dir_.file("defaults.goo");
  testing::write_file(job, f.bytes());
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string want;
  };
  // With the default gamma 1.0 the gamma ramp is straight. Layer 1 gets the bottom 30 s, and layer
  // 2, the ramp's end, gets the normal 3 s, which the layers after it keep. For the pwm field the
  // table has only old and new PWM columns. Linear PWM from 200 to 100 over four layers steps by
  // 33.3: 200, 167, 133, 100. From layer 2 to the end 0 gives 200, 100, 0, while layer 1 keeps
  // 255.
  const Case cases[] = {
      {"exposure, the ramp ends at layer 2",
       {"--curve", "gamma", "--to", "2"},
       "Schicht\tZ (mm)\tBelichtung alt (s)\tOff (s)\tPWM\tBelichtung neu (s)\n"
       "1\t0.050\t2.50\t1.00\t255\t30.00\n"
       "2\t0.100\t2.50\t1.00\t255\t3.00\n"
       "3\t0.150\t2.50\t1.00\t255\t3.00\n"
       "4\t0.200\t2.50\t1.00\t255\t3.00\n"},
      {"pwm over every layer",
       {"--field", "pwm", "--curve", "linear"},
       "Schicht\tZ (mm)\tLicht-PWM alt\tLicht-PWM neu\n"
       "1\t0.050\t255\t200\n"
       "2\t0.100\t255\t167\n"
       "3\t0.150\t255\t133\n"
       "4\t0.200\t255\t100\n"},
      {"pwm with the end given",
       {"--field", "pwm", "--curve", "gamma", "--from", "2", "--end", "0"},
       "Schicht\tZ (mm)\tLicht-PWM alt\tLicht-PWM neu\n"
       "1\t0.050\t255\t255\n"
       "2\t0.100\t255\t200\n"
       "3\t0.150\t255\t100\n"
       "4\t0.200\t255\t0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"layers", job};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProcessResult r = cli(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, c.want);
  }
}

// The steps curve: the count from --steps (5 without it, as the window's field), the time and
// layer options as for the ramps, the window's refusal for a count the layers cannot hold.
TEST_F(Cli, StepsCurveMakesEqualBands) {
  // Two bands over four layers, two layers each: 10 s for layers 1 and 2, and 4.5 s for 3 and 4,
  // with 4,5 read as 4.5.
  ProcessResult r =
      cli({"layers", job_, "--curve", "steps", "--steps", "2", "--start", "10", "--end", "4,5"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "Schicht\tZ (mm)\tBelichtung alt (s)\tOff (s)\tPWM\tBelichtung neu (s)\n"
            "1\t0.050\t35.00\t1.00\t255\t10.00\n"
            "2\t0.100\t2.50\t1.00\t255\t10.00\n"
            "3\t0.150\t2.50\t1.00\t255\t4.50\n"
            "4\t0.200\t2.50\t1.00\t-1\t4.50\n");

  // Three bands over layers 2 to 4, one layer each, at the default 35 and 2.5 and evenly between:
  // (35 + 2.5) / 2 = 18.75. Layer 1 keeps its 35.
  ProcessResult ranged =
      cli({"layers", job_, "--curve=steps", "--steps=3", "--from", "2", "--to", "4"});
  EXPECT_EQ(ranged.exit_code, 0) << ranged.err;
  EXPECT_NE(ranged.out.find("\n1\t0.050\t35.00\t1.00\t255\t35.00\n"
                            "2\t0.100\t2.50\t1.00\t255\t35.00\n"
                            "3\t0.150\t2.50\t1.00\t255\t18.75\n"
                            "4\t0.200\t2.50\t1.00\t-1\t2.50\n"),
            std::string::npos)
      << ranged.out;

  // Without --steps the count is 5, more than the four layers hold, so patch is refused with exit
  // 1 and empty stdout.
  ProcessResult too_many = cli({"patch", job_, "--curve", "steps", "--output-dir", dir_.path()});
  EXPECT_EQ(too_many.exit_code, 1);
  EXPECT_EQ(too_many.out, "");
  EXPECT_EQ(too_many.err,
            "Hinweis: Ungueltige Eingabe im Feld \"Stufen\": \"5\"\n"
            "Moeglich sind 1 bis 4 Stufen (Schichten 1-4).\n");

  // Two bands with the defaults write 35 s to layers 1 and 2 and 2.5 s to layers 3 and 4. A later
  // layers run shows these as the old times.
  ProcessResult patched =
      cli({"patch", job_, "--curve", "steps", "--steps", "2", "--output-dir", dir_.path()});
  ASSERT_EQ(patched.exit_code, 0) << patched.err;
  ProcessResult after = cli({"layers", job_});
  EXPECT_NE(after.out.find("\n2\t0.100\t35.00\t"), std::string::npos) << after.out;
  EXPECT_NE(after.out.find("\n3\t0.150\t2.50\t"), std::string::npos) << after.out;
}

// A missing job gives the piece for OS code 2 after the path, then a blank line; only this prefix
// is checked.
TEST_F(Cli, FailuresExitOneWithTheWindowsMessageOnStderr) {
  ProcessResult missing = cli({"info", dir_.file("nope.goo")});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err.rfind("Fehler: Datei konnte nicht zum Lesen geoeffnet werden:\n" +
                                  dir_.file("nope.goo") + msg::os_error_piece(2) + "\n\n",
                              0),
            0u);

  GooFixture bad;
  // A header that says zero layers is refused, with the count named in the message.
  bad.layer_count = 0;
  testing::write_file(dir_.file("bad.goo"), bad.bytes());
  ProcessResult rejected = cli({"layers", dir_.file("bad.goo")});
  EXPECT_EQ(rejected.exit_code, 1);
  EXPECT_EQ(rejected.err, "Fehler: Ungueltige Schichtanzahl im Header (0).\n");

  // A missing curve file's message ends in a single line feed, without the blank line of the job
  // message.
  ProcessResult no_curve_file =
      cli({"layers", job_, "--curve", "file", "--curve-file", dir_.file("none.txt")});
  EXPECT_EQ(no_curve_file.exit_code, 1);
  EXPECT_EQ(no_curve_file.out, "");
  EXPECT_EQ(no_curve_file.err, "Fehler: TXT-Datei konnte nicht geoeffnet werden:\n" +
                                   dir_.file("none.txt") + msg::os_error_piece(2) + "\n");
}

// A named pipe or a device as the job or the curve file ends the run at once with exit 1.
TEST_F(Cli, NonRegularFilesAreRefusedWithoutWaiting) {
  // Each non-regular file comes with the OS code its refusal must report. A blocking open, as
  // reading a named pipe with no writer would be, would hang the run. The job message goes on with
  // the possible causes.
  for (const testing::NonRegularFile& f : testing::non_regular_files(dir_)) {
    SCOPED_TRACE(f.name);
    const std::string code = msg::os_error_piece(f.code);
    ProcessResult job = cli({"info", f.path});
    EXPECT_EQ(job.exit_code, 1);
    EXPECT_EQ(job.out, "");
    EXPECT_EQ(job.err.rfind("Fehler: Datei konnte nicht zum Lesen geoeffnet werden:\n" + f.path +
                                code + "\n\nMoegliche Ursachen: ",
                            0),
              0u)
        << job.err;
    ProcessResult curve = cli({"layers", job_, "--curve", "file", "--curve-file", f.path});
    EXPECT_EQ(curve.exit_code, 1);
    EXPECT_EQ(curve.out, "");
    EXPECT_EQ(curve.err,
              "Fehler: TXT-Datei konnte nicht geoeffnet werden:\n" + f.path + code + "\n");
  }
}

#ifndef _WIN32  // accounts and setpriv
TEST_F(Cli, WithoutAnyHomeBackupsAndReportsFailInsteadOfGoingToTheRoot) {
  // An account the password database does not know, with HOME and USERPROFILE unset: there
  // is no output folder, so both creations fail with "no such file or folder".
  constexpr const char* kUnknownId = "4000000";
  // Needs root to switch accounts, an id with no password entry, and an executable setpriv;
  // otherwise the test is skipped. The number here must match kUnknownId.
  if (::geteuid() != 0 || ::getpwuid(4000000) != nullptr ||
      ::access("/usr/bin/setpriv", X_OK) != 0) {
    GTEST_SKIP() << "needs root and setpriv to run as an account without a home";
  }
  // Lets the unknown account reach the job inside the temporary folder.
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
  // Notes whether /Downloads existed before, so the last check only asks that the run did not
  // create it.
  const bool root_downloads = ::access("/Downloads", F_OK) == 0;
  const std::vector<std::string> as_unknown = {
      "/usr/bin/setpriv", std::string("--reuid=") + kUnknownId,
      std::string("--regid=") + kUnknownId, "--clear-groups", LUMASKOP_CLI_PATH};
  // Empty values for HOME and USERPROFILE, passed to every run.
  const std::map<std::string, std::string> no_home = {{"HOME", ""}, {"USERPROFILE", ""}};
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), as_unknown.begin(), as_unknown.end());
    return testing::run_process(args, no_home);
  };

  // The job's bytes, compared at the end: neither the failed patch nor the failed report may
  // change them.
  const testing::Bytes before = testing::read_file(job_);
  ProcessResult patch = run({"patch", job_, "--curve", "linear", "--yes"});
  EXPECT_EQ(patch.exit_code, 1);
  EXPECT_EQ(patch.out, "");
  // Even with --yes, the patch is cancelled when its backup cannot be made.
  EXPECT_EQ(patch.err, "Fehler: Backup konnte nicht angelegt werden - Patch wird abgebrochen." +
                           msg::os_error_piece(2) + "\n");
  ProcessResult report = run({"report", job_});
  EXPECT_EQ(report.exit_code, 1);
  // No folder is known, so no name is shown; the system's error is.
  EXPECT_EQ(report.err,
            "Fehler: Report konnte nicht geschrieben werden." + msg::os_error_piece(ENOENT) + "\n");
  EXPECT_EQ(testing::read_file(job_), before);
  if (!root_downloads) {
    EXPECT_NE(::access("/Downloads", F_OK), 0);
  }
}
#endif

TEST_F(Cli, CurveFileImportReportsOnStderrAndPrintsRows) {
  testing::write_file(dir_.file("c.txt"), {'2', ',', '9', '.', '5', '\n', '9', ',', '1'});
  ProcessResult r = cli({"layers", job_, "--curve", "file", "--curve-file", dir_.file("c.txt")});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err,
            "Kurve geladen: 1 von 4 Schichten wurden aus der TXT-Datei uebernommen.\n"
            "Alle uebrigen Schichten behalten ihre bisherige Zeit.\n"
            "1 Zeile nennt eine Schicht ausserhalb von 1 bis 4.\n");
  EXPECT_NE(r.out.find("\n2\t0.100\t2.50\t1.00\t255\t9.50\n"), std::string::npos) << r.out;
  // Layer 3, absent from the file, keeps its 2.50.
  EXPECT_NE(r.out.find("\n3\t0.150\t2.50\t1.00\t255\t2.50\n"), std::string::npos) << r.out;
}

// An import keeps a few MB whatever the file: a 256 MiB file without a line end takes no more
// memory than a file of two lines.
TEST_F(Cli, CurveImportMemoryStaysBounded) {
  // small.txt holds one good line. huge.txt starts with the same text but has a space in place of
  // the line end, and resize_file pads it with NUL bytes to 256 MiB, so the whole file is one
  // line.
  testing::write_file(dir_.file("small.txt"), {'2', ',', '9', '\n'});
  testing::write_file(dir_.file("huge.txt"), {'2', ',', '9', ' '});
  std::filesystem::resize_file(dir_.file("huge.txt"), std::uintmax_t{256} << 20);  // NUL bytes
  ProcessResult small =
      cli({"layers", job_, "--curve", "file", "--curve-file", dir_.file("small.txt")});
  ProcessResult huge =
      cli({"layers", job_, "--curve", "file", "--curve-file", dir_.file("huge.txt")});
  ASSERT_EQ(small.exit_code, 0) << small.err;
  ASSERT_EQ(huge.exit_code, 0) << huge.err;
  // The one line cannot be read; its NUL bytes are quoted as replacement characters.
  std::string nuls;
  // Each NUL is quoted as U+FFFD, three bytes in UTF-8. The quote holds the 4 visible characters
  // and 36 of these, then ...
  for (int i = 0; i < 36; ++i) nuls += "\xEF\xBF\xBD";
  EXPECT_EQ(huge.err,
            "Kurve geladen: 0 von 4 Schichten wurden aus der TXT-Datei uebernommen.\n"
            "Alle uebrigen Schichten behalten ihre bisherige Zeit.\n"
            "1 Zeile konnte nicht gelesen werden (Zeile 1: \"2,9 " +
                nuls + "...\").\n");
  // Peak memory may differ by less than 4096 KiB, although one file is 256 MiB and the other a few
  // bytes.
  EXPECT_LT(huge.peak_kib - small.peak_kib, 4096) << small.peak_kib << " KiB vs " << huge.peak_kib;
}

// Report numbers its files, so a second run into the same folder writes _2 instead of overwriting
// _1. The path alone goes to stdout, and the message to stderr.
TEST_F(Cli, ReportWritesNumberedFilesAndPrintsTheirPaths) {
  TempDir out;
  ProcessResult first = cli({"report", job_, "--output-dir", out.path()});
  EXPECT_EQ(first.exit_code, 0) << first.err;
  EXPECT_EQ(first.out, out.file("job_report_1.csv") + "\n");
  EXPECT_EQ(first.err, "Fertig: Report gespeichert unter:\n" + out.file("job_report_1.csv") + "\n");
  const testing::Bytes csv = testing::read_file(out.file("job_report_1.csv"));
  // The CSV uses semicolons, CRLF line ends, three decimals for times, and 0.050 steps for Z.
  const std::string head = "Schicht;Z_mm;Belichtung_s;Off_s;PWM\r\n1;0.050;35.000;1.000;255\r\n2";
  EXPECT_EQ(std::string(csv.begin(), csv.end()).substr(0, head.size()), head);
  EXPECT_EQ(cli({"report", job_, "--output-dir", out.path()}).out,
            out.file("job_report_2.csv") + "\n");

  // Without --output-dir the report goes to the Downloads folder of USERPROFILE.
  TempDir profile;
  // Only USERPROFILE is set, and the report lands in its Downloads folder.
  ProcessResult home = cli({"report", job_}, {{"USERPROFILE", profile.path()}});
  EXPECT_EQ(home.exit_code, 0) << home.err;
  EXPECT_EQ(home.out, profile.file("Downloads/job_report_1.csv") + "\n");
}

TEST_F(Cli, PatchBacksUpWritesAndAsksAboutReadOnlyFiles) {
  TempDir out;
  const testing::Bytes before = testing::read_file(job_);
  ASSERT_TRUE(testing::set_read_only(job_, true));
  // Without --yes the read-only question counts as declined: exit 1 and the job unchanged. The
  // backup already exists, so it is made before the question.
  ProcessResult declined = cli({"patch", job_, "--curve", "linear", "--output-dir", out.path()});
  EXPECT_EQ(declined.exit_code, 1);
  EXPECT_EQ(declined.out, "");
  EXPECT_EQ(declined.err,
            "Schreibgeschuetzt: Die Datei ist schreibgeschuetzt (Read-Only-Attribut).\n"
            "Schreibschutz jetzt entfernen und fortfahren?\n");
  EXPECT_EQ(testing::read_file(job_), before);
  EXPECT_EQ(testing::read_file(out.file("job_backup_1.goo")), before);

  // With --yes the protection is removed and the patch written. The next backup gets number 2, and
  // its path goes to stdout.
  ProcessResult done =
      cli({"patch", job_, "--curve", "linear", "--end", "4", "--yes", "--output-dir", out.path()});
  EXPECT_EQ(done.exit_code, 0) << done.err;
  EXPECT_EQ(done.out, out.file("job_backup_2.goo") + "\n");
  EXPECT_EQ(done.err.rfind("Schreibgeschuetzt: ", 0), 0u);
  EXPECT_NE(done.err.find("\nFertig: Belichtungszeiten wurden in die Datei geschrieben"),
            std::string::npos);
  EXPECT_EQ(testing::read_file(out.file("job_backup_2.goo")), before);
  ProcessResult after = cli({"layers", job_});
  // Linear from 35 to the end 4 over four layers drops 31 / 3 = 10.33 a layer, so layer 2 now
  // holds 24.67 and layer 4 holds 4.00.
  EXPECT_NE(after.out.find("\n2\t0.100\t24.67\t1.00\t255\t-\n"), std::string::npos) << after.out;
  EXPECT_NE(after.out.find("\n4\t0.200\t4.00\t1.00\t-1\t-\n"), std::string::npos) << after.out;
}

TEST_F(Cli, CheckPrintsOneLinePerProblemAndExitsOneForProblems) {
  GooFixture f;
  f.width = 4;
  f.height = 2;
  f.layers = testing::uniform_layers(2);
  // Four by two pixels: 3 off, then 5 lit, fill the 8 pixels exactly.
  for (auto& l : f.layers) l.runs = testing::encode_runs({{3, 0}, {5, 255}});
  testing::write_file(dir_.file("sound.goo"), f.bytes());
  // A sound file still gets the advance-mode hint on stdout, yet exits 0, so a hint does not count
  // as a problem.
  ProcessResult sound = cli({"check", dir_.file("sound.goo")});
  EXPECT_EQ(sound.exit_code, 0) << sound.err;
  EXPECT_EQ(sound.err, "");
  EXPECT_EQ(sound.out,
            "Hinweis: Advance-Modus im Header ist 0. Der Drucker berechnet die Belichtungszeiten "
            "dann aus den Boden-, Normal- und Uebergangswerten des Headers und ignoriert die "
            "Zeiten der einzelnen Schichten.\n"
            "OK: 2 Schichten geprueft, keine Fehler.\n");

  testing::Bytes cut = f.bytes();
  // Cutting 12 bytes from the end leaves layer 2 short. The message gives the offset where the
  // file now ends, which is the cut size.
  cut.resize(cut.size() - 12);
  testing::write_file(dir_.file("cut.goo"), cut);
  ProcessResult damaged = cli({"check", dir_.file("cut.goo")});
  EXPECT_EQ(damaged.exit_code, 1);
  EXPECT_EQ(damaged.err, "");
  EXPECT_EQ(damaged.out.rfind("Schicht 2: Datei endet vorzeitig, es fehlen 1 Bytes dieser Schicht "
                              "(Byte-Offset " +
                                  std::to_string(cut.size()) + ")\n",
                              0),
            0u)
      << damaged.out;
  // The last 28 characters are the summary line that counts the problems.
  EXPECT_EQ(damaged.out.substr(damaged.out.size() - 28), "FEHLER: 1 Problem gefunden.\n");

  // A file that cannot be opened prints nothing on stdout; its error goes to stderr, unlike the
  // problem lines.
  ProcessResult missing = cli({"check", dir_.file("nope.goo")});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err.rfind("Fehler: Datei konnte nicht zum Lesen geoeffnet werden:\n", 0), 0u);
}

TEST_F(Cli, PlotWritesAnSvgFileOnceAndPrintsItsPath) {
  const std::string svg = dir_.file("chart.svg");
  ProcessResult r = cli({"plot", job_, "--curve", "linear", "--output", svg});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, svg + "\n");
  const testing::Bytes written = testing::read_file(svg);
  const std::string text(written.begin(), written.end());
  // The SVG names both series, old and new exposure, and ends with </svg> and one line feed.
  EXPECT_NE(text.find(">Belichtung alt (s)</text>"), std::string::npos);
  EXPECT_NE(text.find(">Belichtung neu (s)</text>"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 7), "</svg>\n");

  // An existing file stays as it is.
  ProcessResult again = cli({"plot", job_, "--output", svg});
  // The second run has no --curve and still passes usage. It fails only because the file exists,
  // which it leaves byte for byte.
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(again.err, "Fehler: Die Datei gibt es schon, sie wird nicht ersetzt:\n" + svg + "\n");
  EXPECT_EQ(testing::read_file(svg), written);

  // A path into a missing folder reports the OS code for a missing folder after the path.
  ProcessResult no_folder = cli({"plot", job_, "--output", dir_.file("none/chart.svg")});
  EXPECT_EQ(no_folder.exit_code, 1);
  EXPECT_EQ(no_folder.err, "Fehler: Diagramm konnte nicht geschrieben werden:\n" +
                               dir_.file("none/chart.svg") +
                               msg::os_error_piece(testing::kOsCodes.folder_not_found) + "\n");
}

// An option where a value belongs is a missing value, named by the option it belongs to.
TEST_F(Cli, OptionInPlaceOfAValueIsAMissingValue) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string missing;
  };
  // In the field case, the bk after --output-dir is never read as a folder, because --field
  // already lacks its value.
  const Case cases[] = {
      {"field", {"patch", job_, "--field", "--output-dir", "bk", "--curve", "linear"}, "--field"},
      {"curve", {"layers", job_, "--curve", "--start", "3"}, "--curve"},
      {"output", {"plot", job_, "--output", "--curve", "linear"}, "--output"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProcessResult r = cli(c.args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("lumaskop-cli: " + c.missing + " needs a value\n", 0), 0u) << r.err;
  }
  // The usage error comes before any folder is made, so bk does not exist.
  EXPECT_FALSE(std::filesystem::exists(dir_.file("bk")));
}

// The command line cannot be asked; its refusal says which option switches the mode along.
TEST_F(Cli, DelayModeRefusalNamesTheOption) {
  // wait-after-lift needs delay mode 1 and the file holds 0. Without --delay-mode 1 the patch is
  // refused, even with --yes.
  ProcessResult r = cli({"patch", job_, "--field", "wait-after-lift", "--curve", "linear", "--yes",
                         "--output-dir", dir_.file("bk")});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "Hinweis: Die Datei steht auf Verzoegerungsmodus 0; diese Werte wirken nur mit Modus "
            "1. Mit --delay-mode 1 wird der Modus beim Schreiben umgestellt.\nEs wurde nichts "
            "geschrieben und kein Backup angelegt.\n");
  // The refusal comes before the backup, so the output folder is not even created.
  EXPECT_FALSE(std::filesystem::exists(dir_.file("bk")));
}

#ifndef _WIN32  // named pipes and symbolic links
// A name that holds something other than a file is named for what it holds; nothing is
// written through it and nothing else is created.
TEST_F(Cli, PlotOnANameTakenByNoFileSaysWhatIsThere) {
  const std::string target = dir_.file("target.svg");
  // Builds one name of each kind: a FIFO, a link to a target.svg that does not exist, a folder, a
  // file, and a link to that file.
  ASSERT_EQ(::mkfifo(dir_.file("pipe").c_str(), 0600), 0);
  ASSERT_EQ(::symlink(target.c_str(), dir_.file("dangling.svg").c_str()), 0);
  ASSERT_TRUE(testing::make_dir(dir_.file("folder.svg")));
  testing::write_file(dir_.file("file.svg"), {1, 2});
  ASSERT_EQ(::symlink(dir_.file("file.svg").c_str(), dir_.file("link.svg").c_str()), 0);
  struct Case {
    const char* name;
    std::string path;
    std::string text;  // the message after "Fehler: ", before the path
  };
  const std::string taken = "Unter diesem Namen gibt es schon ";
  const std::string not_written = "; das Diagramm wird nicht geschrieben:\n";
  const Case cases[] = {
      {"a folder", dir_.file("folder.svg"), taken + "einen Ordner" + not_written},
      {"a folder named with a separator at the end", dir_.file("folder.svg") + "/",
       taken + "einen Ordner" + not_written},
      {"a named pipe", dir_.file("pipe"), taken + "eine benannte Pipe (FIFO)" + not_written},
      {"a device", "/dev/null", taken + "eine Geraetedatei oder einen Socket" + not_written},
      {"a link whose target is missing", dir_.file("dangling.svg"),
       taken + "eine symbolische Verknuepfung, deren Ziel fehlt" + not_written},
      {"a link to a file", dir_.file("link.svg"),
       "Die Datei gibt es schon, sie wird nicht ersetzt:\n"},
  };
  // Each case exits 1 with nothing on stdout and one message naming what holds the path.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProcessResult r = cli({"plot", job_, "--output", c.path});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Fehler: " + c.text + c.path + "\n");
  }
  // Afterwards the linked file keeps its two bytes, the dangling link's target was not made (so
  // lstat fails), and the folder stays empty.
  EXPECT_EQ(testing::read_file(dir_.file("file.svg")), (testing::Bytes{1, 2}));
  struct stat st {};
  EXPECT_NE(::lstat(target.c_str(), &st), 0);
  EXPECT_TRUE(std::filesystem::is_empty(dir_.file("folder.svg")));
}
#endif

}  // namespace
}  // namespace lumaskop
