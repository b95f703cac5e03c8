#pragma once
// The gate every reading of a job passes first: whether a file's bytes are a job this system
// reads, and with which layout description. The open refuses what it does not pass; the check
// turns the same verdict into its findings.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "slice/goo_format.h"
#include "slice/slice.h"

namespace lumaskop {

// Why a file's start is not a classic GOO job, in the order the gate asks.
enum class GooStartFault : std::uint8_t {
  none,                   // a classic job
  too_short,              // shorter than the header
  unreadable,             // a read failed before the gate could decide: the reader holds it
  v5,                     // the newer V5 layout: version text "V5." and a digit
  marker,                 // the marker is not the format's
  layer_count_too_large,  // more layers than kMaxLayerCount
  layer_count_invalid,    // fewer than 1 layer
};

// The gate's verdict on the start of a file and the bytes it judged.
struct GooStart {
  GooStartFault fault = GooStartFault::none;  // the first fault in the gate's order
  // The layer count's own verdict (none, or one of the two layer-count faults); judged also
  // behind a wrong marker, as long as the header could be read.
  GooStartFault layer_count_fault = GooStartFault::none;
  std::int64_t size = 0;               // the file's size
  std::array<std::byte, 4> version{};  // the version text found
  std::array<std::byte, 8> marker{};   // the marker found
  std::int32_t layer_count = 0;
  const GooFormat* format = &kClassicGoo;  // the layout the header is read with

  // The version text found, byte for byte.
  std::string version_text() const;
};

// Where the bytes of fault lie in a file of the given format (-1: the file's length).
std::int64_t goo_start_offset(GooStartFault fault, const GooFormat& format);

// The layer count's verdict: none, layer_count_too_large or layer_count_invalid. A damaged
// count must not make a reader allocate gigabytes.
GooStartFault goo_layer_count_fault(std::int32_t count);

// Judges the start of the file r reads, of file_size bytes: its length, its version text (a
// V5 job is refused, never read as classic), its marker and its layer count, in this order.
// Unless the file is too short, a V5 job or unreadable at its version and marker, the header
// is read into header and positions with the format's layout (also behind a wrong marker, so
// that the check can judge the rest). A verdict of none or a layer-count fault comes from a
// header read without error; a read error behind a wrong marker is left in the reader, as is a
// file found cut (cut_at()), for a caller that needs every byte to ask.
GooStart read_goo_start(SliceReader& r, std::int64_t file_size, SliceHeader& header,
                        HeaderFieldPositions& positions);

}  // namespace lumaskop
