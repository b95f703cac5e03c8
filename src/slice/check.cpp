#include "slice/check.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>

#include "common/text.h"
#include "slice/layer_image.h"
#include "slice/slice.h"

namespace lumaskop {
namespace {

// The header's fixed parts that the check reads besides the walk of read_slice_header.
constexpr std::int64_t kHeaderDelimiterPos[2] = {27106, 195308};
constexpr std::int64_t kLayerCountPos = 195310;
constexpr std::int64_t kResolutionPos = 195314;
constexpr std::int64_t kLayerAreaOffsetPos = 195470;
constexpr std::array<std::byte, 2> kDelimiter = {std::byte{0x0D}, std::byte{0x0A}};

// Record layout: a 64-byte head, the delimiter, the image length L, then L image bytes
// (marker, payload, checksum) and the delimiter behind them.
constexpr std::int64_t kExposurePos = 10;
constexpr std::int64_t kHeadDelimiterPos = 64;
constexpr std::int64_t kImageLengthPos = 66;
constexpr std::int64_t kImagePos = 70;
constexpr std::int64_t kRecordOverhead = 72;

// Large enough that reading costs few system calls, small enough to stay in the CPU cache
// while the runs in it are scanned.
constexpr std::size_t kWindowSize = std::size_t{256} << 10;

std::string hex_byte(std::uint8_t b) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[b >> 4], kDigits[b & 15]};
}

std::string hex_bytes(std::span<const std::byte> bytes) {
  std::string out;
  for (std::byte b : bytes) {
    if (!out.empty()) out += ' ';
    out += hex_byte(std::to_integer<std::uint8_t>(b));
  }
  return out;
}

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

class Checker {
 public:
  explicit Checker(platform::File& file) : file_(file), window_(file) {}

  CheckResult run() {
    if (check_header() && check_layers()) check_ending();
    if (window_.error() != platform::kNoError) result_.read_error = window_.error();
    if (window_.cut_at() >= 0) cut_at_ = window_.cut_at();
    if (result_.read_error == platform::kNoError) check_size();
    return std::move(result_);
  }

 private:
  void add(CheckPlace place, std::int32_t layer, std::int64_t offset, std::string what) {
    ++result_.problem_count;
    if (result_.problems.size() < kShownProblems)
      result_.problems.push_back({place, layer, offset, std::move(what)});
  }

  void add_header(std::int64_t offset, std::string what) {
    add(CheckPlace::header, 0, offset, std::move(what));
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
    if (size < kHeaderEnd) {
      add_header(-1, "Datei ist nur " + format_integer(size) + " Bytes lang, kuerzer als der Header (" +
                         format_integer(kHeaderEnd) + " Bytes)");
      return false;
    }
    SliceReader reader(file_);
    const std::string v5 = goo_v5_version(reader);
    if (!read_whole(reader)) return false;
    if (!v5.empty()) {
      // Its fields are little-endian: nothing else in it can be judged by this layout.
      add_header(kGooVersionPos, goo_v5_refusal(v5));
      return false;
    }
    SliceHeader header;
    HeaderFieldPositions positions;
    read_slice_header(reader, header, positions);
    std::array<std::byte, kGooMarker.size()> marker{};
    reader.seek(kGooMarkerPos);
    reader.read(marker);
    std::array<std::array<std::byte, 2>, 2> delimiters{};
    for (std::size_t i = 0; i < delimiters.size(); ++i) {
      reader.seek(kHeaderDelimiterPos[i]);
      reader.read(delimiters[i]);
    }
    reader.seek(kResolutionPos);
    width_ = read_u16_be(reader);
    height_ = read_u16_be(reader);
    if (!read_whole(reader)) return false;

    const bool marked = marker == kGooMarker;
    if (!marked)
      add_header(kGooMarkerPos, "Kennung " + hex_bytes(marker) + " statt " + hex_bytes(kGooMarker));
    for (std::size_t i = 0; i < delimiters.size(); ++i) {
      if (!same_bytes(delimiters[i], kDelimiter))
        add_header(kHeaderDelimiterPos[i],
                   "Trennzeichen " + hex_bytes(delimiters[i]) + " statt 0D 0A");
    }
    if (width_ == 0 || height_ == 0)
      add_header(kResolutionPos, "Aufloesung " + format_integer(width_) + " x " +
                                     format_integer(height_) + " ist ungueltig");
    count_ = header.layer_count;
    if (count_ > kMaxLayerCount) {
      add_header(kLayerCountPos,
                 "Die Schichtanzahl im Header ist zu gross (" + format_integer(count_) + ")");
      return false;
    }
    if (count_ < 1) {
      add_header(kLayerCountPos, "Ungueltige Schichtanzahl (" + format_integer(count_) + ")");
      return false;
    }
    result_.advance_mode_zero = marked && header.advance_mode == 0;
    // The offset is stored in 4 bytes; shown as the unsigned number they hold.
    layer_area_ = header.layer_area_offset;
    if (layer_area_ < kHeaderEnd || layer_area_ > size) {
      const auto stored = static_cast<std::uint32_t>(header.layer_area_offset);
      add_header(kLayerAreaOffsetPos, "Schichtbereich-Offset " + format_integer(stored) +
                                          " liegt nicht zwischen Header-Ende (" +
                                          format_integer(kHeaderEnd) + ") und Dateiende (" +
                                          format_integer(size) + ")");
      return false;
    }
    if (layer_area_ != kHeaderEnd)
      add_header(kLayerAreaOffsetPos, "Schichtbereich beginnt bei " + format_integer(layer_area_) +
                                          " statt direkt hinter dem Header bei " +
                                          format_integer(kHeaderEnd));
    return true;
  }

