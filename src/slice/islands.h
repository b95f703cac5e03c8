#pragma once
// Islands: groups of lit pixels of a layer that touch no lit pixel of the layer below, found
// on the runs of the layer images as the walk reads them, never on decoded images.
//
// A pixel is lit when its grey value is above 0. Lit pixels of one layer that touch by a side
// or a corner form one group. In layer k >= 2 a group is an island when none of its pixels lies
// on a lit pixel (same x and y) of layer k - 1; layer 1 lies on the plate. Any lit pixel below
// holds a group, one of an island too, so a floating part counts once, at its lowest layer.
//
// Memory: the lit runs of two layers (the one below and the one being read), each row kept as
// its runs or, when that is smaller, as a bitmap, so a layer never costs more than
// width x height / 8 bytes however it is dithered; plus the groups open in two rows. Islands
// go to a sink as soon as every island before them in row order is complete, or are kept for
// the layer being read when there is no sink.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <span>
#include <vector>

#include "slice/layer_image.h"

namespace lumaskop {

// One island: its layer (1-based), its lit pixels, the sum of their grey values, and its first
// pixel in row order (smallest y, then smallest x; from 0, row 0 first).
struct Island {
  std::int32_t layer = 0;
  std::uint64_t pixels = 0;
  std::uint64_t grey_sum = 0;
  std::uint32_t x = 0;
  std::uint32_t y = 0;
};

// A lit stretch of an island: pixels x0 .. x1 - 1 of row y.
struct IslandSpan {
  std::uint32_t island = 0;  // index into the layer's islands
  std::uint32_t y = 0;
  std::uint32_t x0 = 0;
  std::uint32_t x1 = 0;
};

// Finds the islands of a job's layers, fed one layer after the other in order with each
// layer's encoded runs.
class IslandFinder {
 public:
  // Told each island of at least min_pixels pixels, in row order, as soon as it is known.
  using IslandSink = std::function<void(const Island&)>;
  // As min_pixels: every island is counted, none kept.
  static constexpr std::uint64_t kCountOnly = std::numeric_limits<std::uint64_t>::max();

  // With keep_spans, at most this many of a layer's islands are kept (all are counted), and
  // the spans are given up for a layer of more lit stretches than kMaxSpanSegments.
  static constexpr std::size_t kMaxKeptIslands = std::size_t{1} << 16;
  static constexpr std::size_t kMaxSpanSegments = std::size_t{1} << 20;

  // min_pixels: islands with fewer pixels are counted but not kept. keep_spans: the pixels of
  // every kept island are kept too (for drawing one layer; costs the layer's runs, so a layer
  // of very many stretches keeps none, see spans_complete, and at most kMaxKeptIslands).
  explicit IslandFinder(std::uint64_t min_pixels = 1, bool keep_spans = false);
  // Islands of at least min_pixels pixels go to sink instead of islands(); the caller then
  // feeds only images it knows to be sound (their islands are told before the layer ends).
  void set_sink(IslandSink sink) { sink_ = std::move(sink); }

  // Starts a job of width x height pixels; no layer below the first.
  void start(std::uint32_t width, std::uint32_t height);
  // Starts layer `layer` (1-based; one more than the last).
  void begin_layer(std::int32_t layer);
  // Scans the runs of the layer's payload as scan_image_runs does (scan.expected set by the
  // caller), takes in their lit pixels and returns how many bytes they take.
  std::size_t feed(ImageScan& scan, std::span<const std::byte> bytes, std::int64_t offset,
                   bool last);
  // Takes in the next lit stretches of the layer (collect_lit_stretches over its payload, with
  // this job's width), in pixel order.
  void add_stretches(std::span<const LitStretch> stretches);
  // Takes in all the lit stretches of the layer at once, as add_stretches does, before any
  // other of its pixels. Only stretches with no lit pixel below them are labelled: a group of
  // such stretches that touches no stretch with one is an island, any other group is not.
  void add_layer_stretches(std::span<const LitStretch> stretches);
  // The job's width as start() set it.
  std::uint32_t width() const { return width_; }
  // Ends the layer: sound tells whether its image was read whole and without fault. A layer
  // that is not, and the layer after it, have islands that cannot be known.
  void end_layer(bool sound);

  // Of the layer ended last: whether its islands are known, how many there are, those kept
  // (at least min_pixels pixels) ordered by y, then x, and their spans (with keep_spans).
  bool known() const { return known_; }
  std::uint64_t count() const { return count_; }
  const std::vector<Island>& islands() const { return islands_; }
  const std::vector<IslandSpan>& spans() const { return island_spans_; }
  // With keep_spans: whether spans() holds every kept island's pixels, and islands() every
  // island.
  bool spans_complete() const { return spans_complete_; }
  bool all_kept() const { return islands_.size() == count_ || min_pixels_ > 1; }

