// A slice file from bytes through the open, the strict check, the views and a patch plan
// written into it: the open either loads the file or refuses it with one error; the check
// agrees with the open (a file the open refuses has a problem, a file the check passes opens
// and takes a patch of its own exposures); a loaded file gives a row per layer and a summary;
// the patch changes no byte outside its fields, writes each field's new bytes, and a restore
// gives the original file back.
//
// An input is a job without its two preview blocks (bytes 194 to 195,309), which the reader
// skips: they are put back as zeros with the delimiter behind each (which the check reads),
// so every byte the fuzzer changes is one the open reads or the patch may write.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>

#include "analysis/views.h"
#include "app/cmd_check.h"
#include "app/commands.h"
#include "fuzz_target.h"
#include "mem_file.h"
#include "output/patch.h"
#include "support/goo_builder.h"
#include "support/scripted_window.h"

namespace lumaskop::fuzz {
namespace {

constexpr std::size_t kGapBegin = 194;
constexpr std::size_t kGapEnd = 195310;
constexpr std::size_t kLayerCountPos = 195310;
// Where the two preview blocks' delimiters lie, inside the gap.
constexpr std::size_t kGapDelimiters[] = {27106, 195308};
// Larger counts cost seconds per input in the walk and the views; they are left to the
// tests and the benchmark, while the refusal of counts above the maximum is still fuzzed.
constexpr std::uint32_t kMaxFuzzedLayers = 4096;

// The whole file for an input (its memory is reused from input to input).
const Input& expand(const std::uint8_t* data, std::size_t size) {
  static Input file;
  file.assign(data, data + size);
  if (size >= kGapBegin) {
    file.insert(file.begin() + kGapBegin, kGapEnd - kGapBegin, 0);
    for (std::size_t at : kGapDelimiters) {
      file[at] = 0x0D;
      file[at + 1] = 0x0A;
    }
  }
  return file;
}

Input compact(const Input& file) {
  Input out(file);
  out.erase(out.begin() + kGapBegin, out.begin() + kGapEnd);
  return out;
}

// The layer count as the open reads it: bytes beyond the end of the file read as 0.
std::uint32_t layer_count_of(const Input& file) {
  std::uint32_t count = 0;
  for (std::size_t i = kLayerCountPos; i < kLayerCountPos + 4; ++i) {
    count = count << 8 | (i < file.size() ? file[i] : 0u);
  }
  return count;
}

// The preview a patch writes: bit patterns taken from the input, so any value occurs.
std::vector<float> preview_from(const Input& file, std::size_t n) {
  std::vector<float> preview(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t at = (i * 4 + 7) % (file.size() - 3);
    preview[i] = testing::get_f32_be(file, at);
  }
  return preview;
}

// The strict check of the file, which reads it on its own.
CheckResult check_file(const MemFile& mem) {
  testing::ScriptedWindow window;
  CheckOutcome out = CheckSliceFile(window, mem.path());
  require(out.done && window.messages.empty(), "the check reads the whole file");
  return std::move(out.result);
}

// What the check passes, the open loads, and a patch can write: every exposure is one a
// patch takes, and the plan of the file's own exposures lies where it may be written.
void check_passed(const AppState& state, const Input& original) {
  std::vector<float> exposures;
  for (const LayerInfo& l : state.layers) {
    require(std::isfinite(l.exposure) && l.exposure >= 0, "a passed file's exposures are valid");
    exposures.push_back(l.exposure);
  }
  const PatchPlan plan = make_patch_plan(state.layers,
                                         FieldChange{LayerField::exposure,
                                                     exposures,
                                                     exposures,
                                                     {},
                                                     state.header.bottom_exposure,
                                                     state.header.normal_exposure},
                                         state.header);
  require(plan_fits(plan, static_cast<std::int64_t>(original.size())),
          "a passed file takes a patch");
}

void check_views(const AppState& state, const testing::ScriptedWindow& window) {
  const std::size_t n = static_cast<std::size_t>(state.layer_count);
  require(state.layers.size() == n && state.preview.size() == n, "one entry per layer");
  require(window.rows.rows.size() == n && !window.rows.preview_valid, "one row per layer");
  for (std::size_t i = 0; i < n; ++i) {
    require(std::bit_cast<std::uint32_t>(state.preview[i]) ==
                std::bit_cast<std::uint32_t>(state.layers[i].exposure),
            "the preview starts as the exposures");
    for (int c = 0; c < kLayerColumnCount; ++c) {
      require(!layer_cell_text(window.rows.rows[i], c, true).empty(), "every cell shows text");
    }
  }
  require(window.summary == summary_text(state), "the summary shows the state");
}

// Whether byte `at` lies in a field; ranges holds each field's [begin, end), sorted.
bool in_field(const std::vector<std::pair<std::size_t, std::size_t>>& ranges, std::size_t at) {
  auto next = std::upper_bound(ranges.begin(), ranges.end(), std::pair(at, SIZE_MAX));
  // Fields are at most 4 bytes long, so one that covers `at` begins at most 3 bytes before.
  for (auto it = next; it != ranges.begin() && (it - 1)->first + 4 > at; --it) {
    if ((it - 1)->second > at) return true;
  }
  return false;
}

// Writes the plan into the file as loaded and puts it back, checking every byte.
void check_patch(const MemFile& mem, const Input& original, const PatchPlan& plan) {
  auto opened = platform::open_exclusive_update(mem.path());
  require(opened.ok(), "open for update");
  const PatchResult result = apply_patch(opened.value(), plan);
  require(result.status == PatchStatus::written, "the patch writes an unchanged file");
  static Input patched;
  mem.read(patched);
  require(patched.size() == original.size(), "the patch keeps the size");
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  for (std::size_t i = 0; i < plan.size(); ++i) {
    const PatchField f = plan.field(i);
    const auto pos = static_cast<std::size_t>(f.pos);
    ranges.emplace_back(pos, pos + f.size);
    for (std::size_t k = 0; k < f.size; ++k) {
      require(std::to_integer<std::uint8_t>(f.old_bytes[k]) == original[pos + k],
              "a field's old bytes are the file's");
      if (f.own_bytes & (1u << k)) {
        require(std::to_integer<std::uint8_t>(f.new_bytes[k]) == patched[pos + k],
                "a field holds its new bytes");
      }
    }
  }
  std::sort(ranges.begin(), ranges.end());
  for (auto [a, b] = std::mismatch(original.begin(), original.end(), patched.begin());
       a != original.end(); std::tie(a, b) = std::mismatch(a + 1, original.end(), b + 1)) {
    require(in_field(ranges, static_cast<std::size_t>(a - original.begin())),
            "only field bytes change");
  }
  require(restore_fields(opened.value(), plan, kAllBlocks), "the restore succeeds");
  require(opened.value().close() == platform::kNoError, "close");
  mem.read(patched);
  require(patched == original, "a restore gives the original back");
}

}  // namespace

std::vector<Input> seeds() {
  std::vector<Input> out;
  testing::GooFixture plain;
  plain.layers = testing::uniform_layers(6);
  plain.layers[0].exposure = 35;
  out.push_back(compact(plain.bytes()));

  testing::GooFixture odd = plain;  // images of several sizes, a gap before the layers
  odd.gap_before_layers = 9;
  odd.layers[1].image_length = 0;
  odd.layers[2].image_length = 300;
  odd.layers[3].pwm = 0xFFFF;
  odd.bottom_layer_count = 40;
  out.push_back(compact(odd.bytes()));

  testing::GooFixture cut = plain;  // more layers than records: the last ones read as zeros
  cut.layer_count = 9;
  cut.trailer = false;
  out.push_back(compact(cut.bytes()));

  testing::GooFixture overlap = plain;  // records on top of the header's fields
  overlap.layer_area_offset = 195440;
  out.push_back(compact(overlap.bytes()));

  testing::GooFixture empty = plain;  // no layers
  empty.layer_count = 0;
  out.push_back(compact(empty.bytes()));

  // Sound images, more of them than the check reads at once: its walk crosses the edge of its
  // read window inside an image.
  testing::GooFixture large = plain;
  large.width = 1500;
  large.height = 400;
  large.advance_mode = 1;
  std::vector<testing::ImageRun> runs;
  for (int i = 0; i < 30'000; ++i)
    runs.push_back({20, static_cast<std::uint8_t>(i % 2 ? 100 : 200)});
  large.layers.resize(3);
  for (auto& l : large.layers) l.runs = testing::encode_runs(runs);
  out.push_back(compact(large.bytes()));
  return out;
}

}  // namespace lumaskop::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumaskop;
  using namespace lumaskop::fuzz;
  const Input& original = expand(data, size);
  const std::uint32_t count = layer_count_of(original);
  if (count > kMaxFuzzedLayers && count <= static_cast<std::uint32_t>(kMaxLayerCount)) return -1;

  static MemFile mem;
  mem.assign(original);
  AppState state;
  testing::ScriptedWindow window;
  const bool opened = open_slice_path(state, window, mem.path()).done;
  const CheckResult checked = check_file(mem);
  if (!opened) {
    require(window.messages.size() == 1 && window.messages[0].title == "Fehler",
            "a refused open shows one error");
    require(state.layers.empty() && state.preview.empty(), "a refused open loads nothing");
    require(checked.problem_count > 0, "a file the open refuses has a problem in the check");
    return 0;
  }
  require(window.messages.empty(), "a successful open shows no message");
  check_views(state, window);
  if (checked.problem_count == 0) check_passed(state, original);

  const std::vector<float> preview = preview_from(original, state.layers.size());
  const PatchPlan plan = make_patch_plan(state.layers,
                                         FieldChange{LayerField::exposure,
                                                     state.chosen.values,
                                                     preview,
                                                     {},
                                                     state.header.bottom_exposure,
                                                     state.header.normal_exposure},
                                         state.header);
  if (!plan_fits(plan, static_cast<std::int64_t>(original.size()))) return 0;
  check_patch(mem, original, plan);
  return 0;
}
