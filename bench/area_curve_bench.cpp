// lumaskop-cli's `layers --curve area` against `layers --area` on the sample job's layers
// repeated 40 times (17,040 layers): both read every layer image once, the curve then costs
// one pass over the known areas. The job is made once in $LUMASKOP_BENCH_DIR (default
// /tmp/lumaskop-bench).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "slice/goo_layout.h"
#include "support/bench_window.h"
#include "support/goo_builder.h"

extern char** environ;

namespace lumaskop {
namespace {

using testing::Bytes;

// The sample job's 426 layers repeated 40 times, made from LUMASKOP_SAMPLE_DIR; empty when the
// sample is absent.
std::string job_sample_x40() {
  return testing::sample_x40(std::string(LUMASKOP_SAMPLE_DIR) + "/Example_GOO.goo",
                             "area_sample_x40.goo");
}

// Runs lumaskop-cli with args, its stdout into /dev/null; false unless it exits with 0.
bool run_cli(std::vector<std::string> args) {
  const std::string cli = LUMASKOP_CLI_PATH;
  args.insert(args.begin(), cli);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, cli.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Argument 0: `layers --area`; 1: `layers --curve area`.
void BM_CliLayers(benchmark::State& st) {
  const std::string path = job_sample_x40();
  if (path.empty()) {
    st.SkipWithError("sample job not present");
    return;
  }
  const std::vector<std::string> args =
      st.range(0) == 0 ? std::vector<std::string>{"layers", path, "--area"}
                       : std::vector<std::string>{"layers", path, "--curve", "area"};
  for (auto _ : st) {
    if (!run_cli(args)) st.SkipWithError("lumaskop-cli failed");
  }
}

BENCHMARK(BM_CliLayers)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace lumaskop

BENCHMARK_MAIN();