  // Every layer record in turn; false when the walk had to stop.
  bool check_layers() {
    pos_ = layer_area_;
    for (std::int32_t k = 1; k <= count_; ++k) {
      if (!check_layer(k)) return false;
      result_.layers_checked = k;
    }
    return true;
  }

  // The record of layer k at pos_; moves pos_ behind it. False when no next record can be
  // found (the file ends, a length is impossible, a read failed).
  bool check_layer(std::int32_t k) {
    const std::int64_t begin = pos_;
    const std::int64_t size = file_.size();
    auto head = window_.at(begin, kImagePos);
    if (window_.stopped()) return false;
    if (head.size() < kImagePos) {
      add(CheckPlace::layer, k, size, "Datei endet im Schichtkopf, nach " +
                                          format_integer(static_cast<std::int64_t>(head.size())) +
                                          " von " + format_integer(kImagePos) + " Bytes");
      return false;
    }
    const float exposure = load_f32_be(head.data() + kExposurePos);
    if (!std::isfinite(exposure) || exposure < 0)
      add(CheckPlace::layer, k, begin + kExposurePos,
          "ungueltige Belichtungszeit (" + format_decimal(exposure, 2) + " s)");
    if (!same_bytes(head.subspan(kHeadDelimiterPos, 2), kDelimiter))
      add(CheckPlace::layer, k, begin + kHeadDelimiterPos,
          "Trennzeichen nach dem Schichtkopf " + hex_bytes(head.subspan(kHeadDelimiterPos, 2)) +
              " statt 0D 0A");
    const std::uint32_t length = load_u32_be(head.data() + kImageLengthPos);
    if (length < 2) {
      add(CheckPlace::layer, k, begin + kImageLengthPos,
          "Bilddatenlaenge " + format_integer(length) +
              " ist unmoeglich (mindestens 2: Kennbyte und Pruefsumme)");
      return false;
    }
    const std::int64_t end = begin + kRecordOverhead + length;
    if (end > size) {
      add(CheckPlace::layer, k, size, "Datei endet vorzeitig, es fehlen " +
                                          format_integer(end - size) + " Bytes dieser Schicht");
      return false;
    }
    check_image(k, begin + kImagePos, length);
    pos_ = end;
    return !window_.stopped();
  }

  // The L image bytes at pos: the marker, the runs, the checksum, and the delimiter behind.
  void check_image(std::int32_t k, std::int64_t pos, std::int64_t length) {
    auto first = window_.at(pos, 1);
    if (first.empty()) return;  // a read error or a cut; the caller stops
    const std::uint8_t marker = std::to_integer<std::uint8_t>(first[0]);
    if (marker != kImageMarker)
      add(CheckPlace::layer, k, pos, "Bilddaten beginnen mit 0x" + hex_byte(marker) + " statt 0x" +
                                         hex_byte(kImageMarker));
    const std::int64_t payload_end = pos + length - 1;
    ImageScan scan;
    const std::uint64_t expected = std::uint64_t{width_} * height_;
    scan.expected = expected != 0 ? expected : std::numeric_limits<std::uint64_t>::max();
    std::uint8_t sum = 0;
    std::int64_t at = pos + 1;
    std::int64_t summed_to = at;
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
    auto tail = window_.at(payload_end, 3);
    if (tail.size() < 3) return;  // a read error or a cut
    const std::uint8_t stored = std::to_integer<std::uint8_t>(tail[0]);
    if (stored != image_checksum(sum))
      add(CheckPlace::layer, k, payload_end, "Pruefsumme 0x" + hex_byte(stored) + " statt 0x" +
                                                 hex_byte(image_checksum(sum)));
    if (!same_bytes(tail.subspan(1, 2), kDelimiter))
      add(CheckPlace::layer, k, payload_end + 1,
          "Trennzeichen nach den Bilddaten " + hex_bytes(tail.subspan(1, 2)) + " statt 0D 0A");
  }

