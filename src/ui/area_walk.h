#pragma once
// The walk that learns every layer's cured area after an open: it reads the job's layer
// images in a thread of its own, from a file handle of its own, and hands what it learns to
// the GUI thread in batches. It never touches the loaded state.

#include <QObject>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "platform/file.h"

namespace lumaskop {

// A layer's grey sum as the list keeps it (8 bytes a layer); two values no real layer can
// reach stand for "not known yet" and "could not be read".
inline constexpr std::uint64_t kGreySumUnknown = ~std::uint64_t{0};
inline constexpr std::uint64_t kGreySumDamaged = ~std::uint64_t{0} - 1;

class AreaWalkThread final : public QObject {
  Q_OBJECT

 public:
  // A walk over file, which it shares with whoever reads single layers meanwhile.
  AreaWalkThread(std::shared_ptr<platform::File> file, QObject* parent = nullptr);
  // Stops the walk and waits for its thread.
  ~AreaWalkThread() override;
  AreaWalkThread(const AreaWalkThread&) = delete;
  AreaWalkThread& operator=(const AreaWalkThread&) = delete;

  void start();
  // Asks the walk to stop and waits until its thread has ended; no signal comes after.
  void stop();
  // Asks the walk to stop without waiting.
  void request_stop() { stop_requested_.store(true); }
  bool running() const { return thread_.joinable() && !ended_; }
  const std::shared_ptr<platform::File>& file() const { return file_; }

 signals:
  // Layers first, first + 1, ... (1-based) have these grey sums (kGreySumDamaged for a layer
  // that could not be read).
  void layers_known(std::int32_t first, const std::vector<std::uint64_t>& sums);
  // The walk has reached the end of the file (not sent when it was stopped); read_error is
  // the OS error of a failed read or platform::kNoError.
  void finished(int read_error);

 private:
  void run();
  // Posts the batch collected so far to the GUI thread.
  void flush();

  std::shared_ptr<platform::File> file_;
  std::thread thread_;
  std::atomic<bool> stop_requested_{false};
  bool ended_ = false;  // GUI thread: the finished signal has been handled or stop() ran
  // Worker thread only.
  std::int32_t batch_first_ = 1;
  std::vector<std::uint64_t> batch_;
};

}  // namespace lumaskop
