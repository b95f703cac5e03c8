// The window with large jobs (offscreen): refreshing the layer list, and the memory a shown
// job costs per layer.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QScrollBar>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/commands.h"
#include "support/bench_window.h"
#include "support/goo_builder.h"
#include "ui/application_setup.h"
#include "ui/main_window.h"

namespace lumaskop {
namespace {

// Set by main to the shown window before any benchmark runs; both benchmarks refresh and draw into
// it.
MainWindow* g_window = nullptr;

// Builds a loaded job without reading a file. Each record's last value starts at 195487 and grows
// by 72 per layer (i = 2 gives 195631). The preview rises by 1e-5 per layer from 2.5, so
// neighbouring rows differ.
AppState job_in_memory(int layers) {
  AppState s;
  s.path = "/jobs/bench.goo";
  s.layer_count = layers;
  s.header.layer_count = layers;
  s.layers.resize(static_cast<std::size_t>(layers));
  s.preview.resize(static_cast<std::size_t>(layers));
  for (int i = 0; i < layers; ++i) {
    auto& l = s.layers[static_cast<std::size_t>(i)];
    l = {i + 1, 0.05f * static_cast<float>(i + 1), 2.5f, 1.0f, 255, 195487 + 72 * std::int64_t{i}};
    s.preview[static_cast<std::size_t>(i)] = 2.5f + static_cast<float>(i) * 1e-5f;
  }
  // Derived from the filled layers and header, so it must come after the loop.
  s.chosen = exposure_column(s.layers, s.header);
  return s;
}

// refresh_layer_list, then the event processing that draws the list.
void BM_RefreshLayerList(benchmark::State& st) {
  AppState state = job_in_memory(static_cast<int>(st.range(0)));
  state.preview_valid = true;
  for (auto _ : st) {
    refresh_layer_list(state, *g_window);
    // Processing events inside the loop puts the drawing of the list into the timed work.
    QApplication::processEvents();
  }
  // One item per layer per refresh, so the rate reads as layers per second.
  st.SetItemsProcessed(st.iterations() * st.range(0));
}
BENCHMARK(BM_RefreshLayerList)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

long resident_kib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  // The second statm field counts resident pages; 4 KiB per page turns it into KiB.
  return resident * 4;
}

long peak_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  // ru_maxrss is the peak in KiB. It never falls, so a difference shows only growth above the
  // earlier peak.
  return u.ru_maxrss;
}

// Opens a sparse 100,000-layer job through the command into the shown window, scrolls the
// list to the end and back, and reports the memory it added per layer.
void BM_ShownJobMemory(benchmark::State& st) {
  const int layers = static_cast<int>(st.range(0));
  const std::string path = testing::sparse_job(testing::bench_dir(), layers, 64 * 1024);
  // Pending events are handled before the baselines are taken, so earlier drawing is not counted.
  QApplication::processEvents();
  const long peak_before = peak_kib();
  const long resident_before = resident_kib();
  AppState state;
  for (auto _ : st) {
    open_slice_path(state, *g_window, path);
    QApplication::processEvents();
    auto* list = g_window->findChild<QAbstractItemView*>("LayerList");
    // Scrolling to the end and back makes the list draw rows at both ends.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    QApplication::processEvents();
    list->verticalScrollBar()->setValue(0);
    QApplication::processEvents();
  }
  // For example, 9,766 KiB of growth over 100,000 layers gives about 100 bytes per layer.
  st.counters["peak_bytes_per_layer"] =
      static_cast<double>(peak_kib() - peak_before) * 1024.0 / layers;
  st.counters["resident_bytes_per_layer"] =
      static_cast<double>(resident_kib() - resident_before) * 1024.0 / layers;
}
BENCHMARK(BM_ShownJobMemory)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lumaskop

int main(int argc, char** argv) {
  // Offscreen unless the caller chose a platform, so no display is needed.
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  lumaskop::prepare_application(app);
  lumaskop::MainWindow window;
  window.show();
  QApplication::processEvents();
  lumaskop::g_window = &window;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
