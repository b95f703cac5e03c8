#pragma once
// Cured area per layer and the job's resin volume, from the grey values of the layer images.

#include <cstdint>
#include <string>
#include <string_view>

#include "model/app_state.h"
#include "slice/slice.h"

namespace lumaskop {

// The line that says why no area of the job can be known from its header, or "" when the
// header gives every pixel a size. A pixel's size is the screen's size in mm divided by its
// resolution, across and down; both must be finite numbers above 0 (a resolution of 0 gives
// none). Every command and view that shows areas asks this one question.
std::string_view unknown_areas_line(const SliceHeader& header);

// A layer's cured area in mm2: its grey values summed and divided by 255 (an anti-aliased
// edge pixel counts by its share of light), times the area of one pixel; NaN when the header
// gives no pixel size (unknown_areas_line).
double layer_area_mm2(std::uint64_t grey_sum, const SliceHeader& header);

// An area as every list, window and line shows it: mm2 with 2 decimals, by format_decimal,
// which takes the 32-bit float the value narrows to.
std::string format_area(double area_mm2);

// The job's volume and largest area, added up layer by layer in order.
class AreaTotals {
 public:
  // Layer `layer` at height z with its area; an unknown area (a damaged layer) adds nothing
  // but is remembered.
  void add_known(std::int32_t layer, float z, double area_mm2);
  void add_unknown(float z);

  // ml: the sum of area x (z - z of the layer before, never below 0), z before layer 1 = 0.
  double volume_ml() const { return volume_mm3_ / 1000.0; }
  // The largest area and the first layer that has it; layer 0 when no area is known.
  double largest_area() const { return largest_area_; }
  std::int32_t largest_layer() const { return largest_layer_; }
  std::int32_t unknown_layers() const { return unknown_; }

 private:
  void step(float z, double area_mm2);

  double volume_mm3_ = 0;
  float z_before_ = 0;
  double largest_area_ = 0;
  std::int32_t largest_layer_ = 0;
  std::int32_t unknown_ = 0;
};

// The areas of state's job before any image is read: every layer unknown, and the walk
// already done when there is nothing to read (no layer, or unknown_areas_line names why no
// area can be known).
LayerAreas unknown_layer_areas(const AppState& state);

// Layer `layer` (1-based) has grey_sum and lit pixels (kGreySumDamaged: it could not be
// read); a layer beyond the job's is left alone.
void record_layer_area(LayerAreas& areas, std::int32_t layer, std::uint64_t grey_sum,
                       std::uint64_t lit_pixels);

// Every layer still unknown could not be read; returns how many there were.
std::size_t mark_unknown_damaged(LayerAreas& areas);

// Layer i's (0-based) grey sum, kGreySumUnknown beyond the job's layers.
std::uint64_t layer_grey_sum(const AppState& state, std::size_t i);

// Layer i's (0-based) cured area in mm2 once the walk has read it; NaN while unknown, for a
// layer that could not be read and when the header gives a pixel no size.
double known_area_mm2(const AppState& state, std::size_t i);

// What an area cell of layer i (0-based) shows: "..." until known, "-" for a layer not read
// and for every layer when no area can be known, else format_area.
std::string area_cell_text(const AppState& state, std::size_t i);

// The job's volume and largest area over state's areas, layer by layer in order: the one
// route every view and command adds them up by. Layers not known count as unknown.
AreaTotals area_totals(const AppState& state);

// "Volumen berechnet: V ml" and "Groesste Flaeche: A mm2 (Schicht N)", each ending in "\n";
// "-" in place of both values when no layer's area is known.
std::string area_summary_lines(const AreaTotals& totals);

}  // namespace lumaskop
