// Runs a fuzz target without libFuzzer: every in-code seed, then every file under the given
// paths (the saved crashers). With --write-seeds DIR it writes the seeds into DIR instead,
// as the starting corpus of a fuzzing run.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz_target.h"

namespace {

namespace fs = std::filesystem;

int run(const lumaskop::fuzz::Input& input) {
  return LLVMFuzzerTestOneInput(input.data(), input.size());
}

// Replays one saved input; names starting with "." are notes, not inputs.
void replay_file(const fs::path& path) {
  if (path.filename().string().starts_with(".")) return;
  std::ifstream in(path, std::ios::binary);
  const lumaskop::fuzz::Input input{std::istreambuf_iterator<char>(in), {}};
  std::printf("replay %s\n", path.string().c_str());
  run(input);
}

int write_seeds(const fs::path& dir) {
  fs::create_directories(dir);
  int n = 0;
  for (const lumaskop::fuzz::Input& seed : lumaskop::fuzz::seeds()) {
    std::ofstream out(dir / ("seed-" + std::to_string(n++)), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(seed.data()),
              static_cast<std::streamsize>(seed.size()));
    if (!out) return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--write-seeds") return write_seeds(argv[2]);
  int seeds = 0;
  for (const lumaskop::fuzz::Input& seed : lumaskop::fuzz::seeds()) {
    run(seed);
    ++seeds;
  }
  std::printf("%d seeds ran\n", seeds);
  for (int i = 1; i < argc; ++i) {
    const fs::path path(argv[i]);
    if (!fs::is_directory(path)) {
      replay_file(path);
      continue;
    }
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(path)) {
      if (e.is_regular_file()) replay_file(e.path());
    }
  }
  return 0;
}
