// Comparing two jobs against the strict check of one: the sample job's layers repeated 40 times
// (17,040 layers, 134 MB) and a copy of it with one layer's exposure changed, both from the page
// cache. Jobs are made once in $LUMASKOP_BENCH_DIR (default /tmp/lumaskop-bench).

#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

#include "analysis/job_diff.h"
#include "analysis/slice_texts.h"
#include "platform/file.h"
#include "slice/goo_gate.h"
#include "slice/goo_layout.h"
#include "slice/slice.h"
#include "support/bench_window.h"
#include "support/goo_builder.h"

namespace lumaskop {
namespace {

using testing::Bytes;

void write_whole(const std::string& path, const Bytes& header, const Bytes& body_source,
                 std::size_t area, std::size_t end, int copies) {
  const std::string part = path + ".part";
  std::ofstream out(part, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(header.data()),
            static_cast<std::streamsize>(header.size()));
  for (int copy = 0; copy < copies; ++copy)
    out.write(reinterpret_cast<const char*>(body_source.data() + area),
              static_cast<std::streamsize>(end - area));
  out.write(reinterpret_cast<const char*>(body_source.data() + end),
            static_cast<std::streamsize>(body_source.size() - end));
  out.close();
  if (!out || std::rename(part.c_str(), path.c_str()) != 0)
    throw std::runtime_error("cannot write " + path);
}

// The sample job's 426 layers repeated 40 times (the check benchmark's job) under a name of
// its own; with `changed` the first layer of each copy has another exposure. Empty when the
// sample is absent.
std::string sample_x40(const std::string& name, bool changed) {
  const std::string sample = std::string(LUMASKOP_SAMPLE_DIR) + "/Example_GOO.goo";
  struct stat st {};
  if (::stat(sample.c_str(), &st) != 0) return {};
  const std::string path = testing::bench_dir() + "/diff_sample_x40_" + name + ".goo";
  if (::stat(path.c_str(), &st) == 0) return path;
  Bytes bytes = testing::read_file(sample);
  const std::size_t area = testing::get_u32_be(bytes, goo::kLayerAreaOffset);
  const std::size_t count = testing::get_u32_be(bytes, goo::kLayerCount);
  std::size_t end = area;
  for (std::size_t k = 0; k < count; ++k)
    end += goo::kLayerOverhead + testing::get_u32_be(bytes, end + goo::kLayerImageLength);
  if (changed) testing::put_f32_be(bytes, area + goo::kLayerExposure, 1.25f);
  Bytes header(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(area));
  testing::put_u32_be(header, goo::kLayerCount, static_cast<std::uint32_t>(count * 40));
  write_whole(path, header, bytes, area, end, 40);
  return path;
}

SliceHeader header_of(platform::File& file) {
  SliceReader reader(file);
  SliceHeader header;
  HeaderFieldPositions positions;
  if (read_goo_start(reader, file.size(), header, positions).fault != GooStartFault::none)
    throw std::runtime_error("not a job");
  return header;
}

void BM_DiffTwo(benchmark::State& st) {
  const std::string a = sample_x40("a", false);
  const std::string b = st.range(0) != 0 ? sample_x40("changed", true) : sample_x40("copy", false);
  if (a.empty()) {
    st.SkipWithError("sample job not present");
    return;
  }
  for (auto _ : st) {
    auto fa = platform::open_shared_read(a);
    auto fb = platform::open_shared_read(b);
    const SliceHeader ha = header_of(fa.value());
    const SliceHeader hb = header_of(fb.value());
    const JobDiff d = compare_jobs(fa.value(), ha, fb.value(), hb);
    benchmark::DoNotOptimize(d.differences.size());
  }
}

void BM_CheckOne(benchmark::State& st) {
  const std::string a = sample_x40("a", false);
  if (a.empty()) {
    st.SkipWithError("sample job not present");
    return;
  }
  for (auto _ : st) {
    auto file = platform::open_exclusive_read(a);
    const CheckResult r = check_slice_file(file.value());
    benchmark::DoNotOptimize(r.layers_checked);
  }
}

// 0: the job against an equal copy, 1: against the copy with changed exposures.
BENCHMARK(BM_DiffTwo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CheckOne)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace lumaskop

BENCHMARK_MAIN();
