/*
 * Keeps one island count per layer and turns the counts into table and summary text.
 * unknown_layer_islands starts every layer at the unknown marker. record_layer_islands then stores
 * a count or the damaged marker for one layer, and mark_islands_damaged turns every layer still
 * unknown into damaged. The text functions read the same counts vector, where the two markers and
 * 0 each get their own display.
 */
#include "analysis/island_lines.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/areas.h"
#include "common/text.h"

namespace lumaskop {

LayerIslands unknown_layer_islands(std::int32_t layer_count) {
  LayerIslands islands;
  islands.counts.assign(static_cast<std::size_t>(std::max<std::int32_t>(layer_count, 0)),
                        kIslandsUnknown);
  // With no layers the counts stay empty and the result is already done.
  islands.done = layer_count < 1;
  return islands;
}

void record_layer_islands(LayerIslands& islands, std::int32_t layer, bool known,
                          std::uint64_t count) {
  // A layer number outside 1..counts.size() is ignored, so nothing is written out of bounds.
  if (layer < 1 || static_cast<std::size_t>(layer) > islands.counts.size()) return;
  // A layer holds fewer islands than pixels / 4 + 1, far below the two markers.
  islands.counts[static_cast<std::size_t>(layer - 1)] =
      known ? static_cast<std::uint32_t>(std::min<std::uint64_t>(count, kIslandsDamaged - 1))
            : kIslandsDamaged;
}

// Returns how many layers it changed; layers already recorded keep their count.
std::size_t mark_islands_damaged(LayerIslands& islands) {
  std::size_t marked = 0;
  for (std::uint32_t& c : islands.counts) {
    if (c != kIslandsUnknown) continue;
    c = kIslandsDamaged;
    ++marked;
  }
  return marked;
}

std::string island_title_line() { return "Schicht\tPixel\tFlaeche (mm2)\tX\tY\n"; }

std::string island_area_text(const SliceHeader& header, const Island& island) {
  const double area = layer_area_mm2(island.grey_sum, header);
  // An area that layer_area_mm2 cannot give (NaN) shows as "-".
  return std::isnan(area) ? std::string("-") : format_area(area);
}

std::string island_line(const SliceHeader& header, const Island& island) {
  std::string line = format_integer(island.layer);
  line += '\t';
  line += format_integer(static_cast<std::int64_t>(island.pixels));
  line += '\t';
  line += island_area_text(header, island);
  line += '\t';
  line += format_integer(island.x);
  line += '\t';
  line += format_integer(island.y);
  line += '\n';
  return line;
}

std::string island_cell_text(const LayerIslands& islands, std::size_t i) {
  // An index past the end reads like an unknown layer, and a layer with no islands gets an empty
  // cell.
  if (i >= islands.counts.size()) return "...";
  const std::uint32_t c = islands.counts[i];
  if (c == kIslandsUnknown) return "...";
  if (c == kIslandsDamaged) return "-";
  if (c == 0) return "";
  return format_integer(c);
}

std::string islands_summary_line(const LayerIslands& islands) {
  // Until done is set, the summary shows "..." and no totals.
  if (!islands.done) return "Inseln: ...\n";
  std::uint64_t total = 0;
  std::int64_t layers = 0;
  std::size_t first = 0;
  for (std::size_t i = 0; i < islands.counts.size(); ++i) {
    const std::uint32_t c = islands.counts[i];
    // For counts {0, 3, damaged, 2} this sums 5 islands over 2 layers, and the first layer with
    // islands is layer 2.
    if (c == kIslandsUnknown || c == kIslandsDamaged || c == 0) continue;
    if (layers == 0) first = i + 1;
    total += c;
    ++layers;
  }
  if (layers == 0) return "Inseln: keine\n";
  return "Inseln: " + format_integer(static_cast<std::int64_t>(total)) + " in " +
         format_integer(layers) + " Schichten (erste: Schicht " +
         format_integer(static_cast<std::int64_t>(first)) + ")\n";
}

}  // namespace lumaskop
