/*
 * Finds islands: groups of lit pixels, joined by sides or corners, with no lit pixel directly
 * beneath them in the layer below. A layer's stretches arrive row by row; each row is stored in
 * current_ as run pairs or a bitmap. When labelling, each row is joined to the row above through a
 * union-find over groups, and a group is finished once a row no longer touches it. end_layer
 * closes the rest and sorts or emits the kept islands. It then moves current_ into below_, so
 * calls go start, then begin_layer and end_layer around each layer in order.
 */
#include "slice/islands.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <utility>

namespace lumaskop {
namespace {

// The `seen` stamp of a group that is finished.
constexpr std::uint64_t kFinished = std::numeric_limits<std::uint64_t>::max();

// Whether any bit x0 .. x1 - 1 is set in a row bitmap of 16-bit words.
bool any_bit(const std::uint16_t* words, std::uint32_t x0, std::uint32_t x1) {
  // Tests one 16-bit word at a time with a mask of the bits in range: for x0 = 5, x1 = 20 the
  // first mask is bits 5..15 of word 0, x0 moves to 16, then bits 0..3 of word 1.
  while (x0 < x1) {
    const std::uint32_t w = x0 / 16;
    const std::uint32_t lo = x0 % 16;
    const std::uint32_t hi = std::min<std::uint32_t>(16, lo + (x1 - x0));
    const auto mask = static_cast<std::uint16_t>(((1u << hi) - 1) & ~((1u << lo) - 1));
    if ((words[w] & mask) != 0) return true;
    x0 += hi - lo;
  }
  return false;
}

}  // namespace

// want_spans_ stays fixed; keep_spans_ restarts from it at each layer and may be dropped within
// one at the span cap.
IslandFinder::IslandFinder(std::uint64_t min_pixels, bool keep_spans)
    : min_pixels_(min_pixels), want_spans_(keep_spans), keep_spans_(keep_spans) {}

void IslandFinder::start(std::uint32_t width, std::uint32_t height) {
  width_ = width;
  height_ = height;
  layer_ = 0;
  below_known_ = false;
  below_.clear();
  current_.clear();
}

void IslandFinder::begin_layer(std::int32_t layer) {
  layer_ = layer;
  known_ = false;
  count_ = 0;
  islands_.clear();
  island_spans_.clear();
  island_group_.clear();
  all_segments_.clear();
  all_segment_y_.clear();
  row_.clear();
  last_row_.clear();
  have_last_row_ = false;
  below_row_ = 0;
  groups_.clear();
  free_groups_.clear();
  merged_.clear();
  pending_.clear();
  pending_base_ = 0;
  current_.clear();
  keep_spans_ = want_spans_;
  spans_complete_ = true;
  // Layer 1 lies on the plate, and without the layer below no group can be judged: then the
  // layer's runs are only kept for the layer above.
  labelling_ = layer >= 2 && below_known_ && width_ > 0;
}

// With no width only the runs are scanned and nothing is stored; otherwise the lit stretches are
// collected and added. Returns the bytes the scan used.
std::size_t IslandFinder::feed(ImageScan& scan, std::span<const std::byte> bytes,
                               std::int64_t offset, bool last) {
  if (width_ == 0) return scan_image_runs(scan, bytes, offset, last);
  stretches_.clear();
  const std::size_t used = collect_lit_stretches(scan, bytes, offset, last, width_, stretches_);
  add_stretches(stretches_);
  return used;
}

void IslandFinder::add_stretches(std::span<const LitStretch> stretches) {
  for (const LitStretch& s : stretches) add_lit(s);
}

// A stretch of a new y first flushes the pending row; one beginning where the last ends extends it
// and adds its grey, so touching stretches become one segment.
void IslandFinder::add_lit(const LitStretch& s) {
  if (!row_.empty() && s.y != row_y_) flush_row();
  if (row_.empty()) row_y_ = s.y;
  if (!row_.empty() && row_.back().x1 == s.x0) {
    row_.back().x1 = s.x1;
    row_.back().grey += s.grey;
    return;
  }
  row_.push_back({s.x0, s.x1, s.grey, -1, false});
}

void IslandFinder::flush_row() {
  if (row_.empty()) return;
  store_row(row_y_, std::span<const Segment>(row_));
  if (labelling_) {
    label_row();
  }
  row_.clear();
}

// The fast path needs nothing of the layer fed yet and no spans wanted; otherwise the stretches go
// the row-by-row way.
void IslandFinder::add_layer_stretches(std::span<const LitStretch> stretches) {
  if (!row_.empty() || !current_.rows.empty() || want_spans_) {
    add_stretches(stretches);
    return;
  }
  // When every stretch has lit pixels below, every group is supported and no island can exist, so
  // rows are only stored.
  const bool all_held = !labelling_ || mark_on_lit_below(stretches);
  // Rows of the layer: [row_begin, row_end), and the rows before and after it.
  std::size_t above_begin = 0;
  std::size_t above_end = 0;
  std::size_t row_begin = 0;
  while (row_begin < stretches.size()) {
    const std::uint32_t y = stretches[row_begin].y;
    std::size_t row_end = row_begin + 1;
    while (row_end < stretches.size() && stretches[row_end].y == y) ++row_end;
    store_row(y, stretches.subspan(row_begin, row_end - row_begin));
    if (!all_held) {
      const bool above = row_begin > 0 && stretches[row_begin - 1].y + 1 == y;
      if (!above) above_begin = above_end = row_begin;
      std::size_t below_end = row_end;
      if (row_end < stretches.size() && stretches[row_end].y == y + 1) {
        while (below_end < stretches.size() && stretches[below_end].y == y + 1) ++below_end;
      }
      // A stretch with nothing below it touches one with something below it in the next or
      // the last row when that reaches from x0 - 1 to x1 (inclusive); then its group rests on
      // the layer below. Only the other stretches are joined into groups.
      std::size_t up = above_begin;
      std::size_t down = row_end;
      for (std::size_t i = row_begin; i < row_end; ++i) {
        // Stretches over lit pixels are left out of labelling: any group holding one is supported
        // anyway, so their neighbours in the row above or below are marked held instead.
        if (on_below_[i] != 0) continue;
        const LitStretch& s = stretches[i];
        bool held = false;
        while (up < above_end && stretches[up].x1 < s.x0) ++up;
        for (std::size_t k = up; !held && k < above_end && stretches[k].x0 <= s.x1; ++k)
          held = on_below_[k] != 0;
        while (down < below_end && stretches[down].x1 < s.x0) ++down;
        for (std::size_t k = down; !held && k < below_end && stretches[k].x0 <= s.x1; ++k)
          held = on_below_[k] != 0;
        row_.push_back({s.x0, s.x1, s.grey, -1, held});
      }
      if (!row_.empty()) {
        row_y_ = y;
        label_row();
        row_.clear();
      }
    }
    above_begin = row_begin;
    above_end = row_end;
    row_begin = row_end;
  }
}

// Sets on_below_[i] when stretch i overlaps a lit pixel of the same row in below_; returns whether
// all do (true for none). r and cursor only move forward, so stretches must come in increasing y
// and, within a row, increasing x. A row missing from below_ is unlit.
bool IslandFinder::mark_on_lit_below(std::span<const LitStretch> stretches) {
  on_below_.assign(stretches.size(), 0);
  bool all = true;
  std::size_t r = 0;
  std::size_t cursor = 0;
  bool in_row = false;  // below_.rows[r] is the row of the stretch before
  for (std::size_t i = 0; i < stretches.size(); ++i) {
    const LitStretch& s = stretches[i];
    if (!in_row || below_.rows[r].y != s.y) {
      while (r < below_.rows.size() && below_.rows[r].y < s.y) ++r;
      in_row = r < below_.rows.size() && below_.rows[r].y == s.y;
      cursor = 0;
      if (!in_row) {
        all = false;
        continue;
      }
    }
    const RowRef& row = below_.rows[r];
    const std::uint16_t* words = below_.data.data() + row.offset;
    bool lit = false;
    if (row.bitmap) {
      lit = any_bit(words, s.x0, s.x1);
    } else {
      const std::size_t pairs = row.words / 2;
      while (cursor < pairs && words[2 * cursor + 1] <= s.x0) ++cursor;
      lit = cursor < pairs && words[2 * cursor] < s.x1;
    }
    on_below_[i] = lit ? 1 : 0;
    all = all && lit;
  }
  return all;
}

template <class Stretch>
void IslandFinder::store_row(std::uint32_t y, std::span<const Stretch> segments) {
  RowRef ref;
  ref.y = y;
  ref.offset = static_cast<std::uint32_t>(current_.data.size());
  // Runs cost two words per segment, the bitmap one bit per pixel: with width 100 the bitmap is 7
  // words, so 3 segments (6 words) stay runs and 4 (8 words) become a bitmap.
  const std::uint32_t bitmap_words = (width_ + 15) / 16;
  const auto run_words = static_cast<std::uint64_t>(segments.size()) * 2;
  if (run_words <= bitmap_words) {
    ref.words = static_cast<std::uint32_t>(run_words);
    for (const Stretch& s : segments) {
      current_.data.push_back(static_cast<std::uint16_t>(s.x0));
      current_.data.push_back(static_cast<std::uint16_t>(s.x1));
    }
  } else {
    // A row of many short runs (a dithered layer) is smaller as a bitmap.
    ref.words = bitmap_words;
    ref.bitmap = true;
    current_.data.resize(current_.data.size() + bitmap_words, 0);
    std::uint16_t* bits = current_.data.data() + ref.offset;
    for (const Stretch& s : segments) {
      for (std::uint32_t x = s.x0; x < s.x1; ++x)
        bits[x / 16] = static_cast<std::uint16_t>(bits[x / 16] | (1u << (x % 16)));
    }
  }
  current_.rows.push_back(ref);
}

// below_row_ must already stand at row y, as label_row sets it; runs ending at or before s.x0 are
// passed for good, since segments come in increasing x.
bool IslandFinder::below_lit(const Segment& s, std::size_t& run_cursor) {
  if (below_row_ >= below_.rows.size() || below_.rows[below_row_].y != row_y_) return false;
  const RowRef& r = below_.rows[below_row_];
  const std::uint16_t* words = below_.data.data() + r.offset;
  if (r.bitmap) return any_bit(words, s.x0, s.x1);
  const std::size_t pairs = r.words / 2;
  while (run_cursor < pairs && words[2 * run_cursor + 1] <= s.x0) ++run_cursor;
  return run_cursor < pairs && words[2 * run_cursor] < s.x1;
}

// A freed index is reused first. With a sink the group takes the next pending slot, held until the
// group finishes or is merged away.
std::int32_t IslandFinder::new_group(const Segment& s, std::uint32_t y) {
  std::int32_t g;
  if (!free_groups_.empty()) {
    g = free_groups_.back();
    free_groups_.pop_back();
  } else {
    g = static_cast<std::int32_t>(groups_.size());
    groups_.emplace_back();
  }
  Group& group = groups_[static_cast<std::size_t>(g)];
  group = Group{};
  group.pixels = s.x1 - s.x0;
  group.grey = s.grey;
  group.x = s.x0;
  group.y = y;
  if (sink_) {
    // Groups begin in row order, so this order is the one of their first pixels.
    group.order = pending_base_ + pending_.size();
    pending_.emplace_back();
  }
  return g;
}

// Points each node passed at its grandparent on the way, so later finds are shorter.
std::int32_t IslandFinder::find(std::int32_t g) {
  while (groups_[static_cast<std::size_t>(g)].parent >= 0) {
    Group& group = groups_[static_cast<std::size_t>(g)];
    const std::int32_t parent = group.parent;
    const std::int32_t grand = groups_[static_cast<std::size_t>(parent)].parent;
    if (grand >= 0) group.parent = grand;
    g = parent;
  }
  return g;
}

// Both must be roots; a stays the root and takes b's pixels, grey, support and the earlier first
// pixel in (y, x) order. b goes to merged_ so its index can be freed after the row.
std::int32_t IslandFinder::unite(std::int32_t a, std::int32_t b) {
  if (a == b) return a;
  Group& keep = groups_[static_cast<std::size_t>(a)];
  Group& gone = groups_[static_cast<std::size_t>(b)];
  keep.pixels += gone.pixels;
  keep.grey += gone.grey;
  keep.supported = keep.supported || gone.supported;
  if (std::pair(gone.y, gone.x) < std::pair(keep.y, keep.x)) {
    keep.y = gone.y;
    keep.x = gone.x;
  }
  if (sink_) {
    // The joined group takes the earlier place; the later one holds no island.
    const std::uint64_t later = std::max(keep.order, gone.order);
    keep.order = std::min(keep.order, gone.order);
    pending_[later - pending_base_].state = Pending::State::none;
  }
  gone.parent = a;
  merged_.push_back(b);
  return a;
}

// Emits from the front up to the first group still open, so the sink hears islands in the order
// their groups began, although groups finish out of order.
void IslandFinder::drain() {
  while (!pending_.empty() && pending_.front().state != Pending::State::open) {
    if (pending_.front().state == Pending::State::island) sink_(pending_.front().island);
    pending_.pop_front();
    ++pending_base_;
  }
}

// count_ counts every unsupported group; min_pixels_ only decides which are kept. Without a sink,
// kMaxKeptIslands caps the kept islands only when spans are wanted.
void IslandFinder::finish_group(std::int32_t g) {
  Group& group = groups_[static_cast<std::size_t>(g)];
  group.seen = kFinished;
  const bool island = !group.supported;
  if (island) ++count_;
  const bool kept = island && group.pixels >= min_pixels_;
  if (sink_) {
    Pending& p = pending_[group.order - pending_base_];
    p.state = kept ? Pending::State::island : Pending::State::none;
    if (kept) p.island = {layer_, group.pixels, group.grey, group.x, group.y};
    drain();
  } else if (kept && (!want_spans_ || islands_.size() < kMaxKeptIslands)) {
    islands_.push_back({layer_, group.pixels, group.grey, group.x, group.y});
    if (keep_spans_) island_group_.push_back(g);
  }
  // With spans every group stays until the layer ends, so that a span finds its island.
  if (!keep_spans_) free_groups_.push_back(g);
}

// With all false, a group stamped in the current row goes on and stays open; groups already
// finished through another segment are skipped.
void IslandFinder::close_groups(std::span<const Segment> segments, bool all) {
  for (const Segment& p : segments) {
    const std::int32_t r = find(p.group);
    const std::uint64_t seen = groups_[static_cast<std::size_t>(r)].seen;
    if (seen == kFinished || (!all && seen == stamp_)) continue;
    finish_group(r);
  }
}

// Each segment joins every group of the row above it touches, or starts one; support found below
// any segment marks the whole group.
void IslandFinder::label_row() {
  const std::uint32_t y = row_y_;
  ++stamp_;
  if (have_last_row_ && last_row_y_ + 1 != y) {
    // An empty row lies between: nothing open goes on.
    close_groups(last_row_, true);
    last_row_.clear();
    have_last_row_ = false;
  }
  while (below_row_ < below_.rows.size() && below_.rows[below_row_].y < y) ++below_row_;
  std::size_t run_cursor = 0;
  std::size_t j = 0;
  const std::size_t above = last_row_.size();
  for (Segment& s : row_) {
    const bool supported = s.held || below_lit(s, run_cursor);
    // Segments of the row above touch s by a side or a corner when they reach from x0 - 1 to
    // x1 (inclusive).
    while (j < above && last_row_[j].x1 < s.x0) ++j;
    std::int32_t g = -1;
    for (std::size_t k = j; k < above && last_row_[k].x0 <= s.x1; ++k) {
      const std::int32_t r = find(last_row_[k].group);
      g = g < 0 ? r : unite(g, r);
    }
    if (g < 0) {
      g = new_group(s, y);
    } else {
      Group& group = groups_[static_cast<std::size_t>(g)];
      group.pixels += s.x1 - s.x0;
      group.grey += s.grey;
    }
    if (supported) groups_[static_cast<std::size_t>(g)].supported = true;
    s.group = g;
  }
  // A later unite can make an earlier segment's group a child, so every segment is pointed at its
  // final root before stamping.
  for (Segment& s : row_) {
    s.group = find(s.group);
    groups_[static_cast<std::size_t>(s.group)].seen = stamp_;
  }
  // Groups of the row above that this row never reached cannot grow, so they are finished now.
  close_groups(last_row_, false);
  if (keep_spans_ && all_segments_.size() + row_.size() > kMaxSpanSegments) {
    // Too many stretches to keep for drawing: the islands are still found and counted, and
    // groups are given back from here on.
    keep_spans_ = false;
    spans_complete_ = false;
    std::vector<Segment>().swap(all_segments_);
    std::vector<std::uint32_t>().swap(all_segment_y_);
    island_group_.clear();
  }
  if (!keep_spans_) {
    free_groups_.insert(free_groups_.end(), merged_.begin(), merged_.end());
  } else {
    all_segments_.insert(all_segments_.end(), row_.begin(), row_.end());
    all_segment_y_.insert(all_segment_y_.end(), row_.size(), y);
  }
  merged_.clear();
  std::swap(last_row_, row_);
  last_row_y_ = y;
  have_last_row_ = true;
}

// Closes every group still open. Layer 1 and labelled layers are known when their image is sound;
// otherwise the count and islands are emptied.
void IslandFinder::end_layer(bool sound) {
  flush_row();
  if (labelling_ && have_last_row_) {
    ++stamp_;
    close_groups(last_row_, true);
  }
  last_row_.clear();
  have_last_row_ = false;
  known_ = sound && (layer_ == 1 || labelling_);
  if (!known_) {
    count_ = 0;
    islands_.clear();
    island_group_.clear();
  } else if (!keep_spans_) {
    std::sort(islands_.begin(), islands_.end(), [](const Island& a, const Island& b) {
      return std::pair(a.y, a.x) < std::pair(b.y, b.x);
    });
  } else {
    // Sorting a permutation keeps island_group_ aligned: island_of maps a group root to its sorted
    // island number, and each stored segment whose root is a kept island becomes one of its spans.
    std::vector<std::uint32_t> order(islands_.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
      return std::pair(islands_[a].y, islands_[a].x) < std::pair(islands_[b].y, islands_[b].x);
    });
    std::vector<Island> sorted;
    sorted.reserve(islands_.size());
    for (std::uint32_t i : order) sorted.push_back(islands_[i]);
    islands_ = std::move(sorted);
    if (keep_spans_) {
      std::vector<std::int32_t> island_of(groups_.size(), -1);
      for (std::size_t i = 0; i < order.size(); ++i)
        island_of[static_cast<std::size_t>(island_group_[order[i]])] = static_cast<std::int32_t>(i);
      for (std::size_t i = 0; i < all_segments_.size(); ++i) {
        const std::int32_t island =
            island_of[static_cast<std::size_t>(find(all_segments_[i].group))];
        if (island < 0) continue;
        island_spans_.push_back({static_cast<std::uint32_t>(island), all_segment_y_[i],
                                 all_segments_[i].x0, all_segments_[i].x1});
      }
    }
  }
  // The layer's rows become the next layer's below whatever its verdict; below_known_ decides
  // whether the next layer may be labelled against them.
  std::swap(below_, current_);
  current_.clear();
  below_known_ = sound;
}

