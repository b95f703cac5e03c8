// lumaskop-cli's layer areas (layers --area, info --area) and its PNG files (render).

#include <gtest/gtest.h>
#include <spng.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/cmd_layer_areas.h"
#include "app/cmd_render.h"
#include "common/messages.h"
#include "platform/faults.h"
#include "platform/file.h"
#include "slice/layer_image.h"
#include "slice/preview.h"
#include "slice/slice.h"
#include "support/goo_builder.h"
#include "support/run_process.h"
#include "support/sample_job.h"
#include "support/scripted_window.h"
#include "support/system.h"

namespace lumaskop {
namespace {

using testing::Bytes;
using testing::GooFixture;
using testing::ImageRun;
using testing::ProcessResult;
using testing::TempDir;

ProcessResult cli(std::vector<std::string> args) {
  args.insert(args.begin(), LUMASKOP_CLI_PATH);
  return testing::run_process(args);
}

// A PNG file read back by libspng, with its pixels as stored (8 bits a sample).
struct Png {
  bool ok = false;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t color_type = 0;
  std::uint8_t bit_depth = 0;
  std::vector<std::uint8_t> pixels;
};

Png read_png(const std::string& path) {
  const Bytes bytes = testing::read_file(path);
  Png png;
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(0), spng_ctx_free);
  if (spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size()) != 0) return png;
  spng_ihdr ihdr{};
  if (spng_get_ihdr(ctx.get(), &ihdr) != 0) return png;
  std::size_t size = 0;
  if (spng_decoded_image_size(ctx.get(), SPNG_FMT_PNG, &size) != 0) return png;
  png.pixels.resize(size);
  if (spng_decode_image(ctx.get(), png.pixels.data(), size, SPNG_FMT_PNG, 0) != 0) return png;
  png.ok = true;
  png.width = ihdr.width;
  png.height = ihdr.height;
  png.color_type = ihdr.color_type;
  png.bit_depth = ihdr.bit_depth;
  return png;
}

// The PNG stream libspng makes of pixels when it is handed the whole image in one call with
// its default settings: the bytes render has always written.
Bytes one_call_png(std::uint32_t width, std::uint32_t height, std::uint8_t color_type,
                   const std::vector<std::uint8_t>& pixels) {
  Bytes out;
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
  auto collect = [](spng_ctx*, void* user, void* data, std::size_t length) {
    auto* bytes = static_cast<std::uint8_t*>(data);
    static_cast<Bytes*>(user)->insert(static_cast<Bytes*>(user)->end(), bytes, bytes + length);
    return 0;
  };
  spng_ihdr ihdr{};
  ihdr.width = width;
  ihdr.height = height;
  ihdr.bit_depth = 8;
  ihdr.color_type = color_type;
  EXPECT_EQ(spng_set_png_stream(ctx.get(), collect, &out), 0);
  EXPECT_EQ(spng_set_ihdr(ctx.get(), &ihdr), 0);
  EXPECT_EQ(spng_encode_image(ctx.get(), pixels.data(), pixels.size(), SPNG_FMT_PNG,
                              SPNG_ENCODE_FINALIZE),
            0);
  return out;
}

// The pixels runs cover, row 0 first, as the job stores them.
std::vector<std::uint8_t> expand(const std::vector<ImageRun>& runs) {
  std::vector<std::uint8_t> out;
  for (const ImageRun& r : runs) out.insert(out.end(), r.length, r.value);
  return out;
}

// An odd 5 x 3 screen of 10 x 6 mm: each pixel covers 2 x 2 mm = 4 mm2.
constexpr std::uint16_t kWidth = 5;
constexpr std::uint16_t kHeight = 3;

// Four layers whose images use every kind of chunk, grey edges included.
const std::vector<std::vector<ImageRun>> kImages = {
    {{5, 0}, {10, 255}},                                // 10 lit: 40.00 mm2
    {{3, 0}, {1, 51}, {11, 255}},                       // 51/255 = 0.2 more: 44.80 mm2
    {{2, 0}, {1, 128}, {1, 130}, {1, 120}, {10, 255}},  // 2928/255 x 4 = 45.93 mm2
    {{15, 0}},                                          // nothing cured
};

