/*
 * Runs a worker-thread walk that learns each layer's grey sum, lit pixels and island count, and
 * hands them to the state's thread. start opens a fresh handle, checks that it still matches the
 * loaded file's identity, resets the inbox and launches run. run fills batch_ from
 * scan_slice_file's per-layer callback, and flush moves each batch into the mutex-guarded inbox.
 * take_news drains the inbox into AppState's areas and islands, and when the walk has finished it
 * joins the thread and marks unreached layers damaged. The image and preview reads borrow the
 * walk's handle while it exists, and reopen the loaded file otherwise.
 */
#include "app/area_service.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "analysis/areas.h"
#include "analysis/island_lines.h"
#include "app/commands.h"
#include "app/window_port.h"
#include "slice/check.h"
#include "slice/slice.h"

namespace lumaskop {
namespace {

// How many layers a batch holds at most; a batch also goes out after kBatchInterval, so the
// list fills steadily on a slow disk too.
constexpr std::size_t kBatchLayers = 2048;
constexpr auto kBatchInterval = std::chrono::milliseconds(100);

}  // namespace

AreaService::AreaService(std::function<void()> wake) : wake_(std::move(wake)) {}

AreaService::~AreaService() { stop(); }

// state_ and paused_ are set before the early returns, so a resume after a start that did nothing
// does not try again.
void AreaService::start(AppState& state) {
  state_ = &state;
  paused_ = false;
  start_problem_.clear();
  // Islands are sought even where the header gives no pixel size (no area can be known then).
  if (running() || (state.areas.done && state.islands.done) || state.path.empty() ||
      state.layer_count < 1)
    return;
  auto opened = platform::open_read(state.path, state.read_sharing);
  // Comparing identities keeps a file replaced under the same path from being read as the loaded
  // job.
  if (!opened || opened.value().identity() != state.identity) {
    // The file is gone, held by another program or replaced since the open: the areas stay
    // unknown for now, and a later open tries again.
    start_problem_ =
        opened ? std::string("ersetzt") : open_failure_text(state.path, opened.error().code);
    return;
  }
  // Assigning a new std::thread to a joinable one would call std::terminate, so a finished thread
  // is joined first.
  if (thread_.joinable()) thread_.join();  // a walk that ended but whose end was not taken
  file_ = std::make_shared<platform::File>(std::move(opened.value()));
  // The flag is cleared before the thread starts; otherwise a stop left over from earlier would
  // end the new walk at once.
  stop_requested_.store(false);
  ended_ = false;
  {
    const std::lock_guard lock(inbox_mutex_);
    inbox_.clear();
    inbox_finished_ = false;
    inbox_read_error_ = platform::kNoError;
    wake_pending_ = false;
  }
  // The batch restarts at layer 1, because each walk scans from the front. The worker owns batch_
  // from here until it is joined.
  batch_ = Batch{};
  batch_.sums.reserve(kBatchLayers);
  batch_.lit.reserve(kBatchLayers);
  batch_.islands.reserve(kBatchLayers);
  thread_ = std::thread([this] { run(); });
}

// The flag makes the scan's progress callback return false, so the join waits only for the current
// layer. Setting ended_ makes take_news ignore the state, and clearing the inbox drops untaken
// batches.
void AreaService::stop() {
  stop_requested_.store(true);
  if (thread_.joinable()) thread_.join();
  ended_ = true;
  file_.reset();
  const std::lock_guard lock(inbox_mutex_);
  inbox_.clear();
  inbox_finished_ = false;
  wake_pending_ = false;
}

// Only a running walk is marked paused, so resume never restarts a walk that had finished or never
// started.
void AreaService::pause() {
  if (!running()) return;
  stop();
  paused_ = true;
}

void AreaService::resume() {
  if (!paused_ || state_ == nullptr) return;
  start(*state_);
}

// Runs on the worker thread. The next batch starts right after this one: first 1 with 2048 sums
// gives first 2049. wake_pending_ lets only the first post since the last take_news call wake_,
// and the call happens outside the lock.
void AreaService::flush() {
  if (batch_.sums.empty()) return;
  Batch out = std::move(batch_);
  batch_ = Batch{};
  batch_.first = out.first + static_cast<std::int32_t>(out.sums.size());
  batch_.sums.reserve(kBatchLayers);
  batch_.lit.reserve(kBatchLayers);
  batch_.islands.reserve(kBatchLayers);
  bool wake = false;
  {
    const std::lock_guard lock(inbox_mutex_);
    inbox_.push_back(std::move(out));
    wake = !std::exchange(wake_pending_, true);
  }
  if (wake && wake_) wake_();
}

void AreaService::run() {
  auto last_flush = std::chrono::steady_clock::now();
  // The next 1-based layer expected, so that gaps in the callback's layers are filled in order.
  std::int32_t next_layer = 1;
  IslandFinder islands(IslandFinder::kCountOnly);
  auto each_layer = [&](std::int32_t layer, const LayerCoverage& coverage) {
    // A layer the walk could not get to (none is skipped today) counts as unreadable.
    while (next_layer < layer) {
      batch_.sums.push_back(kGreySumDamaged);
      batch_.lit.push_back(0);
      batch_.islands.push_back(kIslandsDamaged);
      ++next_layer;
    }
    batch_.sums.push_back(coverage.sound ? coverage.grey_sum : kGreySumDamaged);
    batch_.lit.push_back(coverage.sound ? coverage.lit_pixels : 0);
    // The count is capped one below kIslandsDamaged, so a real count never reads as the damaged
    // marker.
    batch_.islands.push_back(islands.known() ? static_cast<std::uint32_t>(std::min<std::uint64_t>(
                                                   islands.count(), kIslandsDamaged - 1))
                                             : kIslandsDamaged);
    ++next_layer;
    const auto now = std::chrono::steady_clock::now();
    if (batch_.sums.size() >= kBatchLayers || now - last_flush >= kBatchInterval) {
      flush();
      last_flush = now;
    }
  };
  auto progress = [this](std::int64_t) { return !stop_requested_.load(); };
  const CheckFindings findings = scan_slice_file(*file_, each_layer, progress, &islands);
  // A stopped walk posts neither its last batch nor the finished flag.
  if (findings.stopped || stop_requested_.load()) return;
  flush();
  bool wake = false;
  {
    const std::lock_guard lock(inbox_mutex_);
    inbox_finished_ = true;
    inbox_read_error_ = findings.read_error;
    wake = !std::exchange(wake_pending_, true);
  }
  if (wake && wake_) wake_();
}

AreaNews AreaService::take_news() {
  AreaNews news;
  std::vector<Batch> batches;
  bool finished = false;
  int read_error = platform::kNoError;
  {
    const std::lock_guard lock(inbox_mutex_);
    // Swapping under the lock leaves the worker free to post while these batches are recorded.
    batches.swap(inbox_);
    finished = std::exchange(inbox_finished_, false);
    read_error = inbox_read_error_;
    wake_pending_ = false;
  }
  // After stop, or before any start, the batches are dropped unrecorded.
  if (state_ == nullptr || ended_) return news;
  LayerAreas& areas = state_->areas;
  // A header without a pixel size leaves the areas unknown (and done); the walk then runs
  // for the islands only.
  const bool areas_read = !areas.done;
  std::size_t end = 0;
  news.first = areas.grey_sums.size();
  for (const Batch& b : batches) {
    for (std::size_t i = 0; i < b.sums.size(); ++i) {
      const std::int32_t layer = b.first + static_cast<std::int32_t>(i);
      if (areas_read) record_layer_area(areas, layer, b.sums[i], b.lit[i]);
      record_layer_islands(state_->islands, layer, b.islands[i] != kIslandsDamaged, b.islands[i]);
    }
    // Batch layers are 1-based and news is 0-based. news.first starts at grey_sums.size() and
    // shrinks to the lowest batch start, while end grows to the highest batch end.
    const auto first = static_cast<std::size_t>(b.first - 1);
    news.first = std::min(news.first, first);
    end = std::max(end, first + b.sums.size());
  }
  if (finished) {
    // The walk has ended on its own: its thread has nothing left to do.
    if (thread_.joinable()) thread_.join();
    file_.reset();
    ended_ = true;
    if (areas_read) areas.read_error = read_error;
    // Layers the walk never reached could not be read either.
    const std::size_t unknown_islands = mark_islands_damaged(state_->islands);
    state_->islands.done = true;
    // When finishing marked any layer unreadable, the whole range is reported as changed.
    if ((areas_read && mark_unknown_damaged(areas) > 0) || unknown_islands > 0) {
      news.first = 0;
      end = std::max(areas.grey_sums.size(), state_->islands.counts.size());
    }
    areas.done = true;
    news.finished = true;
  }
  // Clamping news.first to end keeps count from wrapping: with no batches and no finish, first =
  // size and end = 0 give first 0 and count 0.
  end = std::min(end, areas.grey_sums.size());
  news.first = std::min(news.first, end);
  news.count = end - news.first;
  return news;
}

// The walk's handle is used only for the very state the walk was started for. A non-empty text
// from reopen_loaded means the reopen failed.
platform::File* AreaService::loaded_file(const AppState& state, platform::File& own) {
  // While the walk runs it holds the file; its handle reads for both.
  if (file_ != nullptr && state_ == &state) return file_.get();
  if (!reopen_loaded(state, own).empty()) return nullptr;
  return &own;
}

bool AreaService::read_layer_image(const AppState& state, std::size_t row,
                                   std::vector<std::byte>& out) {
  if (row >= state.layers.size() || state.path.empty()) return false;
  platform::File own;
  platform::File* file = loaded_file(state, own);
  if (file == nullptr) return false;
  const bool ok = read_layer_image_bytes(*file, state.layers[row], out).ok();
  // Only a handle opened here is closed; the walk's own handle stays open.
  if (file == &own) (void)own.close();  // only read
  return ok;
}

std::optional<RgbImage> AreaService::read_big_preview(const AppState& state) {
  if (state.path.empty()) return std::nullopt;
  platform::File own;
  platform::File* file = loaded_file(state, own);
  if (file == nullptr) return std::nullopt;
  auto preview = read_preview(*file, PreviewKind::big);
  if (file == &own) (void)own.close();
  if (!preview) return std::nullopt;
  return std::move(preview.value());
}

// Pauses for the guard's lifetime. The destructor's resume does nothing unless pause actually
// stopped a running walk.
AreaWalkPause::AreaWalkPause(WindowInterface& window) : service_(window.area_service()) {
  if (service_ != nullptr) service_->pause();
}

AreaWalkPause::~AreaWalkPause() {
  if (service_ != nullptr) service_->resume();
}

LayerImageFacts layer_image_facts(std::span<const std::byte> image, std::uint32_t width,
                                  std::uint32_t height) {
  LayerImageFacts facts;
  // The image is a marker byte, the run payload, then one checksum byte over the payload, so it
  // needs at least two bytes.
  if (image.size() < 2 || std::to_integer<std::uint8_t>(image[0]) != kImageMarker) return facts;
  const auto payload = image.subspan(1, image.size() - 2);
  if (image_checksum(byte_sum(payload)) != std::to_integer<std::uint8_t>(image.back()))
    return facts;
  ImageScan scan;
  // Width times height is taken in 64 bits, so large screens do not overflow.
  scan.expected = std::uint64_t{width} * height;
  (void)scan_image_runs(scan, payload, 1, true);
  facts.sound = image_scan_sound(scan);
  facts.lit = scan.lit;
  facts.grey_sum = scan.grey_sum;
  return facts;
}

bool decode_layer_screen_view(std::span<const std::byte> image, std::uint32_t width,
                              std::uint32_t height, const ImageRegion& region,
                              std::uint32_t view_width, std::uint32_t view_height,
                              std::span<std::uint8_t> out) {
  return decode_layer_view(image, width, height, region, view_width, view_height, out);
}

bool shown_layer_islands(std::span<const std::byte> below, std::span<const std::byte> image,
                         std::int32_t layer, std::uint32_t width, std::uint32_t height,
                         LayerIslandView& out) {
  return find_layer_islands(below, image, layer, width, height, out);
}

}  // namespace lumaskop
