#include "slice/check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>

#include "slice/goo_gate.h"
#include "slice/layer_image.h"
#include "slice/slice.h"

namespace lumaskop {
namespace {

// Large enough that reading costs few system calls, small enough to stay in the CPU cache
// while the runs in it are scanned.
constexpr std::size_t kWindowSize = std::size_t{256} << 10;

bool same_bytes(std::span<const std::byte> bytes, std::span<const std::byte> want) {
  return bytes.size() == want.size() && std::memcmp(bytes.data(), want.data(), want.size()) == 0;
}

// A view of the file that only moves forward: up to kWindowSize bytes at any position at or
// after the previous one, read in large blocks.
class ForwardWindow {
 public:
  explicit ForwardWindow(platform::File& file) : file_(file), buf_(kWindowSize) {}

  // Up to n bytes at pos (n <= kWindowSize); fewer at the end of the file, after a read
  // error or once the file turned out shorter than at the open.
  std::span<const std::byte> at(std::int64_t pos, std::size_t n) {
    const std::int64_t in_file = file_.size() - pos;
    if (in_file <= 0 || stopped()) return {};
    n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(n), in_file));
    const std::int64_t end = buf_pos_ + static_cast<std::int64_t>(len_);
    if (pos < buf_pos_ || pos + static_cast<std::int64_t>(n) > end) refill(pos, end);
    const auto off = static_cast<std::size_t>(pos - buf_pos_);
    return std::span<const std::byte>(buf_.data() + off, std::min(n, len_ - std::min(off, len_)));
  }

  // The bytes from pos to the end of what the window holds now, without reading; empty when
  // pos lies outside it or no more bytes can be had.
  std::span<const std::byte> held(std::int64_t pos) const {
    const std::int64_t end = buf_pos_ + static_cast<std::int64_t>(len_);
    if (stopped() || pos < buf_pos_ || pos >= end) return {};
    const auto off = static_cast<std::size_t>(pos - buf_pos_);
    return std::span<const std::byte>(buf_.data() + off, len_ - off);
  }

  int error() const { return error_; }
  // Where the file ended when a read came back short of the size at the open, or -1.
  std::int64_t cut_at() const { return cut_at_; }
  // Whether no more bytes can be had: a read failed or the file was cut.
  bool stopped() const { return error_ != platform::kNoError || cut_at_ >= 0; }

 private:
  // Starts the window at pos, keeping the bytes from pos to end that it already holds.
  void refill(std::int64_t pos, std::int64_t end) {
    std::size_t keep = 0;
    if (pos >= buf_pos_ && pos < end) {
      keep = static_cast<std::size_t>(end - pos);
      std::memmove(buf_.data(), buf_.data() + (pos - buf_pos_), keep);
    }
    buf_pos_ = pos;
    len_ = keep;
    while (len_ < buf_.size() && buf_pos_ + static_cast<std::int64_t>(len_) < file_.size()) {
      auto got = file_.read_at(buf_pos_ + static_cast<std::int64_t>(len_),
                               std::span(buf_.data() + len_, buf_.size() - len_));
      if (!got) {
        error_ = got.error().code;
        return;
      }
      if (got.value() == 0) {  // the file shrank since it was opened
        cut_at_ = buf_pos_ + static_cast<std::int64_t>(len_);
        return;
      }
      len_ += got.value();
    }
  }

  platform::File& file_;
  std::vector<std::byte> buf_;
  std::int64_t buf_pos_ = 0;
  std::size_t len_ = 0;
  int error_ = platform::kNoError;
  std::int64_t cut_at_ = -1;
};

// What a layer's encoded runs held and the low 8 bits of its payload's byte sum: all that
// the check needs of the payload besides its position.
struct PayloadScan {
  ImageScan scan;
  std::uint8_t sum = 0;
};

// A layer payload that lies whole in the window, scanned ahead of the ordered walk.
struct PayloadJob {
  std::int64_t at = 0;  // file offset of the payload's first byte
  std::span<const std::byte> bytes;
  PayloadScan result;
  // With islands: the image's width (else 0), and the lit stretches the scan collects for the
  // walk's island finder. Their room stays from one use of the job to the next.
  std::uint32_t stretch_width = 0;
  std::vector<LitStretch> stretches;
};