GooFixture area_job() {
  GooFixture f;
  f.width = kWidth;
  f.height = kHeight;
  f.layers = testing::uniform_layers(kImages.size());
  for (std::size_t k = 0; k < kImages.size(); ++k)
    f.layers[k].runs = testing::encode_runs(kImages[k]);
  return f;
}

Bytes with_screen_size(Bytes bytes) {
  testing::put_f32_be(bytes, 195320, 10.0f);
  testing::put_f32_be(bytes, 195324, 6.0f);
  return bytes;
}

class CliArea : public ::testing::Test {
 protected:
  void SetUp() override {
    job_ = dir_.file("job.goo");
    testing::write_file(job_, with_screen_size(area_job().bytes()));
    // Layer 2 with a wrong checksum: its area is unknown, the others are not.
    GooFixture f = area_job();
    Bytes bytes = with_screen_size(f.bytes());
    const std::size_t checksum =
        static_cast<std::size_t>(f.record_offset(1)) + 70 + f.layers[1].runs->size() + 1;
    bytes[checksum] = static_cast<std::uint8_t>(bytes[checksum] ^ 0xFF);
    damaged_ = dir_.file("damaged.goo");
    testing::write_file(damaged_, bytes);
  }
  TempDir dir_;
  std::string job_;
  std::string damaged_;
};

constexpr const char* kTitles =
    "Schicht\tZ (mm)\tBelichtung alt (s)\tOff (s)\tPWM\tBelichtung neu (s)\tFlaeche (mm2)\tPixel\n";

