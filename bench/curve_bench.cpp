// Exposure curves: the ramp arithmetic alone and the whole compute command (with the list
// refresh) at 1k, 10k and 100k layers, and the curve file import of a 10-line and a
// 1,000,000-line file. For the import the heap is watched through the global allocator:
// peak_heap_bytes is the most memory the import held at once above what was allocated before
// it; maxrss_kb is the process's peak resident size so far, meaningful when one import
// benchmark runs alone (--benchmark_filter). Curve files are made once in $LUMASKOP_BENCH_DIR
// (default /tmp/lumaskop-bench).

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "analysis/curve.h"
#include "analysis/curve_import.h"
#include "app/cmd_import.h"
#include "app/commands.h"
#include "model/app_state.h"
#include "support/bench_window.h"

namespace {

std::atomic<std::int64_t> heap_now{0};
std::atomic<std::int64_t> heap_peak{0};

void note_alloc(void* p) {
#if defined(__GLIBC__)
  const auto n = static_cast<std::int64_t>(malloc_usable_size(p));
  const std::int64_t now = heap_now.fetch_add(n, std::memory_order_relaxed) + n;
  std::int64_t peak = heap_peak.load(std::memory_order_relaxed);
  while (now > peak && !heap_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
#else
  (void)p;
#endif
}

void note_free(void* p) {
#if defined(__GLIBC__)
  if (p != nullptr)
    heap_now.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
#else
  (void)p;
#endif
}

}  // namespace

// GCC takes the free() in a replaced operator delete for a mismatch with new.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  note_alloc(p);
  return p;
}
void operator delete(void* p) noexcept {
  note_free(p);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  note_free(p);
  std::free(p);
}

namespace lumaskop {
namespace {

// A loaded state of n layers at 2.5 s, made in memory.
AppState state_of(std::int32_t n) {
  AppState s;
  s.path = "/tmp/job.goo";
  s.layer_count = n;
  s.layers.resize(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    LayerInfo& l = s.layers[static_cast<std::size_t>(i)];
    l.layer_number = i + 1;
    l.z = 0.05f * static_cast<float>(i + 1);
    l.exposure = i < 8 ? 35.0f : 2.5f;
    l.off_time = 1.0f;
    l.pwm = 255;
  }
  s.preview.resize(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i)
    s.preview[static_cast<std::size_t>(i)] = s.layers[static_cast<std::size_t>(i)].exposure;
  s.chosen = exposure_column(s.layers, s.header);
  return s;
}

// The arithmetic alone: one pass over the layers, one pow per layer for a gamma curve.
void BM_Ramp(benchmark::State& st, CurveType type) {
  const auto n = static_cast<std::int32_t>(st.range(0));
  AppState s = state_of(n);
  CurveInputs in;
  if (read_curve_inputs(type, {"35.00", "2.50", "1", std::to_string(n), "2.2"}, in)) {
    st.SkipWithError("curve inputs refused");
    return;
  }
  clamp_layer_range(in, n);
  for (auto _ : st) {
    compute_ramp(s.chosen.values, s.layer_count, type, in, s.preview);
    benchmark::DoNotOptimize(s.preview.data());
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations() * n);
}
BENCHMARK_CAPTURE(BM_Ramp, linear, CurveType::Linear)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK_CAPTURE(BM_Ramp, gamma, CurveType::Gamma)->Arg(1000)->Arg(10000)->Arg(100000);

// The compute command as the button runs it: fields read and parsed, the ramp, the list rows.
void BM_ComputeCurve(benchmark::State& st, CurveType type) {
  const auto n = static_cast<std::int32_t>(st.range(0));
  AppState s = state_of(n);
  testing::BenchWindow w;
  CommandInputs inputs;
  inputs.curve = type;
  inputs.texts = {"35.00", "2.50", "1", std::to_string(n), "2.2"};
  for (auto _ : st) {
    CommandOutcome o = ComputeCurve(s, w, inputs);
    benchmark::DoNotOptimize(o.done);
  }
  st.SetItemsProcessed(st.iterations() * n);
}
BENCHMARK_CAPTURE(BM_ComputeCurve, linear, CurveType::Linear)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK_CAPTURE(BM_ComputeCurve, gamma, CurveType::Gamma)->Arg(1000)->Arg(10000)->Arg(100000);

constexpr std::int32_t kImportLayers = 100000;

// A curve file of `lines` CR LF lines naming the layers in turn; written once, in pieces.
std::string curve_file(std::int64_t lines) {
  const std::string path = testing::bench_dir() + "/curve_" + std::to_string(lines) + ".txt";
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return path;
  const std::string tmp = path + ".part";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (f == nullptr) std::abort();
  char line[64];
  for (std::int64_t k = 0; k < lines; ++k) {
    const int len = std::snprintf(line, sizeof line, "%lld,%.3f\r\n",
                                  static_cast<long long>(k % kImportLayers + 1),
                                  2.0 + static_cast<double>(k % 1000) / 1000.0);
    if (std::fwrite(line, 1, static_cast<std::size_t>(len), f) != static_cast<std::size_t>(len))
      std::abort();
  }
  if (std::fclose(f) != 0) std::abort();
  if (std::rename(tmp.c_str(), path.c_str()) != 0) std::abort();
  return path;
}

void BM_ImportCurveFile(benchmark::State& st) {
  const std::int64_t lines = st.range(0);
  const std::string path = curve_file(lines);
  struct stat fs {};
  ::stat(path.c_str(), &fs);
  AppState s = state_of(kImportLayers);
  testing::BenchWindow w;
  std::int64_t peak_above = 0;
  for (auto _ : st) {
    const std::int64_t before = heap_now.load();
    heap_peak.store(before);
    const bool loaded = import_curve_file(s, w, path);
    if (!loaded) st.SkipWithError("import failed");
    peak_above = std::max(peak_above, heap_peak.load() - before);
  }
  rusage ru{};
  ::getrusage(RUSAGE_SELF, &ru);
  st.SetBytesProcessed(st.iterations() * static_cast<std::int64_t>(fs.st_size));
  st.SetItemsProcessed(st.iterations() * lines);
  st.counters["peak_heap_bytes"] = static_cast<double>(peak_above);
  st.counters["maxrss_kb"] = static_cast<double>(ru.ru_maxrss);
  st.counters["file_bytes"] = static_cast<double>(fs.st_size);
}
BENCHMARK(BM_ImportCurveFile)->Arg(10)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lumaskop

BENCHMARK_MAIN();
