// lumaskop-cli islands and info --islands: the lines, the filter, damage, usage, the sample.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "slice/goo_layout.h"
#include "support/goo_builder.h"
#include "support/run_process.h"
#include "support/sample_job.h"

namespace lumaskop {
namespace {

using testing::Bytes;
using testing::GooFixture;
using testing::ImageRun;
using testing::ProcessResult;
using testing::TempDir;

// Runs the built binary with args as given; the binary path goes in front as the program name, on
// this by-value copy, so the caller's vector is left as it was.
ProcessResult cli(std::vector<std::string> args) {
  args.insert(args.begin(), LUMASKOP_CLI_PATH);
  return testing::run_process(args);
}

// Layers of an 8 x 3 screen of 16 x 6 mm (4 mm2 a pixel): '.' 0, '#' 255, 'a' 1.
const std::vector<std::vector<std::string>> kLayers = {
    {"#.......", "........", "........"},
    {"#...##..", "......#.", ".#......"},  // two islands
    {"....##..", "......#.", "........"},  // rests on layer 2's island: none
    {"........", "........", "a......."},  // a faint pixel in mid air
};

// Turns kLayers into a fixture. 8 x 3 pixels over 16 x 6 mm gives 2 x 2 mm, so 4 mm2 a pixel. A
// layer's rows are read one after another as one stream, so a run goes on across a row end: layer
// 1 becomes {1, 255} then {23, 0}.
GooFixture islands_job() {
  GooFixture f;
  f.width = 8;
  f.height = 3;
  f.size_x = 16.0f;
  f.size_y = 6.0f;
  // One layer record per picture, so index k below lines up with kLayers[k].
  f.layers = testing::uniform_layers(kLayers.size());
  for (std::size_t k = 0; k < kLayers.size(); ++k) {
    std::vector<ImageRun> runs;
    for (const std::string& row : kLayers[k]) {
      for (char c : row) {
        const std::uint8_t v = c == '#' ? 255 : c == 'a' ? 1 : 0;
        // Extends the last run while the value repeats; a run holds its length first, then its
        // value.
        if (!runs.empty() && runs.back().value == v) ++runs.back().length;
        else runs.push_back({1, v});
      }
    }
    f.layers[k].runs = testing::encode_runs(runs);
  }
  return f;
}

// The column titles, tab-separated. Every islands output starts with them, even when the filter
// leaves no island.
constexpr const char* kTitle = "Schicht\tPixel\tFlaeche (mm2)\tX\tY\n";

class CliIslands : public ::testing::Test {
 protected:
  // Writes the intact job, then a copy of the same bytes with one byte of layer 2 flipped.
  // record_offset(1) is layer 2 because layers count from 0 there, and the byte picked is the last
  // one of that layer's stored image.
  void SetUp() override {
    const GooFixture f = islands_job();
    job_ = dir_.file("job.goo");
    testing::write_file(job_, f.bytes());
    // A second bytes() call gives a separate buffer to damage, so job.goo on disk stays whole.
    Bytes bytes = f.bytes();
    // Layer 2's checksum is wrong: its islands and layer 3's cannot be known.
    const std::size_t checksum = static_cast<std::size_t>(f.record_offset(1)) + goo::kLayerImage +
                                 f.layers[1].stored_length() - 1;
    // XOR with 0xFF changes every bit, so the byte differs whatever it held.
    bytes[checksum] ^= 0xFF;
    damaged_ = dir_.file("damaged.goo");
    testing::write_file(damaged_, bytes);
  }
  TempDir dir_;
  std::string job_;
  std::string damaged_;
};

// Layer 2's pixel at (0,0) rests on layer 1. Its pixels (4,0), (5,0) and (6,1) form one island of
// 3 pixels, 3 x 4 = 12.00 mm2, because the diagonal step to (6,1) joins them. (1,2) is a second
// island of 4.00. Layer 4's grey-1 pixel has nothing under it and counts 4 x 1/255 = 0.0157, shown
// as 0.02. --min-pixels K keeps islands of at least K pixels: 2 keeps only the 3-pixel one, and 4
// keeps none.
TEST_F(CliIslands, OneLinePerIslandInOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> extra;
    std::string want;
  };
  // The 0 case uses the --min-pixels=0 form; the others give the value as a separate argument.
  const Case cases[] = {
      {"all", {}, std::string(kTitle) + "2\t3\t12.00\t4\t0\n2\t1\t4.00\t1\t2\n4\t1\t0.02\t0\t2\n"},
      {"at least 2 pixels", {"--min-pixels", "2"}, std::string(kTitle) + "2\t3\t12.00\t4\t0\n"},
      {"0 keeps all",
       {"--min-pixels=0"},
       std::string(kTitle) + "2\t3\t12.00\t4\t0\n2\t1\t4.00\t1\t2\n4\t1\t0.02\t0\t2\n"},
      {"more than any has", {"--min-pixels", "4"}, kTitle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"islands", job_};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const ProcessResult r = cli(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, c.want);
  }
}

// The islands line comes right after the plain info output: 3 islands, in layers 2 and 4, the
// first of them in layer 2.
TEST_F(CliIslands, InfoAddsTheIslandsLine) {
  const ProcessResult plain = cli({"info", job_});
  ASSERT_EQ(plain.exit_code, 0);
  const ProcessResult r = cli({"info", job_, "--islands"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, plain.out + "Inseln: 3 in 2 Schichten (erste: Schicht 2)\n");

  // With --area both in one walk, the islands last.
  const ProcessResult both = cli({"info", job_, "--area", "--islands"});
  EXPECT_EQ(both.exit_code, 0) << both.err;
  const ProcessResult area = cli({"info", job_, "--area"});
  EXPECT_EQ(both.out, area.out + "Inseln: 3 in 2 Schichten (erste: Schicht 2)\n");

  // A job whose every part grows from the one below.
  GooFixture f = islands_job();
  // Every layer gets layer 1's single pixel at (0,0), so each rests on the one below and no island
  // is found.
  for (auto& l : f.layers) l.runs = f.layers[0].runs;
  testing::write_file(dir_.file("solid.goo"), f.bytes());
  const ProcessResult none = cli({"info", dir_.file("solid.goo"), "--islands"});
  EXPECT_EQ(none.exit_code, 0) << none.err;
  // rfind takes the last Inseln, which starts the closing line.
  EXPECT_EQ(none.out.substr(none.out.rfind("Inseln")), "Inseln: keine\n");
}

// The problem line that check prints first goes to stderr, and the exit code is 1. Layer 4's
// island is still listed because layer 3 below it can be read.
TEST_F(CliIslands, DamagedLayerLeavesItsIslandsAndTheNextUnknown) {
  const ProcessResult check = cli({"check", damaged_});
  ASSERT_EQ(check.exit_code, 1);
  // Keeps the first line with its line feed, so stderr can be compared whole.
  const std::string problem = check.out.substr(0, check.out.find('\n') + 1);
  ASSERT_EQ(problem.rfind("Schicht 2: Pruefsumme", 0), 0u) << check.out;

  const ProcessResult r = cli({"islands", damaged_});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, problem);
  EXPECT_EQ(r.out, std::string(kTitle) + "4\t1\t0.02\t0\t2\n");

  const ProcessResult info = cli({"info", damaged_, "--islands"});
  EXPECT_EQ(info.exit_code, 1);
  EXPECT_EQ(info.err, problem);
  EXPECT_EQ(info.out.substr(info.out.rfind("Inseln")),
            "Inseln: 1 in 1 Schichten (erste: Schicht 4)\n");
}

// With size_x 0 no mm2 area can be given. Each area shows as -, while pixel counts and coordinates
// still print, and the run ends with exit 1.
TEST_F(CliIslands, HeaderWithoutAPixelSizeLeavesTheAreasUnknown) {
  GooFixture f = islands_job();
  f.size_x = 0.0f;
  testing::write_file(dir_.file("nosize.goo"), f.bytes());
  const ProcessResult r = cli({"islands", dir_.file("nosize.goo")});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "Flaechen unbekannt: Header ohne Plattformgroesse\n");
  EXPECT_EQ(r.out, std::string(kTitle) + "2\t3\t-\t4\t0\n2\t1\t-\t1\t2\n4\t1\t-\t0\t2\n");
}