TEST_F(CliArea, LayersAppendAreaAndLitPixels) {
  ProcessResult r = cli({"layers", job_, "--area"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, std::string(kTitles) +
                       "1\t0.050\t2.50\t1.00\t255\t-\t40.00\t10\n"
                       "2\t0.100\t2.50\t1.00\t255\t-\t44.80\t12\n"
                       "3\t0.150\t2.50\t1.00\t255\t-\t45.93\t13\n"
                       "4\t0.200\t2.50\t1.00\t255\t-\t0.00\t0\n");

  // With a curve the area columns follow the computed preview.
  ProcessResult curve =
      cli({"layers", job_, "--curve", "linear", "--start", "4", "--end", "1", "--area"});
  EXPECT_EQ(curve.exit_code, 0) << curve.err;
  EXPECT_NE(curve.out.find("\n1\t0.050\t2.50\t1.00\t255\t4.00\t40.00\t10\n"), std::string::npos)
      << curve.out;
}

TEST_F(CliArea, InfoAddsVolumeAndLargestArea) {
  const ProcessResult plain = cli({"info", job_});
  ProcessResult r = cli({"info", job_, "--area"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // (40 + 44.8 + 45.929 + 0) mm2 x 0.05 mm = 6.536 mm3; the first largest is layer 3.
  EXPECT_EQ(r.out,
            plain.out + "Volumen berechnet: 0.007 ml\nGroesste Flaeche: 45.93 mm2 (Schicht 3)\n");
}

TEST_F(CliArea, DamagedLayerShowsDashesAndItsCheckLines) {
  const ProcessResult check = cli({"check", damaged_});
  ASSERT_EQ(check.exit_code, 1);
  const std::string problem = check.out.substr(0, check.out.find('\n') + 1);
  ASSERT_EQ(problem.rfind("Schicht 2: Pruefsumme", 0), 0u) << check.out;

  ProcessResult layers = cli({"layers", damaged_, "--area"});
  EXPECT_EQ(layers.exit_code, 1);
  EXPECT_EQ(layers.err, problem);
  EXPECT_EQ(layers.out, std::string(kTitles) +
                            "1\t0.050\t2.50\t1.00\t255\t-\t40.00\t10\n"
                            "2\t0.100\t2.50\t1.00\t255\t-\t-\t-\n"
                            "3\t0.150\t2.50\t1.00\t255\t-\t45.93\t13\n"
                            "4\t0.200\t2.50\t1.00\t255\t-\t0.00\t0\n");

  // info says what it knows: layer 2 adds no volume, and a hint says so.
  ProcessResult info = cli({"info", damaged_, "--area"});
  EXPECT_EQ(info.exit_code, 1);
  EXPECT_EQ(info.err, problem +
                          "Hinweis: Volumen und groesste Flaeche ohne 1 Schicht, deren Bild nicht "
                          "gelesen werden konnte.\n");
  EXPECT_EQ(info.out.substr(info.out.find("Volumen berechnet")),
            "Volumen berechnet: 0.004 ml\nGroesste Flaeche: 45.93 mm2 (Schicht 3)\n");

  // Without --area nothing reads the images.
  ProcessResult plain = cli({"layers", damaged_});
  EXPECT_EQ(plain.exit_code, 0);
  EXPECT_EQ(plain.err, "");
}

// A header that gives a pixel no size above 0 leaves every area unknown: "-" for each layer,
// the volume and the largest area, one line on stderr that says why, exit 1; and the check
// names the header value at its offset.
TEST_F(CliArea, HeaderWithoutAPixelSizeLeavesEveryAreaUnknown) {
  const std::string no_platform = "Flaechen unbekannt: Header ohne Plattformgroesse\n";
  const std::string no_pixel = "Flaechen unbekannt: Header ohne gueltige Pixelgroesse\n";
  struct Case {
    const char* name;
    std::function<void(GooFixture&)> build;
    std::string why;         // stderr of layers --area and info --area
    std::string check_line;  // among check's problems
  };
  const Case cases[] = {
      {"platform 0 mm", [](GooFixture& f) { f.size_x = 0; }, no_platform,
       "Header: Plattformgroesse X 0.00 mm ist ungueltig (Byte-Offset 195320)\n"},
      {"resolution 0", [](GooFixture& f) { f.width = 0; }, no_pixel,
       "Header: Aufloesung 0 x 3 ist ungueltig (Byte-Offset 195314)\n"},
      {"negative size", [](GooFixture& f) { f.size_x = -10.0f; }, no_pixel,
       "Header: Plattformgroesse X -10.00 mm ist ungueltig (Byte-Offset 195320)\n"},
      {"NaN size", [](GooFixture& f) { f.size_y = std::numeric_limits<float>::quiet_NaN(); },
       no_pixel, "Header: Plattformgroesse Y NaN mm ist ungueltig (Byte-Offset 195324)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GooFixture f = area_job();
    f.size_x = 10.0f;
    f.size_y = 6.0f;
    c.build(f);
    const std::string path = dir_.file("unsized.goo");
    testing::write_file(path, f.bytes());

    ProcessResult layers = cli({"layers", path, "--area"});
    EXPECT_EQ(layers.exit_code, 1);
    EXPECT_EQ(layers.err, c.why);
    EXPECT_EQ(layers.out, std::string(kTitles) +
                              "1\t0.050\t2.50\t1.00\t255\t-\t-\t-\n"
                              "2\t0.100\t2.50\t1.00\t255\t-\t-\t-\n"
                              "3\t0.150\t2.50\t1.00\t255\t-\t-\t-\n"
                              "4\t0.200\t2.50\t1.00\t255\t-\t-\t-\n");

    const ProcessResult plain = cli({"info", path});
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    ProcessResult info = cli({"info", path, "--area"});
    EXPECT_EQ(info.exit_code, 1);
    EXPECT_EQ(info.err, c.why);
    EXPECT_EQ(info.out, plain.out + "Volumen berechnet: -\nGroesste Flaeche: -\n");

    ProcessResult check = cli({"check", path});
    EXPECT_EQ(check.exit_code, 1);
    EXPECT_NE(check.out.find(c.check_line), std::string::npos) << check.out;
  }
}

TEST_F(CliArea, RenderWritesTheExactGreyValues) {
  for (std::size_t k = 0; k < kImages.size(); ++k) {
    SCOPED_TRACE(k + 1);
    const std::string png_path = dir_.file("layer" + std::to_string(k + 1) + ".png");
    ProcessResult r = cli({"render", job_, std::to_string(k + 1), "--output", png_path});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, png_path + "\n");
    const Png png = read_png(png_path);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, kWidth);
    EXPECT_EQ(png.height, kHeight);
    EXPECT_EQ(png.color_type, SPNG_COLOR_TYPE_GRAYSCALE);
    EXPECT_EQ(png.bit_depth, 8);
    EXPECT_EQ(png.pixels, expand(kImages[k]));
    // Row by row, the same bytes as the whole image encoded at once.
    EXPECT_EQ(testing::read_file(png_path),
              one_call_png(kWidth, kHeight, SPNG_COLOR_TYPE_GRAYSCALE, expand(kImages[k])));
  }
}

TEST_F(CliArea, RenderPreviewsAsRgb) {
  const Bytes job = testing::read_file(job_);
  struct Case {
    const char* kind;
    std::uint32_t side;
    std::size_t offset;
  };
  for (const Case& c : {Case{"small", 116, 194}, Case{"big", 290, 27108}}) {
    SCOPED_TRACE(c.kind);
    const std::string png_path = dir_.file(std::string(c.kind) + ".png");
    ProcessResult r = cli({"render", job_, "--preview", c.kind, "--output", png_path});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Png png = read_png(png_path);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, c.side);
    EXPECT_EQ(png.height, c.side);
    EXPECT_EQ(png.color_type, SPNG_COLOR_TYPE_TRUECOLOR);
    std::vector<std::uint8_t> want;
    for (std::size_t i = 0; i < std::size_t{c.side} * c.side; ++i) {
      const std::size_t at = c.offset + 2 * i;
      const Rgb8 rgb = rgb565_to_rgb8(static_cast<std::uint16_t>(job[at] << 8 | job[at + 1]));
      want.insert(want.end(), {rgb.r, rgb.g, rgb.b});
    }
    EXPECT_EQ(png.pixels, want);
    EXPECT_EQ(testing::read_file(png_path),
              one_call_png(c.side, c.side, SPNG_COLOR_TYPE_TRUECOLOR, want));
  }
}

// A layer whose runs take several of the pieces the image is read in, with chunks cut at
// their edges and runs across many rows: every row comes out as stored, and the file holds
// the same bytes as the whole image encoded at once.
TEST(CliRender, LayerLargerThanOneReadPiece) {
  TempDir dir;
  constexpr std::uint16_t kW = 1201;
  constexpr std::uint16_t kH = 899;
  std::vector<ImageRun> runs;
  std::uint64_t left = std::uint64_t{kW} * kH;
  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  // Short runs of any grey (grey and step chunks of 2 to 3 bytes), now and then one across
  // several rows.
  while (left > 0) {
    std::uint64_t length = next() % 1000 == 0 ? 1 + next() % 4000 : 1 + next() % 3;
    length = std::min(length, left);
    runs.push_back({length, static_cast<std::uint8_t>(next())});
    left -= length;
  }
  GooFixture f;
  f.width = kW;
  f.height = kH;
  f.layers = testing::uniform_layers(2);
  f.layers[1].runs = testing::encode_runs(runs);
  ASSERT_GT(f.layers[1].runs->size(), std::size_t{2} << 18);  // in three read pieces
  f.layers[0].runs = testing::encode_runs({{std::uint64_t{kW} * kH, 0}});
  const std::string job = dir.file("big.goo");
  testing::write_file(job, f.bytes());

  const std::string png_path = dir.file("big.png");
  ProcessResult r = cli({"render", job, "2", "--output", png_path});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::vector<std::uint8_t> want = expand(runs);
  const Png png = read_png(png_path);
  ASSERT_TRUE(png.ok);
  EXPECT_TRUE(png.pixels == want);
  EXPECT_TRUE(testing::read_file(png_path) ==
              one_call_png(kW, kH, SPNG_COLOR_TYPE_GRAYSCALE, want));
}

// Every refusal exits 1 with a message and leaves no file (an existing one as it was).
TEST_F(CliArea, RenderRefusalsLeaveNoFile) {
  const std::string taken = dir_.file("taken.png");
  testing::write_file(taken, {1, 2, 3});
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string output;
    std::string err;
  };
  const std::string out = dir_.file("out.png");
  // A damaged image is named in the check's words.
  const ProcessResult check = cli({"check", damaged_});
  const std::string fault = check.out.substr(0, check.out.find('\n'));
  ASSERT_EQ(fault.rfind("Schicht 2: Pruefsumme", 0), 0u) << check.out;
  const Case cases[] = {
      {"layer 0",
       {"render", job_, "0"},
       out,
       "Fehler: Schicht 0 gibt es nicht; die Datei hat die Schichten 1 bis 4.\n"},
      {"beyond the last layer",
       {"render", job_, "5"},
       out,
       "Fehler: Schicht 5 gibt es nicht; die Datei hat die Schichten 1 bis 4.\n"},
      {"beyond any number",
       {"render", job_, "99999999999999999999"},
       out,
       "Fehler: Schicht 99999999999999999999 gibt es nicht; die Datei hat die Schichten 1 bis "
       "4.\n"},
      {"negative layer",
       {"render", job_, "-2"},
       out,
       "Fehler: Schicht -2 gibt es nicht; die Datei hat die Schichten 1 bis 4.\n"},
      {"damaged layer",
       {"render", damaged_, "2"},
       out,
       "Fehler: Das Bild von Schicht 2 ist beschaedigt; es wird keine Datei geschrieben:\n" +
           fault + "\n"},
      {"existing file",
       {"render", job_, "1"},
       taken,
       "Fehler: Die Datei gibt es schon, sie wird nicht ersetzt:\n" + taken + "\n"},
      {"existing file, preview",
       {"render", job_, "--preview", "big"},
       taken,
       "Fehler: Die Datei gibt es schon, sie wird nicht ersetzt:\n" + taken + "\n"},
      {"missing folder",
       {"render", job_, "1"},
       dir_.file("none/out.png"),
       "Fehler: Bild konnte nicht geschrieben werden:\n" + dir_.file("none/out.png") +
           msg::os_error_piece(testing::kOsCodes.folder_not_found) + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--output", c.output});
    ProcessResult r = cli(args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(testing::read_file(taken), (Bytes{1, 2, 3}));
  }
}

// A write that fails halfway (a full disk) removes the file it had begun, and only that one.
TEST_F(CliArea, FailedWriteLeavesNoFile) {
  AppState state;
  testing::ScriptedWindow window;
  ASSERT_TRUE(open_slice_path(state, window, job_).done);
  constexpr int kDiskFull = 28;  // ENOSPC; any code the write returns is passed on
  for (const bool preview : {false, true}) {
    SCOPED_TRACE(preview ? "preview" : "layer");
    window.messages.clear();
    const std::string png_path = dir_.file("full.png");
    CommandOutcome done;
    {
      platform::faults::Armed armed(platform::faults::Op::write, 1, kDiskFull);
      done = preview ? RenderPreview(state, window, PreviewKind::big, png_path)
                     : RenderLayer(state, window, 3, png_path);
    }
    EXPECT_FALSE(done.done);
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].text, "Bild konnte nicht geschrieben werden:\n" + png_path +
                                           msg::os_error_piece(kDiskFull));
    EXPECT_FALSE(std::filesystem::exists(png_path));
    EXPECT_TRUE(std::filesystem::exists(job_));
  }
}

