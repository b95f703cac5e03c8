#include "output/patch.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>

namespace lumaskop {
namespace {

// Fields at most this far apart are read and written as one block: skipping a few kilobytes
// inside one call costs less than another call, and a gap shorter than a page holds no whole
// page, so writing it along makes no page dirty that the fields themselves do not.
constexpr std::int64_t kMaxGap = 4095;
// Upper bound of one block.
constexpr std::int64_t kMaxBlock = 1 << 20;

// The layout whose writers encode the values a patch writes.
constexpr const GooFormat& kPatchFormat = kClassicGoo;

std::array<std::byte, 4> f32_bytes(float v) {
  std::array<std::byte, 4> b{};
  kPatchFormat.put_f32(v, b.data());
  return b;
}

std::array<std::byte, 4> i32_bytes(std::int32_t v) {
  std::array<std::byte, 4> b{};
  kPatchFormat.put_u32(static_cast<std::uint32_t>(v), b.data());
  return b;
}

std::array<std::byte, 4> i16_bytes(std::int16_t v) {
  std::array<std::byte, 4> b{};
  kPatchFormat.put_u16(static_cast<std::uint16_t>(v), b.data());
  return b;
}

std::array<std::byte, 4> u8_bytes(std::uint8_t v) { return {std::byte{v}}; }

// A PWM value as the signed 16-bit number the file holds. A value read from the file
// (-32768 .. 32767) gives back exactly the bytes it was read from, so a plan's old bytes
// match the file; a new value is checked to lie inside 0 .. 255 once rounded before a plan
// is made.
std::array<std::byte, 4> pwm_bytes(float v) {
  const double r = std::clamp(round_half_away(static_cast<double>(v)), -32768.0, 32767.0);
  return i16_bytes(static_cast<std::int16_t>(r));
}

PatchField field(std::int64_t pos, std::array<std::byte, 4> old_bytes,
                 std::array<std::byte, 4> new_bytes, std::uint8_t size) {
  return PatchField{pos, old_bytes, new_bytes, size};
}

// A value of a field of `size` bytes (4: f32, 2: PWM) at pos, from old to now.
PatchField value_field(std::int64_t pos, std::uint8_t size, float old, float now) {
  if (size == 2) return field(pos, pwm_bytes(old), pwm_bytes(now), 2);
  return field(pos, f32_bytes(old), f32_bytes(now), 4);
}

std::int64_t field_end(const PatchField& f) { return f.pos + f.size; }

// Places [first, last) of the position order that are read or written as one block, bytes
// [begin, end).
struct Block {
  std::size_t first = 0;
  std::size_t last = 0;
  std::int64_t begin = 0;
  std::int64_t end = 0;
};

// The block that starts at place `first` of the position order and ends before `limit`.
Block block_at(const PatchPlan& plan, std::size_t first, std::size_t limit) {
  const PatchField f = plan.field(plan.at_position(first));
  Block b{first, first + 1, f.pos, field_end(f)};
  while (b.last < limit) {
    const PatchField next = plan.field(plan.at_position(b.last));
    if (next.pos - b.end > kMaxGap || field_end(next) - b.begin > kMaxBlock) break;
    b.end = std::max(b.end, field_end(next));
    ++b.last;
  }
  return b;
}

// A run of places [first, last) of the position order.
struct Run {
  std::size_t first = 0;
  std::size_t last = 0;
};

// The two runs of the position order that are written one after the other: the layer fields,
// then the header fields, so that the header only says "take the per-layer times" once they
// are all in place. Valid for plans that plan_fits accepts: there every header field lies
// before every layer field, so the header fields lead the position order.
std::array<Run, 2> write_runs(const PatchPlan& plan) {
  const std::size_t header_count = plan.header_fields.size();
  return {Run{header_count, plan.size()}, Run{0, header_count}};
}

// Which bytes a block write puts into the fields.
enum class Side { old_bytes, new_bytes };

struct BlockWrite {
  int code = platform::kNoError;  // the OS error code of a failed read or write
  bool short_read = false;        // the file ended inside the block: it got shorter
  bool failed() const { return code != platform::kNoError || short_read; }
};

// Writes the bytes that the block's fields own, from one side, into the block's current
// contents and the block back with one write. The block is cut at file_end, so the write
// never makes the file longer than that. A single field needs no read.
BlockWrite write_block(platform::File& file, const PatchPlan& plan, const Block& b, Side side,
                       std::int64_t file_end, std::vector<std::byte>& buf) {
  const std::int64_t end = std::min(b.end, file_end);
  if (end <= b.begin) return {};
  buf.resize(static_cast<std::size_t>(end - b.begin));
  if (b.last - b.first > 1 || end < b.end) {
    platform::Result<std::size_t> got = file.read_at(b.begin, buf);
    if (!got) return {got.error().code, false};
    if (got.value() < buf.size()) return {platform::kNoError, true};
  }
  for (std::size_t j = b.first; j < b.last; ++j) {
    const PatchField f = plan.field(plan.at_position(j));
    const auto& bytes = side == Side::new_bytes ? f.new_bytes : f.old_bytes;
    const auto offset = static_cast<std::size_t>(f.pos - b.begin);
    for (std::size_t i = 0; i < f.size && offset + i < buf.size(); ++i) {
      if (f.own_bytes >> i & 1u) buf[offset + i] = bytes[i];
    }
  }
  return {file.write_at(b.begin, buf), false};
}

// Tells progress base + done once done has grown by kPatchProgressStep since it was last told.
class ProgressTicker {
 public:
  ProgressTicker(const ProgressFn& progress, std::int64_t base)
      : progress_(progress), base_(base) {}
  void advance(std::size_t fields) {
    done_ += static_cast<std::int64_t>(fields);
    if (!progress_ || done_ - told_ < kPatchProgressStep) return;
    told_ = done_;
    try {
      (void)progress_(base_ + done_);
    } catch (...) {
      // The display of the progress failed (out of memory); the patch must not stop halfway
      // for it.
    }
  }

