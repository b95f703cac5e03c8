// A recipe of three steps against a patch of one field, on the 100,000-layer sparse job (only
// the record heads are written; 4 KiB of image holes per layer, so the backup copy moves
// about 400 MB, as a real job of that size would). Both run the whole command as the
// command line does: open, compute, backup, check read, writes and flushes. The job lives in
// $LUMASKOP_BENCH_DIR (default /tmp/lumaskop-bench) and is patched back and forth.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "analysis/recipe.h"
#include "app/cmd_recipe.h"
#include "app/commands.h"
#include "support/bench_window.h"
#include "support/goo_builder.h"

namespace lumaskop {
namespace {

constexpr int kLayers = 100'000;
constexpr std::uint32_t kImageLength = 4096;

std::string job() { return testing::sparse_job(testing::bench_dir(), kLayers, kImageLength); }

std::string out_dir() {
  const std::string out = testing::bench_dir() + "/recipe-out";
  ::mkdir(out.c_str(), 0777);
  return out;
}

// The command line's window: no list, so no rows are built for it.
class CliLikeWindow : public testing::BenchWindow {
 public:
  bool has_layer_list() const override { return false; }
};

AppState loaded(const std::string& path, testing::BenchWindow& window) {
  AppState state;
  if (!open_slice_path(state, window, path, platform::ReadSharing::exclusive).done)
    throw std::runtime_error("cannot open " + path);
  return state;
}

// Both as lumaskop-cli runs them: the window has no list.

// patch FILE --curve linear --end E: every layer's exposure changes, as end alternates.
void BM_SingleFieldPatch(benchmark::State& st) {
  const std::string path = job();
  const std::string out = out_dir();
  CliLikeWindow window;
  bool rising = true;
  for (auto _ : st) {
    AppState state = loaded(path, window);
    CommandInputs in;
    const CurveInputTexts shown = curve_input_texts(state);
    in.texts = {"35", rising ? "4" : "3", shown.from_layer, shown.to_layer, "1.0"};
    rising = !rising;
    if (!ComputeCurve(state, window, in).done) st.SkipWithError("compute failed");
    const CommandOutcome done = WritePatch(state, window, CommandOptions{out});
    if (!done.done) st.SkipWithError("patch failed");
    st.PauseTiming();
    ::unlink(done.written_path.c_str());
    st.ResumeTiming();
  }
}

// patch FILE --recipe R of three steps: the exposure, a wait and a speed.
void BM_ThreeStepRecipePatch(benchmark::State& st) {
  const std::string path = job();
  const std::string out = out_dir();
  CliLikeWindow window;
  const auto recipe = [](bool rising) {
    const std::string e = rising ? "4" : "3";
    RecipeRead r = parse_recipe("delay-mode=1\nexposure linear start=35 end=" + e +
                                    "\nwait-after-retract linear start=0.5 end=" + e +
                                    "\nlift-speed linear start=180 end=6" + e + "\n",
                                "bench.txt");
    if (!r.refusal.empty()) throw std::runtime_error(r.refusal);
    return r.recipe;
  };
  const Recipe up = recipe(true);
  const Recipe down = recipe(false);
  bool rising = true;
  for (auto _ : st) {
    AppState state = loaded(path, window);
    const CommandOutcome done = PatchRecipe(state, window, rising ? up : down, CommandOptions{out});
    rising = !rising;
    if (!done.done) st.SkipWithError("recipe failed");
    st.PauseTiming();
    ::unlink(done.written_path.c_str());
    st.ResumeTiming();
  }
}

BENCHMARK(BM_SingleFieldPatch)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_ThreeStepRecipePatch)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
}  // namespace lumaskop

BENCHMARK_MAIN();
