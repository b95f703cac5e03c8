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
  if (resolution == 0) return std::nullopt;
  const double mm = static_cast<double>(size) / resolution;
  if (!std::isfinite(mm) || !(mm > 0)) return std::nullopt;
  return mm;
}

}  // namespace

std::string_view unknown_areas_line(const SliceHeader& header) {
  // A platform of 0 mm is how slicers write "no size"; it is named as such whatever the
  // resolution says.
  if (header.size_x == 0 || header.size_y == 0)
    return "Flaechen unbekannt: Header ohne Plattformgroesse";
  if (!pixel_size(header.size_x, header.resolution_x) ||
      !pixel_size(header.size_y, header.resolution_y))
    return "Flaechen unbekannt: Header ohne gueltige Pixelgroesse";
  return {};
}

double layer_area_mm2(std::uint64_t grey_sum, const SliceHeader& header) {
  const std::optional<double> x = pixel_size(header.size_x, header.resolution_x);
  const std::optional<double> y = pixel_size(header.size_y, header.resolution_y);
  if (!x || !y) return std::numeric_limits<double>::quiet_NaN();
  return (static_cast<double>(grey_sum) / 255.0) * *x * *y;
}

std::string format_area(double area_mm2) {
  return format_decimal(static_cast<float>(area_mm2), 2);
}

void AreaTotals::step(float z, double area_mm2) {
  volume_mm3_ += area_mm2 * std::max(0.0, static_cast<double>(z) - static_cast<double>(z_before_));
  z_before_ = z;
}

void AreaTotals::add_known(std::int32_t layer, float z, double area_mm2) {
  step(z, area_mm2);
  if (largest_layer_ == 0 || area_mm2 > largest_area_) {
    largest_area_ = area_mm2;
    largest_layer_ = layer;
  }
}

void AreaTotals::add_unknown(float z) {
  step(z, 0);
  ++unknown_;
}

std::string area_summary_lines(const AreaTotals& totals) {
  // Not one layer's area is known: there is nothing to add up or compare.
  if (totals.largest_layer() == 0) return "Volumen berechnet: -\nGroesste Flaeche: -\n";
  return "Volumen berechnet: " + format_decimal(static_cast<float>(totals.volume_ml()), 3) + " ml\n" +
         "Groesste Flaeche: " + format_area(totals.largest_area()) + " mm2 (Schicht " +
         std::to_string(totals.largest_layer()) + ")\n";
}

}  // namespace lumaskop
