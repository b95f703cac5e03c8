/*
 * Decides which differences between two jobs a patch could have made, and turns those into a patch
 * plan that writes the backup's bytes over the file's. first_foreign_difference returns the
 * lowest-offset difference outside that set. restore_plan relies on there being none: it trims
 * each writable difference to its differing bytes, splits the result into header and record
 * fields, and builds a position order when the records do not follow the header.
 */
#include "output/restore.h"

#include <algorithm>

namespace lumaskop {

bool patch_writable(const Difference& d) {
  if (d.kind == DiffKind::header_value) return true;
  return d.kind == DiffKind::layer_field && writable_layer_item(d.item);
}

std::optional<Difference> first_foreign_difference(const std::vector<Difference>& differences) {
  std::optional<Difference> first;
  for (const Difference& d : differences) {
    if (patch_writable(d)) continue;
    if (!first || d.offset < first->offset) first = d;
  }
  return first;
}

PatchPlan restore_plan(const std::vector<Difference>& differences) {
  PatchPlan plan;
  for (const Difference& d : differences) {
    if (!patch_writable(d)) continue;
    // Only the bytes from the first differing one to the last are written.
    int first = 0;
    // For example, with size 4, a = 01 02 03 04 and b = 01 09 03 04, both loops stop at index 1,
    // so one byte is written at pos_b + 1; if no byte differs, the last byte alone remains.
    int last = d.size - 1;
    while (first < last &&
           d.a[static_cast<std::size_t>(first)] == d.b[static_cast<std::size_t>(first)])
      ++first;
    while (last > first &&
           d.a[static_cast<std::size_t>(last)] == d.b[static_cast<std::size_t>(last)])
      --last;
    PatchField f;
    f.pos = d.pos_b + first;
    f.size = static_cast<std::uint8_t>(last - first + 1);
    // One bit per byte of the field, for example 0b111 for a 3-byte field.
    f.own_bytes = static_cast<std::uint8_t>((1u << f.size) - 1);
    for (int i = 0; i < f.size; ++i) {
      f.old_bytes[static_cast<std::size_t>(i)] = d.b[static_cast<std::size_t>(first + i)];
      f.new_bytes[static_cast<std::size_t>(i)] = d.a[static_cast<std::size_t>(first + i)];
    }
    (d.kind == DiffKind::header_value ? plan.header_fields : plan.record_fields).push_back(f);
  }
  // The header fields in file order; the record fields come in it already.
  std::sort(plan.header_fields.begin(), plan.header_fields.end(),
            [](const PatchField& x, const PatchField& y) { return x.pos < y.pos; });
  plan.header_by_position.resize(plan.header_fields.size());
  for (std::size_t j = 0; j < plan.header_by_position.size(); ++j) plan.header_by_position[j] = j;
  // Fields that are out of order or lie on the header (a damaged file) take the general order.
  std::int64_t previous = plan.header_fields.empty() ? 0 : plan.header_fields.back().pos + 4;
  bool ordered = true;
  for (const PatchField& f : plan.record_fields) {
    ordered = ordered && f.pos >= previous;
    previous = f.pos + f.size;
  }
  if (!ordered) {
    // Indexes over every field of the plan; the stable sort keeps equal positions in their index
    // order.
    plan.by_position.resize(plan.size());
    for (std::size_t k = 0; k < plan.size(); ++k) plan.by_position[k] = k;
    std::stable_sort(
        plan.by_position.begin(), plan.by_position.end(),
        [&](std::size_t x, std::size_t y) { return plan.field(x).pos < plan.field(y).pos; });
  }
  return plan;
}

}  // namespace lumaskop
