// The strict file check against `cat FILE > /dev/null` on a 200 MB job with real run-length
// encoded images and on the sample job's layers repeated 40 times, and the check's peak memory on a
// job of 16,777,216 layers. The islands walk beside the check on the same jobs, and the peak
// memory of `islands` against `check` on 400-layer 11520 x 5120 jobs, dithered layers included.
// Jobs are made once in $LUMASKOP_BENCH_DIR (default /tmp/lumaskop-bench).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include "analysis/slice_texts.h"
#include "platform/file.h"
#include "slice/check.h"
#include "slice/goo_layout.h"
#include "slice/islands.h"
#include "slice/slice.h"
#include "support/bench_window.h"
#include "support/goo_builder.h"

extern char** environ;

namespace lumaskop {
namespace {

using testing::Bytes;
using testing::ImageRun;

constexpr std::uint16_t kWidth = 5760;
constexpr std::uint16_t kHeight = 3600;

// A layer of a sliced part: a round cross-section whose radius changes with the layer, with
// an anti-aliased edge of three grey pixels on both sides of every row it crosses.
Bytes part_layer(int layer) {
  std::vector<ImageRun> runs;
  const double radius = 900 + 600 * ((layer % 97) / 97.0);
  std::uint64_t black = 0;
  for (int y = 0; y < kHeight; ++y) {
    const double dy = y - kHeight / 2.0;
    if (std::abs(dy) >= radius - 4) {
      black += kWidth;
      continue;
    }
    const auto half = static_cast<std::uint64_t>(std::sqrt(radius * radius - dy * dy));
    const std::uint64_t left = kWidth / 2 - half;
    runs.push_back({black + left, 0});
    runs.push_back({1, 64});
    runs.push_back({1, 72});
    runs.push_back({1, 80});
    runs.push_back({2 * half - 6, 255});
    runs.push_back({1, 80});
    runs.push_back({1, 72});
    runs.push_back({1, 64});
    black = kWidth - left - 2 * half;
  }
  runs.push_back({black, 0});
  return testing::encode_runs(runs);
}

// Writes a job of `layers` records whose image comes from `image`,
// through a stream, so that even a job larger than memory can be made.
template <class Image>
std::string make_job(const std::string& name, int layers, Image image) {
  const std::string path = testing::bench_dir() + "/" + name;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return path;
  testing::GooFixture f;
  f.width = kWidth;
  f.height = kHeight;
  f.advance_mode = 1;
  f.trailer = false;
  f.layer_count = layers;
  const Bytes header = f.bytes();
  const std::string part = path + ".part";
  std::ofstream out(part, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(header.data()),
            static_cast<std::streamsize>(header.size()));
  for (int i = 0; i < layers; ++i) {
    testing::FixtureLayer l;
    l.z = 0.05f * static_cast<float>(i + 1);
    l.runs = image(i);
    const Bytes b = testing::layer_record(l);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  out.write(reinterpret_cast<const char*>(kFileEnding), sizeof kFileEnding);
  out.close();
  if (!out || std::rename(part.c_str(), path.c_str()) != 0)
    throw std::runtime_error("cannot write " + path);
  return path;
}

// About 200 MB: layers of the part above, 97 different ones repeated.
std::string job_200mb() {
  std::vector<Bytes> kinds;
  for (int i = 0; i < 97; ++i) kinds.push_back(part_layer(i));
  std::size_t per_cycle = 0;
  for (const Bytes& k : kinds) per_cycle += k.size() + 74;
  const int layers = static_cast<int>(200.0e6 * 97 / static_cast<double>(per_cycle));
  return make_job("check_200mb.goo", layers,
                  [&](int i) { return kinds[static_cast<std::size_t>(i % 97)]; });
}

// 16,777,216 layers, each one black run over the whole screen.
std::string job_16m_layers() {
  const Bytes black = testing::encode_runs({{std::uint64_t{kWidth} * kHeight, 0}});
  return make_job("check_16m_layers.goo", kMaxLayerCount, [&](int) { return black; });
}

// The sample job's 426 layers repeated 40 times (17,040 layers, 134 MB), made from
// LUMASKOP_SAMPLE_DIR; empty when the sample is absent.
std::string job_sample_x40() {
  return testing::sample_x40(std::string(LUMASKOP_SAMPLE_DIR) + "/Example_GOO.goo",
                             "check_sample_x40.goo");
}

// The job of each benchmark argument: 0 the 200 MB job, 1 the sample repeated.
std::string job_of(std::int64_t which) { return which == 0 ? job_200mb() : job_sample_x40(); }

void BM_Check(benchmark::State& st) {
  const std::string path = job_of(st.range(0));
  if (path.empty()) {
    st.SkipWithError("sample job not present");
    return;
  }
  for (auto _ : st) {
    auto file = platform::open_exclusive_read(path);
    const CheckResult r = check_slice_file(file.value());
    if (r.problem_count != 0) st.SkipWithError("the job is not clean");
    benchmark::DoNotOptimize(r.layers_checked);
  }
  struct stat s {};
  ::stat(path.c_str(), &s);
  st.SetBytesProcessed(st.iterations() * s.st_size);
}

void BM_Cat(benchmark::State& st) {
  const std::string path = job_of(st.range(0));
  if (path.empty()) {
    st.SkipWithError("sample job not present");
    return;
  }
  const std::string command = "cat '" + path + "' > /dev/null";
  for (auto _ : st) {
    if (std::system(command.c_str()) != 0) st.SkipWithError("cat failed");
  }
  struct stat s {};
  ::stat(path.c_str(), &s);
  st.SetBytesProcessed(st.iterations() * s.st_size);
}

// Runs `lumaskop-cli check path` and reports its peak resident memory. Spawned, not forked,
// so that the child's peak does not include this process's pages.
void BM_CheckPeakMemory(benchmark::State& st) {
  const std::string path = st.range(0) == 0 ? job_200mb() : job_16m_layers();
  const std::string cli = LUMASKOP_CLI_PATH;
  long peak_kib = 0;
  for (auto _ : st) {
    char* argv[] = {const_cast<char*>(cli.c_str()), const_cast<char*>("check"),
                    const_cast<char*>(path.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawn(&pid, cli.c_str(), &actions, nullptr, argv, environ) != 0) {
      st.SkipWithError("cannot start lumaskop-cli");
      break;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) st.SkipWithError("check found problems");
    peak_kib = std::max(peak_kib, usage.ru_maxrss);
  }
  st.counters["peak_rss_kib"] = static_cast<double>(peak_kib);
}

// The check's walk with the islands found in the same pass, as `islands` runs it.
void BM_Islands(benchmark::State& st) {
  const std::string path = job_of(st.range(0));
  if (path.empty()) {
    st.SkipWithError("sample job not present");
    return;
  }
  std::uint64_t found = 0;
  for (auto _ : st) {
    auto file = platform::open_exclusive_read(path);
    IslandFinder finder;
    found = 0;
    finder.set_sink([&](const Island&) { ++found; });
    const CheckFindings r = scan_slice_file(file.value(), {}, {}, &finder);
    if (r.finding_count != 0) st.SkipWithError("the job is not clean");
    benchmark::DoNotOptimize(found);
  }
  st.counters["islands"] = static_cast<double>(found);
  struct stat s {};
  ::stat(path.c_str(), &s);
  st.SetBytesProcessed(st.iterations() * s.st_size);
}

constexpr std::uint16_t kBigWidth = 11520;
constexpr std::uint16_t kBigHeight = 5120;

// A layer of the 11520 x 5120 jobs, encoded row by row: 0 a round part (radius by layer, grey
// edges), 1 a checkerboard (a run every pixel: width / 2 lit runs in every row), 2 the same
// shifted by one pixel (every lit pixel on an unlit one below), 3 single pixels at even x and
// even y (each its own group: width x height / 4 islands over layer kind 2).
Bytes big_layer(int kind, int layer) {
  Bytes out;
  std::vector<ImageRun> row;
  for (int y = 0; y < kBigHeight; ++y) {
    row.clear();
    if (kind == 0) {
      const double radius = 1800 + 1200 * ((layer % 29) / 29.0);
      const double dy = y - kBigHeight / 2.0;
      if (std::abs(dy) >= radius - 4) {
        row.push_back({kBigWidth, 0});
      } else {
        const auto half = static_cast<std::uint64_t>(std::sqrt(radius * radius - dy * dy));
        const std::uint64_t left = kBigWidth / 2 - half;
        row = {{left, 0}, {1, 64}, {2 * half - 2, 255}, {1, 64}, {kBigWidth - left - 2 * half, 0}};
      }
    } else if (kind == 3 && y % 2 == 1) {
      row.push_back({kBigWidth, 0});
    } else {
      const int shift = kind == 2 ? 1 : 0;
      for (int x = 0; x < kBigWidth; ++x) {
        const bool lit = kind == 3 ? x % 2 == 0 : (x + y + shift) % 2 == 0;
        row.push_back({1, static_cast<std::uint8_t>(lit ? 255 : 0)});
      }
    }
    const Bytes encoded = testing::encode_runs(row);
    out.insert(out.end(), encoded.begin(), encoded.end());
  }
  return out;
}

// 400 layers of 11520 x 5120: round parts; with `variant` 1 layers 200 and 201 are the two
// checkerboards, with 2 layer 201 the shifted checkerboard and layer 202 the single pixels.
std::string job_16k(int variant) {
  const std::string path =
      testing::bench_dir() + "/islands_16k_" + std::to_string(variant) + ".goo";
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return path;
  testing::GooFixture f;
  f.width = kBigWidth;
  f.height = kBigHeight;
  f.advance_mode = 1;
  f.trailer = false;
  f.layer_count = 400;
  const Bytes header = f.bytes();
  const std::string part = path + ".part";
  std::ofstream out(part, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(header.data()),
            static_cast<std::streamsize>(header.size()));
  for (int i = 0; i < 400; ++i) {
    testing::FixtureLayer l;
    l.z = 0.05f * static_cast<float>(i + 1);
    const int kind = variant == 1   ? (i == 199   ? 1
                                       : i == 200 ? 2
                                                  : 0)
                     : variant == 2 ? (i == 200   ? 2
                                       : i == 201 ? 3
                                                  : 0)
                                    : 0;
    l.runs = big_layer(kind, i);
    const Bytes b = testing::layer_record(l);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  out.write(reinterpret_cast<const char*>(kFileEnding), sizeof kFileEnding);
  out.close();
  if (!out || std::rename(part.c_str(), path.c_str()) != 0)
    throw std::runtime_error("cannot write " + path);
  return path;
}

// The peak resident memory of `lumaskop-cli SUBCOMMAND path`, in KiB; -1 when it failed.
long cli_peak_kib(const char* subcommand, const std::string& path) {
  const std::string cli = LUMASKOP_CLI_PATH;
  char* argv[] = {const_cast<char*>(cli.c_str()), const_cast<char*>(subcommand),
                  const_cast<char*>(path.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, cli.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss;
}

// Peak memory of islands and of check on the 400-layer 11520 x 5120 jobs: 0 round parts,
// 1 with two checkerboards (a run every pixel), 2 with a layer of single pixels (one island
// each, width x height / 4 of them).
void BM_IslandsPeakMemory(benchmark::State& st) {
  const std::string path = job_16k(static_cast<int>(st.range(0)));
  // A spawned child counts this process's pages until it starts the program: give back what
  // making the job took.
  malloc_trim(0);
  long islands = 0;
  long check = 0;
  for (auto _ : st) {
    islands = cli_peak_kib("islands", path);
    check = cli_peak_kib("check", path);
    if (islands < 0 || check < 0) st.SkipWithError("lumaskop-cli failed");
  }
  st.counters["islands_peak_kib"] = static_cast<double>(islands);
  st.counters["check_peak_kib"] = static_cast<double>(check);
  st.counters["above_check_kib"] = static_cast<double>(islands - check);
}

BENCHMARK(BM_Check)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Islands)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IslandsPeakMemory)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Cat)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CheckPeakMemory)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace lumaskop

BENCHMARK_MAIN();
