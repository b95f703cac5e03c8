#pragma once
// The per-layer values a user can show, reshape and write: where each lies in a layer record
// and in the header, what kind of value it is and how it is named on the command line and in
// the window.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "slice/goo_layout.h"

namespace lumaskop {

// The fields in the order of the window's selector.
enum class LayerField : int {
  exposure,
  off_time,
  wait_before_lift,
  wait_after_lift,
  wait_after_retract,
  lift_speed,
  lift_speed_2,
  retract_speed,
  retract_speed_2,
  pwm,
  lift_distance,
  lift_distance_2,
  retract_distance,
  retract_distance_2,
};
inline constexpr std::size_t kLayerFieldCount = 14;

// What a field's values mean, which decides how they are checked, summed and written.
enum class FieldKind { time, speed, pwm, distance };

struct LayerFieldInfo {
  LayerField field = LayerField::exposure;
  std::string_view cli_name;
  std::string_view label;       // list column titles, the selector, the command line's titles
  std::int64_t record_offset = 0;  // inside a layer record
  std::uint8_t size = 4;          // 4: f32, 2: u16
  std::int64_t header_bottom = -1;  // the header's value for the bottom layers, -1: none
  std::int64_t header_normal = -1;  // the header's value for the other layers
  FieldKind kind = FieldKind::time;
  // Speeds: the record offset of the distance the move covers at that speed, else -1.
  std::int64_t distance_offset = -1;
  // The delay mode in which the printer uses the field, -1: in both.
  int delay_mode = -1;
};

inline constexpr std::array<LayerFieldInfo, kLayerFieldCount> kLayerFields = {{
    {LayerField::exposure, "exposure", "Belichtung (s)", goo::kLayerExposure, 4,
     goo::kBottomExposure, goo::kExposure, FieldKind::time},
    {LayerField::off_time, "off-time", "Licht aus (s)", goo::kLayerOffTime, 4, -1, goo::kOffTime,
     FieldKind::time, -1, 0},
    {LayerField::wait_before_lift, "wait-before-lift", "Warten vor Anheben (s)",
     goo::kLayerWaitBeforeLift, 4, goo::kBottomWaitBeforeLift, goo::kWaitBeforeLift,
     FieldKind::time, -1, 1},
    {LayerField::wait_after_lift, "wait-after-lift", "Warten nach Anheben (s)",
     goo::kLayerWaitAfterLift, 4, goo::kBottomWaitAfterLift, goo::kWaitAfterLift,
     FieldKind::time, -1, 1},
    {LayerField::wait_after_retract, "wait-after-retract", "Warten nach Absenken (s)",
     goo::kLayerWaitAfterRetract, 4, goo::kBottomWaitAfterRetract, goo::kWaitAfterRetract,
     FieldKind::time, -1, 1},
    {LayerField::lift_speed, "lift-speed", "Hubgeschwindigkeit (mm/min)", goo::kLayerLiftSpeed, 4,
     goo::kBottomLiftSpeed, goo::kLiftSpeed, FieldKind::speed, goo::kLayerLiftDistance},
    {LayerField::lift_speed_2, "lift-speed-2", "Hubgeschwindigkeit 2 (mm/min)",
     goo::kLayerLift2Speed, 4, goo::kBottomLift2Speed, goo::kLift2Speed, FieldKind::speed,
     goo::kLayerLift2Distance},
    {LayerField::retract_speed, "retract-speed", "Absenkgeschwindigkeit (mm/min)",
     goo::kLayerRetractSpeed, 4, goo::kBottomRetractSpeed, goo::kRetractSpeed, FieldKind::speed,
     goo::kLayerRetractDistance},
    {LayerField::retract_speed_2, "retract-speed-2", "Absenkgeschwindigkeit 2 (mm/min)",
     goo::kLayerRetract2Speed, 4, goo::kBottomRetract2Speed, goo::kRetract2Speed,
     FieldKind::speed, goo::kLayerRetract2Distance},
    {LayerField::pwm, "pwm", "Licht-PWM", goo::kLayerPwm, 2, goo::kBottomPwm, goo::kPwm,
     FieldKind::pwm},
    {LayerField::lift_distance, "lift-distance", "Hubweg (mm)", goo::kLayerLiftDistance, 4,
     goo::kBottomLiftDistance, goo::kLiftDistance, FieldKind::distance},
    {LayerField::lift_distance_2, "lift-distance-2", "Hubweg 2 (mm)", goo::kLayerLift2Distance, 4,
     goo::kBottomLift2Distance, goo::kLift2Distance, FieldKind::distance},
    {LayerField::retract_distance, "retract-distance", "Absenkweg (mm)",
     goo::kLayerRetractDistance, 4, goo::kBottomRetractDistance, goo::kRetractDistance,
     FieldKind::distance},
    {LayerField::retract_distance_2, "retract-distance-2", "Absenkweg 2 (mm)",
     goo::kLayerRetract2Distance, 4, goo::kBottomRetract2Distance, goo::kRetract2Distance,
     FieldKind::distance},
}};

// The table entry of field.
constexpr const LayerFieldInfo& field_info(LayerField field) {
  return kLayerFields[static_cast<std::size_t>(field)];
}

// The field a command-line name stands for, or nullopt.
constexpr std::optional<LayerField> field_by_cli_name(std::string_view name) {
  for (const LayerFieldInfo& f : kLayerFields) {
    if (f.cli_name == name) return f.field;
  }
  return std::nullopt;
}

static_assert([] {
  for (std::size_t i = 0; i < kLayerFieldCount; ++i) {
    if (static_cast<std::size_t>(kLayerFields[i].field) != i) return false;
  }
  return true;
}());

}  // namespace lumaskop