#ifndef _WIN32
// A picture or chart whose path could not be printed is not left behind: a rerun would
// refuse the name.
TEST_F(CliArea, FullStandardOutputLeavesNoFile) {
  const std::string png = dir_.file("layer.png");
  const std::string svg = dir_.file("chart.svg");
  const std::vector<std::vector<std::string>> cases = {
      {"render", job_, "2", "--output", png},
      {"plot", job_, "--output", svg},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0]);
    std::vector<std::string> shell = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full",
                                      LUMASKOP_CLI_PATH};
    shell.insert(shell.end(), args.begin(), args.end());
    ProcessResult r = testing::run_process(shell);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("writing to standard output failed"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(args.back()));
  }
}
#endif

// A fault of a layer's record that leaves its image readable (a wrong delimiter) is the
// check's to report; render and the areas read the image alike.
TEST_F(CliArea, RecordFaultsLeaveTheImageReadableEverywhere) {
  struct Case {
    const char* name;
    std::size_t at;  // the byte that is changed
    std::string fault;
  };
  const GooFixture f = area_job();
  const auto head = static_cast<std::size_t>(f.record_offset(1)) + 64;
  const std::size_t after =
      static_cast<std::size_t>(f.record_offset(1)) + 70 + f.layers[1].stored_length();
  const Case cases[] = {
      {"after the head", head,
       "Schicht 2: Trennzeichen nach dem Schichtkopf 00 0A statt 0D 0A (Byte-Offset " +
           std::to_string(head) + ")\n"},
      {"after the image", after,
       "Schicht 2: Trennzeichen nach den Bilddaten 00 0A statt 0D 0A (Byte-Offset " +
           std::to_string(after) + ")\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = with_screen_size(f.bytes());
    bytes[c.at] = 0;
    const std::string job = dir_.file(std::string("delimiter ") + c.name + ".goo");
    testing::write_file(job, bytes);

    const ProcessResult check = cli({"check", job});
    EXPECT_EQ(check.exit_code, 1);
    EXPECT_EQ(check.out.substr(0, check.out.find('\n') + 1), c.fault);

    const ProcessResult layers = cli({"layers", job, "--area"});
    EXPECT_EQ(layers.exit_code, 0) << layers.err;
    EXPECT_EQ(layers.err, "");
    EXPECT_NE(layers.out.find("\n2\t0.100\t2.50\t1.00\t255\t-\t44.80\t12\n"), std::string::npos)
        << layers.out;

    const std::string png_path = dir_.file(std::string("delimiter ") + c.name + ".png");
    const ProcessResult render = cli({"render", job, "2", "--output", png_path});
    EXPECT_EQ(render.exit_code, 0) << render.err;
    EXPECT_EQ(read_png(png_path).pixels, expand(kImages[1]));
  }
}

// Another program puts another job under the path after the load: whatever reads the file
// again refuses with the message that says so and leaves no file behind, instead of mixing
// the loaded job's layers with the other's images.
TEST_F(CliArea, JobReplacedAfterTheLoadIsRefused) {
  GooFixture other = area_job();
  std::reverse(other.layers.begin(), other.layers.end());  // same size, other images
  const Bytes other_bytes = with_screen_size(other.bytes());
  const Bytes job_bytes = testing::read_file(job_);
  const std::string png_path = dir_.file("replaced.png");
  struct Case {
    const char* name;
    std::function<bool(const AppState&, testing::ScriptedWindow&)> run;  // done
  };
  const Case cases[] = {
      {"areas",
       [](const AppState& s, testing::ScriptedWindow& w) {
         std::int32_t told = 0;
         const AreaWalk walk =
             WalkLayerAreas(s, w, [&](std::int32_t, const LayerCoverage&) { ++told; });
         EXPECT_EQ(told, 0);
         return walk.complete(s);
       }},
      {"render a layer",
       [&](const AppState& s, testing::ScriptedWindow& w) {
         return RenderLayer(s, w, 1, png_path).done;
       }},
      {"render a preview",
       [&](const AppState& s, testing::ScriptedWindow& w) {
         return RenderPreview(s, w, PreviewKind::small, png_path).done;
       }},
  };
  for (const auto sharing : {platform::ReadSharing::exclusive, platform::ReadSharing::shared}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) +
                   (sharing == platform::ReadSharing::shared ? ", shared" : ""));
      testing::write_file(job_, job_bytes);
      AppState state;
      testing::ScriptedWindow window;
      ASSERT_TRUE(open_slice_path(state, window, job_, sharing).done);
      const std::string staged = dir_.file("other.goo");
      testing::write_file(staged, other_bytes);
      bool done = true;
      {
        // The other program's step: right before the command opens the path again.
        platform::faults::Armed armed;
        armed.run_before(platform::faults::Op::open_read, 1,
                         [&] { std::filesystem::rename(staged, job_); });
        done = c.run(state, window);
      }
      EXPECT_FALSE(done);
      ASSERT_EQ(testing::read_file(job_), other_bytes);  // the step happened
      ASSERT_EQ(window.messages.size(), 1u);
      EXPECT_EQ(window.messages.back().title, "Fehler");
      EXPECT_EQ(window.messages.back().text, replaced_since_load_text(job_));
      EXPECT_FALSE(std::filesystem::exists(png_path));
    }
  }
  testing::write_file(job_, job_bytes);
}

