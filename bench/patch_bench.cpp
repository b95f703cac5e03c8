// Patching a large job: the whole command (backup copy with its flushes, the check read, the
// in-place writes and the final flush) and its two halves on their own. The job is a real,
// fully written file (not sparse) so the copy has every byte to move: 10,000 layers with
// 20 KiB of image data each, about 200 MB, made once in $LUMASKOP_BENCH_DIR
// (default /tmp/lumaskop-bench). bench/patch_vs_cp.sh compares the command with cp + sync.
//
//   patch_bench --make-fixture   creates the job if needed and prints its path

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

constexpr int kLayers = 10'000;
constexpr std::uint32_t kImageLength = 20 * 1024;

// The dense job, written once and flushed so later runs start from a clean disk state.
std::string dense_job() {
  const std::string path = testing::bench_dir() + "/dense_" + std::to_string(kLayers) + "_" +
                           std::to_string(kImageLength) + ".goo";
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return path;
  testing::GooFixture f;
  f.layers = testing::uniform_layers(kLayers, 2.5f);
  for (int i = 0; i < kLayers; ++i) {
    f.layers[static_cast<std::size_t>(i)].image_length = kImageLength;
    f.layers[static_cast<std::size_t>(i)].image_fill = static_cast<std::uint8_t>(1 + i % 251);
  }
  const std::string part = path + ".part";
  testing::write_file(part, f.bytes());
  if (::rename(part.c_str(), path.c_str()) != 0) throw std::runtime_error("cannot write " + path);
  ::sync();
  return path;
}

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
  const std::string job = dense_job();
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
                       (72 + kImageLength));
}

// The backup half alone: the exclusive kernel copy with its flush.
void BM_BackupCopy(benchmark::State& st) {
  const std::string job = dense_job();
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
  const std::string job = dense_job();
  AppState state = loaded(job);
  bool rising = true;
  for (auto _ : st) {
    st.PauseTiming();
    set_curve(state, rising);
    rising = !rising;
    PatchPlan plan =
        make_patch_plan(state.layers, state.preview, state.header, state.field_positions);
    ::sync();
    st.ResumeTiming();

    PatchResult r = patch_file(job, plan);

    st.PauseTiming();
    if (r.status != PatchStatus::written) st.SkipWithError("write failed");
    for (std::size_t i = 0; i < state.layers.size(); ++i) state.layers[i].exposure = state.preview[i];
    state.header.bottom_exposure = plan.header.bottom_exposure;
    state.header.normal_exposure = plan.header.normal_exposure;
    state.header.print_time = plan.header.print_time;
    state.header.transition_layer_count = 0;
    state.header.advance_mode = 1;
    st.ResumeTiming();
  }
}

BENCHMARK(BM_PatchCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_BackupCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_InPlaceWrites)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace lumaskop

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--make-fixture") == 0) {
    std::printf("%s\n", lumaskop::dense_job().c_str());
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
