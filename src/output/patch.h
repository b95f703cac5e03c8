#pragma once
// Writing new per-layer values of one or more fields and the matching header values into a
// slice file in place. The plan holds every field's position with its old and new bytes, so the
// file can be checked against what was loaded before anything is written, and put back afterwards
// if a write fails.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/progress.h"
#include "model/layer_fields.h"
#include "platform/file.h"
#include "slice/slice.h"

namespace lumaskop {

// One field the patch writes: `size` bytes at `pos`.
struct PatchField {
  std::int64_t pos = 0;
  std::array<std::byte, 4> old_bytes{};  // the bytes as loaded
  std::array<std::byte, 4> new_bytes{};  // the bytes to write
  std::uint8_t size = 4;
  // Bit i set: byte i holds this field's value in the file. It is clear where a later field
  // of the plan writes the same byte (a damaged file can make fields overlap); the file then
  // holds the later field's value there.
  std::uint8_t own_bytes = 0x0F;
};

// A field a plan writes into every layer: the field, its place in the layer record from the
// layer's exposure (the record position the open found) and its size (4: f32, 2: u16), its
// stored and its new values (one per layer, which must outlive the plan unchanged), and the
// header values it gets.
struct PatchColumn {
  LayerField field = LayerField::exposure;
  std::int64_t offset = 0;
  std::uint8_t size = 4;
  std::span<const float> old_values;
  std::span<const float> new_values;
  float bottom = 0;  // the field's new bottom value, written where the header has one
  float normal = 0;  // the field's new other (or only) header value
};

// The header values a patch sets besides the fields' own: shared by every field of the plan.
struct PatchedHeader {
  std::int32_t print_time = 0;
  bool print_time_written = false;  // some field of the plan moves the print time
  bool transitions_reset = false;   // the transition layer count is set to 0
  std::uint8_t advance_mode = 1;
  std::optional<std::uint8_t> delay_mode;  // written along, if any
};

// The fields a patch writes: every layer's value of every column (fields 0 .. n x m - 1, layer
// by layer, the columns in record order), then the header fields (fields n x m ..): each
// column's bottom and normal value, the print time when a column moves it, the transition
// layer count for the exposure, advance mode and, when set, the delay mode. The layer fields
// are read from the layer table and the columns' values, which must outlive the plan
// unchanged; a plan of a million layers thus costs no copy of them.
struct PatchPlan {
  std::span<const LayerInfo> layers;
  std::vector<PatchColumn> columns;  // by offset in the record
  // Single fields inside layer records, after the columns' fields and in file order: what a
  // plan writes that does not go into every layer (a backup's values put back).
  std::vector<PatchField> record_fields;
  std::vector<PatchField> header_fields;
  PatchedHeader header;
  // Field indices by file position (ties in field order). Left empty in the usual case, where
  // the header fields lie before the layer fields and those come in file order: the order
  // is then the header fields by position, then the layer fields.
  std::vector<std::size_t> by_position;
  std::vector<std::size_t> header_by_position;
  // own_bytes of every field where fields share bytes (damaged files only); empty: none do.
  std::vector<std::uint8_t> own_bytes;