void scan_payload(PayloadJob& job, std::uint64_t expected) {
  job.result = {};
  job.result.scan.expected = expected;
  job.result.sum = byte_sum(job.bytes);
  if (job.stretch_width == 0) {
    scan_image_runs(job.result.scan, job.bytes, job.at, true);
    return;
  }
  job.stretches.clear();
  collect_lit_stretches(job.result.scan, job.bytes, job.at, true, job.stretch_width, job.stretches);
}

// A second thread that scans a share of the payloads while the calling thread scans the
// rest; started with the first share, ended with the walk. When no thread can be had, the
// calling thread scans that share itself.
class PayloadHelper {
 public:
  PayloadHelper() = default;
  PayloadHelper(const PayloadHelper&) = delete;
  PayloadHelper& operator=(const PayloadHelper&) = delete;

  ~PayloadHelper() {
    if (!thread_.joinable()) return;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return !busy_; });
      quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  // Scans jobs, here or on the second thread; the bytes must stay put until wait().
  void start(std::span<PayloadJob> jobs, std::uint64_t expected) {
    wait();
    jobs_ = jobs;
    expected_ = expected;
    if (!thread_.joinable() && !no_thread_) {
      try {
        thread_ = std::thread([this] { serve(); });
      } catch (const std::system_error&) {
        no_thread_ = true;
      }
    }
    if (no_thread_) {
      for (PayloadJob& job : jobs_) scan_payload(job, expected_);
      return;
    }
    {
      std::lock_guard lock(mutex_);
      busy_ = true;
    }
    changed_.notify_all();
  }

  // Returns once the jobs of the last start are scanned.
  void wait() {
    if (!thread_.joinable()) return;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
  }

 private:
  void serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return busy_ || quit_; });
      if (quit_) return;
      lock.unlock();
      for (PayloadJob& job : jobs_) scan_payload(job, expected_);
      lock.lock();
      busy_ = false;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool busy_ = false;  // the thread has jobs it has not finished
  bool quit_ = false;
  std::span<PayloadJob> jobs_;
  std::uint64_t expected_ = 0;
  bool no_thread_ = false;
  std::thread thread_;
};

// How many layer records the walk scans ahead at most: those lying whole in the window.
constexpr std::size_t kAheadLayers = 128;

// A finding with the values it carries.
CheckFinding finding(CheckPlace place, CheckFault fault, std::int32_t layer, std::int64_t offset,
                     std::int64_t a = 0, std::int64_t b = 0, std::int64_t c = 0) {
  CheckFinding f;
  f.place = place;
  f.fault = fault;
  f.layer = layer;
  f.offset = offset;
  f.a = a;
  f.b = b;
  f.c = c;
  return f;
}

// f with the bytes found (at most as many as a finding holds).
CheckFinding with_bytes(CheckFinding f, std::span<const std::byte> bytes) {
  f.byte_count = static_cast<std::uint8_t>(std::min(bytes.size(), f.bytes.size()));
  for (std::size_t i = 0; i < f.byte_count; ++i)
    f.bytes[i] = std::to_integer<std::uint8_t>(bytes[i]);
  return f;
}

class Checker {
 public:
  Checker(platform::File& file, const LayerCoverageFn& each_layer, const ProgressFn& progress,
          IslandFinder* islands = nullptr)
      : file_(file),
        window_(file),
        each_layer_(each_layer),
        progress_(progress),
        islands_(islands) {}

  CheckFindings run() {
    if (check_header() && check_layers()) check_trailer();
    return finish();
  }

  CheckFindings run_record(std::int64_t record_pos, std::int32_t k, std::uint16_t width,
                           std::uint16_t height, const GooFormat& format) {
    format_ = &format;
    width_ = width;
    height_ = height;
    count_ = k;
    pos_ = record_pos;
    if (check_layer(k)) result_.layers_checked = 1;
    return finish();
  }

 private:
  CheckFindings finish() {
    if (window_.error() != platform::kNoError) result_.read_error = window_.error();
    if (window_.cut_at() >= 0) cut_at_ = window_.cut_at();
    if (result_.read_error == platform::kNoError) check_size();
    return std::move(result_);
  }

