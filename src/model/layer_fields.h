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
#include "slice/slice.h"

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

// How a change of a field's values moves the header's print time.
enum class PrintTimeRule {
  none,       // not at all: the print time is not written
  sum,        // by the change of the values' float sum (times)
  move_time,  // by the change of the time the moves take over their distances (speeds)
};

// One per-layer field: where it lies, how its header values follow a write, and its words.
struct LayerFieldInfo {
  LayerField field = LayerField::exposure;
  std::string_view cli_name;
  std::string_view label;           // list column titles, the selector, the command line's titles
  std::int64_t record_offset = 0;   // inside a layer record
  std::uint8_t size = 4;            // 4: f32, 2: u16
  std::int64_t header_bottom = -1;  // the header's value for the bottom layers, -1: none
  std::int64_t header_normal = -1;  // the header's value for the other layers
  FieldKind kind = FieldKind::time;
  // Speeds: the record offset of the distance the move covers at that speed, else -1.
  std::int64_t distance_offset = -1;
  // The delay mode in which the printer uses the field, -1: in both.
  int delay_mode = -1;
  PrintTimeRule print_time = PrintTimeRule::none;
  // A write of the field sets the header's transition layer count to 0: the printer would
  // otherwise compute the values of those layers itself.
  bool resets_transitions = false;
};

