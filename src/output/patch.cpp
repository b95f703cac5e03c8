#include "output/patch.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numeric>

namespace lumaskop {
namespace {

// Fields at most this far apart are read in one block: skipping a few kilobytes inside one
// read costs less than another call.
constexpr std::int64_t kMaxGap = 4096;
// Upper bound of one block read.
constexpr std::int64_t kMaxBlock = 1 << 20;

std::array<std::byte, 4> f32_bytes(float v) {
  std::array<std::byte, 4> b{};
  store_f32_be(v, b.data());
  return b;
}

std::array<std::byte, 4> i32_bytes(std::int32_t v) {
  std::array<std::byte, 4> b{};
  store_u32_be(static_cast<std::uint32_t>(v), b.data());
  return b;
}

std::array<std::byte, 4> i16_bytes(std::int16_t v) {
  auto u = static_cast<std::uint16_t>(v);
  return {std::byte(u >> 8), std::byte(u & 0xFF), std::byte{0}, std::byte{0}};
}

PatchField field(std::int64_t pos, std::array<std::byte, 4> old_bytes,
                 std::array<std::byte, 4> new_bytes, std::uint8_t size) {
  return PatchField{pos, old_bytes, new_bytes, size};
}

std::int64_t field_end(const PatchField& f) { return f.pos + f.size; }

// The plan's field indices ordered by file position (ties in plan order).
std::vector<std::size_t> order_by_position(const std::vector<PatchField>& fields) {
  std::vector<std::size_t> order(fields.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  auto by_pos = [&](std::size_t a, std::size_t b) { return fields[a].pos < fields[b].pos; };
  // Layer fields come in file order already; only the header fields are out of place.
  if (!std::is_sorted(order.begin(), order.end(), by_pos)) {
    std::stable_sort(order.begin(), order.end(), by_pos);
  }
  return order;
}

// Sets own_bytes and shares_bytes. Fields overlap only in damaged files; each group of
// overlapping fields is settled on its own: going from the last written field back, a
// byte belongs to the first field met that covers it.
void mark_shared_bytes(std::vector<PatchField>& fields, const std::vector<std::size_t>& order) {
  for (std::size_t first = 0; first < order.size();) {
    std::size_t last = first + 1;
    std::int64_t end = field_end(fields[order[first]]);
    while (last < order.size() && fields[order[last]].pos < end) {
      end = std::max(end, field_end(fields[order[last]]));
      ++last;
    }
    if (last - first > 1) {
      std::vector<std::size_t> group(order.begin() + static_cast<std::ptrdiff_t>(first),
                                     order.begin() + static_cast<std::ptrdiff_t>(last));
      std::sort(group.rbegin(), group.rend());
      const std::int64_t begin = fields[order[first]].pos;
      std::vector<bool> claimed(static_cast<std::size_t>(end - begin), false);
      for (std::size_t k : group) {
        PatchField& f = fields[k];
        f.shares_bytes = true;
        f.own_bytes = 0;
        for (int i = 0; i < f.size; ++i) {
          const auto at = static_cast<std::size_t>(f.pos + i - begin);
          if (claimed[at]) continue;
          claimed[at] = true;
          f.own_bytes = static_cast<std::uint8_t>(f.own_bytes | (1u << i));
        }
      }
    }
    first = last;
  }
}

}  // namespace

double round_half_away(double delta) {
  if (std::isnan(delta)) return 0;
  // Exactly this formula, in double: for delta just below a half, delta + 0.5 may round up
  // to the next whole number, and the result then differs from std::round.
  return delta > 0 ? std::floor(delta + 0.5) : std::ceil(delta - 0.5);
}

float sum_f32(std::span<const float> values) {
  float sum = 0;
  for (float v : values) sum += v;
  return sum;
}

float sum_exposures(const LayerTable& layers) {
  float sum = 0;
  for (const LayerInfo& l : layers) sum += l.exposure;
  return sum;
}

std::size_t bottom_index(std::int32_t bottom_layer_count, std::size_t n) {
  std::int64_t b = std::int64_t{bottom_layer_count} - 1;
  if (b < 0) b = 0;
  if (n > 0 && static_cast<std::uint64_t>(b) > n - 1) b = static_cast<std::int64_t>(n - 1);
  return static_cast<std::size_t>(b);
}

std::int32_t patched_print_time(std::int32_t print_time, float sum_new, float sum_old) {
  double r = round_half_away(double{sum_new} - double{sum_old});
  // Exact while it matters: both terms are whole numbers, and beyond 2^53 the clamp decides.
  double t = static_cast<double>(print_time) + r;
  if (!(t > 0)) return 0;
  if (t >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(t);
}

PatchPlan make_patch_plan(const LayerTable& layers, std::span<const float> preview,
                          const SliceHeader& header, const HeaderFieldPositions& positions) {
  const std::size_t n = layers.size();
  PatchPlan plan;
  plan.fields.reserve(n + 5);
  for (std::size_t i = 0; i < n; ++i) {
    plan.fields.push_back(
        field(layers[i].exposure_pos, f32_bytes(layers[i].exposure), f32_bytes(preview[i]), 4));
  }

  PatchedHeader& h = plan.header;
  h.bottom_exposure = preview[bottom_index(header.bottom_layer_count, n)];
  h.normal_exposure = preview[n - 1];
  h.print_time = patched_print_time(header.print_time, sum_f32(preview), sum_exposures(layers));
  h.transition_layer_count = 0;
  h.advance_mode = 1;

  plan.fields.push_back(field(positions.bottom_exposure_pos, f32_bytes(header.bottom_exposure),
                              f32_bytes(h.bottom_exposure), 4));
  plan.fields.push_back(field(positions.normal_exposure_pos, f32_bytes(header.normal_exposure),
                              f32_bytes(h.normal_exposure), 4));
  plan.fields.push_back(field(positions.print_time_pos, i32_bytes(header.print_time),
                              i32_bytes(h.print_time), 4));
  plan.fields.push_back(field(positions.transition_layer_count_pos,
                              i16_bytes(header.transition_layer_count),
                              i16_bytes(h.transition_layer_count), 2));
  plan.fields.push_back(field(positions.advance_mode_pos, {std::byte{header.advance_mode}},
                              {std::byte{h.advance_mode}}, 1));
  plan.by_position = order_by_position(plan.fields);
  mark_shared_bytes(plan.fields, plan.by_position);
  return plan;
}

bool plan_fits(const PatchPlan& plan, std::int64_t file_size) {
  return std::all_of(plan.fields.begin(), plan.fields.end(), [&](const PatchField& f) {
    return f.pos >= 0 && f.pos <= file_size - f.size;
  });
}

FieldCheck check_fields(platform::File& file, const PatchPlan& plan) {
  const std::vector<PatchField>& fields = plan.fields;
  const std::vector<std::size_t>& order = plan.by_position;

  std::vector<std::byte> buf;
  for (std::size_t k = 0; k < order.size();) {
    const std::int64_t begin = fields[order[k]].pos;
    std::int64_t end = field_end(fields[order[k]]);
    std::size_t last = k + 1;
    while (last < order.size()) {
      const PatchField& next = fields[order[last]];
      if (next.pos - end > kMaxGap || field_end(next) - begin > kMaxBlock) break;
      end = std::max(end, field_end(next));
      ++last;
    }

    if (begin < 0) return {platform::kNoError, false};
    buf.resize(static_cast<std::size_t>(end - begin));
    platform::Result<std::size_t> got = file.read_at(begin, buf);
    if (!got) return {got.error().code, false};
    for (std::size_t j = k; j < last; ++j) {
      const PatchField& f = fields[order[j]];
      const auto offset = static_cast<std::size_t>(f.pos - begin);
      if (offset + f.size > got.value()) return {platform::kNoError, false};
      for (int i = 0; i < f.size; ++i) {
        if ((f.own_bytes >> i & 1u) && buf[offset + static_cast<std::size_t>(i)] != f.old_bytes[static_cast<std::size_t>(i)]) {
          return {platform::kNoError, false};
        }
      }
    }
    k = last;
  }
  return {platform::kNoError, true};
}

int restore_fields(platform::File& file, const PatchPlan& plan, std::size_t count) {
  int first_error = platform::kNoError;
  // In plan order, so that where fields share bytes the last one's old value ends up there,
  // which is what the file held before.
  for (std::size_t k = 0; k < plan.fields.size(); ++k) {
    const PatchField& f = plan.fields[k];
    if (k >= count && !f.shares_bytes) continue;
    int code = file.write_at(f.pos, std::span(f.old_bytes.data(), f.size));
    if (code != platform::kNoError && first_error == platform::kNoError) first_error = code;
  }
  int code = file.sync();
  return first_error != platform::kNoError ? first_error : code;
}

PatchResult apply_patch(platform::File& file, const PatchPlan& plan) {
  if (!plan_fits(plan, file.size())) return {PatchStatus::changed};
  FieldCheck check = check_fields(file, plan);
  if (check.code != platform::kNoError) return {PatchStatus::read_failed, check.code};
  if (!check.matches) return {PatchStatus::changed};

  for (std::size_t k = 0; k < plan.fields.size(); ++k) {
    const PatchField& f = plan.fields[k];
    int code = file.write_at(f.pos, std::span(f.new_bytes.data(), f.size));
    if (code != platform::kNoError) {
      // The failed write may have changed part of its field, so it is put back as well.
      bool restored = restore_fields(file, plan, k + 1) == platform::kNoError;
      return {PatchStatus::write_failed, code, restored};
    }
  }
  if (int code = file.sync(); code != platform::kNoError) {
    bool restored = restore_fields(file, plan, plan.fields.size()) == platform::kNoError;
    return {PatchStatus::write_failed, code, restored};
  }
  return {PatchStatus::written};
}

PatchResult patch_file(const std::string& path, const PatchPlan& plan) {
  platform::Result<platform::File> opened = platform::open_exclusive_update(path);
  if (!opened) return {PatchStatus::open_failed, opened.error().code};
  platform::File& file = opened.value();

  PatchResult result = apply_patch(file, plan);
  int close_code = file.close();
  if (result.status != PatchStatus::written || close_code == platform::kNoError) return result;

  // The data was flushed, but a failed close is not a success: put the old bytes back
  // through a new handle.
  result = {PatchStatus::write_failed, close_code, false};
  platform::Result<platform::File> again = platform::open_exclusive_update(path);
  if (!again || !plan_fits(plan, again.value().size())) return result;
  result.restored = restore_fields(again.value(), plan, plan.fields.size()) == platform::kNoError &&
                    again.value().close() == platform::kNoError;
  return result;
}

}  // namespace lumaskop