  void add(const CheckFinding& f) {
    if (f.place == CheckPlace::layer && fault_hides_image(f.fault)) layer_sound_ = false;
    ++result_.finding_count;
    if (result_.findings.size() < kShownProblems) result_.findings.push_back(f);
  }

  void add_header(CheckFault fault, std::int64_t offset, std::int64_t a = 0, std::int64_t b = 0) {
    add(finding(CheckPlace::header, fault, 0, offset, a, b));
  }

  void add_layer(std::int32_t k, CheckFault fault, std::int64_t offset, std::int64_t a = 0,
                 std::int64_t b = 0, std::int64_t c = 0) {
    add(finding(CheckPlace::layer, fault, k, offset, a, b, c));
  }

  // Whether everything reader read is what the file held at the open; notes a read error or
  // a cut otherwise.
  bool read_whole(const SliceReader& reader) {
    if (reader.error() != platform::kNoError) {
      result_.read_error = reader.error();
      return false;
    }
    if (reader.cut_at() >= 0) {
      cut_at_ = reader.cut_at();
      return false;
    }
    return true;
  }

  // The fixed parts of the header; false when the layers cannot be walked. A file that the
  // open refuses before it reads any layer (too short, a V5 file, no marker, a layer count it
  // does not take) gets no advance-mode hint: the hint is about a job that is read as such.
  bool check_header() {
    const std::int64_t size = file_.size();
    SliceReader reader(file_);
    SliceHeader header;
    HeaderFieldPositions positions;
    const GooStart start = read_goo_start(reader, size, header, positions);
    format_ = start.format;
    const GooHeaderLayout& at = format_->header;
    const auto offset = [&](GooStartFault fault) { return goo_start_offset(fault, *format_); };
    if (start.fault == GooStartFault::too_short) {
      add_header(CheckFault::file_too_short, offset(start.fault), size);
      return false;
    }
    if (!read_whole(reader)) return false;
    if (start.fault == GooStartFault::v5) {
      // Its fields are little-endian: nothing else in it can be judged by this layout.
      add(with_bytes(finding(CheckPlace::header, CheckFault::goo_v5, 0, offset(start.fault)),
                     start.version));
      return false;
    }
    std::array<std::array<std::byte, 2>, 2> delimiters{};
    for (std::size_t i = 0; i < delimiters.size(); ++i) {
      reader.seek(at.preview_delimiters[i]);
      reader.read(delimiters[i]);
    }
    if (!read_whole(reader)) return false;
    width_ = header.resolution_x;
    height_ = header.resolution_y;

    // A wrong marker is named, and the rest is judged by the classic layout all the same.
    const bool marked = start.fault != GooStartFault::marker;
    if (!marked)
      add(with_bytes(
          finding(CheckPlace::header, CheckFault::marker, 0, offset(GooStartFault::marker)),
          start.marker));
    for (std::size_t i = 0; i < delimiters.size(); ++i) {
      if (!same_bytes(delimiters[i], format_->delimiter))
        add(with_bytes(
            finding(CheckPlace::header, CheckFault::header_delimiter, 0, at.preview_delimiters[i]),
            delimiters[i]));
    }
    if (width_ == 0 || height_ == 0)
      add_header(CheckFault::resolution, at.resolution_x, width_, height_);
    // Without a size above 0 a pixel has no area, and no layer's area can be known.
    check_screen_size(at.size_x, 0, header.size_x);
    check_screen_size(at.size_y, 1, header.size_y);
    count_ = start.layer_count;
    if (start.layer_count_fault == GooStartFault::layer_count_too_large) {
      add_header(CheckFault::layer_count_too_large, offset(start.layer_count_fault), count_);
      return false;
    }
    if (start.layer_count_fault == GooStartFault::layer_count_invalid) {
      add_header(CheckFault::layer_count_invalid, offset(start.layer_count_fault), count_);
      return false;
    }
    result_.advance_mode_zero = marked && header.advance_mode == 0;
    // The offset is stored in 4 bytes; shown as the unsigned number they hold.
    layer_area_ = header.layer_area_offset;
    if (layer_area_ < at.end || layer_area_ > size) {
      const auto stored = static_cast<std::uint32_t>(header.layer_area_offset);
      add_header(CheckFault::layer_area_outside, at.layer_area_offset, stored, size);
      return false;
    }
    if (layer_area_ != at.end)
      add_header(CheckFault::layer_area_moved, at.layer_area_offset, layer_area_);
    return true;
  }

