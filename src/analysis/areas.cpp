/*
 * Turns each layer's summed grey values into a cured area in mm2, and adds those areas up into a
 * resin volume and a largest area. pixel_size derives one pixel's width and height from the
 * header. The area functions reach it through unknown_areas_line or layer_area_mm2. LayerAreas
 * keeps one grey sum per layer: unknown_layer_areas starts every cell at kGreySumUnknown,
 * record_layer_area fills cells as images are read, and mark_unknown_damaged closes off the rest.
 * area_totals then walks the sums in layer order into AreaTotals.
 */
#include "analysis/areas.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "common/text.h"

namespace lumaskop {
namespace {

// size / resolution when both give a pixel a size, else nullopt.
std::optional<double> pixel_size(float size, std::uint16_t resolution) {
  // A resolution of 0 is caught here, before it can divide.
  if (resolution == 0) return std::nullopt;
  const double mm = static_cast<double>(size) / resolution;
  // The negated comparison also turns NaN away. For example, 120.96 mm over 1440 pixels gives
  // 0.084 mm.
  if (!std::isfinite(mm) || !(mm > 0)) return std::nullopt;
  return mm;
}

}  // namespace

std::string_view unknown_areas_line(const SliceHeader& header) {
  // A platform of 0 mm is how slicers write "no size"; it is named as such whatever the
  // resolution says.
  if (header.size_x == 0 || header.size_y == 0)
    return "Flaechen unbekannt: Header ohne Plattformgroesse";
  // This branch is reached when the platform has a size but the resolution is 0 or the result is
  // not a finite positive number.
  if (!pixel_size(header.size_x, header.resolution_x) ||
      !pixel_size(header.size_y, header.resolution_y))
    return "Flaechen unbekannt: Header ohne gueltige Pixelgroesse";
  return {};
}

double layer_area_mm2(std::uint64_t grey_sum, const SliceHeader& header) {
  const std::optional<double> x = pixel_size(header.size_x, header.resolution_x);
  const std::optional<double> y = pixel_size(header.size_y, header.resolution_y);
  if (!x || !y) return std::numeric_limits<double>::quiet_NaN();
  // Example: a grey_sum of 510 is two fully lit pixels. With 0.05 mm pixels that is 2 x 0.0025 =
  // 0.005 mm2.
  return (static_cast<double>(grey_sum) / 255.0) * *x * *y;
}

std::string format_area(double area_mm2) { return format_decimal(static_cast<float>(area_mm2), 2); }

void AreaTotals::step(float z, double area_mm2) {
  // Example: z_before_ is 0.05, z is 0.1 and the area is 100, so 5 mm3 is added. A z that does not
  // rise adds nothing.
  volume_mm3_ += area_mm2 * std::max(0.0, static_cast<double>(z) - static_cast<double>(z_before_));
  z_before_ = z;
}

void AreaTotals::add_known(std::int32_t layer, float z, double area_mm2) {
  step(z, area_mm2);
  // largest_layer_ 0 means no known area yet, so the first known area is taken even when it is 0.
  // The strict > keeps the earliest layer on a tie.
  if (largest_layer_ == 0 || area_mm2 > largest_area_) {
    largest_area_ = area_mm2;
    largest_layer_ = layer;
  }
}

void AreaTotals::add_unknown(float z) {
  // An unknown layer still moves z_before_, so the next known layer's slice is measured from this
  // height and not from an older one.
  step(z, 0);
  ++unknown_;
}

LayerAreas unknown_layer_areas(const AppState& state) {
  LayerAreas areas;
  const std::size_t n = state.layers.size();
  areas.grey_sums.assign(n, kGreySumUnknown);
  areas.lit_pixels.assign(n, 0);
  // A header that gives a pixel no size leaves every area unknown: no image is read for them.
  areas.done = n == 0 || !unknown_areas_line(state.header).empty();
  return areas;
}

void record_layer_area(LayerAreas& areas, std::int32_t layer, std::uint64_t grey_sum,
                       std::uint64_t lit_pixels) {
  // Layers are 1-based, so layer 0, negative layers and layers past the end change nothing.
  if (layer < 1 || static_cast<std::size_t>(layer) > areas.grey_sums.size()) return;
  const auto i = static_cast<std::size_t>(layer - 1);
  std::uint64_t& cell = areas.grey_sums[i];
  // known rises once per cell, on its first step away from kGreySumUnknown. Recording the same
  // layer twice does not count it twice.
  if (cell == kGreySumUnknown && grey_sum != kGreySumUnknown) ++areas.known;
  cell = grey_sum;
  // A sound image has at most 65535 x 65535 pixels, which 32 bits hold.
  if (i < areas.lit_pixels.size())
    areas.lit_pixels[i] = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(lit_pixels, std::numeric_limits<std::uint32_t>::max()));
}

std::size_t mark_unknown_damaged(LayerAreas& areas) {
  std::size_t marked = 0;
  for (std::uint64_t& cell : areas.grey_sums) {
    if (cell != kGreySumUnknown) continue;
    cell = kGreySumDamaged;
    ++marked;
  }
  // Damaged cells join known in the same way that read ones do.
  areas.known += marked;
  return marked;
}

std::uint64_t layer_grey_sum(const AppState& state, std::size_t i) {
  // An index past the stored sums reads as unknown rather than indexing out of range.
  return i < state.areas.grey_sums.size() ? state.areas.grey_sums[i] : kGreySumUnknown;
}

double known_area_mm2(const AppState& state, std::size_t i) {
  const std::uint64_t sum = layer_grey_sum(state, i);
  if (sum == kGreySumUnknown || sum == kGreySumDamaged)
    return std::numeric_limits<double>::quiet_NaN();
  return layer_area_mm2(sum, state.header);
}

std::string area_cell_text(const AppState& state, std::size_t i) {
  // The header is checked first, so a header without a pixel size shows "-" instead of a lasting
  // "...".
  if (!unknown_areas_line(state.header).empty()) return "-";
  const std::uint64_t sum = layer_grey_sum(state, i);
  if (sum == kGreySumUnknown) return "...";
  if (sum == kGreySumDamaged) return "-";
  return format_area(layer_area_mm2(sum, state.header));
}

AreaTotals area_totals(const AppState& state) {
  AreaTotals totals;
  // n takes the smaller of the two lengths, so neither vector is read past its end.
  const std::size_t n = std::min(state.areas.grey_sums.size(), state.layers.size());
  for (std::size_t i = 0; i < n; ++i) {
    const float z = state.layers[i].z;
    const double area = known_area_mm2(state, i);
    // Known layers are passed 1-based (i + 1), which keeps 0 free as the "no known area" mark in
    // AreaTotals.
    if (std::isnan(area)) totals.add_unknown(z);
    else totals.add_known(static_cast<std::int32_t>(i + 1), z, area);
  }
  return totals;
}

std::string area_summary_lines(const AreaTotals& totals) {
  // Not one layer's area is known: there is nothing to add up or compare.
  if (totals.largest_layer() == 0) return "Volumen berechnet: -\nGroesste Flaeche: -\n";
  return "Volumen berechnet: " + format_decimal(static_cast<float>(totals.volume_ml()), 3) +
         " ml\n" + "Groesste Flaeche: " + format_area(totals.largest_area()) + " mm2 (Schicht " +
         std::to_string(totals.largest_layer()) + ")\n";
}

}  // namespace lumaskop
