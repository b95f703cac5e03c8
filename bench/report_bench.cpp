// The CSV report of a large job: the whole command (numbered exclusive creation, formatting,
// buffered writes, close) and the formatting alone. The layer table is built in memory;
// reports go to $LUMASKOP_BENCH_DIR/report-out (default /tmp/lumaskop-bench).

#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/commands.h"
#include "output/report.h"
#include "support/bench_window.h"

namespace lumaskop {
namespace {

std::string out_dir() {
  std::string d = testing::bench_dir() + "/report-out";
  ::mkdir(d.c_str(), 0777);
  return d;
}

// A loaded-looking state of n layers with varied values.
AppState table(int n) {
  AppState s;
  s.path = "/jobs/model.goo";
  s.layer_count = n;
  s.layers.resize(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    LayerInfo& l = s.layers[static_cast<std::size_t>(i)];
    l.layer_number = i + 1;
    l.z = 0.05f * static_cast<float>(i + 1);
    l.exposure = i < 8 ? 35.0f : 2.0f + static_cast<float>(i % 1000) / 997.0f;
    l.off_time = 1.0f + static_cast<float>(i % 7) * 0.125f;
    l.pwm = 255;
  }
  s.preview.assign(static_cast<std::size_t>(n), 0.0f);
  s.chosen = exposure_column(s.layers, s.header);
  return s;
}

void BM_ReportCommand(benchmark::State& st) {
  AppState state = table(static_cast<int>(st.range(0)));
  testing::BenchWindow window;
  const CommandOptions options{out_dir()};
  for (auto _ : st) {
    CommandOutcome out = ExportReport(state, window, options);
    st.PauseTiming();
    ::unlink(out.written_path.c_str());
    st.ResumeTiming();
  }
  st.SetItemsProcessed(st.iterations() * st.range(0));
}

void BM_ReportText(benchmark::State& st) {
  AppState state = table(static_cast<int>(st.range(0)));
  for (auto _ : st) {
    std::string text = report_text(state.layers);
    benchmark::DoNotOptimize(text.data());
  }
  st.SetItemsProcessed(st.iterations() * st.range(0));
}

BENCHMARK(BM_ReportCommand)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReportText)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace lumaskop

BENCHMARK_MAIN();
