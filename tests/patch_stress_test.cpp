// Stress rounds of the patch against other programs, with lumaskop-cli as separate processes:
// several patches of one file at once, a patch racing an editor that saves by renaming a new
// file over the path, and a patch racing a program that takes POSIX record locks. Whatever the
// timing: no file ever holds a mix of two patches, every backup is a byte copy of a file that
// was at the path, and no patch reports success unless it landed in the file at the path.
// LUMASKOP_STRESS_ROUNDS scales the rounds (default 1 = a few seconds). The random timings come
// from a seed that every failure shows; LUMASKOP_STRESS_SEED=<seed> replays them.

#ifdef __linux__

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/messages.h"
#include "output/patch.h"
#include "support/goo_builder.h"
#include "support/lock_holder.h"
#include "support/run_process.h"

namespace lumaskop {
namespace {

using testing::Bytes;
using testing::GooFixture;
using testing::ProcessResult;
using testing::TempDir;

// Where the fixture writer puts the five header fields.
constexpr std::size_t kNormalExposurePos = 195336;
constexpr std::size_t kBottomExposurePos = 195369;
constexpr std::size_t kAdvanceModePos = 195445;
constexpr std::size_t kPrintTimePos = 195446;
constexpr std::size_t kTransitionPos = 195475;

// The seed of the random timings: LUMASKOP_STRESS_SEED when it is set, else a fresh one.
std::uint32_t stress_seed() {
  const char* given = std::getenv("LUMASKOP_STRESS_SEED");
  if (given != nullptr && *given != '\0') {
    return static_cast<std::uint32_t>(std::strtoul(given, nullptr, 10));
  }
  return std::random_device{}();
}

int rounds(int base) {
  const char* scale = std::getenv("LUMASKOP_STRESS_ROUNDS");
  return base * std::max(1, scale ? std::atoi(scale) : 1);
}

// A job whose records alternate between close and far apart, so a patch makes several
// writes, some of them blocks of close fields.
GooFixture stress_job(std::uint8_t image_fill) {
  GooFixture f;
  f.layers = testing::uniform_layers(24, 2.5f);
  for (std::size_t i = 0; i < f.layers.size(); ++i) {
    f.layers[i].image_length = i % 6 == 5 ? 6000 : 40;
    f.layers[i].image_fill = image_fill;
  }
  f.layers[0].exposure = 35.0f;
  return f;
}

// What a file holds: one of the base files untouched, or a base with one patch fully in it
// (every exposure the same value, the header fields set to match).
struct State {
  std::size_t base = 0;
  std::optional<float> value;  // the patched value; none: the base untouched
  bool operator==(const State&) const = default;
};

class Classifier {
 public:
  explicit Classifier(const GooFixture& layout) {
    for (std::size_t i = 0; i < layout.layers.size(); ++i) {
      exposures_.push_back(static_cast<std::size_t>(layout.record_offset(i)) + 10);
    }
  }

  // The state bytes are in, or nullopt for anything else (a mix, a cut, another file).
  std::optional<State> classify(const Bytes& bytes, const std::vector<Bytes>& bases) const {
    for (std::size_t b = 0; b < bases.size(); ++b) {
      if (bytes == bases[b]) return State{b, std::nullopt};
      if (bytes.size() != bases[b].size()) continue;
      Bytes rest = bytes;
      for (std::size_t pos : field_bytes()) rest[pos] = bases[b][pos];
      if (rest != bases[b]) continue;
      const float v = testing::get_f32_be(bytes, exposures_[0]);
      const bool whole = std::all_of(exposures_.begin(), exposures_.end(),
                                     [&](std::size_t p) {
                                       return testing::get_u32_be(bytes, p) ==
                                              testing::get_u32_be(bytes, exposures_[0]);
                                     }) &&
                         testing::get_f32_be(bytes, kBottomExposurePos) == v &&
                         testing::get_f32_be(bytes, kNormalExposurePos) == v &&
                         bytes[kTransitionPos] == 0 && bytes[kTransitionPos + 1] == 0 &&
                         bytes[kAdvanceModePos] == 1 &&
                         print_time(bytes) == patched_print_time(print_time(bases[b]), sum_of(v),
                                                                 sum_f32(exposures_of(bases[b])));
      if (whole) return State{b, v};
    }
    return std::nullopt;
  }

