// The patch from the window against the same patch from lumaskop-cli, on a fully written
// 3,000,000-layer job (4-byte images, about 228 MB, made once in $LUMASKOP_BENCH_DIR).
//
// Each round runs all of these, one right after the other, so that they see the same load:
//   window:      the shown window (offscreen) with the job opened as `lumaskop FILE` opens
//                it, a new end time typed, then "Kurve berechnen" and "In GOO-Datei
//                schreiben" pressed and run by the command loop, "Fertig" answered, list,
//                summary and fields refreshed and drawn; the patch command is also timed on
//                its own, from the button press to the redrawn window;
//   CLI process: `lumaskop-cli patch JOB --curve linear --end T --yes --output-dir DIR` (it
//                loads the job, computes the curve and patches);
//   CLI command: the same patch command in this process with the command line's part of
//                the window (no layer list), on the loaded job with the computed curve.
// Wall and processor times are medians over the rounds; the ratios window / CLI are printed
// at the end. Backups are removed after each run, and the disk is flushed before each run.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/commands.h"
#include "common/text.h"
#include "support/bench_window.h"
#include "support/goo_builder.h"
#include "support/run_process.h"
#include "ui/application_setup.h"
#include "ui/main_window.h"
#include "ui/window_args.h"

namespace lumaskop {
namespace {

constexpr int kLayers = 3'000'000;

// Milliseconds of processor time, user and system, used so far by this process (or by its
// ended children).
double cpu_ms(int who = RUSAGE_SELF) {
  rusage u{};
  ::getrusage(who, &u);
  return (static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 +
          static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec)) /
         1e3;
}

struct Times {
  double wall_ms = 0;
  double cpu_ms = 0;
};

struct Rounds {
  std::vector<Times> window_all;    // open, compute and patch in the window
  std::vector<Times> window_patch;  // the window's patch command alone
  std::vector<Times> cli;           // the whole lumaskop-cli process
  std::vector<Times> cli_patch;     // the patch command with the command line's window
};
Rounds g_rounds;

// The command line's side of the window interface as far as a patch sees it: no layer list,
// every question answered Yes.
class NoListWindow : public testing::BenchWindow {
 public:
  bool has_layer_list() const override { return false; }
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

Times median_of(const std::vector<Times>& runs) {
  std::vector<double> wall;
  std::vector<double> cpu;
  for (const Times& t : runs) {
    wall.push_back(t.wall_ms);
    cpu.push_back(t.cpu_ms);
  }
  return {median(wall), median(cpu)};
}

QWidget* control(MainWindow& w, int id) {
  for (QWidget* child : w.findChildren<QWidget*>()) {
    if (child->property("controlId").toInt() == id) return child;
  }
  std::fprintf(stderr, "control %d missing\n", id);
  std::abort();
}

// Presses a button of the window; the command loop takes it as its next event.
void press(MainWindow& w, int id) { qobject_cast<QPushButton*>(control(w, id))->click(); }

// Runs the command loop over the pressed buttons until the window is closed. With
// answer_done, the "Fertig" box is answered with OK and the window closed behind it, so the
// loop ends once the patch has refreshed the views; without, the window is closed at once
// and the loop ends after the pressed commands. Any other message ends the run.
void run_loop(MainWindow& w, AppState& state, bool answer_done) {
  bool answered = false;
  QTimer poll;
  poll.setInterval(2);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || answered) return;
    if (box->windowTitle() != QStringLiteral("Fertig")) {
      std::fprintf(stderr, "%s: %s\n", qPrintable(box->windowTitle()), qPrintable(box->text()));
      std::abort();
    }
    answered = true;
    box->button(QMessageBox::Ok)->click();
    // Queued behind the running command: the loop ends once the patch has returned.
    w.close();
  });
  if (answer_done) {
    poll.start();
  } else {
    w.close();
  }
  run_command_loop(state, w);
  if (answer_done && !answered) {
    std::fprintf(stderr, "the patch did not finish\n");
    std::abort();
  }
}

void remove_backups(const std::string& folder) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    std::filesystem::remove(e.path(), ec);
  }
}

// Wall and processor time of f().
template <class F>
Times timed(F&& f) {
  QElapsedTimer clock;
  clock.start();
  const double cpu = cpu_ms();
  f();
  return {static_cast<double>(clock.nsecsElapsed()) / 1e6, cpu_ms() - cpu};
}

// One round in the window: open as `lumaskop FILE` does, type the end time, compute, patch.
void window_round(MainWindow& w, const std::string& job, const std::string& end_time) {
  AppState state;
  ::sync();
  const Times load = timed([&] {
    if (!open_start_file(state, w, job).done) std::abort();
    qobject_cast<QLineEdit*>(control(w, 7))->setText(QString::fromStdString(end_time));
    press(w, kComputeButtonId);
    run_loop(w, state, false);
  });
  if (!state.preview_valid) std::abort();
  const Times patch = timed([&] {
    press(w, kPatchButtonId);
    run_loop(w, state, true);
  });
  g_rounds.window_patch.push_back(patch);
  g_rounds.window_all.push_back({load.wall_ms + patch.wall_ms, load.cpu_ms + patch.cpu_ms});
}

