#include "analysis/areas.h"

#include <algorithm>

#include "common/text.h"

namespace lumaskop {

double layer_area_mm2(std::uint64_t grey_sum, const SliceHeader& header) {
  if (header.resolution_x == 0 || header.resolution_y == 0) return 0;
  return (static_cast<double>(grey_sum) / 255.0) *
         (static_cast<double>(header.size_x) / header.resolution_x) *
         (static_cast<double>(header.size_y) / header.resolution_y);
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