  // The faults the scan of layer k's runs found, in file order.
  void report_runs(std::int32_t k, const ImageScan& scan, std::int64_t payload_end,
                   std::uint64_t expected) {
    const std::string size_text = format_integer(width_) + " x " + format_integer(height_) +
                                  " = " + format_integer(static_cast<std::int64_t>(expected));
    const std::string pixels = format_integer(static_cast<std::int64_t>(scan.pixels));
    std::vector<CheckProblem> found;
    auto note = [&](std::int64_t at, std::string what) {
      if (at >= 0) found.push_back({CheckPlace::layer, k, at, std::move(what)});
    };
    note(scan.bad_step_at, "Grauwert-Schritt fuehrt aus dem Bereich 0 bis 255 heraus");
    note(scan.overflow_at, "Bild ergibt " + pixels + " statt " + size_text +
                               " Pixel, dieser Lauf reicht ueber das letzte Pixel hinaus");
    note(scan.extra_at, "Bild ist hier vollstaendig (" + size_text + " Pixel), es folgen noch " +
                            format_integer(payload_end - scan.extra_at) + " Bytes Bilddaten");
    note(scan.cut_at, "Bilddaten enden mitten in einem Lauf");
    if (expected != 0 && scan.pixels < expected && scan.cut_at < 0)
      note(payload_end, "Bild ergibt nur " + pixels + " statt " + size_text + " Pixel");
    std::stable_sort(found.begin(), found.end(),
                     [](const CheckProblem& a, const CheckProblem& b) { return a.offset < b.offset; });
    for (CheckProblem& p : found) add(p.place, p.layer, p.offset, std::move(p.what));
  }

  // The 11-byte ending right behind the last record, and nothing after it.
  void check_ending() {
    const std::int64_t rest = file_.size() - pos_;
    auto ending = window_.at(pos_, sizeof kFileEnding);
    if (window_.stopped()) return;
    if (rest < static_cast<std::int64_t>(sizeof kFileEnding)) {
      add(CheckPlace::ending, 0, pos_, "Abschlusskennung fehlt, nach der letzten Schicht folgen nur " +
                                           format_integer(rest) + " von " +
                                           format_integer(sizeof kFileEnding) + " Bytes");
      return;
    }
    if (!same_bytes(ending, std::as_bytes(std::span(kFileEnding))))
      add(CheckPlace::ending, 0, pos_, "Abschlusskennung " + hex_bytes(ending) + " statt " +
                                           hex_bytes(std::as_bytes(std::span(kFileEnding))));
    const std::int64_t after = pos_ + static_cast<std::int64_t>(sizeof kFileEnding);
    if (file_.size() > after)
      add(CheckPlace::ending, 0, after, format_integer(file_.size() - after) +
                                            " Bytes nach der Abschlusskennung");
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
    ++result_.problem_count;
    result_.problems.insert(result_.problems.begin(),
                            {CheckPlace::file, 0, -1,
                             "Datei wurde waehrend der Pruefung veraendert (" +
                                 format_integer(seen) + " statt " +
                                 format_integer(file_.size()) + " Bytes)."});
    if (result_.problems.size() > kShownProblems) result_.problems.pop_back();
  }

  platform::File& file_;
  ForwardWindow window_;
  CheckResult result_;
  std::int64_t cut_at_ = -1;  // where a read found the file ending, or -1
  std::uint16_t width_ = 0;
  std::uint16_t height_ = 0;
  std::int32_t count_ = 0;
  std::int64_t layer_area_ = 0;
  std::int64_t pos_ = 0;
};

std::string problem_line(const CheckProblem& p) {
  std::string line;
  switch (p.place) {
    case CheckPlace::header: line = "Header: "; break;
    case CheckPlace::layer: line = "Schicht " + format_integer(p.layer) + ": "; break;
    case CheckPlace::ending: line = "Dateiende: "; break;
    case CheckPlace::file: break;
  }
  line += p.what;
  if (p.offset >= 0) line += " (Byte-Offset " + format_integer(p.offset) + ")";
  return line + "\n";
}

}  // namespace

CheckResult check_slice_file(platform::File& file) { return Checker(file).run(); }

std::string check_report_text(const CheckResult& result) {
  std::string out;
  for (const CheckProblem& p : result.problems) out += problem_line(p);
  const auto shown = static_cast<std::int64_t>(result.problems.size());
  const std::int64_t more = result.problem_count - shown;
  if (more == 1) out += "... und 1 weiteres Problem\n";
  if (more > 1) out += "... und " + format_integer(more) + " weitere Probleme\n";
  if (result.advance_mode_zero)
    out += "Hinweis: Advance-Modus im Header ist 0. Der Drucker berechnet die Belichtungszeiten "
           "dann aus den Boden-, Normal- und Uebergangswerten des Headers und ignoriert die "
           "Zeiten der einzelnen Schichten.\n";
  if (result.problem_count == 0)
    out += "OK: " + format_integer(result.layers_checked) +
           (result.layers_checked == 1 ? " Schicht" : " Schichten") + " geprueft, keine Fehler.\n";
  else
    out += "FEHLER: " + format_integer(result.problem_count) +
           (result.problem_count == 1 ? " Problem" : " Probleme") + " gefunden.\n";
  return out;
}

}  // namespace lumaskop