  // A problem unless size (the screen's size in mm along axis 0: x, 1: y) is a finite
  // number above 0.
  void check_screen_size(std::int64_t offset, std::int64_t axis, float size) {
    if (std::isfinite(size) && size > 0) return;
    CheckFinding f = finding(CheckPlace::header, CheckFault::screen_size, 0, offset, axis);
    f.value = size;
    add(f);
  }

  // Every layer record in turn; false when the walk had to stop.
  bool check_layers() {
    const bool walked = walk_layers();
    helper_.wait();
    return walked;
  }

  bool walk_layers() {
    pos_ = layer_area_;
    if (islands_ != nullptr) islands_->start(width_, height_);
    for (std::int32_t k = 1; k <= count_; ++k) {
      if (ahead_next_ == ahead_count_) scan_ahead(k);
      layer_sound_ = true;
      coverage_ = {};
      if (islands_ != nullptr) islands_->begin_layer(k);
      const bool on = check_layer(k);
      if (islands_ != nullptr) {
        islands_->end_layer(layer_sound_ && on && !window_.stopped() && !islands_failed_);
        islands_failed_ = false;
      }
      if (each_layer_ && !window_.stopped()) {
        coverage_.sound = layer_sound_ && on;
        each_layer_(k, coverage_);
      }
      if (!on) return false;
      result_.layers_checked = k;
      if (progress_ && !progress_(k)) {
        result_.stopped = true;
        return false;
      }
    }
    return true;
  }

  // The payloads of the records from layer k on that lie whole in the window, split between
  // this thread and the helper by their bytes. Reads nothing: the window moves exactly where
  // the record-by-record walk moves it, so a file that changes while it is read is caught at
  // the same place.
  void scan_ahead(std::int32_t k) {
    ahead_count_ = ahead_next_ = 0;
    const GooRecordLayout& rec = format_->record;
    const auto bytes = window_.held(pos_);
    const std::int64_t size = file_.size();
    std::size_t off = 0;
    std::size_t total = 0;
    while (ahead_count_ < ahead_.size() && k + static_cast<std::int32_t>(ahead_count_) <= count_ &&
           bytes.size() - off >= static_cast<std::size_t>(rec.image)) {
      const std::uint32_t length = format_->u32(bytes.data() + off + rec.image_length);
      const std::size_t record = static_cast<std::size_t>(rec.overhead) + std::size_t{length};
      const std::int64_t begin = pos_ + static_cast<std::int64_t>(off);
      if (length < 2 || record > bytes.size() - off ||
          begin + static_cast<std::int64_t>(record) > size)
        break;
      PayloadJob& job = ahead_[ahead_count_++];
      job.stretch_width = islands_ != nullptr ? islands_->width() : 0;
      job.at = begin + rec.image + 1;
      job.bytes = bytes.subspan(off + static_cast<std::size_t>(rec.image) + 1, length - 2);
      total += job.bytes.size();
      off += record;
    }
    if (ahead_count_ < 2) {  // nothing to share: the layer is scanned as it is checked
      ahead_count_ = 0;
      return;
    }
    const std::uint64_t expected = std::uint64_t{width_} * height_;
    const std::uint64_t scan_expected =
        expected != 0 ? expected : std::numeric_limits<std::uint64_t>::max();
    // This thread takes the first half: it can report those layers while the helper works.
    // With islands it also takes in every layer's stretches, but most of that waits for the
    // helper's half, so a smaller share here would leave the helper idle for longer.
    std::size_t mine = 0;
    for (std::size_t taken = 0; mine < ahead_count_ - 1 && 2 * taken < total; ++mine)
      taken += ahead_[mine].bytes.size();
    mine = std::max<std::size_t>(mine, 1);
    helped_from_ = mine;
    helper_.start(std::span(ahead_).subspan(mine, ahead_count_ - mine), scan_expected);
    for (std::size_t i = 0; i < mine; ++i) scan_payload(ahead_[i], scan_expected);
  }