// The same round as one lumaskop-cli process.
void cli_round(const std::string& job, const std::string& end_time, const std::string& out) {
  ::sync();
  QElapsedTimer clock;
  clock.start();
  const double cpu = cpu_ms(RUSAGE_CHILDREN);
  const testing::ProcessResult r =
      testing::run_process({LUMASKOP_CLI_PATH, "patch", job, "--curve", "linear", "--end", end_time,
                            "--yes", "--output-dir", out});
  const Times t{static_cast<double>(clock.nsecsElapsed()) / 1e6, cpu_ms(RUSAGE_CHILDREN) - cpu};
  if (r.exit_code != 0) {
    std::fprintf(stderr, "lumaskop-cli patch failed: %s\n", r.err.c_str());
    std::abort();
  }
  g_rounds.cli.push_back(t);
}

// The patch command as lumaskop-cli runs it, after its load and compute (not timed).
void cli_command_round(const std::string& job, const std::string& end_time,
                       const std::string& out) {
  AppState state;
  NoListWindow window;
  if (!open_slice_path(state, window, job).done) std::abort();
  // The fields as lumaskop-cli fills them: what an open shows, and the given end time.
  CommandInputs inputs;
  inputs.texts = {format_decimal(state.header.bottom_exposure, 2), end_time, "1",
                  format_integer(state.layer_count), "1.0"};
  if (!ComputeCurve(state, window, inputs).done) std::abort();
  ::sync();
  g_rounds.cli_patch.push_back(timed([&] {
    if (!WritePatch(state, window, CommandOptions{out}).done) std::abort();
  }));
}

MainWindow* g_window = nullptr;

void BM_PatchWindowAgainstCli(benchmark::State& st) {
  const std::string dir = testing::bench_dir();
  const std::string job = testing::dense_job(kLayers, 4);
  // The window's backups go to $USERPROFILE/Downloads, the CLI's to the same folder.
  const std::string profile = dir + "/gui-patch-profile";
  const std::string out = profile + "/Downloads";
  std::filesystem::create_directories(out);
  ::setenv("USERPROFILE", profile.c_str(), 1);
  int round = 0;
  for (auto _ : st) {
    // Each run writes other times than the run before, so every field changes.
    const bool odd = round++ % 2 != 0;
    window_round(*g_window, job, odd ? "3.5" : "4.5");
    remove_backups(out);
    cli_round(job, odd ? "4.5" : "3.5", out);
    remove_backups(out);
    cli_command_round(job, odd ? "3.5" : "4.5", out);
    remove_backups(out);
  }
  const Times all = median_of(g_rounds.window_all);
  const Times patch = median_of(g_rounds.window_patch);
  const Times cli = median_of(g_rounds.cli);
  const Times cli_patch = median_of(g_rounds.cli_patch);
  st.counters["window_patch_ms"] = patch.wall_ms;
  st.counters["cli_patch_ms"] = cli_patch.wall_ms;
  st.counters["patch_ratio_wall"] = patch.wall_ms / cli_patch.wall_ms;
  st.counters["patch_ratio_cpu"] = patch.cpu_ms / cli_patch.cpu_ms;
  st.counters["whole_ratio_wall"] = all.wall_ms / cli.wall_ms;
}
BENCHMARK(BM_PatchWindowAgainstCli)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void print_summary() {
  if (g_rounds.cli.empty()) return;
  const Times all = median_of(g_rounds.window_all);
  const Times patch = median_of(g_rounds.window_patch);
  const Times cli = median_of(g_rounds.cli);
  const Times cli_patch = median_of(g_rounds.cli_patch);
  std::printf("3,000,000-layer job, medians of %zu rounds (wall ms / processor ms):\n",
              g_rounds.cli.size());
  std::printf("  window: open, compute, patch   %8.0f / %8.0f\n", all.wall_ms, all.cpu_ms);
  std::printf("  lumaskop-cli patch process     %8.0f / %8.0f\n", cli.wall_ms, cli.cpu_ms);
  std::printf("  window's patch command         %8.0f / %8.0f\n", patch.wall_ms, patch.cpu_ms);
  std::printf("  the CLI's patch command        %8.0f / %8.0f\n", cli_patch.wall_ms,
              cli_patch.cpu_ms);
  std::printf("  patch command, window / CLI:   %.2fx wall, %.2fx processor\n",
              patch.wall_ms / cli_patch.wall_ms, patch.cpu_ms / cli_patch.cpu_ms);
  std::printf("  whole run, window / CLI:       %.2fx wall, %.2fx processor\n",
              all.wall_ms / cli.wall_ms, all.cpu_ms / cli.cpu_ms);
}

}  // namespace
}  // namespace lumaskop

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  lumaskop::prepare_application(app);
  lumaskop::MainWindow window;
  window.show();
  QApplication::processEvents();
  lumaskop::g_window = &window;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  lumaskop::print_summary();
  return 0;
}
