#pragma once
// Islands as texts: the lines of `islands`, the list's cell and the summary line.

#include <cstddef>
#include <cstdint>
#include <string>

#include "model/app_state.h"
#include "model/layer_islands.h"
#include "slice/islands.h"
#include "slice/slice.h"

namespace lumaskop {

// Every layer of a job of layer_count layers not known yet.
LayerIslands unknown_layer_islands(std::int32_t layer_count);

// Layer `layer` (1-based) has `count` islands, or none can be known (known false); a layer
// beyond the job's is left alone.
void record_layer_islands(LayerIslands& islands, std::int32_t layer, bool known,
                          std::uint64_t count);

// Every layer still unknown cannot be known; returns how many there were.
std::size_t mark_islands_damaged(LayerIslands& islands);

// "Schicht\tPixel\tFlaeche (mm2)\tX\tY\n".
std::string island_title_line();

// One island's line, ended by "\n": layer, pixels, area in mm2 with 2 decimals ("-" when the
// header gives a pixel no size) and its first pixel's x and y, tab-separated.
std::string island_line(const SliceHeader& header, const Island& island);

// An island's area in mm2 as every view shows it (format_area), "-" when the header gives a
// pixel no size.
std::string island_area_text(const SliceHeader& header, const Island& island);

// The islands cell of layer i (0-based): "" for none, the count, "..." until known and "-" when
// it cannot be known.
std::string island_cell_text(const LayerIslands& islands, std::size_t i);

// "Inseln: N in M Schichten (erste: Schicht K)\n" over the layers known, "Inseln: keine\n"
// when none has an island, and "Inseln: ...\n" while the walk has not ended.
std::string islands_summary_line(const LayerIslands& islands);

}  // namespace lumaskop
