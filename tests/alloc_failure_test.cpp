// Running out of memory inside a command: each allocation the command makes fails in turn, and
// every time the process goes on, the failure is reported as "Nicht genug Arbeitsspeicher." and
// the state, the views and the files are as before the command.

#include <gtest/gtest.h>
#ifdef _WIN32
#include <malloc.h>
#endif

#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "app/cmd_render.h"
#include "app/commands.h"
#include "common/messages.h"
#include "support/env_guard.h"
#include "support/goo_builder.h"
#include "support/scripted_window.h"

namespace {

// Allocation number (counted from arming) that fails once; 0: nothing fails.
std::atomic<long> g_fail_at{0};
std::atomic<long> g_count{0};
thread_local int g_paused = 0;

bool injected_failure() {
  if (g_paused > 0 || g_fail_at.load() == 0) return false;
  return ++g_count == g_fail_at.load();
}

// While a limit is set (0: none), a request above it fails, as under a memory limit, and the
// largest request is recorded.
std::atomic<std::size_t> g_limit{0};
std::atomic<std::size_t> g_largest{0};

bool beyond_limit(std::size_t n) {
  if (g_limit.load() == 0) return false;
  std::size_t seen = g_largest.load();
  while (n > seen && !g_largest.compare_exchange_weak(seen, n)) {
  }
  return n > g_limit.load();
}

void* allocate(std::size_t n, std::size_t align = 0) {
  if (injected_failure() || beyond_limit(n)) return nullptr;
  if (n == 0) n = 1;
  if (align <= alignof(std::max_align_t)) return std::malloc(n);
#ifdef _WIN32
  return ::_aligned_malloc(n, align);
#else
  return std::aligned_alloc(align, (n + align - 1) / align * align);
#endif
}

// Releases what allocate() gave out for an alignment beyond malloc's own.
void release_aligned(void* p, std::size_t align) {
#ifdef _WIN32
  if (align > alignof(std::max_align_t)) return ::_aligned_free(p);
#endif
  (void)align;
  std::free(p);
}

void* allocate_or_throw(std::size_t n, std::size_t align = 0) {
  if (void* p = allocate(n, align)) return p;
  throw std::bad_alloc();
}

}  // namespace

