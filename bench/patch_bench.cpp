// Patching large jobs: the whole command (backup copy with its flushes, the check read, the
// in-place writes and the final flush) and its two halves on their own. Each job is a real,
// fully written file (not sparse) so the copy has every byte to move, made once in
// $LUMASKOP_BENCH_DIR (default /tmp/lumaskop-bench):
//   10,000 layers with 20 KiB of image data each, about 200 MB: fields far apart;
//   1,000,000 layers with 4-byte images, about 76 MB: a field every 76 bytes.
// bench/patch_vs_cp.sh compares the command with cp + sync of the same file.
//
//   patch_bench --make-fixture LAYERS IMAGE_BYTES   creates that job if needed, prints its path

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "app/commands.h"
#include "output/patch.h"
#include "platform/file.h"
#include "support/bench_window.h"
#include "support/goo_builder.h"

namespace lumaskop {
namespace {

// Bytes of a layer record besides its image data.
constexpr std::int64_t kRecordHead = 72;

using testing::dense_job;

// A window that answers every question with Yes and stops on anything but success.
AppState loaded(const std::string& path) {
  AppState state;
  testing::BenchWindow window;
  if (!open_slice_path(state, window, path).done) throw std::runtime_error("cannot open " + path);
  return state;
}

// Two curves to switch between, so every patch really changes every field.
void set_curve(AppState& state, bool rising) {
  const std::size_t n = state.preview.size();
  for (std::size_t i = 0; i < n; ++i) {
    float t = static_cast<float>(i) / static_cast<float>(n - 1);
    state.preview[i] = rising ? 2.0f + 3.0f * t : 5.0f - 3.0f * t;
  }
  state.preview_valid = true;
}

// The whole command: numbered backup, flushes, check read, 4 x N + 15 bytes, flush.
void BM_PatchCommand(benchmark::State& st) {
  const auto image_length = static_cast<std::uint32_t>(st.range(1));
  const std::string job = dense_job(static_cast<int>(st.range(0)), image_length);
  const std::string out = testing::bench_dir() + "/patch-out";
  ::mkdir(out.c_str(), 0777);
  AppState state = loaded(job);
  testing::BenchWindow window;
  bool rising = true;
  for (auto _ : st) {
    st.PauseTiming();
    set_curve(state, rising);
    rising = !rising;
    ::sync();
    st.ResumeTiming();

    CommandOutcome done = WritePatch(state, window, CommandOptions{out});

    st.PauseTiming();
    if (!done.done) st.SkipWithError("patch failed");
    ::unlink(done.written_path.c_str());
    st.ResumeTiming();
  }
  st.SetBytesProcessed(st.iterations() * static_cast<std::int64_t>(state.layers.size()) *
                       (kRecordHead + image_length));
}

// The backup half alone: the exclusive kernel copy with its flush.
void BM_BackupCopy(benchmark::State& st) {
  const std::string job =
      dense_job(static_cast<int>(st.range(0)), static_cast<std::uint32_t>(st.range(1)));
  const std::string copy = testing::bench_dir() + "/copy.goo";
  for (auto _ : st) {
    st.PauseTiming();
    ::unlink(copy.c_str());
    ::sync();
    st.ResumeTiming();
    if (platform::copy_file_new(job, copy) != platform::kNoError) st.SkipWithError("copy failed");
  }
  ::unlink(copy.c_str());
}

// The in-place half alone: open, check read, writes and flush of the slice file.
void BM_InPlaceWrites(benchmark::State& st) {
  const std::string job =
      dense_job(static_cast<int>(st.range(0)), static_cast<std::uint32_t>(st.range(1)));
  AppState state = loaded(job);
  bool rising = true;
  for (auto _ : st) {
    st.PauseTiming();
    set_curve(state, rising);
    rising = !rising;
    PatchPlan plan = make_patch_plan(state.layers,
                                     FieldChange{LayerField::exposure,
                                                 state.chosen.values,
                                                 state.preview,
                                                 {},
                                                 state.header.bottom_exposure,
                                                 state.header.normal_exposure},
                                     state.header);
    ::sync();
    st.ResumeTiming();

    PatchResult r = patch_file(job, plan, state.identity);

    st.PauseTiming();
    if (r.status != PatchStatus::written) st.SkipWithError("write failed");
    for (std::size_t i = 0; i < state.layers.size(); ++i)
      state.layers[i].exposure = state.preview[i];
    state.chosen.values = state.preview;
    take_patched_header(plan, state.header);
    st.ResumeTiming();
  }
}

// The two jobs: layers, image bytes per layer.
void Jobs(benchmark::internal::Benchmark* b) { b->Args({10'000, 20 * 1024})->Args({1'000'000, 4}); }

BENCHMARK(BM_PatchCommand)
    ->Apply(Jobs)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_BackupCopy)->Apply(Jobs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_InPlaceWrites)
    ->Apply(Jobs)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
}  // namespace lumaskop

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--make-fixture") == 0) {
    const int layers = std::atoi(argv[2]);
    const auto image_length = static_cast<std::uint32_t>(std::atol(argv[3]));
    std::printf("%s\n", lumaskop::dense_job(layers, image_length).c_str());
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