  // The scan made ahead for the payload at `at`, or null when there is none.
  const PayloadJob* scanned_ahead(std::int64_t at) {
    if (ahead_next_ == ahead_count_) return nullptr;
    if (ahead_[ahead_next_].at != at) {  // the walk left the records scanned ahead
      helper_.wait();
      ahead_count_ = ahead_next_ = 0;
      return nullptr;
    }
    if (ahead_next_ == helped_from_) helper_.wait();
    return &ahead_[ahead_next_++];
  }

  // The record of layer k at pos_; moves pos_ behind it. False when no next record can be
  // found (the file ends, a length is impossible, a read failed).
  bool check_layer(std::int32_t k) {
    const GooRecordLayout& rec = format_->record;
    const auto head_size = static_cast<std::size_t>(rec.image);
    const std::int64_t begin = pos_;
    const std::int64_t size = file_.size();
    auto head = window_.at(begin, head_size);
    if (window_.stopped()) return false;
    if (head.size() < head_size) {
      add_layer(k, CheckFault::head_cut, size, static_cast<std::int64_t>(head.size()));
      return false;
    }
    const float exposure = format_->f32(head.data() + rec.exposure);
    if (!std::isfinite(exposure) || exposure < 0) {
      CheckFinding f =
          finding(CheckPlace::layer, CheckFault::bad_exposure, k, begin + rec.exposure);
      f.value = exposure;
      add(f);
    }
    const auto delimiter =
        head.subspan(static_cast<std::size_t>(rec.head_delimiter), format_->delimiter.size());
    if (!same_bytes(delimiter, format_->delimiter))
      add(with_bytes(
          finding(CheckPlace::layer, CheckFault::head_delimiter, k, begin + rec.head_delimiter),
          delimiter));
    const std::uint32_t length = format_->u32(head.data() + rec.image_length);
    if (length < 2) {
      add_layer(k, CheckFault::image_length, begin + rec.image_length, length);
      return false;
    }
    const std::int64_t end = begin + rec.overhead + length;
    if (end > size) {
      add_layer(k, CheckFault::record_cut, size, end - size);
      return false;
    }
    check_image(k, begin + rec.image, length);
    pos_ = end;
    return !window_.stopped();
  }

  // The L image bytes at pos: the marker, the runs, the checksum, and the delimiter behind.
  void check_image(std::int32_t k, std::int64_t pos, std::int64_t length) {
    auto first = window_.at(pos, 1);
    if (first.empty()) return;  // a read error or a cut; the caller stops
    const std::uint8_t marker = std::to_integer<std::uint8_t>(first[0]);
    if (marker != format_->image_marker)
      add(with_bytes(finding(CheckPlace::layer, CheckFault::image_marker, k, pos), first));
    const std::int64_t payload_end = pos + length - 1;
    ImageScan scan;
    const std::uint64_t expected = std::uint64_t{width_} * height_;
    scan.expected = expected != 0 ? expected : std::numeric_limits<std::uint64_t>::max();
    std::uint8_t sum = 0;
    std::int64_t at = pos + 1;
    std::int64_t summed_to = at;
    const std::int64_t payload = at;
    const PayloadJob* ahead = scanned_ahead(at);
    if (ahead != nullptr) {
      scan = ahead->result.scan;
      sum = ahead->result.sum;
      at = payload_end;
    }
    while (at < payload_end) {
      const auto want = static_cast<std::size_t>(
          std::min<std::int64_t>(payload_end - at, static_cast<std::int64_t>(kWindowSize)));
      auto bytes = window_.at(at, want);
      if (bytes.size() < want) return;  // a read error or a cut; the caller stops
      const auto fresh = static_cast<std::size_t>(at + static_cast<std::int64_t>(want) - summed_to);
      sum = static_cast<std::uint8_t>(sum + byte_sum(bytes.last(fresh)));
      summed_to = at + static_cast<std::int64_t>(want);
      const bool last = summed_to == payload_end;
      const std::size_t used = scan_image_runs(scan, bytes, at, last);
      at += static_cast<std::int64_t>(used);
      if (last) break;
    }
    report_runs(k, scan, payload_end, expected);
    coverage_.lit_pixels = scan.lit;
    coverage_.grey_sum = scan.grey_sum;
    const std::size_t delimiter_size = format_->delimiter.size();
    auto tail = window_.at(payload_end, 1 + delimiter_size);
    if (tail.size() < 1 + delimiter_size) return;  // a read error or a cut
    const std::uint8_t stored = std::to_integer<std::uint8_t>(tail[0]);
    if (stored != image_checksum(sum))
      add(with_bytes(
          finding(CheckPlace::layer, CheckFault::checksum, k, payload_end, image_checksum(sum)),
          tail.first(1)));
    if (!same_bytes(tail.subspan(1), format_->delimiter))
      add(with_bytes(finding(CheckPlace::layer, CheckFault::image_delimiter, k, payload_end + 1),
                     tail.subspan(1)));
    // The island finder hears only of an image known to be sound, so that it can tell each
    // island at once: the stretches scanned ahead, or the payload read once more.
    if (islands_ == nullptr || marker != format_->image_marker || !image_scan_sound(scan) ||
        stored != image_checksum(sum))
      return;
    if (ahead != nullptr) {
      islands_->add_layer_stretches(ahead->stretches);
    } else if (!feed_islands(payload, payload_end)) {
      islands_failed_ = true;
    }
  }