#ifndef _WIN32  // Windows lets no other program write while the walk shares the file
// A file that another program extends while the areas are read is named as changed while
// reading (the check alone says "during the check"), and the areas are not complete.
TEST_F(CliArea, FileChangedDuringTheAreasIsSaidForReading) {
  AppState state;
  testing::ScriptedWindow window;
  ASSERT_TRUE(open_slice_path(state, window, job_, platform::ReadSharing::shared).done);
  Bytes longer = testing::read_file(job_);
  const std::size_t size = longer.size();
  longer.insert(longer.end(), {1, 2, 3});
  AreaWalk walk;
  {
    platform::faults::Armed armed;
    armed.run_before(platform::faults::Op::current_size, 1,
                     [&] { testing::write_file(job_, longer); });
    walk = WalkLayerAreas(state, window, [](std::int32_t, const LayerCoverage&) {});
  }
  EXPECT_TRUE(walk.file_changed);
  EXPECT_FALSE(walk.complete(state));
  EXPECT_EQ(walk.problems, "Datei wurde waehrend des Lesens veraendert (" +
                               std::to_string(size + 3) + " statt " + std::to_string(size) +
                               " Bytes).\n");
}
#endif

// A stop asked for while a tall layer is written takes the file back and shows nothing.
TEST_F(CliArea, StoppedRenderLeavesNoFile) {
  GooFixture f;
  f.width = 4;
  f.height = 1000;
  f.layers = testing::uniform_layers(1);
  f.layers[0].runs = testing::encode_runs({{2000, 0}, {2000, 255}});
  const std::string tall = dir_.file("tall.goo");
  testing::write_file(tall, f.bytes());
  AppState state;
  testing::ScriptedWindow window;
  ASSERT_TRUE(open_slice_path(state, window, tall).done);
  const std::string png = dir_.file("tall.png");

  window.stop_after_reports = 1;
  const int ends = window.work_ends;
  EXPECT_FALSE(RenderLayer(state, window, 1, png).done);
  EXPECT_TRUE(window.messages.empty());
  EXPECT_FALSE(std::filesystem::exists(png));
  EXPECT_EQ(window.work_ends, ends + 1);

  // Not stopped, the same layer is written whole.
  window.stop_after_reports = -1;
  ASSERT_TRUE(RenderLayer(state, window, 1, png).done);
  const Png read = read_png(png);
  ASSERT_TRUE(read.ok);
  EXPECT_EQ(read.height, 1000u);
  EXPECT_EQ(read.pixels, expand({{2000, 0}, {2000, 255}}));
}

