#pragma once
// A window for benchmarks: views that drop what they get, and any message
// but the expected ones ends the run, since the benchmark would then time a failure.

#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "app/window_port.h"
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