 private:
  const ProgressFn& progress_;
  std::int64_t base_ = 0;
  std::int64_t done_ = 0;
  std::int64_t told_ = 0;
};

// A buffer with room for any block, taken before the first write: once the file is being
// changed, neither the writes nor putting the old bytes back may fail for want of memory.
std::vector<std::byte> block_buffer() {
  std::vector<std::byte> buf;
  buf.reserve(static_cast<std::size_t>(kMaxBlock));  // no block is longer (block_at)
  return buf;
}

// Writes one side of the first `limit` blocks in write order, each cut at file_end. Stops at
// the first failed block unless keep_going; returns the first failure. `tried` counts the
// blocks written or tried; ticker learns the fields written. buf: from block_buffer().
BlockWrite write_blocks(platform::File& file, const PatchPlan& plan, Side side,
                        std::int64_t file_end, std::size_t limit, bool keep_going,
                        std::size_t& tried, std::vector<std::byte>& buf,
                        ProgressTicker* ticker = nullptr) {
  BlockWrite first_failure;
  tried = 0;
  for (const Run& run : write_runs(plan)) {
    for (std::size_t j = run.first; j < run.last && tried < limit;) {
      const Block b = block_at(plan, j, run.last);
      ++tried;
      BlockWrite w = write_block(file, plan, b, side, file_end, buf);
      if (w.failed() && !first_failure.failed()) first_failure = w;
      if (w.failed() && !keep_going) return w;
      if (ticker != nullptr) ticker->advance(b.last - b.first);
      j = b.last;
    }
  }
  return first_failure;
}

// Sets the plan's position order: kept implicit when the header fields lie before the layer
// fields and those come in file order, else every field index sorted by position.
void order_by_position(PatchPlan& plan) {
  auto pos = [&](std::size_t k) { return plan.field(k).pos; };
  auto by_pos = [&](std::size_t a, std::size_t b) { return pos(a) < pos(b); };
  const std::size_t n = plan.layer_field_count();
  const std::size_t count = plan.header_fields.size();
  std::vector<std::size_t> header(count);
  std::iota(header.begin(), header.end(), n);
  std::stable_sort(header.begin(), header.end(), by_pos);
  plan.header_by_position.resize(count);
  for (std::size_t j = 0; j < count; ++j) plan.header_by_position[j] = header[j] - n;

  std::int64_t header_end = 0;
  for (const PatchField& f : plan.header_fields) header_end = std::max(header_end, field_end(f));
  bool implicit = header_end <= pos(0);
  for (std::size_t k = 1; k < n && implicit; ++k) implicit = pos(k - 1) <= pos(k);
  if (implicit) return;
  // Only a damaged file gets here: layers that go back and forth, or lie on the header.
  plan.by_position.resize(plan.size());
  std::iota(plan.by_position.begin(), plan.by_position.end(), std::size_t{0});
  std::stable_sort(plan.by_position.begin(), plan.by_position.end(), by_pos);
}

// Sets own_bytes. Fields overlap only in damaged files; each group of overlapping fields is
// settled on its own: going from the last written field back, a byte belongs to the first
// field met that covers it.
void mark_shared_bytes(PatchPlan& plan) {
  const std::size_t count = plan.size();
  for (std::size_t first = 0; first < count;) {
    std::size_t last = first + 1;
    std::int64_t end = field_end(plan.field(plan.at_position(first)));
    while (last < count && plan.field(plan.at_position(last)).pos < end) {
      end = std::max(end, field_end(plan.field(plan.at_position(last))));
      ++last;
    }
    if (last - first > 1) {
      if (plan.own_bytes.empty()) plan.own_bytes.assign(count, 0x0F);
      std::vector<std::size_t> group;
      for (std::size_t j = first; j < last; ++j) group.push_back(plan.at_position(j));
      std::sort(group.rbegin(), group.rend());
      const std::int64_t begin = plan.field(plan.at_position(first)).pos;
      std::vector<bool> claimed(static_cast<std::size_t>(end - begin), false);
      for (std::size_t k : group) {
        const PatchField f = plan.field(k);
        std::uint8_t own = 0;
        for (int i = 0; i < f.size; ++i) {
          const auto at = static_cast<std::size_t>(f.pos + i - begin);
          if (claimed[at]) continue;
          claimed[at] = true;
          own = static_cast<std::uint8_t>(own | (1u << i));
        }
        plan.own_bytes[k] = own;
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
  return shifted_print_time(print_time, double{sum_new} - double{sum_old});
}

std::int32_t shifted_print_time(std::int32_t print_time, double delta) {
  double r = round_half_away(delta);
  // Exact while it matters: both terms are whole numbers, and beyond 2^53 the clamp decides.
  double t = static_cast<double>(print_time) + r;
  if (!(t > 0)) return 0;
  if (t >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(t);
}

PatchField PatchPlan::field(std::size_t k) const {
  PatchField f;
  const std::size_t column_fields = layers.size() * columns.size();
  if (k < column_fields) {
    // One column is the usual plan: no division per field for it.
    const std::size_t m = columns.size();
    const std::size_t i = m == 1 ? k : k / m;
    const PatchColumn& c = columns[m == 1 ? 0 : k % m];
    f = value_field(layers[i].exposure_pos + c.offset, c.size, c.old_values[i], c.new_values[i]);
  } else if (k < layer_field_count()) {
    f = record_fields[k - column_fields];
  } else {
    f = header_fields[k - layer_field_count()];
  }
  if (!own_bytes.empty()) f.own_bytes = own_bytes[k];
  return f;
}

double speed_time_delta(std::span<const float> old_speeds, std::span<const float> new_speeds,
                        std::span<const float> distances) {
  const std::size_t n = std::min({old_speeds.size(), new_speeds.size(), distances.size()});
  double delta = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double old_speed = old_speeds[i];
    if (!(old_speed > 0)) continue;
    delta += static_cast<double>(distances[i]) * 60.0 *
             (1.0 / static_cast<double>(new_speeds[i]) - 1.0 / old_speed);
  }
  return delta;
}

double rounded_pwm(float v) { return round_half_away(static_cast<double>(v)); }

float value_as_written(LayerField field, float v) {
  return field_info(field).kind == FieldKind::pwm ? static_cast<float>(rounded_pwm(v)) : v;
}

std::optional<std::size_t> first_invalid_value(LayerField field, std::span<const float> values) {
  const FieldKind kind = field_info(field).kind;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const float v = values[i];
    bool ok = std::isfinite(v);
    if (kind == FieldKind::time) ok = ok && v >= 0;
    if (kind == FieldKind::speed) ok = ok && v > 0;
    if (kind == FieldKind::pwm) ok = ok && rounded_pwm(v) >= 0 && rounded_pwm(v) <= 255;
    if (kind == FieldKind::distance) ok = false;
    if (!ok) return i;
  }
  return std::nullopt;
}

namespace {

// The print time after change moved it from print_time, by the field's rule.
std::int32_t moved_print_time(std::int32_t print_time, const FieldChange& change) {
  switch (field_info(change.field).print_time) {
    case PrintTimeRule::sum:
      return patched_print_time(print_time, sum_f32(change.new_values), sum_f32(change.old_values));
    case PrintTimeRule::move_time:
      return shifted_print_time(
          print_time, speed_time_delta(change.old_values, change.new_values, change.distances));
    case PrintTimeRule::none: break;
  }
  return print_time;
}

}  // namespace

PatchPlan make_patch_plan(const LayerTable& layers, std::span<const FieldChange> changes,
                          const SliceHeader& header, std::optional<std::uint8_t> delay_mode) {
  const std::size_t n = layers.size();
  const std::size_t bottom = bottom_index(header.bottom_layer_count, n);
  PatchPlan plan;
  plan.layers = layers;
  PatchedHeader& h = plan.header;
  h.print_time = header.print_time;
  h.advance_mode = 1;
  h.delay_mode = delay_mode;
  plan.columns.reserve(changes.size());
  for (const FieldChange& change : changes) {
    const LayerFieldInfo& info = field_info(change.field);
    PatchColumn c{change.field,
                  info.record_offset - goo::kLayerExposure,
                  info.size,
                  change.old_values.first(n),
                  change.new_values.first(n),
                  change.new_values[bottom],
                  change.new_values[n - 1]};
    if (info.header_bottom >= 0) {
      plan.header_fields.push_back(
          value_field(info.header_bottom, info.size, change.header_bottom, c.bottom));
    }
    plan.header_fields.push_back(
        value_field(info.header_normal, info.size, change.header_normal, c.normal));
    h.print_time = moved_print_time(h.print_time, change);
    h.print_time_written = h.print_time_written || info.print_time != PrintTimeRule::none;
    h.transitions_reset = h.transitions_reset || info.resets_transitions;
    plan.columns.push_back(c);
  }
  std::stable_sort(plan.columns.begin(), plan.columns.end(),
                   [](const PatchColumn& a, const PatchColumn& b) { return a.offset < b.offset; });
  if (h.print_time_written) {
    plan.header_fields.push_back(
        field(goo::kPrintTime, i32_bytes(header.print_time), i32_bytes(h.print_time), 4));
  }
  if (h.transitions_reset) {
    plan.header_fields.push_back(
        field(goo::kTransitionLayers, i16_bytes(header.transition_layer_count), i16_bytes(0), 2));
  }
  plan.header_fields.push_back(
      field(goo::kAdvanceMode, u8_bytes(header.advance_mode), u8_bytes(h.advance_mode), 1));
  if (delay_mode) {
    plan.header_fields.push_back(
        field(goo::kDelayMode, u8_bytes(static_cast<std::uint8_t>(header.dynamic_exposure_delay)),
              u8_bytes(*delay_mode), 1));
  }
  order_by_position(plan);
  mark_shared_bytes(plan);
  return plan;
}

PatchPlan make_patch_plan(const LayerTable& layers, const FieldChange& change,
                          const SliceHeader& header, std::optional<std::uint8_t> delay_mode) {
  return make_patch_plan(layers, std::span(&change, 1), header, delay_mode);
}

void take_patched_header(const PatchPlan& plan, SliceHeader& header) {
  const PatchedHeader& h = plan.header;
  if (h.print_time_written) header.print_time = h.print_time;
  if (h.transitions_reset) header.transition_layer_count = 0;
  header.advance_mode = h.advance_mode;
  if (h.delay_mode) header.dynamic_exposure_delay = static_cast<std::int8_t>(*h.delay_mode);
  for (const PatchColumn& c : plan.columns) {
    mirror_written_header(header, c.field, value_as_written(c.field, c.bottom),
                          value_as_written(c.field, c.normal));
  }
}

bool plan_fits(const PatchPlan& plan, std::int64_t file_size) {
  const std::size_t layers = plan.layer_field_count();
  for (std::size_t k = 0; k < plan.size(); ++k) {
    const PatchField f = plan.field(k);
    if (f.pos < 0 || f.pos > file_size - f.size) return false;
    // A layer field on the header would overwrite a header value (the layer count, say) and
    // leave a file that no longer opens.
    if ((k < layers) != (f.pos >= kHeaderEnd)) return false;
  }
  return true;
}

FieldCheck check_fields(platform::File& file, const PatchPlan& plan, const ProgressFn& progress) {
  std::vector<std::byte> buf;
  ProgressTicker ticker(progress, 0);
  for (std::size_t j = 0; j < plan.size();) {
    const Block b = block_at(plan, j, plan.size());
    if (b.begin < 0) return {platform::kNoError, false};
    buf.resize(static_cast<std::size_t>(b.end - b.begin));
    platform::Result<std::size_t> got = file.read_at(b.begin, buf);
    if (!got) return {got.error().code, false};
    for (std::size_t p = b.first; p < b.last; ++p) {
      const PatchField f = plan.field(plan.at_position(p));
      const auto offset = static_cast<std::size_t>(f.pos - b.begin);
      if (offset + f.size > got.value()) return {platform::kNoError, false};
      for (std::size_t i = 0; i < f.size; ++i) {
        if ((f.own_bytes >> i & 1u) && buf[offset + i] != f.old_bytes[i]) {
          return {platform::kNoError, false};
        }
      }
    }
    ticker.advance(b.last - b.first);
    j = b.last;
  }
  return {platform::kNoError, true};
}

namespace {

// restore_fields with the buffer taken before the writes.
bool restore_with(platform::File& file, const PatchPlan& plan, std::size_t blocks,
                  std::vector<std::byte>& buf) {
  // Cut at the present end: putting bytes back must not lengthen a file that another
  // program shortened.
  platform::Result<std::int64_t> size = file.current_size();
  const std::int64_t file_end = size ? size.value() : file.size();
  std::size_t tried = 0;
  const bool ok =
      !write_blocks(file, plan, Side::old_bytes, file_end, blocks, true, tried, buf).failed();
  return file.sync() == platform::kNoError && ok && size.ok();
}

// apply_patch with the buffer taken before the writes.
PatchResult apply_with(platform::File& file, const PatchPlan& plan, const ProgressFn& progress,
                       std::vector<std::byte>& buf) {
  if (!plan_fits(plan, file.size())) return {PatchStatus::changed};
  FieldCheck check = check_fields(file, plan, progress);
  if (check.code != platform::kNoError) return {PatchStatus::read_failed, check.code};
  if (!check.matches) return {PatchStatus::changed};

  std::size_t blocks = 0;
  ProgressTicker written(progress, static_cast<std::int64_t>(plan.size()));
  BlockWrite w = write_blocks(file, plan, Side::new_bytes, file.size(), kAllBlocks, false, blocks,
                              buf, &written);
  if (w.failed()) {
    // The failed block may have been written in part, so it is put back as well.
    const bool restored = restore_with(file, plan, blocks, buf);
    if (w.short_read) return {PatchStatus::shortened, platform::kNoError, restored};
    return {PatchStatus::write_failed, w.code, restored};
  }
  if (int code = file.sync(); code != platform::kNoError) {
    return {PatchStatus::write_failed, code, restore_with(file, plan, kAllBlocks, buf)};
  }
  // A writer that ignores the locks may have cut the file meanwhile; the writes behind its
  // new end then left a hole of zeros instead of the file's data.
  platform::Result<std::int64_t> size = file.current_size();
  if (!size) {
    return {PatchStatus::write_failed, size.error().code,
            restore_with(file, plan, kAllBlocks, buf)};
  }
  if (size.value() < file.size()) {
    return {PatchStatus::shortened, platform::kNoError, restore_with(file, plan, kAllBlocks, buf)};
  }
  return {PatchStatus::written};
}

// Whether path still names the open file.
bool still_at_path(const std::string& path, const platform::File& file) {
  platform::Result<platform::FileIdentity> now = platform::path_identity(path);
  return now && now.value() == file.identity();
}

}  // namespace

bool restore_fields(platform::File& file, const PatchPlan& plan, std::size_t blocks) {
  std::vector<std::byte> buf = block_buffer();
  return restore_with(file, plan, blocks, buf);
}

PatchResult apply_patch(platform::File& file, const PatchPlan& plan, const ProgressFn& progress) {
  std::vector<std::byte> buf = block_buffer();
  return apply_with(file, plan, progress, buf);
}

PatchResult patch_file(const std::string& path, const PatchPlan& plan,
                       const platform::FileIdentity& loaded, const ProgressFn& progress) {
  platform::Result<platform::File> opened = platform::open_exclusive_update(path);
  if (!opened) return {PatchStatus::open_failed, opened.error().code};
  platform::File& file = opened.value();
  if (file.identity() != loaded) return {PatchStatus::replaced};

  std::vector<std::byte> buf = block_buffer();
  PatchResult result = apply_with(file, plan, progress, buf);
  if (result.status == PatchStatus::written) {
    bool at_path = false;
    try {
      at_path = still_at_path(path, file);
    } catch (...) {
      // No memory left to look at the path: the patch cannot count as done, so the file
      // gets its old bytes back before the failure goes on.
      restore_with(file, plan, kAllBlocks, buf);
      throw;
    }
    // Another program renamed a new file over the path while this one was written: the path
    // does not show the patch, so the file that left it gets its old bytes back.
    if (!at_path) {
      result = {PatchStatus::replaced, platform::kNoError,
                restore_with(file, plan, kAllBlocks, buf)};
    }
  }
  int close_code = file.close();
  if (result.status != PatchStatus::written || close_code == platform::kNoError) return result;

  // The data was flushed, but a failed close is not a success: put the old bytes back
  // through a new handle, if the path still names the same file.
  result = {PatchStatus::write_failed, close_code, false};
  platform::Result<platform::File> again = platform::open_exclusive_update(path);
  if (!again || again.value().identity() != loaded || !plan_fits(plan, again.value().size())) {
    return result;
  }
  result.restored = restore_with(again.value(), plan, kAllBlocks, buf) &&
                    again.value().close() == platform::kNoError;
  return result;
}

}  // namespace lumaskop
