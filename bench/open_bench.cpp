// Opening a job: the header and layer walk against the least possible work, a bare loop that
// does one 70-byte positioned read per record. Jobs are sparse files with 64 KiB of image
// data per layer, made once in $LUMASKOP_BENCH_DIR (default /tmp/lumaskop-bench).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "app/commands.h"
#include "platform/file.h"
#include "slice/slice.h"
#include "support/bench_window.h"
#include "support/goo_builder.h"

namespace lumaskop {
namespace {

constexpr std::uint32_t kImageLength = 64 * 1024;

std::string sparse_job(int layers) {
  return testing::sparse_job(testing::bench_dir(), layers, kImageLength);
}

// The walk the open does: exclusive open, header, every record head.
void read_whole_job(const std::string& path) {
  auto file = platform::open_exclusive_read(path);
  SliceReader r(file.value());
  SliceHeader h;
  HeaderFieldPositions p;
  read_slice_header(r, h, p);
  LayerTable layers;
  std::vector<float> preview;
  read_layer_table(r, h.layer_count, h.layer_area_offset, layers, preview);
  benchmark::DoNotOptimize(layers.data());
}

void BM_ReadJob(benchmark::State& st) {
  const std::string path = sparse_job(static_cast<int>(st.range(0)));
  for (auto _ : st) {
    read_whole_job(path);
  }
  st.SetItemsProcessed(st.iterations() * st.range(0));
}

// The open's walk over a dense job of 3,000,000 records with 4-byte images (about 228 MB).
void BM_ReadDenseJob(benchmark::State& st) {
  const std::string path =
      testing::sparse_job(testing::bench_dir(), static_cast<int>(st.range(0)), 4);
  for (auto _ : st) {
    read_whole_job(path);
  }
  st.SetItemsProcessed(st.iterations() * st.range(0));
}

// The whole open command of path with its view refreshes, into a window that draws nothing.
void open_command(benchmark::State& st, const std::string& path) {
  testing::BenchWindow window;
  for (auto _ : st) {
    AppState state;
    open_slice_path(state, window, path);
    benchmark::DoNotOptimize(state.layers.data());
  }
  st.SetItemsProcessed(st.iterations() * st.range(0));
}

void BM_OpenCommand(benchmark::State& st) {
  const std::string path = sparse_job(static_cast<int>(st.range(0)));
  open_command(st, path);
}

// The whole open command on the dense job of BM_ReadDenseJob, into a window without a list.
void BM_OpenDenseCommand(benchmark::State& st) {
  const std::string path =
      testing::sparse_job(testing::bench_dir(), static_cast<int>(st.range(0)), 4);
  open_command(st, path);
}

// The least possible work: one 70-byte pread per record, following the image lengths.
void BM_BareRecordReads(benchmark::State& st) {
  const std::string path = sparse_job(static_cast<int>(st.range(0)));
  const int layers = static_cast<int>(st.range(0));
  for (auto _ : st) {
    int fd = ::open(path.c_str(), O_RDONLY);
    std::uint8_t head[70];
    std::int64_t pos = 195477;
    float sum = 0;
    for (int i = 0; i < layers; ++i) {
      if (::pread(fd, head, 70, pos) != 70) std::abort();
      sum += head[10];
      std::uint32_t length = (std::uint32_t{head[66]} << 24) | (std::uint32_t{head[67]} << 16) |
                             (std::uint32_t{head[68]} << 8) | head[69];
      pos += 72 + static_cast<std::int32_t>(length);
    }
    ::close(fd);
    benchmark::DoNotOptimize(sum);
  }
  st.SetItemsProcessed(st.iterations() * st.range(0));
}

BENCHMARK(BM_ReadJob)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareRecordReads)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadDenseJob)->Arg(3000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCommand)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenDenseCommand)->Arg(3000000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lumaskop

BENCHMARK_MAIN();
