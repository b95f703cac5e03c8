#pragma once
// A window for benchmarks: views that drop what they get, and any message
// but the expected ones ends the run, since the benchmark would then time a failure.

#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include "app/window_port.h"
#include "slice/goo_layout.h"
#include "support/goo_builder.h"

namespace lumaskop::testing {

// Where benchmarks keep their large files: $LUMASKOP_BENCH_DIR, else /tmp/lumaskop-bench;
// made if missing.
inline std::string bench_dir() {
  const char* dir = std::getenv("LUMASKOP_BENCH_DIR");
  std::string d = dir ? dir : "/tmp/lumaskop-bench";
  ::mkdir(d.c_str(), 0777);
  return d;
}

// Makes (once; an existing file is reused) a fully written job of `layers` records with
// `image_length` bytes of image data each in bench_dir(), flushed to disk so that later runs
// start from a clean disk state; copying it moves every byte. Returns its path.
inline std::string dense_job(int layers, std::uint32_t image_length) {
  const std::string path = bench_dir() + "/dense_" + std::to_string(layers) + "_" +
                           std::to_string(image_length) + ".goo";
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return path;
  GooFixture f;
  f.layers = uniform_layers(static_cast<std::size_t>(layers), 2.5f);
  for (int i = 0; i < layers; ++i) {
    f.layers[static_cast<std::size_t>(i)].image_length = image_length;
    f.layers[static_cast<std::size_t>(i)].image_fill = static_cast<std::uint8_t>(1 + i % 251);
  }
  const std::string part = path + ".part";
  write_file(part, f.bytes());
  if (std::rename(part.c_str(), path.c_str()) != 0)
    throw std::runtime_error("cannot write " + path);
  ::sync();
  return path;
}

// Makes (once; an existing file is reused) the job at `sample` with its layers repeated 40
// times, as `name` in bench_dir(). Returns its path, or an empty one when `sample` is absent.
inline std::string sample_x40(const std::string& sample, const std::string& name) {
  struct stat st {};
  if (::stat(sample.c_str(), &st) != 0) return {};
  const std::string path = bench_dir() + "/" + name;
  if (::stat(path.c_str(), &st) == 0) return path;
  const Bytes bytes = read_file(sample);
  const std::size_t area = get_u32_be(bytes, goo::kLayerAreaOffset);
  const std::size_t count = get_u32_be(bytes, goo::kLayerCount);
  std::size_t end = area;
  for (std::size_t k = 0; k < count; ++k)
    end += goo::kLayerOverhead + get_u32_be(bytes, end + goo::kLayerImageLength);
  Bytes header(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(area));
  put_u32_be(header, goo::kLayerCount, static_cast<std::uint32_t>(count * 40));
  const std::string part = path + ".part";
  std::ofstream out(part, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(header.data()),
            static_cast<std::streamsize>(header.size()));
  for (int copy = 0; copy < 40; ++copy)
    out.write(reinterpret_cast<const char*>(bytes.data() + area),
              static_cast<std::streamsize>(end - area));
  out.write(reinterpret_cast<const char*>(bytes.data() + end),
            static_cast<std::streamsize>(bytes.size() - end));
  out.close();
  if (!out || std::rename(part.c_str(), path.c_str()) != 0)
    throw std::runtime_error("cannot write " + path);
  return path;
}

class BenchWindow : public WindowInterface {
 public:
  std::string file;  // what choose_file answers

  WindowEvent wait_event() override { return {}; }
  Answer show_message(const std::string& title, const std::string& text,
                      MessageButtons buttons) override {
    if (title != "Fertig" && title != "Kurve geladen" && title != "Schreibgeschuetzt") {
      std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
      std::abort();
    }
    return buttons == MessageButtons::yes_no ? Answer::yes : Answer::ok;
  }
  std::string choose_file(const std::string&, const std::string&) override { return file; }
  void set_layer_rows(LayerListSnapshot) override {}
  void set_summary(const std::string&) override {}
  void set_curve_inputs(const CurveInputTexts&) override {}
  void set_title(const std::string&) override {}
};

}  // namespace lumaskop::testing