TEST(CliAreaSample, AreasAndRenderOnTheRealJob) {
  TempDir dir;
  const std::string job = testing::sample_job_copy(dir);
  if (job.empty()) GTEST_SKIP() << "sample job absent";

  ProcessResult info = cli({"info", job, "--area"});
  EXPECT_EQ(info.exit_code, 0) << info.err;
  EXPECT_NE(info.out.find("\nVolumen berechnet: 1.451 ml\nGroesste Flaeche: "), std::string::npos)
      << info.out;

  ProcessResult layers = cli({"layers", job, "--area"});
  EXPECT_EQ(layers.exit_code, 0) << layers.err;
  EXPECT_EQ(std::count(layers.out.begin(), layers.out.end(), '\n'), 427);
  EXPECT_EQ(layers.out.find("\t-\t-\n"), std::string::npos);

  // Each rendered layer holds exactly what the decoder gives for its stored runs.
  SliceHeader header;
  std::vector<std::pair<std::int32_t, std::vector<std::uint8_t>>> wants;
  {
    auto file = platform::open_exclusive_read(job);
    ASSERT_TRUE(file.ok());
    SliceReader reader(file.value());
    HeaderFieldPositions positions;
    read_slice_header(reader, header, positions);
    LayerTable table;
    std::vector<float> preview;
    ASSERT_TRUE(
        read_layer_table(reader, header.layer_count, header.layer_area_offset, table, preview));
    for (const std::int32_t layer : {1, 60, header.layer_count}) {
      std::vector<std::byte> encoded;
      ASSERT_TRUE(
          read_layer_image_bytes(file.value(), table[static_cast<std::size_t>(layer - 1)], encoded)
              .ok());
      std::vector<std::uint8_t> want(std::size_t{header.resolution_x} * header.resolution_y);
      ASSERT_TRUE(decode_layer_image(encoded, header.resolution_x, header.resolution_y, want));
      wants.emplace_back(layer, std::move(want));
    }
  }  // closed: the command line's open must not meet this one
  for (const auto& [layer, want] : wants) {
    SCOPED_TRACE(layer);
    const std::string png_path = dir.file("layer" + std::to_string(layer) + ".png");
    ProcessResult r = cli({"render", job, std::to_string(layer), "--output", png_path});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Png png = read_png(png_path);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, header.resolution_x);
    EXPECT_EQ(png.height, header.resolution_y);
    EXPECT_TRUE(png.pixels == want);  // no dump of millions of bytes on a failure
  }
}

}  // namespace
}  // namespace lumaskop
