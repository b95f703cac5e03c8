#include "ui/area_walk.h"

#include <QMetaObject>
#include <chrono>
#include <utility>

#include "slice/check.h"

namespace lumaskop {
namespace {

// How many layers a batch holds at most; a batch also goes out after kBatchInterval, so the
// list fills steadily on a slow disk too.
constexpr std::size_t kBatchLayers = 2048;
constexpr auto kBatchInterval = std::chrono::milliseconds(100);

}  // namespace

AreaWalkThread::AreaWalkThread(std::shared_ptr<platform::File> file, QObject* parent)
    : QObject(parent), file_(std::move(file)) {}

AreaWalkThread::~AreaWalkThread() { stop(); }

void AreaWalkThread::start() {
  if (thread_.joinable()) return;
  batch_.reserve(kBatchLayers);
  thread_ = std::thread([this] { run(); });
}

void AreaWalkThread::stop() {
  stop_requested_.store(true);
  if (thread_.joinable()) thread_.join();
  ended_ = true;
}

void AreaWalkThread::flush() {
  if (batch_.empty()) return;
  std::vector<std::uint64_t> sums = std::move(batch_);
  batch_ = {};
  batch_.reserve(kBatchLayers);
  const std::int32_t first = batch_first_;
  batch_first_ += static_cast<std::int32_t>(sums.size());
  // Runs in the GUI thread; dropped when the walk is gone by then.
  QMetaObject::invokeMethod(
      this,
      [this, first, sums = std::move(sums)] {
        if (!stop_requested_.load()) emit layers_known(first, sums);
      },
      Qt::QueuedConnection);
}

void AreaWalkThread::run() {
  auto last_flush = std::chrono::steady_clock::now();
  std::int32_t next_layer = 1;
  auto each_layer = [&](std::int32_t layer, const LayerCoverage& coverage) {
    // A layer the walk could not get to (none is skipped today) counts as unreadable.
    while (next_layer < layer) {
      batch_.push_back(kGreySumDamaged);
      ++next_layer;
    }
    batch_.push_back(coverage.sound ? coverage.grey_sum : kGreySumDamaged);
    ++next_layer;
    const auto now = std::chrono::steady_clock::now();
    if (batch_.size() >= kBatchLayers || now - last_flush >= kBatchInterval) {
      flush();
      last_flush = now;
    }
  };
  auto progress = [this](std::int64_t) { return !stop_requested_.load(); };
  const CheckFindings findings = scan_slice_file(*file_, each_layer, progress);
  if (findings.stopped || stop_requested_.load()) return;
  flush();
  const int read_error = findings.read_error;
  QMetaObject::invokeMethod(
      this,
      [this, read_error] {
        if (stop_requested_.load()) return;
        ended_ = true;
        emit finished(read_error);
      },
      Qt::QueuedConnection);
}

}  // namespace lumaskop