  // Bytes held for the two layers' runs now (for measuring).
  std::size_t held_bytes() const;

 private:
  // A row of a layer's lit runs: pairs x0, x1 in words [offset, offset + words), or a bitmap
  // of the row's pixels (bit x of word x / 16) there.
  struct RowRef {
    std::uint32_t y = 0;
    std::uint32_t offset = 0;
    std::uint32_t words = 0;
    bool bitmap = false;
  };
  struct LitRows {
    std::vector<RowRef> rows;
    std::vector<std::uint16_t> data;
    void clear() {
      rows.clear();
      data.clear();
    }
  };
  // A lit stretch of the row being labelled.
  struct Segment {
    std::uint32_t x0 = 0;
    std::uint32_t x1 = 0;
    std::uint64_t grey = 0;
    std::int32_t group = -1;
    bool held = false;  // known to belong to a group that rests on the layer below
  };
  struct Group {
    std::uint64_t pixels = 0;
    std::uint64_t grey = 0;
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::int32_t parent = -1;  // -1: a root
    std::uint64_t seen = 0;    // the stamp of the last row that had a segment of it
    std::uint64_t order = 0;   // with a sink: its place in row order of first pixels
    bool supported = false;
  };
  // With a sink: a group in row order of first pixels, open until it is finished.
  struct Pending {
    enum class State : std::uint8_t { open, island, none };
    State state = State::open;
    Island island;
  };
  void add_lit(const LitStretch& s);
  void flush_row();
  template <class Stretch>
  void store_row(std::uint32_t y, std::span<const Stretch> segments);
  // Marks in on_below_ which stretches (of one layer, in pixel order) have a lit pixel below
  // them; whether all have.
  bool mark_on_lit_below(std::span<const LitStretch> stretches);
  bool below_lit(const Segment& s, std::size_t& run_cursor);
  void label_row();
  void close_groups(std::span<const Segment> segments, bool all);
  std::int32_t new_group(const Segment& s, std::uint32_t y);
  std::int32_t find(std::int32_t g);
  std::int32_t unite(std::int32_t a, std::int32_t b);
  void finish_group(std::int32_t g);
  // Hands the islands at the front of pending_ to the sink, up to the first open group.
  void drain();

  std::uint64_t min_pixels_;
  bool want_spans_;  // as constructed
  bool keep_spans_;  // for the layer being read: given up past kMaxSpanSegments
  bool spans_complete_ = true;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::int32_t layer_ = 0;
  bool below_known_ = false;  // the layer below was read whole
  bool labelling_ = false;    // this layer's islands can be known
  LitRows below_;
  LitRows current_;
  std::size_t below_row_ = 0;  // the first row of below_ not passed yet

  std::vector<Segment> row_;  // the row being gathered
  std::uint32_t row_y_ = 0;
  std::vector<Segment> last_row_;  // the row labelled before, of this layer
  std::uint32_t last_row_y_ = 0;
  bool have_last_row_ = false;
  std::uint64_t stamp_ = 0;

  std::vector<Group> groups_;
  std::vector<std::int32_t> free_groups_;
  std::vector<std::int32_t> merged_;          // groups joined into others in the row being labelled
  std::vector<std::int32_t> island_group_;    // with keep_spans: the group of each island
  std::vector<Segment> all_segments_;         // with keep_spans: every segment of the layer
  std::vector<std::uint32_t> all_segment_y_;  // and its row

  IslandSink sink_;
  std::deque<Pending> pending_;
  std::uint64_t pending_base_ = 0;  // the order of pending_.front()

  bool known_ = false;
  std::uint64_t count_ = 0;
  std::vector<Island> islands_;
  std::vector<IslandSpan> island_spans_;
  std::vector<LitStretch> stretches_;   // what feed collects
  std::vector<std::uint8_t> on_below_;  // per stretch of add_layer_stretches: a lit pixel below
};

// One layer's islands for showing it: all of them counted, the first kMaxKeptIslands kept,
// and their spans unless the layer has too many lit stretches to keep them.
struct LayerIslandView {
  std::uint64_t count = 0;
  std::vector<Island> islands;
  std::vector<IslandSpan> spans;
  bool spans_complete = true;
};

// The islands of one layer from its encoded image and the one of the layer below (empty for
// layer 1), with their spans: for showing one layer. False when either image is damaged.
bool find_layer_islands(std::span<const std::byte> below_image, std::span<const std::byte> image,
                        std::int32_t layer, std::uint32_t width, std::uint32_t height,
                        LayerIslandView& out);

}  // namespace lumaskop
