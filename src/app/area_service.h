#pragma once
// The walk that learns every layer's cured area and islands after an open: it reads the loaded
// job's layer images on a thread of its own, from a file handle of its own, and hands what it
// learns over to the thread that owns the state, which moves it into AppState's areas. The layer
// views read the job's images and preview through it, so that they never hold a copy of the
// job.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "model/app_state.h"
#include "platform/file.h"
#include "slice/islands.h"
#include "slice/layer_image.h"
#include "slice/preview.h"

namespace lumaskop {

class WindowInterface;

// What take_news moved into the state: the layers [first, first + count) (0-based) changed,
// and whether the walk has ended with it.
struct AreaNews {
  std::size_t first = 0;
  std::size_t count = 0;
  bool finished = false;
};

class AreaService {
 public:
  // wake is called on the walk's thread whenever news waits for take_news; it must be quick and
  // may not call back into the service (a window posts itself a call on its own thread).
  explicit AreaService(std::function<void()> wake);
  // Stops the walk and waits for its thread.
  ~AreaService();
  AreaService(const AreaService&) = delete;
  AreaService& operator=(const AreaService&) = delete;

  // Starts the walk over state's job for the areas it does not know yet (nothing when they are
  // all known, or the walk runs). The file is opened again only when the path still names the
  // loaded file; otherwise start_problem() says why and the areas stay unknown. state must stay
  // alive until stop() or the next start.
  void start(AppState& state);
  // Stops the walk and waits for its thread; what it learnt but was not taken is dropped.
  void stop();
  // Stops the walk for a command that opens the job's file itself; resume() starts it again.
  void pause();
  // Starts the walk again after pause(), for the layers still unknown.
  void resume();
  // Whether the walk is running now.
  bool running() const { return thread_.joinable() && !ended_; }
  // Why the last start found no file to read ("ersetzt" or the open's failure text), or "".
  const std::string& start_problem() const { return start_problem_; }

  // On the state's thread: moves what the walk learnt since the last call into the areas of the
  // state it was started for; a finished walk marks the layers it never reached unreadable.
  AreaNews take_news();

  // A layer's encoded image (marker, runs, checksum) of the loaded job, read through the walk's
  // handle while it runs and else from the file opened again; false when it cannot be read or
  // the path no longer names the loaded file.
  bool read_layer_image(const AppState& state, std::size_t row, std::vector<std::byte>& out);
  // The loaded job's big preview picture, read the same way; nullopt when it cannot be read.
  std::optional<RgbImage> read_big_preview(const AppState& state);

 private:
  // One batch of layers learnt: layers first, first + 1, ... (1-based).
  struct Batch {
    std::int32_t first = 1;
    std::vector<std::uint64_t> sums;
    std::vector<std::uint64_t> lit;
    std::vector<std::uint32_t> islands;  // count, or kIslandsDamaged when it cannot be known
  };
  void run();
  // Worker thread: posts the batch collected so far.
  void flush();
  // The loaded file for a read: the walk's handle, or the file opened again into own.
  platform::File* loaded_file(const AppState& state, platform::File& own);

  std::function<void()> wake_;
  AppState* state_ = nullptr;  // the state the running walk fills
  std::shared_ptr<platform::File> file_;
  std::thread thread_;
  std::atomic<bool> stop_requested_{false};
  bool ended_ = false;   // the walk's end was taken, or it was stopped
  bool paused_ = false;  // stopped for a command; resume() goes on
  std::string start_problem_;

  std::mutex inbox_mutex_;  // guards what follows
  std::vector<Batch> inbox_;
  bool inbox_finished_ = false;
  int inbox_read_error_ = platform::kNoError;
  bool wake_pending_ = false;

  // Worker thread only.
  Batch batch_;
};

// Pauses the window's area walk while a command opens the job's file itself, and starts it
// again when the command leaves; nothing for a window without a walk.
class AreaWalkPause {
 public:
  explicit AreaWalkPause(WindowInterface& window);
  ~AreaWalkPause();
  AreaWalkPause(const AreaWalkPause&) = delete;
  AreaWalkPause& operator=(const AreaWalkPause&) = delete;

 private:
  AreaService* service_;
};

// Whether a layer's encoded image (marker, runs, checksum) of width x height pixels is sound,
// and its lit pixels and grey sum: the same scan as the walk's.
struct LayerImageFacts {
  bool sound = false;
  std::uint64_t lit = 0;
  std::uint64_t grey_sum = 0;
};
LayerImageFacts layer_image_facts(std::span<const std::byte> image, std::uint32_t width,
                                  std::uint32_t height);

// Decodes region of a layer's encoded image into a view of view_width x view_height grey
// values (the brightest covered pixel wins); false when the image is damaged.
bool decode_layer_screen_view(std::span<const std::byte> image, std::uint32_t width,
                              std::uint32_t height, const ImageRegion& region,
                              std::uint32_t view_width, std::uint32_t view_height,
                              std::span<std::uint8_t> out);

// The islands of layer `layer` (1-based) from its encoded image and the one of the layer below
// (empty for layer 1), ordered by y, then x, with the stretches of each; false when either
// image is damaged.
bool shown_layer_islands(std::span<const std::byte> below, std::span<const std::byte> image,
                         std::int32_t layer, std::uint32_t width, std::uint32_t height,
                         LayerIslandView& out);

}  // namespace lumaskop