  // Number of layer fields.
  std::size_t layer_field_count() const {
    return layers.size() * columns.size() + record_fields.size();
  }
  // Number of fields.
  std::size_t size() const { return layer_field_count() + header_fields.size(); }
  // Field k.
  PatchField field(std::size_t k) const;
  // The index of the field at place j of the position order.
  std::size_t at_position(std::size_t j) const {
    if (!by_position.empty()) return by_position[j];
    const std::size_t header_count = header_fields.size();
    return j < header_count ? layer_field_count() + header_by_position[j] : j - header_count;
  }
};

// Sets the header values a plan writes (and the header's own copies of its fields' values) to
// what it wrote, leaving every other one as is.
void take_patched_header(const PatchPlan& plan, SliceHeader& header);

// delta rounded to a whole number, halves away from zero, as floor(delta + 0.5) for a
// positive delta and ceil(delta - 0.5) otherwise; NaN gives 0.
double round_half_away(double delta);

// Sum of values as 32-bit floats, in order, starting from zero.
float sum_f32(std::span<const float> values);
// Sum of the layers' exposures as 32-bit floats, in table order.
float sum_exposures(const LayerTable& layers);

// The index of the layer whose new value becomes the field's bottom value: bottom_layer_count
// - 1 kept inside 0 .. n - 1.
std::size_t bottom_index(std::int32_t bottom_layer_count, std::size_t n);

// The print time after a time field's values changed from a total of sum_old to sum_new seconds:
// print_time plus the rounded difference, kept inside 0 .. 2147483647. A NaN difference
// leaves it unchanged.
std::int32_t patched_print_time(std::int32_t print_time, float sum_new, float sum_old);

// The print time after it changed by delta seconds, rounded and kept inside as above.
std::int32_t shifted_print_time(std::int32_t print_time, double delta);

// How many seconds the moves take longer when each layer's speed changes from old_speeds to
// new_speeds (mm/min) over its distance (mm): the sum of d x 60 x (1/new - 1/old) over the
// layers whose old speed is above 0, in double.
double speed_time_delta(std::span<const float> old_speeds, std::span<const float> new_speeds,
                        std::span<const float> distances);

// The whole number a PWM value is written as: rounded, halves away from zero.
double rounded_pwm(float v);

// The value the file holds once v is written into field: a PWM value rounded, any other as is.
float value_as_written(LayerField field, float v);

// The first new value that field may not take, if any: times (the exposure among them) must be
// finite and 0 or more, speeds finite and above 0, PWM values rounded inside 0 .. 255.
// Distances are never written.
std::optional<std::size_t> first_invalid_value(LayerField field, std::span<const float> values);

// A field to write: its stored values as loaded, its new ones, and for a speed the distances
// its moves cover, one per layer (each must outlive the plan unchanged); and its header values
// as loaded (bottom: the only one where the header has none).
struct FieldChange {
  LayerField field = LayerField::exposure;
  std::span<const float> old_values;
  std::span<const float> new_values;
  std::span<const float> distances;
  float header_bottom = 0;
  float header_normal = 0;
};

// The plan that writes each change's new values (times, speeds or PWM values; one per entry of
// layers, at least one entry; the fields distinct) into every layer of the file loaded into
// header and layers, with the header rules of each field's table entry: its bottom value from
// the last bottom layer and its normal value from the last layer, the print time as the field
// moves it (in the order of changes), the transition layer count 0 for the exposure, advance
// mode 1 and, when given, the delay mode.
PatchPlan make_patch_plan(const LayerTable& layers, std::span<const FieldChange> changes,
                          const SliceHeader& header,
                          std::optional<std::uint8_t> delay_mode = std::nullopt);

// make_patch_plan of one change.
PatchPlan make_patch_plan(const LayerTable& layers, const FieldChange& change,
                          const SliceHeader& header,
                          std::optional<std::uint8_t> delay_mode = std::nullopt);

// Whether every byte of every field lies inside a file of file_size bytes and no layer field
// lies on the header (its first kHeaderEnd bytes), where writing it would damage the file.
bool plan_fits(const PatchPlan& plan, std::int64_t file_size);

// How writing a plan into the file ended.
enum class PatchStatus {
  written,       // every field written, flushed to disk and the file closed
  open_failed,   // the file could not be opened for writing (code); nothing written
  replaced,      // the path does not name the loaded file (any more); the file at the path
                 // was not written, and what went into the other file was put back
  read_failed,   // reading the fields back failed (code); nothing written
  changed,       // the file no longer holds the loaded bytes, or is shorter; nothing written
  write_failed,  // a write, the flush or the close failed (code); see restored
  shortened,     // another program cut the file while it was written; see restored
};

struct PatchResult {
  PatchStatus status = PatchStatus::written;
  int code = platform::kNoError;
  // write_failed, shortened: whether every field that may have been touched holds its old
  // bytes again, flushed to disk.
  bool restored = false;
};

// The outcome of comparing the file with the fields' old bytes.
struct FieldCheck {
  int code = platform::kNoError;  // the OS error code of a failed read
  bool matches = false;           // every field holds its old bytes
};

// How many fields a patch checks or writes between two reports to its progress.
inline constexpr std::int64_t kPatchProgressStep = 16384;

// The units of a patch's progress: every field is checked once and written once.
inline std::int64_t patch_work_units(const PatchPlan& plan) {
  return 2 * static_cast<std::int64_t>(plan.size());
}

// Reads every field of plan back from file and compares the bytes it owns with its old
// bytes. Fields that lie close together are read in one block, the others one by one. Tells
// progress the fields checked so far every kPatchProgressStep fields or more.
FieldCheck check_fields(platform::File& file, const PatchPlan& plan,
                        const ProgressFn& progress = {});

// Checks the open file against the plan's old bytes, writes the new bytes, flushes the file
// and checks that it did not get shorter meanwhile. Fields that lie close together are
// written as one block (its bytes between the fields rewritten as just read), layer fields
// before header fields. When a write, the flush or the size check fails, puts the old bytes
// back into every field written so far and flushes again. Does not close file. Tells
// progress the fields checked, then plan.size() plus the fields written, out of
// patch_work_units(plan); its answer is not looked at, and what it throws is dropped, as
// nothing may stop a patch halfway.
PatchResult apply_patch(platform::File& file, const PatchPlan& plan,
                        const ProgressFn& progress = {});

// restore_fields' count for every block of the plan.
inline constexpr std::size_t kAllBlocks = SIZE_MAX;

// Writes the old bytes of the fields in the first `blocks` write blocks back (kAllBlocks: all),
// block by block as apply_patch wrote them, never past the file's present end; every block is
// tried even after a failure. Flushes; returns whether all of it succeeded.
bool restore_fields(platform::File& file, const PatchPlan& plan, std::size_t blocks);

// Opens path for update without sharing and, if it is still the loaded file, applies the
// plan (telling progress as apply_patch does), checks after the flush that path still names
// that file, and closes it. A failed close counts as a failed write: the file is opened
// again and every field put back.
PatchResult patch_file(const std::string& path, const PatchPlan& plan,
                       const platform::FileIdentity& loaded, const ProgressFn& progress = {});

}  // namespace lumaskop
