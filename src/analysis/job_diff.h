#pragma once
// Comparing two GOO jobs byte for byte: the header's values a patch writes, the rest of the
// header, every layer record's fields, its other bytes and its image, and what follows the
// last layer. One forward read of each file; the differences come as records in file order
// and as the lines the command line and the window show.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/progress.h"
#include "model/layer_fields.h"
#include "platform/file.h"
#include "slice/slice.h"

namespace lumaskop {

// How a header value is shown: as the summary shows it.
enum class HeaderValueFormat {
  seconds,      // f32 with two decimals and " s" (the exposures)
  field,        // f32 of a field, as the field's list column shows it
  pwm,          // 16-bit signed whole number
  transitions,  // 16-bit signed whole number
  delay_mode,   // 8-bit signed whole number
  byte,         // 8-bit unsigned whole number (the advance mode)
  print_time,   // 32-bit signed whole number and " s"
};

// A header value a patch can write: its words, its place and size, and how it is shown.
struct HeaderValueSpot {
  std::string words;
  std::int64_t pos = 0;
  std::uint8_t size = 4;
  HeaderValueFormat format = HeaderValueFormat::field;
  LayerField field = LayerField::exposure;  // for HeaderValueFormat::field
};

// Every header value a patch can write, by position: the bottom and normal value of every
// field the patch writes, the delay mode, the advance mode, the print time and the transition
// layer count.
const std::vector<HeaderValueSpot>& writable_header_values();

// A per-layer value a difference names: a field of the table, or the layer's Z.
inline constexpr int kLayerZItem = static_cast<int>(kLayerFieldCount);

// Whether a patch writes the per-layer field item (kLayerZItem or a LayerField): the times,
// speeds and PWM; never Z or the distances.
bool writable_layer_item(int item);

enum class DiffKind {
  header_value,  // item: index into writable_header_values()
  header_bytes,  // other header bytes (and the bytes up to the first layer)
  layer_count,   // the counts differ; only the common layers are compared
  layer_field,   // item: a LayerField or kLayerZItem
  layer_bytes,   // other bytes of a layer record: pause values, delimiters
  image,         // the layer's image length or image bytes
  ending_bytes,  // what follows the last layer record
};

// One difference between job A and job B.
struct Difference {
  DiffKind kind = DiffKind::header_bytes;
  std::int32_t layer = 0;   // from 1, for the layer kinds
  int item = 0;             // see DiffKind
  std::int64_t offset = 0;  // the first differing byte, a position in A
  std::int64_t pos_a = 0;   // a value's first byte in A (header_value, layer_field)
  std::int64_t pos_b = 0;   // and in B
  std::uint8_t size = 0;    // the value's bytes
  std::array<std::byte, 4> a{};
  std::array<std::byte, 4> b{};
  std::int32_t count_a = 0;  // layer_count
  std::int32_t count_b = 0;
};

// How comparing ended.
enum class DiffStatus { compared, read_failed, stopped };

struct JobDiff {
  DiffStatus status = DiffStatus::compared;
  int code = platform::kNoError;  // read_failed: the OS error code
  bool failed_in_b = false;       // read_failed: which file
  std::vector<Difference> differences;
};

// Compares the open jobs a and b, whose headers the gate passed (header_a, header_b: their
// layer counts and layer-area offsets). Reads each file once from front to back; bytes beyond
// a file's end differ from any byte that is there. Tells progress the layers compared so far
// every kLayerProgressStep layers, of the smaller count; stops when it answers false.
JobDiff compare_jobs(platform::File& a, const SliceHeader& header_a, platform::File& b,
                     const SliceHeader& header_b, const ProgressFn& progress = {});

// The line of a difference, without a line end: "Header: <words>: <A> -> <B>", "Header:
// weitere Bytes verschieden (ab Byte-Offset X)", "Schichtanzahl: <A> -> <B>", "Schicht N:
// <label>: <A> -> <B>", "Schicht N: weitere Bytes verschieden (ab Byte-Offset X)", "Schicht N:
// Bild verschieden" or "Dateiende: weitere Bytes verschieden (ab Byte-Offset X)".
std::string difference_line(const Difference& d);

// The closing line: "Gleich." or "<n> Unterschied(e) (Header: h, Schichten: l, Bilder: b).",
// h counting every line before the layers' (the layer count's and the ending's included).
std::string diff_total_line(const std::vector<Difference>& differences);

// Every difference's line and the closing line, each ended by "\n".
std::string diff_text(const std::vector<Difference>& differences);

}  // namespace lumaskop