std::size_t IslandFinder::held_bytes() const {
  return (below_.data.capacity() + current_.data.capacity()) * sizeof(std::uint16_t) +
         (below_.rows.capacity() + current_.rows.capacity()) * sizeof(RowRef);
}

namespace {

// Feeds one layer's encoded image (marker, runs, checksum) to finder; whether it is sound.
bool feed_image(IslandFinder& finder, std::span<const std::byte> image, std::uint64_t expected) {
  // An image is the marker, the payload and a checksum byte; the payload is fed at offset 1, its
  // place in the image.
  if (image.size() < 2 || std::to_integer<std::uint8_t>(image[0]) != kImageMarker) return false;
  const auto payload = image.subspan(1, image.size() - 2);
  if (image_checksum(byte_sum(payload)) != std::to_integer<std::uint8_t>(image.back()))
    return false;
  ImageScan scan;
  scan.expected = expected;
  (void)finder.feed(scan, payload, 1, true);
  return image_scan_sound(scan);
}

}  // namespace

// A one-off finder with min_pixels 1 and spans. The layer below is only stored, never labelled,
// since start left nothing below it. False for zero sizes, a layer below 1, or either image not
// sound; a sound layer 1 gives true with no islands.
bool find_layer_islands(std::span<const std::byte> below_image, std::span<const std::byte> image,
                        std::int32_t layer, std::uint32_t width, std::uint32_t height,
                        LayerIslandView& out) {
  out = LayerIslandView{};
  if (width == 0 || height == 0 || layer < 1) return false;
  const std::uint64_t expected = std::uint64_t{width} * height;
  IslandFinder finder(1, true);
  finder.start(width, height);
  if (layer >= 2) {
    finder.begin_layer(layer - 1);
    finder.end_layer(feed_image(finder, below_image, expected));
  }
  finder.begin_layer(layer);
  finder.end_layer(feed_image(finder, image, expected));
  if (!finder.known()) return false;
  out.count = finder.count();
  out.islands = finder.islands();
  out.spans = finder.spans();
  out.spans_complete = finder.spans_complete();
  return true;
}

}  // namespace lumaskop