  // Reads the payload [from, end) again in pieces of the window's size and feeds it to the
  // island finder; false when a read failed or came back empty.
  bool feed_islands(std::int64_t from, std::int64_t end) {
    if (again_.empty()) again_.resize(kWindowSize);
    ImageScan scan;
    scan.expected = std::uint64_t{width_} * height_;
    std::int64_t at = from;
    while (at < end) {
      const auto want =
          static_cast<std::size_t>(std::min<std::int64_t>(end - at, std::ssize(again_)));
      auto got = file_.read_at(at, std::span(again_.data(), want));
      if (!got || got.value() == 0) return false;
      const bool last = at + static_cast<std::int64_t>(got.value()) == end;
      at += static_cast<std::int64_t>(
          islands_->feed(scan, std::span(again_.data(), got.value()), at, last));
      if (last) break;
    }
    return image_scan_sound(scan);
  }

  // The faults the scan of layer k's runs found, in file order.
  void report_runs(std::int32_t k, const ImageScan& scan, std::int64_t payload_end,
                   std::uint64_t expected) {
    const auto pixels = static_cast<std::int64_t>(scan.pixels);
    std::vector<CheckFinding> found;
    auto note = [&](std::int64_t at, CheckFault fault, std::int64_t a = 0) {
      if (at >= 0) found.push_back(finding(CheckPlace::layer, fault, k, at, a, width_, height_));
    };
    note(scan.bad_step_at, CheckFault::bad_step);
    note(scan.overflow_at, CheckFault::image_overflow, pixels);
    note(scan.extra_at, CheckFault::image_extra, payload_end - scan.extra_at);
    note(scan.cut_at, CheckFault::run_cut);
    if (expected != 0 && scan.pixels < expected && scan.cut_at < 0)
      note(payload_end, CheckFault::image_short, pixels);
    std::stable_sort(found.begin(), found.end(), [](const CheckFinding& a, const CheckFinding& b) {
      return a.offset < b.offset;
    });
    for (const CheckFinding& f : found) add(f);
  }

  // What the format has behind the last record: the trailer step of its layout.
  void check_trailer() {
    switch (format_->trailer) {
      case GooTrailer::ending_bytes: check_ending(); return;
    }
  }

  // The fixed ending right behind the last record, and nothing after it.
  void check_ending() {
    const auto want = std::as_bytes(std::span(format_->ending));
    const std::int64_t rest = file_.size() - pos_;
    auto ending = window_.at(pos_, want.size());
    if (window_.stopped()) return;
    if (rest < static_cast<std::int64_t>(want.size())) {
      add(finding(CheckPlace::ending, CheckFault::ending_short, 0, pos_, rest));
      return;
    }
    if (!same_bytes(ending, want))
      add(with_bytes(finding(CheckPlace::ending, CheckFault::ending_bytes, 0, pos_), ending));
    const std::int64_t after = pos_ + static_cast<std::int64_t>(want.size());
    if (file_.size() > after)
      add(finding(CheckPlace::ending, CheckFault::after_ending, 0, after, file_.size() - after));
  }