// Every form is replaced, so that each allocation and each release meet the same allocator.
void* operator new(std::size_t n) { return allocate_or_throw(n); }
void* operator new[](std::size_t n) { return allocate_or_throw(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new(std::size_t n, std::align_val_t a) {
  return allocate_or_throw(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
  return allocate_or_throw(n, static_cast<std::size_t>(a));
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocate(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocate(n, static_cast<std::size_t>(a));
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t a) noexcept {
  release_aligned(p, static_cast<std::size_t>(a));
}
void operator delete[](void* p, std::align_val_t a) noexcept {
  release_aligned(p, static_cast<std::size_t>(a));
}
void operator delete(void* p, std::size_t, std::align_val_t a) noexcept {
  release_aligned(p, static_cast<std::size_t>(a));
}
void operator delete[](void* p, std::size_t, std::align_val_t a) noexcept {
  release_aligned(p, static_cast<std::size_t>(a));
}
void operator delete(void* p, std::align_val_t a, const std::nothrow_t&) noexcept {
  release_aligned(p, static_cast<std::size_t>(a));
}
void operator delete[](void* p, std::align_val_t a, const std::nothrow_t&) noexcept {
  release_aligned(p, static_cast<std::size_t>(a));
}

namespace lumaskop {
namespace {

using testing::GooFixture;
using testing::ScriptedWindow;
using testing::TempDir;

// Arms the n-th allocation from now to fail once; disarmed when it goes out of scope.
struct FailNth {
  explicit FailNth(long n) {
    g_count = 0;
    g_fail_at = n;
  }
  ~FailNth() { g_fail_at = 0; }
  static bool reached(long n) { return g_count.load() >= n; }
};

// Lets no request above `limit` bytes through while it lives, and records the largest one.
struct MemoryLimit {
  explicit MemoryLimit(std::size_t limit) {
    g_largest = 0;
    g_limit = limit;
  }
  ~MemoryLimit() { g_limit = 0; }
  static std::size_t largest() { return g_largest.load(); }
};

struct Pause {
  Pause() { ++g_paused; }
  ~Pause() { --g_paused; }
};

// The recording window's own bookkeeping is not part of what is tested: only the commands'
// allocations fail.
class RecordingWindow : public ScriptedWindow {
 public:
  Answer show_message(const std::string& title, const std::string& text,
                      MessageButtons buttons) override {
    Pause p;
    return ScriptedWindow::show_message(title, text, buttons);
  }
  std::string choose_file(const std::string& title, const std::string& pattern) override {
    Pause p;
    return ScriptedWindow::choose_file(title, pattern);
  }
  void set_layer_rows(LayerListSnapshot snapshot) override {
    Pause p;
    ScriptedWindow::set_layer_rows(std::move(snapshot));
  }
  void set_summary(const std::string& text) override {
    Pause p;
    ScriptedWindow::set_summary(text);
  }
  void set_curve_inputs(const CurveInputTexts& texts) override {
    Pause p;
    ScriptedWindow::set_curve_inputs(texts);
  }
  void set_title(const std::string& t) override {
    Pause p;
    ScriptedWindow::set_title(t);
  }
  void begin_work(const std::string& text, std::int64_t total, bool cancellable) override {
    Pause p;
    ScriptedWindow::begin_work(text, total, cancellable);
  }
  bool work_progress(std::int64_t done) override {
    Pause p;
    return ScriptedWindow::work_progress(done);
  }
};

// Everything of the state, floats by their bits.
std::vector<std::string> state_image(const AppState& s) {
  std::vector<std::string> out = {
      s.path,
      s.header.software,
      std::to_string(s.header.layer_count),
      std::to_string(s.header.print_time),
      std::to_string(std::bit_cast<std::uint32_t>(s.header.bottom_exposure)),
      std::to_string(s.layer_count),
      std::to_string(s.preview_valid)};
  for (const LayerInfo& l : s.layers) {
    out.push_back(std::to_string(std::bit_cast<std::uint32_t>(l.exposure)));
  }
  for (float v : s.preview) out.push_back(std::to_string(std::bit_cast<std::uint32_t>(v)));
  return out;
}

// What the window shows.
std::vector<std::string> view_image(const ScriptedWindow& w) {
  std::vector<std::string> out = {w.title, w.summary, std::to_string(w.rows.preview_valid)};
  for (const std::string& f : w.inputs.texts) out.push_back(f);
  for (int c = 0; c < 6; ++c) {
    for (const std::string& cell : w.column(c)) out.push_back(cell);
  }
  return out;
}

// The files under dir (folders such as the output folder may appear; they hold nothing).
std::set<std::string> files_in(const std::string& dir) {
  std::set<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir, ec)) {
    if (e.is_regular_file()) out.insert(e.path().string());
  }
  return out;
}

// The system's "no memory" code: ERROR_NOT_ENOUGH_MEMORY on Windows.
#ifdef _WIN32
constexpr int kNoMemoryCode = 8;
#else
constexpr int kNoMemoryCode = ENOMEM;
#endif

// A failure reported for the lack of memory: the message for it, or an OS call that failed
// with the "no memory" code.
bool reports_no_memory(const std::string& text) {
  return text.rfind("Nicht genug Arbeitsspeicher", 0) == 0 ||
         text.find(msg::os_error_piece(kNoMemoryCode)) != std::string::npos;
}

class OutOfMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::create_directory(dir_.file("profile")));
    env_.set("USERPROFILE", dir_.file("profile"));
    GooFixture f;
    f.layers = testing::uniform_layers(3, 2.5f);
    job_ = dir_.file("job.goo");
    testing::write_file(job_, f.bytes());
    GooFixture other;
    other.layers = testing::uniform_layers(4, 6.0f);
    other.print_time = 1234;
    other_ = dir_.file("other.goo");
    testing::write_file(other_, other.bytes());
    testing::write_file(curve_, {0xEF, 0xBB, 0xBF, '2', ',', '9', '\n', '3', ',', '-', '1'});
  }

  // A loaded job with a computed curve, as a user has it before the command.
  void prepare(AppState& state, RecordingWindow& window) {
    ASSERT_TRUE(open_slice_path(state, window, job_).done);
    window.inputs.texts = {"12,5", "4", "1", "3", "2"};
    ASSERT_TRUE(ComputeCurve(state, window, window.inputs).done);
    window.inputs.texts = {"10", "0,5", "1", "3", "1.0"};  // typed since
    window.clear_record();
  }

  // Fails each allocation of command in turn until it runs through without reaching one.
  void fail_each_allocation(
      const std::function<CommandOutcome(AppState&, RecordingWindow&)>& command,
      const std::function<void(const AppState&)>& after_success = {}) {
    for (long n = 1;; ++n) {
      AppState state;
      RecordingWindow window;
      prepare(state, window);
      const std::vector<std::string> state_before = state_image(state);
      const std::vector<std::string> views_before = view_image(window);
      const testing::Bytes job_before = testing::read_file(job_);
      const std::set<std::string> files_before = files_in(dir_.path());
      CommandOutcome outcome;
      bool reached = false;
      {
        FailNth fail(n);
        outcome = run_guarded(window, [&] { return command(state, window); });
        reached = FailNth::reached(n);
      }
      SCOPED_TRACE("allocation " + std::to_string(n) + " failed");
      if (outcome.done) {
        // The failed allocation had a fallback (or there was none left to fail). What the
        // command wrote goes again, so that every round starts alike.
        if (after_success) after_success(state);
        for (const std::string& f : files_in(dir_.path())) {
          if (!files_before.contains(f)) std::filesystem::remove(f);
        }
        if (!reached) return;
        continue;
      }
      ASSERT_TRUE(reached);
      ASSERT_FALSE(window.messages.empty());
      EXPECT_EQ(window.messages.back().title, "Fehler");
      EXPECT_TRUE(reports_no_memory(window.messages.back().text)) << window.messages.back().text;
      EXPECT_EQ(state_image(state), state_before);
      EXPECT_EQ(view_image(window), views_before);
      EXPECT_EQ(testing::read_file(job_), job_before);
      EXPECT_EQ(files_in(dir_.path()), files_before);
      if (::testing::Test::HasFailure()) return;
    }
  }

  TempDir dir_;
  testing::EnvGuard env_;
  std::string job_;
  std::string other_;
  std::string curve_ = dir_.file("curve.txt");
};

TEST_F(OutOfMemory, OpeningAnotherFile) {
  fail_each_allocation(
      [&](AppState& s, RecordingWindow& w) { return open_slice_path(s, w, other_); },
      [](const AppState& s) { EXPECT_EQ(s.layer_count, 4); });
}

TEST_F(OutOfMemory, ComputingACurve) {
  fail_each_allocation([](AppState& s, RecordingWindow& w) { return ComputeCurve(s, w, w.inputs); },
                       [](const AppState& s) { EXPECT_EQ(s.preview[2], 0.5f); });
}

TEST_F(OutOfMemory, ImportingACurveFile) {
  fail_each_allocation(
      [&](AppState& s, RecordingWindow& w) {
        w.inputs.curve = CurveType::FromTextFile;
        w.file_answers.push_back(curve_);
        return ComputeCurve(s, w, w.inputs);
      },
      [](const AppState& s) { EXPECT_EQ(s.preview[1], 9.0f); });
}

TEST_F(OutOfMemory, ExportingAReport) {
  fail_each_allocation([](AppState& s, RecordingWindow& w) { return ExportReport(s, w); });
}

TEST_F(OutOfMemory, Patching) {
  // Failures up to the write leave everything as it was; a backup made before the failure is
  // the one thing that may stay, and it is then a copy of the job.
  const testing::Bytes original = testing::read_file(job_);
  for (long n = 1;; ++n) {
    AppState state;
    RecordingWindow window;
    prepare(state, window);
    const std::vector<std::string> state_before = state_image(state);
    CommandOutcome outcome;
    bool reached = false;
    {
      FailNth fail(n);
      outcome = run_guarded(window, [&] { return WritePatch(state, window); });
      reached = FailNth::reached(n);
    }
    SCOPED_TRACE("allocation " + std::to_string(n) + " failed");
    if (!outcome.done) {
      ASSERT_TRUE(reached);
      ASSERT_FALSE(window.messages.empty());
      EXPECT_TRUE(reports_no_memory(window.messages.back().text)) << window.messages.back().text;
    }
    if (testing::read_file(job_) == original) {
      EXPECT_EQ(state_image(state), state_before);
    } else {
      // Past the write the state follows the file.
      AppState fresh;
      ScriptedWindow w;
      ASSERT_TRUE(open_slice_path(fresh, w, job_).done);
      ASSERT_EQ(fresh.layers.size(), state.layers.size());
      for (std::size_t i = 0; i < state.layers.size(); ++i) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(fresh.layers[i].exposure),
                  std::bit_cast<std::uint32_t>(state.layers[i].exposure));
      }
      EXPECT_EQ(fresh.header.print_time, state.header.print_time);
      testing::write_file(job_, original);
    }
    for (const std::string& f : files_in(dir_.file("profile"))) {
      EXPECT_EQ(testing::read_file(f), original) << f;
      std::filesystem::remove(f);  // every round numbers its backup from 1 again
    }
    if (HasFailure() || !reached) return;
  }
}