 private:
  static std::int32_t print_time(const Bytes& b) {
    return static_cast<std::int32_t>(testing::get_u32_be(b, kPrintTimePos));
  }
  float sum_of(float v) const { return sum_f32(std::vector<float>(exposures_.size(), v)); }
  std::vector<float> exposures_of(const Bytes& b) const {
    std::vector<float> out;
    for (std::size_t p : exposures_) out.push_back(testing::get_f32_be(b, p));
    return out;
  }
  std::vector<std::size_t> field_bytes() const {
    std::vector<std::size_t> out;
    for (std::size_t p : exposures_) {
      for (std::size_t i = 0; i < 4; ++i) out.push_back(p + i);
    }
    for (std::size_t p : {kBottomExposurePos, kNormalExposurePos, kPrintTimePos}) {
      for (std::size_t i = 0; i < 4; ++i) out.push_back(p + i);
    }
    out.insert(out.end(), {kTransitionPos, kTransitionPos + 1, kAdvanceModePos});
    return out;
  }

  std::vector<std::size_t> exposures_;
};

std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      if (e->d_name[0] != '.') out.push_back(dir + "/" + e->d_name);
    }
    ::closedir(d);
  }
  return out;
}

std::string text_of(float v) { return std::to_string(v); }

class PatchStress : public ::testing::Test {
 protected:
  // Starts `lumaskop-cli patch` that writes value into every layer of path_.
  testing::StartedProcess start_patch(float value) {
    return testing::start_process({LUMASKOP_CLI_PATH, "patch", path_, "--curve", "linear",
                                   "--start", text_of(value), "--end", text_of(value), "--yes",
                                   "--output-dir", out_});
  }

  void fresh_round(const Bytes& content) {
    for (const std::string& f : files_in(out_)) ::unlink(f.c_str());
    ::unlink(path_.c_str());
    testing::write_file(path_, content);
  }

  TempDir dir_;
  const std::string path_ = dir_.file("job.goo");
  const std::string out_ = dir_.file("out");
  const std::uint32_t seed_ = stress_seed();
  // For the fixture's whole life, so every failure of the test names the seed to replay.
  const ::testing::ScopedTrace seed_trace_{__FILE__, __LINE__,
                                           "LUMASKOP_STRESS_SEED=" + std::to_string(seed_)};
  std::mt19937 random_{seed_};
  const Bytes base_ = stress_job(0x31).bytes();
  const Classifier classify_{stress_job(0x31)};

  void SetUp() override {
    // In the test's XML record and in its output, for a run that went wrong without failing.
    RecordProperty("stress_seed", std::to_string(seed_));
    std::cout << "stress seed " << seed_ << " (LUMASKOP_STRESS_SEED replays it)\n";
    ASSERT_EQ(::mkdir(out_.c_str(), 0777), 0);
  }
};

TEST_F(PatchStress, PatchesOfOneFileAtOnceNeverMix) {
  const std::vector<Bytes> bases = {base_};
  const std::vector<float> values = {11.5f, 12.25f, 13.75f};
  for (int round = 0; round < rounds(12); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fresh_round(base_);
    std::vector<testing::StartedProcess> running;
    for (float v : values) running.push_back(start_patch(v));
    std::vector<ProcessResult> results;
    for (auto& p : running) results.push_back(p.wait());

    // Successful patches form a chain: each one's backup is the state the one before it
    // left (the first one's is the original), and the file ends in the last one's state.
    std::multiset<std::optional<float>> chain_bases;
    std::set<float> done;
    for (std::size_t i = 0; i < values.size(); ++i) {
      const ProcessResult& r = results[i];
      SCOPED_TRACE("patch " + text_of(values[i]) + ": " + r.err);
      ASSERT_TRUE(r.exit_code == 0 || r.exit_code == 1);
      EXPECT_EQ(r.err.find("Fertig:") != std::string::npos, r.exit_code == 0);
      if (r.exit_code != 0) continue;
      done.insert(values[i]);
      ASSERT_FALSE(r.out.empty());
      std::optional<State> backup =
          classify_.classify(testing::read_file(r.out.substr(0, r.out.size() - 1)), bases);
      ASSERT_TRUE(backup.has_value());
      chain_bases.insert(backup->value);
    }
    std::optional<State> final_state = classify_.classify(testing::read_file(path_), bases);
    ASSERT_TRUE(final_state.has_value()) << "the file holds a mix";
    std::multiset<std::optional<float>> chain_results;
    for (float v : done) chain_results.insert(v);
    std::multiset<std::optional<float>> bases_and_final = chain_bases;
    bases_and_final.insert(final_state->value);
    chain_results.insert(std::nullopt);
    EXPECT_EQ(bases_and_final, chain_results);

    // Every backup, also of a patch that failed afterwards, is a whole state.
    for (const std::string& f : files_in(out_)) {
      std::optional<State> s = classify_.classify(testing::read_file(f), bases);
      ASSERT_TRUE(s.has_value()) << f;
      EXPECT_TRUE(!s->value || done.count(*s->value)) << f;
    }
  }
}