  // The size now against the size at the open (or where a read found the file ending). A
  // change goes first: every other finding may stem from it.
  void check_size() {
    platform::Result<std::int64_t> now = file_.current_size();
    if (!now) {
      result_.read_error = now.error().code;
      return;
    }
    std::int64_t seen = now.value();
    // Cut and written again to the same length while the check read it.
    if (seen == file_.size() && cut_at_ >= 0) seen = cut_at_;
    if (seen == file_.size()) return;
    ++result_.finding_count;
    result_.findings.insert(
        result_.findings.begin(),
        finding(CheckPlace::file, CheckFault::file_changed, 0, -1, seen, file_.size()));
    if (result_.findings.size() > kShownProblems) result_.findings.pop_back();
  }

  platform::File& file_;
  ForwardWindow window_;
  const LayerCoverageFn& each_layer_;
  const ProgressFn& progress_;
  IslandFinder* islands_ = nullptr;  // fed every sound layer's runs when given
  bool islands_failed_ = false;      // reading the layer's payload again for it failed
  std::vector<std::byte> again_;     // the piece of a payload read again for it
  CheckFindings result_;
  LayerCoverage coverage_;    // of the layer being checked
  bool layer_sound_ = true;   // no finding for the layer being checked yet
  std::int64_t cut_at_ = -1;  // where a read found the file ending, or -1
  std::uint16_t width_ = 0;
  std::uint16_t height_ = 0;
  std::int32_t count_ = 0;
  const GooFormat* format_ = &kClassicGoo;  // the layout the gate picked
  std::int64_t layer_area_ = 0;
  std::int64_t pos_ = 0;
  std::array<PayloadJob, kAheadLayers> ahead_;  // payloads scanned ahead of the walk
  std::size_t ahead_count_ = 0;
  std::size_t ahead_next_ = 0;   // the next one the walk reaches
  std::size_t helped_from_ = 0;  // the first that the helper scans
  PayloadHelper helper_;         // last: it is waited for before the window goes
};

}  // namespace

bool fault_hides_image(CheckFault fault) {
  switch (fault) {
    case CheckFault::head_cut:
    case CheckFault::image_length:
    case CheckFault::record_cut:
    case CheckFault::image_marker:
    case CheckFault::bad_step:
    case CheckFault::image_overflow:
    case CheckFault::image_extra:
    case CheckFault::run_cut:
    case CheckFault::image_short:
    case CheckFault::checksum: return true;
    case CheckFault::file_too_short:
    case CheckFault::goo_v5:
    case CheckFault::marker:
    case CheckFault::header_delimiter:
    case CheckFault::resolution:
    case CheckFault::screen_size:
    case CheckFault::layer_count_too_large:
    case CheckFault::layer_count_invalid:
    case CheckFault::layer_area_outside:
    case CheckFault::layer_area_moved:
    case CheckFault::bad_exposure:
    case CheckFault::head_delimiter:
    case CheckFault::image_delimiter:
    case CheckFault::ending_short:
    case CheckFault::ending_bytes:
    case CheckFault::after_ending:
    case CheckFault::file_changed: break;
  }
  return false;
}

CheckFindings check_layer_record(platform::File& file, std::int64_t record_pos, std::int32_t layer,
                                 std::uint16_t width, std::uint16_t height,
                                 const GooFormat& format) {
  const LayerCoverageFn no_layers;
  const ProgressFn no_progress;
  return Checker(file, no_layers, no_progress).run_record(record_pos, layer, width, height, format);
}

CheckFindings scan_slice_file(platform::File& file, const LayerCoverageFn& each_layer,
                              const ProgressFn& progress, IslandFinder* islands) {
  return Checker(file, each_layer, progress, islands).run();
}

}  // namespace lumaskop
