#pragma once
// The strict file check: the header's fixed parts, every layer record with its encoded image,
// and the ending, read once from front to back in a window of fixed size.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "common/progress.h"
#include "platform/file.h"
#include "slice/goo_format.h"
#include "slice/goo_layout.h"
#include "slice/islands.h"

namespace lumaskop {

// Where in the file a problem lies; `file` concerns the file as a whole.
enum class CheckPlace { header, layer, ending, file };

// What is wrong. The values of a CheckFinding that each fault fills are named after it.
enum class CheckFault {
  file_too_short,         // a: the file's size
  goo_v5,                 // bytes: the version text
  marker,                 // bytes: the marker found
  header_delimiter,       // bytes: the two bytes found
  resolution,             // a, b: width and height
  screen_size,            // a: 0 across (x), 1 down (y); value: the size in mm
  layer_count_too_large,  // a: the count
  layer_count_invalid,    // a: the count
  layer_area_outside,     // a: the offset as stored (unsigned), b: the file's size
  layer_area_moved,       // a: where the layer area begins
  head_cut,               // a: the head bytes there are
  bad_exposure,           // value: the exposure
  head_delimiter,         // bytes: the two bytes found
  image_length,           // a: the length
  record_cut,             // a: the bytes missing
  image_marker,           // bytes: the marker byte found
  bad_step,               // -
  image_overflow,         // a: pixels, b: width, c: height
  image_extra,            // a: the surplus bytes, b: width, c: height
  run_cut,                // -
  image_short,            // a: pixels, b: width, c: height
  checksum,               // bytes: the checksum found, a: the checksum wanted
  image_delimiter,        // bytes: the two bytes found
  ending_short,           // a: the bytes there are
  ending_bytes,           // bytes: the ending found
  after_ending,           // a: the bytes behind the ending
  file_changed,           // a: the size now, b: the size at the open
};

// One problem found: its place, its kind, the layer (1-based, for CheckPlace::layer), the
// absolute file offset it concerns (-1 when it concerns no single byte) and its values.
struct CheckFinding {
  CheckPlace place = CheckPlace::header;
  CheckFault fault = CheckFault::file_too_short;
  std::int32_t layer = 0;
  std::int64_t offset = -1;
  std::int64_t a = 0;
  std::int64_t b = 0;
  std::int64_t c = 0;
  float value = 0;
  std::array<std::uint8_t, sizeof kFileEnding> bytes{};  // bytes found, byte_count of them
  std::uint8_t byte_count = 0;
};

// How many problems a check keeps and its report lists.
inline constexpr std::size_t kShownProblems = 100;

// What the check found. Only the first kShownProblems findings are kept; finding_count
// counts them all, so a badly damaged file costs no more memory than a sound one.
struct CheckFindings {
  std::int32_t layers_checked = 0;
  std::vector<CheckFinding> findings;
  std::int64_t finding_count = 0;
  bool advance_mode_zero = false;       // the printer ignores the per-layer exposures
  int read_error = platform::kNoError;  // the OS error of a failed read; the check stopped
  bool stopped = false;                 // the caller's progress asked to stop before the end
};

// Whether a fault of a layer record leaves its image unreadable: a wrong image marker,
// checksum or run, a length that cannot be, a record the file cuts short. A wrong delimiter
// around the image or a bad exposure is a fault of the record, not of the image.
bool fault_hides_image(CheckFault fault);

// What the walk learnt about one layer's image.
struct LayerCoverage {
  std::uint64_t lit_pixels = 0;  // pixels above 0
  std::uint64_t grey_sum = 0;    // the sum of the grey values of all pixels
  bool sound = false;            // the image is readable: no finding of the layer hides it
};

// Told about every layer the walk reaches, in order, layer numbers from 1. A layer that is
// not sound has no meaningful coverage; layers behind a record the walk cannot get past are
// never told about.
using LayerCoverageFn = std::function<void(std::int32_t layer, const LayerCoverage&)>;

// Checks the whole open file strictly. A file that another program cuts or extends while it
// is read (a read ends short, or its size afterwards is not the one at the open) gets that
// as its first finding, so such a check never passes.
// each_layer hears about every layer reached; progress is told the layers done after each
// layer and stops the walk when it answers false (CheckFindings::stopped).
// With islands, the finder is fed the runs of every layer whose image is sound, in the same
// pass (one larger than the read window is read once more for it): it has ended layer k (its
// islands known or not) when each_layer hears about k.
CheckFindings scan_slice_file(platform::File& file, const LayerCoverageFn& each_layer = {},
                              const ProgressFn& progress = {}, IslandFinder* islands = nullptr);

// Checks the one record of layer `layer` that begins at record_pos, its image taken as width x
// height pixels, exactly as scan_slice_file checks it in the walk (same findings, same
// offsets), reading it in a window of fixed size whatever the image's size. A change of the
// file's size since the open is a finding here too; layers_checked is 1 once the record was
// got past.
CheckFindings check_layer_record(platform::File& file, std::int64_t record_pos, std::int32_t layer,
                                 std::uint16_t width, std::uint16_t height,
                                 const GooFormat& format = kClassicGoo);

}  // namespace lumaskop