TEST_F(PatchStress, PatchRacingAnAtomicReplaceNeverReportsAFileThatIsNotAtThePath) {
  // The replacement differs from the loaded file in its image bytes only, so it can be
  // patched as well, and a backup shows which of the two it was copied from.
  const Bytes replacement = stress_job(0x47).bytes();
  const std::vector<Bytes> bases = {base_, replacement};
  const std::string tmp = dir_.file("job.goo.tmp");
  constexpr float kValue = 14.5f;

  // How long one patch takes here, so the replacement can land anywhere in it.
  fresh_round(base_);
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(start_patch(kValue).wait().exit_code, 0);
  const auto span =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);

  int landed_during_writes = 0;
  for (int round = 0; round < rounds(40); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fresh_round(base_);
    testing::write_file(tmp, replacement);
    const int old_file = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(old_file, 0);
    // One queue sees, in order, every write to the loaded file and the rename.
    const int events = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(events, 0);
    const int file_watch = ::inotify_add_watch(events, path_.c_str(), IN_MODIFY);
    const int dir_watch = ::inotify_add_watch(events, dir_.path().c_str(), IN_MOVED_TO);
    ASSERT_GE(file_watch, 0);
    ASSERT_GE(dir_watch, 0);

    testing::StartedProcess patch = start_patch(kValue);
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<long>(0, span.count())(random_)));
    ASSERT_EQ(::rename(tmp.c_str(), path_.c_str()), 0);
    ProcessResult r = patch.wait();
    SCOPED_TRACE(r.err);

    // Was the loaded file written after the rename? Then the patch had not yet checked the
    // path when the new file arrived, and must not report success.
    bool renamed = false;
    bool written_after_rename = false;
    alignas(inotify_event) char buf[64 * 1024];
    for (ssize_t n; (n = ::read(events, buf, sizeof buf)) > 0;) {
      for (char* p = buf; p < buf + n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(p);
        if (e->wd == dir_watch && (e->mask & IN_MOVED_TO)) renamed = true;
        if (e->wd == file_watch && (e->mask & IN_MODIFY) && renamed) written_after_rename = true;
        p += sizeof(inotify_event) + e->len;
      }
    }
    ::close(events);
    if (written_after_rename) {
      ++landed_during_writes;
      EXPECT_NE(r.exit_code, 0);
    }

    Bytes old_bytes(base_.size());
    ASSERT_EQ(::pread(old_file, old_bytes.data(), old_bytes.size(), 0),
              static_cast<ssize_t>(old_bytes.size()));
    ::close(old_file);
    std::optional<State> at_path = classify_.classify(testing::read_file(path_), bases);
    std::optional<State> loaded = classify_.classify(old_bytes, bases);
    ASSERT_TRUE(at_path && loaded);
    ASSERT_EQ(at_path->base, 1u);
    ASSERT_EQ(loaded->base, 0u);
    const std::vector<std::string> backups = files_in(out_);
    ASSERT_LE(backups.size(), 1u);
    if (r.exit_code == 0) {
      // Landed either in the new file (loaded after the rename) or in the old one before
      // the rename; the backup is a copy of the file that got the patch.
      ASSERT_EQ(r.out, backups.at(0) + "\n");
      const bool in_new = at_path->value == kValue;
      EXPECT_NE(in_new, loaded->value == kValue);
      EXPECT_EQ(testing::read_file(backups[0]), in_new ? replacement : base_);
    } else {
      ASSERT_EQ(r.exit_code, 1);
      EXPECT_NE(r.err.find("ersetzt oder veraendert"), std::string::npos);
      EXPECT_EQ(at_path->value, std::nullopt);
      EXPECT_EQ(loaded->value, std::nullopt);
      for (const std::string& b : backups) EXPECT_EQ(testing::read_file(b), base_);
    }
  }
  // Not a requirement, only a sign the rounds reach the interesting window.
  std::printf("renames during the writes: %d of %d rounds\n", landed_during_writes, rounds(40));
}

TEST_F(PatchStress, PatchRacingARecordLockHolderNeverWritesUnderItsLock) {
  const std::vector<Bytes> bases = {base_};
  constexpr float kValue = 15.25f;
  fresh_round(base_);
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(start_patch(kValue).wait().exit_code, 0);
  const auto span =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);

  for (int round = 0; round < rounds(30); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fresh_round(base_);
    testing::StartedProcess patch = start_patch(kValue);
    std::uniform_int_distribution<long> when(0, span.count());
    std::this_thread::sleep_for(std::chrono::microseconds(when(random_)));
    {
      // A program that writes under its lockf lock: the file must not change while it holds
      // the lock.
      testing::RecordLockHolder holder(path_, true);
      ASSERT_TRUE(holder.held());
      const Bytes first = testing::read_file(path_);
      std::this_thread::sleep_for(std::chrono::microseconds(when(random_) / 2));
      EXPECT_EQ(testing::read_file(path_), first);
    }
    ProcessResult r = patch.wait();
    SCOPED_TRACE(r.err);

    std::optional<State> at_path = classify_.classify(testing::read_file(path_), bases);
    ASSERT_TRUE(at_path.has_value());
    const std::vector<std::string> backups = files_in(out_);
    if (r.exit_code == 0) {
      EXPECT_EQ(at_path->value, kValue);
      ASSERT_EQ(backups.size(), 1u);
      EXPECT_EQ(testing::read_file(backups[0]), base_);
    } else {
      ASSERT_EQ(r.exit_code, 1);
      EXPECT_NE(r.err.find(msg::os_error_piece(11)), std::string::npos);
      EXPECT_EQ(at_path->value, std::nullopt);
      for (const std::string& b : backups) EXPECT_EQ(testing::read_file(b), base_);
    }
  }
}