// A damaged job of 195 KB whose header claims a screen of 65535 x 65535 pixels (4 GiB of grey
// values) while its one layer holds 10: render names the fault in the check's words, fast and
// without asking for anything near the image's size, and writes no file.
TEST(HugeScreen, DamagedLayerIsRefusedBeforeAnythingBigIsAllocated) {
  TempDir dir;
  GooFixture f;
  f.width = 65535;
  f.height = 65535;
  f.layers = testing::uniform_layers(1);
  f.layers[0].runs = testing::encode_runs({{10, 255}});
  const std::string job = dir.file("huge.goo");
  testing::write_file(job, f.bytes());
  AppState state;
  RecordingWindow window;
  ASSERT_TRUE(open_slice_path(state, window, job, platform::ReadSharing::shared).done);
  const std::string png = dir.file("huge.png");
  CommandOutcome outcome;
  std::size_t largest = 0;
  {
    MemoryLimit limit(std::size_t{64} << 20);
    outcome = run_guarded(window, [&] { return RenderLayer(state, window, 1, png); });
    largest = MemoryLimit::largest();
  }
  EXPECT_FALSE(outcome.done);
  // Read buffers and a row or two of the widest screen, never the image.
  EXPECT_LE(largest, std::size_t{1} << 20);
  ASSERT_EQ(window.messages.size(), 1u);
  const std::int64_t payload_end = f.record_offset(0) + 70 + f.layers[0].stored_length() - 1;
  EXPECT_EQ(window.messages[0].text,
            "Das Bild von Schicht 1 ist beschaedigt; es wird keine Datei geschrieben:\n"
            "Schicht 1: Bild ergibt nur 10 statt 65535 x 65535 = 4294836225 Pixel (Byte-Offset " +
                std::to_string(payload_end) + ")");
  EXPECT_FALSE(std::filesystem::exists(png));
}

}  // namespace
}  // namespace lumaskop