inline constexpr std::array<LayerFieldInfo, kLayerFieldCount> kLayerFields = {{
    {.field = LayerField::exposure,
     .cli_name = "exposure",
     .label = "Belichtung (s)",
     .record_offset = goo::kLayerExposure,
     .header_bottom = goo::kBottomExposure,
     .header_normal = goo::kExposure,
     .kind = FieldKind::time,
     .print_time = PrintTimeRule::sum,
     .resets_transitions = true},
    {.field = LayerField::off_time,
     .cli_name = "off-time",
     .label = "Licht aus (s)",
     .record_offset = goo::kLayerOffTime,
     .header_normal = goo::kOffTime,
     .kind = FieldKind::time,
     .delay_mode = 0,
     .print_time = PrintTimeRule::sum},
    {.field = LayerField::wait_before_lift,
     .cli_name = "wait-before-lift",
     .label = "Warten vor Anheben (s)",
     .record_offset = goo::kLayerWaitBeforeLift,
     .header_bottom = goo::kBottomWaitBeforeLift,
     .header_normal = goo::kWaitBeforeLift,
     .kind = FieldKind::time,
     .delay_mode = 1,
     .print_time = PrintTimeRule::sum},
    {.field = LayerField::wait_after_lift,
     .cli_name = "wait-after-lift",
     .label = "Warten nach Anheben (s)",
     .record_offset = goo::kLayerWaitAfterLift,
     .header_bottom = goo::kBottomWaitAfterLift,
     .header_normal = goo::kWaitAfterLift,
     .kind = FieldKind::time,
     .delay_mode = 1,
     .print_time = PrintTimeRule::sum},
    {.field = LayerField::wait_after_retract,
     .cli_name = "wait-after-retract",
     .label = "Warten nach Absenken (s)",
     .record_offset = goo::kLayerWaitAfterRetract,
     .header_bottom = goo::kBottomWaitAfterRetract,
     .header_normal = goo::kWaitAfterRetract,
     .kind = FieldKind::time,
     .delay_mode = 1,
     .print_time = PrintTimeRule::sum},
    {.field = LayerField::lift_speed,
     .cli_name = "lift-speed",
     .label = "Hubgeschwindigkeit (mm/min)",
     .record_offset = goo::kLayerLiftSpeed,
     .header_bottom = goo::kBottomLiftSpeed,
     .header_normal = goo::kLiftSpeed,
     .kind = FieldKind::speed,
     .distance_offset = goo::kLayerLiftDistance,
     .print_time = PrintTimeRule::move_time},
    {.field = LayerField::lift_speed_2,
     .cli_name = "lift-speed-2",
     .label = "Hubgeschwindigkeit 2 (mm/min)",
     .record_offset = goo::kLayerLift2Speed,
     .header_bottom = goo::kBottomLift2Speed,
     .header_normal = goo::kLift2Speed,
     .kind = FieldKind::speed,
     .distance_offset = goo::kLayerLift2Distance,
     .print_time = PrintTimeRule::move_time},
    {.field = LayerField::retract_speed,
     .cli_name = "retract-speed",
     .label = "Absenkgeschwindigkeit (mm/min)",
     .record_offset = goo::kLayerRetractSpeed,
     .header_bottom = goo::kBottomRetractSpeed,
     .header_normal = goo::kRetractSpeed,
     .kind = FieldKind::speed,
     .distance_offset = goo::kLayerRetractDistance,
     .print_time = PrintTimeRule::move_time},
    {.field = LayerField::retract_speed_2,
     .cli_name = "retract-speed-2",
     .label = "Absenkgeschwindigkeit 2 (mm/min)",
     .record_offset = goo::kLayerRetract2Speed,
     .header_bottom = goo::kBottomRetract2Speed,
     .header_normal = goo::kRetract2Speed,
     .kind = FieldKind::speed,
     .distance_offset = goo::kLayerRetract2Distance,
     .print_time = PrintTimeRule::move_time},
    {.field = LayerField::pwm,
     .cli_name = "pwm",
     .label = "Licht-PWM",
     .record_offset = goo::kLayerPwm,
     .size = 2,
     .header_bottom = goo::kBottomPwm,
     .header_normal = goo::kPwm,
     .kind = FieldKind::pwm},
    {.field = LayerField::lift_distance,
     .cli_name = "lift-distance",
     .label = "Hubweg (mm)",
     .record_offset = goo::kLayerLiftDistance,
     .header_bottom = goo::kBottomLiftDistance,
     .header_normal = goo::kLiftDistance,
     .kind = FieldKind::distance},
    {.field = LayerField::lift_distance_2,
     .cli_name = "lift-distance-2",
     .label = "Hubweg 2 (mm)",
     .record_offset = goo::kLayerLift2Distance,
     .header_bottom = goo::kBottomLift2Distance,
     .header_normal = goo::kLift2Distance,
     .kind = FieldKind::distance},
    {.field = LayerField::retract_distance,
     .cli_name = "retract-distance",
     .label = "Absenkweg (mm)",
     .record_offset = goo::kLayerRetractDistance,
     .header_bottom = goo::kBottomRetractDistance,
     .header_normal = goo::kRetractDistance,
     .kind = FieldKind::distance},
    {.field = LayerField::retract_distance_2,
     .cli_name = "retract-distance-2",
     .label = "Absenkweg 2 (mm)",
     .record_offset = goo::kLayerRetract2Distance,
     .header_bottom = goo::kBottomRetract2Distance,
     .header_normal = goo::kRetract2Distance,
     .kind = FieldKind::distance},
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

// Sets the copies of field that a layer record or a list row keeps besides the chosen column
// (the layer table's exposure, the off-time and PWM columns) to a value the file now holds
// (a PWM value already rounded).
template <class Record>
void mirror_written(Record& r, LayerField field, float stored) {
  switch (field) {
    case LayerField::exposure:
      if constexpr (requires { r.exposure; }) r.exposure = stored;
      break;
    case LayerField::off_time: r.off_time = stored; break;
    case LayerField::pwm: r.pwm = static_cast<std::int16_t>(stored); break;
    default: break;
  }
}

// Sets the header's own copies of field's values (exposure, PWM) to what the file now holds.
inline void mirror_written_header(SliceHeader& h, LayerField field, float bottom, float normal) {
  if (field == LayerField::exposure) {
    h.bottom_exposure = bottom;
    h.normal_exposure = normal;
  } else if (field == LayerField::pwm) {
    h.bottom_light_pwm = static_cast<std::int16_t>(bottom);
    h.normal_light_pwm = static_cast<std::int16_t>(normal);
  }
}

}  // namespace lumaskop
