// Recipes: reading the recipe text, the command line's patch and layers with a recipe, and the
// window's commands that save the computed curves as a recipe and load one back.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "analysis/recipe.h"
#include "app/cmd_recipe.h"
#include "app/commands.h"
#include "platform/file.h"
#include "slice/goo_layout.h"
#include "slice/slice.h"
#include "support/goo_builder.h"
#include "support/run_process.h"
#include "support/sample_job.h"
#include "support/scripted_window.h"
#ifndef _WIN32
#include <csignal>

#include "cli/cli_window.h"
#include "platform/faults.h"
#include "platform/stop_signals.h"
#endif

namespace lumaskop {
namespace {

using testing::GooFixture;
using testing::ProcessResult;
using testing::TempDir;

// Runs the command-line program whose path the build supplies as LUMASKOP_CLI_PATH, with that path
// put in front of args so the program sees the test's arguments from the second place on. The
// empty braces are passed to run_process unchanged.
ProcessResult cli(std::vector<std::string> args) {
  args.insert(args.begin(), LUMASKOP_CLI_PATH);
  return testing::run_process(args, {});
}

// Writes the string's bytes exactly as given: no newline is added and no line endings are changed,
// which the CR LF and byte order mark cases rely on.
void write_text(const std::string& path, const std::string& text) {
  testing::write_file(path, testing::Bytes(text.begin(), text.end()));
}

// A job whose records hold plausible moves and waits (the builder fills them with a pattern).
testing::Bytes built_job(std::size_t layers = 12) {
  // Layers 1 and 2 get 35 s and the rest 2.5 s, the "35.00" and "2.50" that the layers listing
  // below prints as the old exposure.
  GooFixture f;
  f.layers = testing::uniform_layers(layers, 2.5f);
  f.layers[0].exposure = 35;
  f.layers[1].exposure = 35;
  testing::Bytes b = f.bytes();
  // Header speeds are stored as big-endian 32-bit floats at fixed header offsets. Each is set to
  // 150 so a patch of any speed field has a plain value to replace.
  for (std::int64_t h : {goo::kBottomLiftSpeed, goo::kLiftSpeed, goo::kBottomLift2Speed,
                         goo::kLift2Speed, goo::kBottomRetractSpeed, goo::kRetractSpeed,
                         goo::kBottomRetract2Speed, goo::kRetract2Speed}) {
    testing::put_f32_be(b, static_cast<std::size_t>(h), 150.0f);
  }
  // The header's off time and waits are all set to 1 s.
  for (std::int64_t h :
       {goo::kOffTime, goo::kBottomWaitBeforeLift, goo::kWaitBeforeLift, goo::kBottomWaitAfterLift,
        goo::kWaitAfterLift, goo::kBottomWaitAfterRetract, goo::kWaitAfterRetract}) {
    testing::put_f32_be(b, static_cast<std::size_t>(h), 1.0f);
  }
  // Each layer record gets waits of 1.5 s, distances of 4 and speeds of 120. The goo:: layer
  // offsets are relative to the record, so each is added to the record's start.
  for (std::size_t k = 0; k < layers; ++k) {
    // record_offset(k) is where layer k's record begins in the built bytes. It needs the same
    // layer list as the builder that made b.
    const auto r = static_cast<std::size_t>(f.record_offset(k));
    for (std::int64_t wait :
         {goo::kLayerWaitBeforeLift, goo::kLayerWaitAfterLift, goo::kLayerWaitAfterRetract}) {
      testing::put_f32_be(b, r + static_cast<std::size_t>(wait), 1.5f);
    }
    for (std::int64_t d : {goo::kLayerLiftDistance, goo::kLayerLift2Distance,
                           goo::kLayerRetractDistance, goo::kLayerRetract2Distance}) {
      testing::put_f32_be(b, r + static_cast<std::size_t>(d), 4.0f);
    }
    for (std::int64_t s : {goo::kLayerLiftSpeed, goo::kLayerLift2Speed, goo::kLayerRetractSpeed,
                           goo::kLayerRetract2Speed}) {
      testing::put_f32_be(b, r + static_cast<std::size_t>(s), 120.0f);
    }
  }
  return b;
}

// ---- reading the recipe text ----

TEST(RecipeText, ReadsStepsAndRefusesEachFaultWithItsLine) {
  // When want is empty the text must be read, and only then is the number of steps compared.
  // Otherwise only the refusal text is checked.
  struct Case {
    std::string name;
    std::string text;
    std::string want;  // the refusal, or "" when read
    std::size_t steps = 0;
  };
  const std::string r = "rezepte/harz.txt";
  // A refusal tied to one line starts with the recipe's path and "Zeile N". A refusal for the
  // recipe as a whole, such as one with no step, uses ": " in place of the line part.
  const std::string at = "Rezept " + r + ", Zeile ";
  const std::vector<Case> cases = {
      {"the example",
       "# Harz X, 0.05 mm\n\nexposure linear start=35 end=2.5 from=1 to=8\n"
       "wait-after-retract area start=0.5 end=3\nlift-speed area start=180 end=60 area-of=larger\n",
       "", 3},
      {"CR LF, a byte order mark, tabs and a quoted value",
       "\xEF\xBB\xBF exposure\tgamma start=\"12,5\" gamma=2\r\n\t# note\r\npwm steps steps=3\r\n",
       "", 2},
      {"a delay mode line", "delay-mode=1\nwait-after-lift linear end=2\n", "", 1},
      {"nothing but comments", "# only\n\n", "Rezept " + r + ": enthaelt keinen Schritt"},
      {"unknown field", "exposure linear\nexposur linear\n",
       at + "2: unbekanntes Feld \"exposur\""},
      {"distance field", "lift-distance linear\n",
       at + "1: Hub- und Absenkwege werden nie geschrieben: \"lift-distance\""},
      {"field twice", "pwm linear\n\nexposure gamma\npwm steps\n",
       at + "4: Feld \"pwm\" steht schon in Zeile 1"},
      {"curve missing", "exposure\n",
       at + "1: Kurve fehlt nach \"exposure\" (linear, gamma, steps, file oder area)"},
      {"unknown curve", "exposure cubic\n", at + "1: unbekannte Kurve \"cubic\""},
      {"unknown key", "exposure linear speed=3\n", at + "1: unbekannter Schluessel \"speed\""},
      {"key twice", "exposure linear start=1 start=2\n",
       at + "1: Schluessel \"start\" steht zweimal"},
      {"word without a value", "exposure linear fast\n",
       at + "1: \"fast\" ist keine Angabe der Form Schluessel=Wert"},
      {"gamma on a linear step", "exposure linear gamma=2\n",
       at + "1: die Kurve \"linear\" nimmt keinen Schluessel \"gamma\""},
      {"gamma on an area step", "exposure area gamma=2\n",
       at + "1: die Kurve \"area\" nimmt keinen Schluessel \"gamma\""},
      {"area key on a linear step", "exposure linear area-min=3\n",
       at + "1: die Kurve \"linear\" nimmt keinen Schluessel \"area-min\""},
      {"area-of on a gamma step", "exposure gamma area-of=this\n",
       at + "1: die Kurve \"gamma\" nimmt keinen Schluessel \"area-of\""},
      {"steps on a file step", "exposure file file=a.txt steps=3\n",
       at + "1: die Kurve \"file\" nimmt keinen Schluessel \"steps\""},
      {"start on a file step", "exposure file file=a.txt start=3\n",
       at + "1: die Kurve \"file\" nimmt keinen Schluessel \"start\""},
      {"file step without a file", "exposure file\n",
       at + "1: die Kurve \"file\" braucht file=PFAD"},
      {"bad area-of", "exposure area area-of=both\n",
       at + "1: area-of muss this, previous oder larger sein: \"both\""},
      {"area keys taken", "exposure area area-of=previous area-min=2 area-max=40\n", "", 1},
      {"a start the command line refuses", "exposure linear start=abc\n",
       at + "1: Ungueltige Eingabe im Feld \"Startzeit (s)\": \"abc\""},
      {"a negative end", "exposure gamma end=-1\n",
       at + "1: Ungueltige Eingabe im Feld \"Endzeit (s)\": \"-1\""},
      {"a from layer that is no integer", "exposure linear from=1.5\n",
       at + "1: Ungueltige Eingabe im Feld \"Von Schicht\": \"1.5\""},
      {"a gamma that is no number", "exposure gamma gamma=nan\n",
       at + "1: Ungueltige Eingabe im Feld \"Gamma\": \"nan\""},
      {"no steps", "exposure steps steps=0\n",
       at + "1: Ungueltige Eingabe im Feld \"Stufen\": \"0\""},
      {"an open quote", "exposure linear start=\"3\n",
       at + "1: Anfuehrungszeichen nicht geschlossen: start=\"3"},
      {"delay mode twice", "delay-mode=1\ndelay-mode=1\nexposure linear\n",
       at + "2: delay-mode steht schon in Zeile 1"},
      {"delay mode 2", "delay-mode=2\n", at + "1: delay-mode muss 0 oder 1 sein: \"delay-mode=2\""},
      {"fields of two delay modes", "off-time linear\npwm linear\nwait-after-lift linear\n",
       at + "3: \"off-time\" (Zeile 1) und \"wait-after-lift\" wirken in verschiedenen "
            "Verzoegerungsmodi und koennen nicht zusammen geschrieben werden"},
      {"a field the delay mode line does not fit", "delay-mode=0\n\nwait-before-lift linear\n",
       at + "3: \"wait-before-lift\" wirkt nur mit Verzoegerungsmodus 1, das Rezept setzt "
            "delay-mode=0 (Zeile 1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The path given here appears in every refusal, and relative file= paths are resolved against
    // its directory.
    const RecipeRead read = parse_recipe(c.text, r);
    EXPECT_EQ(read.refusal, c.want);
    if (c.want.empty()) {
      EXPECT_EQ(read.recipe.steps.size(), c.steps);
    }
  }
}

TEST(RecipeText, StepsKeepWhatTheyGiveAndTakeTheJobsDefaultsForTheRest) {
  const RecipeRead read = parse_recipe(
      "delay-mode=1\n"
      "exposure gamma end=2,5 gamma=0.7\n"
      "wait-after-lift area to=20 area-of=this area-max=50\n"
      "pwm file file=\"kurven/pwm kurve.txt\"\n",
      "/jobs/r.txt");
  ASSERT_EQ(read.refusal, "");
  ASSERT_EQ(read.recipe.steps.size(), 3u);
  EXPECT_EQ(read.recipe.delay_mode, std::optional<std::uint8_t>(1));
  // Texts shown in the controls as start, end, from and to. A step's keys replace the matching
  // texts, and any key it leaves out keeps the shown one.
  const CurveInputTexts shown{"35.00", "2.50", "1", "260"};

  const CommandInputs gamma = step_inputs(read.recipe.steps[0], shown);
  EXPECT_EQ(gamma.field, LayerField::exposure);
  EXPECT_EQ(gamma.curve, CurveType::Gamma);
  // end=2,5 is kept as typed, decimal comma included, and start, from and to stay as shown. The
  // fifth text is the gamma the step gives.
  EXPECT_EQ(gamma.texts, (CurveFieldTexts{"35.00", "2,5", "1", "260", "0.7"}));

  const CommandInputs area = step_inputs(read.recipe.steps[1], shown);
  EXPECT_EQ(area.curve, CurveType::Area);
  // The area step gives only to=20, which replaces the shown 260. With no gamma, its fifth text is
  // "1.0".
  EXPECT_EQ(area.texts, (CurveFieldTexts{"35.00", "2.50", "1", "20", "1.0"}));
  EXPECT_EQ(area.area_of, AreaSource::this_layer);
  // A key the step leaves out, here area-min, stays empty rather than taking a default.
  EXPECT_EQ(area.area_min, "");
  EXPECT_EQ(area.area_max, "50");

  const CommandInputs file = step_inputs(read.recipe.steps[2], shown);
  EXPECT_EQ(file.curve, CurveType::FromTextFile);
  // A quoted relative file path with a space is resolved against the recipe's directory:
  // "kurven/pwm kurve.txt" beside /jobs/r.txt becomes /jobs/kurven/pwm kurve.txt.
  EXPECT_EQ(std::filesystem::path(file.curve_file),
            std::filesystem::path("/jobs/kurven/pwm kurve.txt"));
  // A saved line reads back as the same inputs.
  const RecipeRead again = parse_recipe(recipe_line(LayerField::pwm, file), "/other/r.txt");
  ASSERT_EQ(again.refusal, "");
  // (On Windows a path from the root gains the current drive on the way.)
  EXPECT_EQ(std::filesystem::absolute(again.recipe.steps[0].file_path),
            std::filesystem::absolute(file.curve_file));
}

// ---- reading the steps' fields ----

// Several columns in one pass give what one pass per column gives, and a stop leaves them all
// as they were.
TEST(ReadLayerColumns, GiveWhatEachColumnAloneGives) {
  TempDir dir;
  const std::string path = dir.file("job.goo");
  testing::Bytes job = built_job(5);
  GooFixture layout;
  layout.layers = testing::uniform_layers(5, 2.5f);
  for (std::size_t k = 0; k < 5; ++k) {
    const auto r = static_cast<std::size_t>(layout.record_offset(k));
    // Lift speed differs per layer, 100 + k, so a column read from the wrong record would show up.
    testing::put_f32_be(job, r + static_cast<std::size_t>(goo::kLayerLiftSpeed),
                        100.0f + static_cast<float>(k));
    // PWM is 200 + k, and the last layer holds 0xFFFF, which the expectation below reads back as
    // -1.
    testing::put_u16_be(job, r + static_cast<std::size_t>(goo::kLayerPwm),
                        static_cast<std::uint16_t>(k == 4 ? 0xFFFF : 200 + k));
  }
  testing::write_file(path, job);
  AppState state;
  testing::ScriptedWindow window;
  // Opening the job fills state.layers, the layer list both reading functions walk.
  ASSERT_TRUE(open_slice_path(state, window, path).done);

  auto file = platform::open_exclusive_read(path);
  ASSERT_TRUE(file);
  SliceReader reader(file.value());
  // The offset is relative to a layer record and the size is in bytes: 2 for the 16-bit PWM, 4 for
  // the floats.
  struct Column {
    std::int64_t offset;
    std::uint8_t size;
  };
  const std::vector<Column> wanted = {{goo::kLayerPwm, 2},
                                      {goo::kLayerLiftSpeed, 4},
                                      {goo::kLayerExposure, 4},
                                      {goo::kLayerLiftDistance, 4}};
  // Each output starts as the single value -7 so that an output left untouched can be told from
  // one that was read.
  std::vector<std::vector<float>> together(wanted.size(), std::vector<float>{-7.0f});
  std::vector<RecordColumn> columns;
  for (std::size_t c = 0; c < wanted.size(); ++c)
    columns.push_back({wanted[c].offset, wanted[c].size, &together[c]});

  // Stopped at once: nothing changes.
  EXPECT_FALSE(
      read_layer_columns(reader, state.layers, columns, [](std::int64_t) { return false; }));
  for (const auto& values : together) EXPECT_EQ(values, std::vector<float>{-7.0f});

  // Without a callback the read runs to the end and fills all four columns in one pass.
  ASSERT_TRUE(read_layer_columns(reader, state.layers, columns));
  for (std::size_t c = 0; c < wanted.size(); ++c) {
    SCOPED_TRACE(c);
    std::vector<float> alone;
    // Each column is read again on its own as the reference the combined pass must match.
    ASSERT_TRUE(read_layer_values(reader, state.layers, wanted[c].offset, wanted[c].size, alone));
    EXPECT_EQ(together[c], alone);
  }
  EXPECT_EQ(together[0], (std::vector<float>{200, 201, 202, 203, -1}));
  EXPECT_EQ(together[1], (std::vector<float>{100, 101, 102, 103, 104}));
}

// ---- the command line ----

// Two files that are to end up alike: one patched step by step, one with the recipe.
struct TwinJobs {
  // Both files live in dir and go away with it. The constructor writes the same bytes to each, so
  // any later difference comes from the patches alone.
  TempDir dir;
  std::string by_steps;
  std::string by_recipe;
  explicit TwinJobs(const testing::Bytes& job) {
    by_steps = dir.file("steps.goo");
    by_recipe = dir.file("recipe.goo");
    testing::write_file(by_steps, job);
    testing::write_file(by_recipe, job);
  }
};

struct EquivalenceCase {
  std::string name;
  std::string recipe;
  // patch_both_ways puts "patch" and the file in front of each argument list and "--output-dir"
  // after it. "CURVE" stands for the curve file's path.
  std::vector<std::vector<std::string>> steps;  // each a patch's arguments after FILE
};

std::vector<EquivalenceCase> equivalence_cases() {
  // In the first case every step carries "--delay-mode 1", matching the recipe's line. In the
  // second the delay-mode line comes last yet still answers for every step, and file=kurve.txt is
  // found beside the recipe, where the curve file is written.
  return {
      {"exposure, waits, a speed and PWM in mode 1",
       "delay-mode=1\n"
       "exposure linear start=30 end=3,5 from=1 to=5\n"
       "wait-after-retract gamma start=0.5 end=3 gamma=2\n"
       "lift-speed steps start=180 end=60 steps=3 from=2\n"
       "pwm linear start=255 end=200\n",
       {{"--field", "exposure", "--curve", "linear", "--start", "30", "--end", "3,5", "--from", "1",
         "--to", "5", "--delay-mode", "1"},
        {"--field", "wait-after-retract", "--curve", "gamma", "--start", "0.5", "--end", "3",
         "--gamma", "2", "--delay-mode", "1"},
        {"--field", "lift-speed", "--curve", "steps", "--start", "180", "--end", "60", "--steps",
         "3", "--from", "2", "--delay-mode", "1"},
        {"--field", "pwm", "--curve", "linear", "--start", "255", "--end", "200", "--delay-mode",
         "1"}}},
      {"defaults, the off time and a curve file beside the recipe",
       "retract-speed-2 gamma gamma=3\noff-time linear end=0.5\nexposure file file=kurve.txt\n"
       "delay-mode=0\n",
       {{"--field", "retract-speed-2", "--curve", "gamma", "--gamma", "3", "--delay-mode", "0"},
        {"--field", "off-time", "--curve", "linear", "--end", "0.5", "--delay-mode", "0"},
        {"--field", "exposure", "--curve", "file", "--curve-file", "CURVE", "--delay-mode", "0"}}},
  };
}

// Patches twins.by_steps step by step and twins.by_recipe with the recipe; both must succeed.
void patch_both_ways(const TwinJobs& twins, const EquivalenceCase& c) {
  // The curve file mixes comma, semicolon and tab separators and a decimal comma. Both ways read
  // this same file.
  const std::string curve = twins.dir.file("kurve.txt");
  write_text(curve, "1,40\n3;7,5\n4\t0.25\n");
  const std::string recipe = twins.dir.file("rezept.txt");
  write_text(recipe, c.recipe);
  const std::string out = twins.dir.file("out");
  std::filesystem::create_directory(out);
  // Each step is copied, so replacing the placeholder and adding arguments leaves the case itself
  // unchanged for the next test that uses it.
  for (std::vector<std::string> step : c.steps) {
    for (std::string& a : step) {
      if (a == "CURVE") a = curve;
    }
    step.insert(step.begin(), {"patch", twins.by_steps});
    step.insert(step.end(), {"--output-dir", out});
    const ProcessResult r = cli(step);
    // Every single-step patch must succeed, and the error output is shown when one does not.
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
  // The recipe is applied to the twin in one run with the same output directory.
  const ProcessResult r = cli({"patch", twins.by_recipe, "--recipe", recipe, "--output-dir", out});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // A successful run prints one line per job naming its backup. The name is the job's stem plus
  // "_backup_1".
  EXPECT_EQ(r.out,
            twins.by_recipe + ": Sicherung " + twins.dir.file("out/recipe_backup_1.goo") + "\n");
  // One backup for the whole recipe: the file as it was.
  EXPECT_FALSE(std::filesystem::exists(out + "/recipe_backup_2.goo"));
}

// Each case starts from freshly built bytes, so a case never sees an earlier case's patches.
TEST(RecipeCli, PatchEqualsTheStepsOneByOneOnABuiltJob) {
  for (const EquivalenceCase& c : equivalence_cases()) {
    SCOPED_TRACE(c.name);
    const testing::Bytes job = built_job();
    TwinJobs twins(job);
    patch_both_ways(twins, c);
    const testing::Bytes patched = testing::read_file(twins.by_recipe);
    // The recipe must have changed the job, so matching files cannot come from two patches that
    // did nothing.
    EXPECT_NE(patched, job);
    EXPECT_EQ(patched, testing::read_file(twins.by_steps));
    // The single backup holds the job as it was before any step.
    EXPECT_EQ(testing::read_file(twins.dir.file("out/recipe_backup_1.goo")), job);
  }
}

TEST(RecipeCli, PatchEqualsTheStepsOneByOneOnTheSample) {
  TempDir sample_dir;
  const std::string sample = testing::sample_job_copy(sample_dir);
  // sample_job_copy gives an empty path when no sample job is available, and the test is then
  // skipped rather than failed.
  if (sample.empty()) GTEST_SKIP() << "sample job absent";
  const testing::Bytes job = testing::read_file(sample);
  for (const EquivalenceCase& c : equivalence_cases()) {
    SCOPED_TRACE(c.name);
    TwinJobs twins(job);
    patch_both_ways(twins, c);
    EXPECT_EQ(testing::read_file(twins.by_recipe), testing::read_file(twins.by_steps));
  }
}

// The middle job is cut to its first 1000 bytes so that it is refused while the jobs around it are
// valid.
TEST(RecipeCli, SeveralJobsGoOnPastARefusedOne) {
  TempDir dir;
  const testing::Bytes job = built_job();
  const std::string a = dir.file("a.goo");
  const std::string bad = dir.file("bad.goo");
  const std::string c = dir.file("c.goo");
  testing::write_file(a, job);
  testing::write_file(bad, testing::Bytes(job.begin(), job.begin() + 1000));
  testing::write_file(c, job);
  const std::string recipe = dir.file("r.txt");
  write_text(recipe, "exposure linear end=4\npwm linear end=100\n");
  const std::string out = dir.file("out");
  std::filesystem::create_directory(out);

  // One run is given three jobs. Its exit code 1 reports the refused one, yet both valid jobs are
  // still patched.
  const ProcessResult r = cli({"patch", a, bad, c, "--recipe", recipe, "--output-dir", out});
  EXPECT_EQ(r.exit_code, 1);
  // Standard output names only the two written jobs, in the order they were given.
  EXPECT_EQ(r.out, a + ": Sicherung " + dir.file("out/a_backup_1.goo") + "\n" + c + ": Sicherung " +
                       dir.file("out/c_backup_1.goo") + "\n");
  EXPECT_NE(r.err.find(bad + ": nicht geschrieben\n"), std::string::npos) << r.err;
  EXPECT_NE(testing::read_file(a), job);
  EXPECT_EQ(testing::read_file(a), testing::read_file(c));
  // The refused job keeps its 1000 bytes and gets no backup.
  EXPECT_EQ(testing::read_file(bad).size(), 1000u);
  EXPECT_FALSE(std::filesystem::exists(out + "/bad_backup_1.goo"));
}

// In each case the recipe is refused before any job is touched: exit code 1, nothing on standard
// output, the job unchanged and the output directory empty.
TEST(RecipeCli, RefusedRecipeTouchesNoJob) {
  struct Case {
    std::string name;
    std::string recipe;
    std::vector<std::string> extra;
    std::string want_err;
  };
  const std::vector<Case> cases = {
      {"a value",
       "exposure linear\npwm steps steps=x\n",
       {},
       "Hinweis: Rezept RECIPE, Zeile 2: Ungueltige Eingabe im Feld \"Stufen\": \"x\"\n"},
      {"a distance",
       "exposure linear\nretract-distance linear\n",
       {},
       "Hinweis: Rezept RECIPE, Zeile 2: Hub- und Absenkwege werden nie geschrieben: "
       "\"retract-distance\"\n"},
      {"its delay mode against the option",
       "delay-mode=0\nexposure linear\n",
       {"--delay-mode", "1"},
       "Hinweis: Rezept RECIPE: delay-mode=0 widerspricht --delay-mode 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const testing::Bytes job = built_job();
    const std::string a = dir.file("a.goo");
    testing::write_file(a, job);
    const std::string recipe = dir.file("r.txt");
    write_text(recipe, c.recipe);
    const std::string out = dir.file("out");
    std::filesystem::create_directory(out);
    std::vector<std::string> args = {"patch", a, "--recipe", recipe, "--output-dir", out};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const ProcessResult r = cli(args);
    std::string want = c.want_err;
    // The 6 is the length of "RECIPE", which is replaced by the recipe's real path.
    want.replace(want.find("RECIPE"), 6, recipe);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, want);
    EXPECT_EQ(testing::read_file(a), job);
    EXPECT_TRUE(std::filesystem::is_empty(out));
  }
}

// Columns follow the recipe's order, an old and a new one per step. PWM from=2 to=3 leaves layer 1
// at 255 and runs 200 to 100, and layer 4 past "to" keeps the end value 100. Exposure runs over
// all four layers from 35 to 5 in steps of 10: 35, 25, 15, 5.
TEST(RecipeCli, LayersPrintsEachStepsOldAndNewValues) {
  TempDir dir;
  const std::string a = dir.file("a.goo");
  testing::write_file(a, built_job(4));
  const std::string recipe = dir.file("r.txt");
  write_text(recipe, "pwm linear start=200 end=100 from=2 to=3\nexposure linear end=5\n");
  const ProcessResult r = cli({"layers", a, "--recipe", recipe});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "Schicht\tZ (mm)\tLicht-PWM alt\tLicht-PWM neu\tBelichtung (s) alt\tBelichtung (s) "
            "neu\n"
            "1\t0.050\t255\t255\t35.00\t35.00\n"
            "2\t0.100\t255\t200\t35.00\t25.00\n"
            "3\t0.150\t255\t100\t2.50\t15.00\n"
            "4\t0.200\t255\t100\t2.50\t5.00\n");
}

// Each argument list must be refused as a usage error, exit code 2: a recipe with --curve or
// --field, two files for a single patch or for layers, --area beside a recipe, a recipe on info,
// and an empty --recipe value.
TEST(RecipeCli, UsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {"patch", "a.goo", "--recipe", "r.txt", "--curve", "linear"},
      {"patch", "a.goo", "--recipe", "r.txt", "--field", "pwm"},
      {"patch", "a.goo", "b.goo", "--curve", "linear"},
      {"layers", "a.goo", "b.goo", "--recipe", "r.txt"},
      {"layers", "a.goo", "--recipe", "r.txt", "--area"},
      {"info", "a.goo", "--recipe", "r.txt"},
      {"patch", "a.goo", "--recipe="},
  };
  for (const auto& args : cases) {
    // PrintToString shows the whole argument list in a failure, since the cases carry no names.
    SCOPED_TRACE(::testing::PrintToString(args));
    EXPECT_EQ(cli(args).exit_code, 2);
  }
}

#ifndef _WIN32
// A stop signal in a run over several jobs: the job being written ends whole, no further job
// is opened, and no job is left half written or with a stray backup.
TEST(RecipeJobs, StopSignalEndsTheJobBeingWrittenAndStartsNoOther) {
  // nth is which occurrence of op the signal comes before, and written is how many jobs end
  // patched with a backup.
  struct Case {
    std::string name;
    platform::faults::Op op;
    int nth;
    std::size_t written;  // jobs written before the run stops
  };
  const std::vector<Case> cases = {
      {"during the first job's write", platform::faults::Op::write, 1, 1},
      {"during the second job's backup", platform::faults::Op::copy, 2, 1},
      {"during the first job's backup", platform::faults::Op::copy, 1, 0},
  };
  const RecipeRead read = parse_recipe("exposure linear end=4\npwm linear end=100\n", "r.txt");
  ASSERT_EQ(read.refusal, "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const testing::Bytes job = built_job();
    std::vector<std::string> jobs;
    for (const char* name : {"a.goo", "b.goo", "c.goo"}) {
      jobs.push_back(dir.file(name));
      testing::write_file(jobs.back(), job);
    }
    const std::string out = dir.file("out");
    std::filesystem::create_directory(out);
    // catch_stop_signals makes SIGTERM a recorded stop request rather than an end of the test
    // process. The request is cleared so one case's signal does not carry into the next.
    ASSERT_TRUE(platform::catch_stop_signals());
    platform::clear_stop_request();
    // The fault hook raises SIGTERM just before the nth operation of the chosen kind. This works
    // only because PatchRecipeJobs runs in this process, not through the command-line program.
    platform::faults::run_before(c.op, c.nth, [] { std::raise(SIGTERM); });
    cli::CliWindow window;
    CommandOptions options(out);
    // ask_delay_mode is turned off so the run asks no question that the console window would wait
    // on.
    options.ask_delay_mode = false;
    std::vector<std::string> told;
    // The callback is called once per job the run reports on. Its true answer lets the run go on,
    // so only the stop request can end it.
    const bool all =
        PatchRecipeJobs(window, jobs, read.recipe, options, platform::ReadSharing::exclusive,
                        [&](const std::string& path, const CommandOutcome&) {
                          told.push_back(path);
                          return true;
                        });
    // Faults are reset before the checks so that reading the files below cannot trigger the hook
    // again.
    platform::faults::reset();
    // stop_requested gives back the signal that was recorded.
    EXPECT_EQ(platform::stop_requested(), SIGTERM);
    platform::clear_stop_request();
    EXPECT_FALSE(all);
    // Every entry in the output directory is a backup, so the count of entries is the number of
    // jobs written.
    std::size_t backups = 0;
    for (const auto& e : std::filesystem::directory_iterator(out)) {
      (void)e;
      ++backups;
    }
    EXPECT_EQ(backups, c.written);
    for (std::size_t k = 0; k < jobs.size(); ++k) {
      SCOPED_TRACE(jobs[k]);
      if (k < c.written) {
        EXPECT_NE(testing::read_file(jobs[k]), job);
      } else {
        EXPECT_EQ(testing::read_file(jobs[k]), job);
      }
    }
    // The job the signal came in is told about; none after it is opened.
    EXPECT_EQ(told.size(), c.written + (c.op == platform::faults::Op::copy ? 1 : 0));
  }
}
#endif

// ---- the window's commands ----

class RecipeWindow : public ::testing::Test {
 protected:
  // Every test starts with a six-layer built job opened into state_. The setup fails if the job
  // cannot be opened.
  void SetUp() override {
    job_ = dir_.file("job.goo");
    testing::write_file(job_, built_job(6));
    ASSERT_TRUE(open_slice_path(state_, window_, job_).done);
  }
  // Shows field and computes the curve inputs ask for, as the window's controls do.
  void compute(LayerField field, CommandInputs inputs) {
    // The field is chosen first, because the compute button acts on the chosen field.
    ASSERT_TRUE(choose_field(state_, window_, field).done);
    // The controls hold what the user typed when the button is pressed.
    window_.inputs = inputs;
    // The field in the inputs is set to the chosen one so that a case's inputs cannot name another
    // field.
    window_.inputs.field = field;
    window_.events.push_back({EventKind::control_activated, kComputeButtonId});
    // run_command_loop handles the queued button press, which computes the preview.
    run_command_loop(state_, window_);
  }
  // Each field's computed curve, in the order pending_fields gives them.
  std::vector<PreviewValues> pending_values() {
    std::vector<PreviewValues> values;
    for (LayerField f : pending_fields(state_)) {
      // The chosen field's curve lives in state.preview, while the others are kept in state.kept,
      // indexed by the field's number.
      values.push_back(f == state_.chosen.field ? state_.preview
                                                : state_.kept[static_cast<std::size_t>(f)].values);
    }
    return values;
  }
  TempDir dir_;
  std::string job_;
  AppState state_;
  testing::ScriptedWindow window_;
};

TEST_F(RecipeWindow, SavedRecipeLoadsBackIntoTheSamePreviews) {
  CommandInputs exposure;
  exposure.curve = CurveType::Gamma;
  // The texts are start, end, from, to and gamma, in that order.
  exposure.texts = {"30", "3", "2", "5", "2.0"};
  compute(LayerField::exposure, exposure);
  CommandInputs lift;
  lift.curve = CurveType::Steps;
  // For a steps curve the fifth text is unused, and the step count goes in steps.
  lift.texts = {"200", "80", "1", "6", "1.0"};
  lift.steps = "3";
  compute(LayerField::lift_speed, lift);
  // Choosing another field keeps both curves.
  ASSERT_TRUE(choose_field(state_, window_, LayerField::pwm).done);
  ASSERT_EQ(pending_fields(state_),
            (std::vector<LayerField>{LayerField::exposure, LayerField::lift_speed}));
  EXPECT_EQ(window_.pending,
            "Berechnete Vorschau zum Schreiben: \"Belichtung (s)\", "
            "\"Hubgeschwindigkeit (mm/min)\"");
  const std::vector<PreviewValues> before = pending_values();

  const std::string recipe = dir_.file("r.txt");
  ASSERT_TRUE(SaveRecipe(state_, window_, recipe).done);
  const testing::Bytes saved = testing::read_file(recipe);
  // The saved text is a header comment and one line per computed field. Each line has only the
  // keys its curve takes: gamma for the gamma step, steps for the steps step. With no mode chosen
  // there is no delay-mode line.
  EXPECT_EQ(std::string(saved.begin(), saved.end()),
            "# Lumaskop-Rezept\n"
            "exposure gamma start=30 end=3 from=2 to=5 gamma=2.0\n"
            "lift-speed steps start=200 end=80 from=1 to=6 steps=3\n");
  // A recipe is never saved over an existing file.
  EXPECT_FALSE(SaveRecipe(state_, window_, recipe).done);
  // The refusal is reported in a message titled "Fehler".
  EXPECT_EQ(window_.messages.back().title, "Fehler");

  AppState fresh;
  ASSERT_TRUE(open_slice_path(fresh, window_, job_).done);
  // After the swap the fixture's state_ is the freshly opened one with no curves, and the state
  // that computed them is dropped with fresh.
  std::swap(state_, fresh);
  ASSERT_TRUE(LoadRecipe(state_, window_, recipe).done);
  // Loading the recipe must give back each field's previews exactly as computed.
  EXPECT_EQ(pending_values(), before);
  EXPECT_NE(window_.summary.find("Rezept " + recipe + ":\n  exposure gamma start=30"),
            std::string::npos)
      << window_.summary;
}

TEST_F(RecipeWindow, RefusedRecipeLeavesThePreviewsAsTheyWere) {
  CommandInputs exposure;
  exposure.texts = {"30", "3", "1", "6", "1.0"};
  compute(LayerField::exposure, exposure);
  const std::vector<PreviewValues> before = pending_values();
  const std::string recipe = dir_.file("r.txt");
  write_text(recipe, "pwm linear end=100\nexposure gamma gamma=x\n");
  // Earlier messages are cleared so that exactly one message, the refusal, can be counted.
  window_.clear_record();
  EXPECT_FALSE(LoadRecipe(state_, window_, recipe).done);
  ASSERT_EQ(window_.messages.size(), 1u);
  EXPECT_EQ(window_.messages[0].text,
            "Rezept " + recipe + ", Zeile 2: Ungueltige Eingabe im Feld \"Gamma\": \"x\"");
  EXPECT_EQ(pending_fields(state_), std::vector<LayerField>{LayerField::exposure});
  EXPECT_EQ(pending_values(), before);
  // Nothing computed to save: said so, and no file is made.
  AppState fresh;
  ASSERT_TRUE(open_slice_path(fresh, window_, job_).done);
  // With nothing computed, saving is refused and no file is created.
  EXPECT_FALSE(SaveRecipe(fresh, window_, dir_.file("leer.txt")).done);
  EXPECT_FALSE(std::filesystem::exists(dir_.file("leer.txt")));
}

TEST_F(RecipeWindow, WriteTakesEveryComputedFieldInOneBackup) {
  CommandInputs exposure;
  exposure.texts = {"30", "3", "1", "6", "1.0"};
  compute(LayerField::exposure, exposure);
  CommandInputs pwm;
  pwm.texts = {"200", "100", "1", "6", "1.0"};
  compute(LayerField::pwm, pwm);
  const std::string out = dir_.file("out");
  std::filesystem::create_directory(out);

  // The queued yes answers the question asked before writing.
  window_.yes_no_answers.push_back(Answer::yes);
  window_.clear_record();
  const CommandOutcome written = WritePending(state_, window_, CommandOptions(out));
  ASSERT_TRUE(written.done);
  ASSERT_EQ(window_.messages.size(), 2u);
  EXPECT_EQ(window_.messages[0].text,
            "Diese Werte werden mit einem Backup in die Datei geschrieben:\n"
            "\"Belichtung (s)\"\n\"Licht-PWM\"\n\nJetzt schreiben?");
  // The fields one per line: in one line they would outgrow the message box.
  EXPECT_EQ(window_.messages[1].text.substr(0, 97),
            "Die Werte\n\"Belichtung (s)\",\n\"Licht-PWM\"\n"
            "wurden in die Datei geschrieben (inkl. Header-Abgleich).\n")
      << window_.messages[1].text;
  // Both fields are written with a single backup.
  EXPECT_TRUE(std::filesystem::exists(out + "/job_backup_1.goo"));
  EXPECT_FALSE(std::filesystem::exists(out + "/job_backup_2.goo"));
  // Both are in the file: the layers as the command line reads them.
  const ProcessResult r = cli({"layers", job_, "--field", "pwm"});
  // The command-line listing reads the file back, and layer 6 shows the new PWM end value 100.
  EXPECT_NE(r.out.find("\n6\t0.300\t100\t-\n"), std::string::npos) << r.out;
  const ProcessResult e = cli({"layers", job_});
  // Exposure ran from 30 to 3 over layers 1 to 6, so layer 6 reads 3.00.
  EXPECT_NE(e.out.find("\n6\t0.300\t3.00\t"), std::string::npos) << e.out;

  // No answers Yes: nothing is written, no backup.
  window_.clear_record();
  EXPECT_FALSE(WritePending(state_, window_, CommandOptions(out)).done);
  EXPECT_FALSE(std::filesystem::exists(out + "/job_backup_2.goo"));
}

// A recipe's "delay-mode=" line answers the delay-mode question of the write that follows, as
// --delay-mode does; a saved recipe says the mode chosen for its curves, by such a line or by
// the answer to the question, and nothing when none was chosen.
TEST_F(RecipeWindow, DelayModeChosenForTheCurvesAnswersTheWriteAndIsSaved) {
  struct Case {
    std::string name;
    // Each case either loads a recipe or computes one field by hand, then writes the job and saves
    // a recipe from the same state.
    std::string recipe;      // loaded when not empty
    LayerField computed;     // otherwise this field's curve is computed by hand
    bool asked;              // the write asks for the delay mode
    int mode_after;          // the job's delay mode after the write
    std::string saved_mode;  // the saved recipe's delay-mode line
  };
  const Case cases[] = {
      {"recipe line answers the question", "delay-mode=1\nwait-after-lift linear start=2 end=3\n",
       LayerField::exposure, false, 1, "delay-mode=1\n"},
      {"recipe line goes along with a field of either mode",
       "delay-mode=1\nexposure linear start=3 end=2\n", LayerField::exposure, false, 1,
       "delay-mode=1\n"},
      {"question answered by hand", "", LayerField::wait_after_lift, true, 1, "delay-mode=1\n"},
      {"no mode chosen", "", LayerField::exposure, false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string job = dir.file("job.goo");
    testing::write_file(job, built_job(6));
    // State and window are reset per case so that no earlier answer, message or curve carries
    // over.
    state_ = AppState{};
    window_ = testing::ScriptedWindow{};
    ASSERT_TRUE(open_slice_path(state_, window_, job).done);
    // Every case starts from a job in delay mode 0, so a mode of 1 afterwards can only come from
    // the write.
    ASSERT_EQ(state_.header.dynamic_exposure_delay, 0);
    if (!c.recipe.empty()) {
      write_text(dir.file("in.txt"), c.recipe);
      ASSERT_TRUE(LoadRecipe(state_, window_, dir.file("in.txt")).done);
    } else {
      CommandInputs by_hand;
      by_hand.texts = {"2", "3", "1", "6", "1.0"};
      // Start 2, end 3, over layers 1 to 6. The wait-after-lift case needs delay mode 1, and the
      // answer queued below gives it when asked.
      compute(c.computed, by_hand);
    }
    // One yes is queued, and it answers whichever question comes first.
    window_.yes_no_answers = {Answer::yes};
    window_.clear_record();
    const std::string out = dir.file("out");
    std::filesystem::create_directory(out);
    ASSERT_TRUE(WritePending(state_, window_, CommandOptions(out)).done);
    // The first message is the delay-mode question only when the write had to ask it.
    EXPECT_EQ(window_.messages.front().title == "Verzoegerungsmodus", c.asked);
    AppState after;
    // The job is opened again from disk to see the delay mode the write left in its header.
    ASSERT_TRUE(open_slice_path(after, window_, job).done);
    EXPECT_EQ(after.header.dynamic_exposure_delay, c.mode_after);

    ASSERT_TRUE(SaveRecipe(state_, window_, dir.file("saved.txt")).done);
    const testing::Bytes saved = testing::read_file(dir.file("saved.txt"));
    const std::string text(saved.begin(), saved.end());
    // rfind from position 0 checks that the text starts with the header and the expected
    // delay-mode line.
    EXPECT_EQ(text.rfind("# Lumaskop-Rezept\n" + c.saved_mode, 0), 0u) << text;
    // A delay-mode line appears anywhere in the saved text exactly when a mode was chosen.
    EXPECT_EQ(text.find("delay-mode") != std::string::npos, !c.saved_mode.empty()) << text;
    // The saved recipe loads on the job as it was, and its write asks nothing.
    if (!c.saved_mode.empty()) {
      // The job is rebuilt in delay mode 0, so the saved recipe's delay-mode line is what must
      // answer the write's question.
      testing::write_file(job, built_job(6));
      AppState again;
      ASSERT_TRUE(open_slice_path(again, window_, job).done);
      ASSERT_TRUE(LoadRecipe(again, window_, dir.file("saved.txt")).done);
      window_.clear_record();
      window_.yes_no_answers = {Answer::yes};
      ASSERT_TRUE(WritePending(again, window_, CommandOptions(out)).done);
      EXPECT_NE(window_.messages.front().title, "Verzoegerungsmodus");
    }
  }
}

}  // namespace
}  // namespace lumaskop