// Every name in a folder, hidden ones included.
std::vector<std::string> all_names_in(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

// A stop signal (SIGTERM, SIGINT or SIGHUP) at a random moment of `patch` or `report` on a
// big job: the job is untouched or whole, a backup is whole or absent and goes with a written
// job, a report is whole or absent. LUMASKOP_STRESS_STOP_LAYERS sets the job's size (default
// 100,000 layers); the tally goes to the output.
TEST_F(PatchStress, StopSignalLeavesEveryFileWholeOrAbsent) {
  const char* given = std::getenv("LUMASKOP_STRESS_STOP_LAYERS");
  const int layers = given != nullptr && *given != '\0' ? std::atoi(given) : 100000;
  const Bytes base = testing::read_file(testing::sparse_job(dir_.file("cache"), layers, 16));
  const std::vector<std::string> patch = {LUMASKOP_CLI_PATH, "patch", path_,   "--curve", "linear",
                                          "--start",         "9",     "--end", "3",       "--yes",
                                          "--output-dir",    out_};
  const std::vector<std::string> report = {LUMASKOP_CLI_PATH, "report", path_, "--output-dir",
                                           out_};
  // One undisturbed run of each: the written job, the report, and how long each takes.
  auto timed = [&](const std::vector<std::string>& argv) {
    fresh_round(base);
    const auto start = std::chrono::steady_clock::now();
    const ProcessResult r = testing::run_process(argv);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
  };
  const auto report_time = timed(report);
  ASSERT_EQ(all_names_in(out_).size(), 1u);
  const Bytes whole_report = testing::read_file(out_ + "/" + all_names_in(out_)[0]);
  const auto patch_time = timed(patch);
  const Bytes written = testing::read_file(path_);
  ASSERT_NE(written, base);

  constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
  int untouched = 0, whole = 0, reports = 0, no_reports = 0;
  const int n = rounds(10);
  for (int round = 0; round < n; ++round) {
    const bool patching = round % 3 != 2;
    SCOPED_TRACE((patching ? "patch round " : "report round ") + std::to_string(round));
    fresh_round(base);
    const auto span = patching ? patch_time : report_time;
    const int delay = std::uniform_int_distribution<int>(0, static_cast<int>(span))(random_);
    const int sig = kSignals[std::uniform_int_distribution<int>(0, 2)(random_)];
    testing::StartedProcess p = testing::start_process(patching ? patch : report);
    std::this_thread::sleep_for(std::chrono::microseconds(delay));
    ::kill(static_cast<pid_t>(p.id()), sig);
    const ProcessResult r = p.wait();
    // Stopped (ended by the signal) or finished before it came; never a failure of its own.
    EXPECT_TRUE(r.exit_code == -1 || r.exit_code == 0) << r.exit_code << " " << r.err;
    const std::vector<std::string> names = all_names_in(out_);
    if (!patching) {
      EXPECT_EQ(testing::read_file(path_), base);
      ASSERT_LE(names.size(), 1u);
      if (names.empty()) {
        ++no_reports;
      } else {
        EXPECT_EQ(testing::read_file(out_ + "/" + names[0]), whole_report) << names[0];
        ++reports;
      }
      continue;
    }
    const Bytes now = testing::read_file(path_);
    if (now == base) {
      ++untouched;
      EXPECT_EQ(names, std::vector<std::string>{}) << "a backup beside an untouched job";
    } else {
      ASSERT_TRUE(now == written) << "the job is torn";
      ++whole;
      ASSERT_EQ(names, std::vector<std::string>{"job_backup_1.goo"});
      EXPECT_TRUE(testing::read_file(out_ + "/" + names[0]) == base) << "the backup is not whole";
    }
  }
  std::cout << "stop signals on " << layers << " layers (patch " << patch_time / 1000
            << " ms, report " << report_time / 1000 << " ms): patch " << untouched << " untouched, "
            << whole << " written whole; report " << no_reports << " left none, " << reports
            << " whole\n";
}

}  // namespace
}  // namespace lumaskop

#endif  // __linux__
