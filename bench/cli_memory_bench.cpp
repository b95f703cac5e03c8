// Peak memory of lumaskop-cli per layer of a 16,777,216-layer job (the most the open takes):
// each command runs as its own process with stdout to /dev/null, and the peak resident size
// of the same command on a one-layer job is subtracted, which leaves what the layers cost.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "slice/slice.h"
#include "support/bench_window.h"
#include "support/goo_builder.h"

extern char** environ;

namespace lumaskop {
namespace {

// Runs lumaskop-cli with args (the job's path put after the command name) and returns its
// peak resident size in bytes; ends the run when the command fails.
double peak_bytes(std::vector<std::string> args, const std::string& job) {
  args.insert(args.begin() + 1, job);
  args.insert(args.begin(), LUMASKOP_CLI_PATH);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) std::abort();
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "lumaskop-cli %s failed\n", args[1].c_str());
    std::abort();
  }
  return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

void BM_CliPeakMemory(benchmark::State& st, std::vector<std::string> args) {
  const int layers = kMaxLayerCount;
  const std::string huge = testing::hollow_job(testing::bench_dir(), layers);
  const std::string tiny = testing::hollow_job(testing::bench_dir(), 1);
  double huge_peak = 0;
  double tiny_peak = 0;
  for (auto _ : st) {
    huge_peak = peak_bytes(args, huge);
    tiny_peak = peak_bytes(args, tiny);
  }
  st.counters["peak_MB"] = huge_peak / 1e6;
  st.counters["bytes_per_layer"] = (huge_peak - tiny_peak) / layers;
}
BENCHMARK_CAPTURE(BM_CliPeakMemory, info, std::vector<std::string>{"info"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CliPeakMemory, layers, std::vector<std::string>{"layers"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CliPeakMemory, layers_linear,
                  std::vector<std::string>{"layers", "--curve", "linear"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lumaskop

BENCHMARK_MAIN();