// Each wrong use must exit 2 with nothing on stdout; only the first stderr line is compared.
TEST_F(CliIslands, WrongUsage) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string first_line;
  };
  const Case cases[] = {
      {"K not a number",
       {"islands", job_, "--min-pixels", "x"},
       "lumaskop-cli: --min-pixels must be a whole number from 0 on"},
      {"K negative",
       {"islands", job_, "--min-pixels=-1"},
       "lumaskop-cli: --min-pixels must be a whole number from 0 on"},
      {"K missing", {"islands", job_, "--min-pixels"}, "lumaskop-cli: --min-pixels needs a value"},
      {"info takes no K",
       {"info", job_, "--min-pixels", "2"},
       "lumaskop-cli: info takes no --min-pixels"},
      {"check takes no --islands",
       {"check", job_, "--islands"},
       "lumaskop-cli: check takes no --islands"},
      {"--islands takes no value",
       {"info", job_, "--islands=1"},
       "lumaskop-cli: --islands takes no value"},
      {"no FILE", {"islands"}, "lumaskop-cli: islands needs a FILE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessResult r = cli(c.args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.first_line);
  }
  const ProcessResult help = cli({"islands", "--help"});
  EXPECT_EQ(help.exit_code, 0);
  // The islands help starts with its own usage line, and the overall help lists the same synopsis
  // indented by two spaces.
  EXPECT_EQ(help.out.rfind("Usage: lumaskop-cli islands FILE [--min-pixels K]\n", 0), 0u);
  const ProcessResult all = cli({"--help"});
  EXPECT_NE(all.out.find("  lumaskop-cli islands FILE [--min-pixels K]\n"), std::string::npos);
}

// Runs on a copy of the sample job and skips when sample_job_copy returns an empty path.
TEST(CliIslandsSample, TheRealJob) {
  TempDir dir;
  const std::string job = testing::sample_job_copy(dir);
  if (job.empty()) GTEST_SKIP() << "sample job absent";
  const ProcessResult r = cli({"islands", job});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(r.out.rfind(kTitle, 0), 0u);
  // One small part starts in mid air: 256 pixels on layer 220 (a plain flood fill over the
  // decoded layers finds the same, grey sum 49779).
  EXPECT_EQ(r.out, std::string(kTitle) + "220\t256\t0.23\t3073\t1834\n");
  const ProcessResult info = cli({"info", job, "--islands"});
  EXPECT_EQ(info.exit_code, 0) << info.err;
  EXPECT_EQ(info.out.substr(info.out.rfind("Inseln")),
            "Inseln: 1 in 1 Schichten (erste: Schicht 220)\n");
}

}  // namespace
}  // namespace lumaskop
