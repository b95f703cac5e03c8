/*
 * Decides whether a file's start is a classic GOO job, asking in a fixed order: length, version
 * text, marker, then the header's layer count. Each step reads through the given SliceReader and
 * checks its error before going on. Once the version and marker are read, the caller's header and
 * field positions are filled.
 */
#include "slice/goo_gate.h"

namespace lumaskop {
namespace {

// Whether version names the newer V5 layout: "V5." and a digit.
bool is_v5(const std::array<std::byte, 4>& version) {
  const auto c = [&](std::size_t i) { return std::to_integer<char>(version[i]); };
  return c(0) == 'V' && c(1) == '5' && c(2) == '.' && c(3) >= '0' && c(3) <= '9';
}

}  // namespace

// Every byte is appended as a char, NUL bytes included, so a padded or damaged version text keeps
// all four bytes.
std::string GooStart::version_text() const {
  std::string text;
  for (std::byte b : version) text += std::to_integer<char>(b);
  return text;
}

std::int64_t goo_start_offset(GooStartFault fault, const GooFormat& format) {
  switch (fault) {
    case GooStartFault::v5: return format.header.version;
    case GooStartFault::marker: return format.header.marker;
    case GooStartFault::layer_count_too_large:
    case GooStartFault::layer_count_invalid: return format.header.layer_count;
    case GooStartFault::none:
    case GooStartFault::too_short:
    case GooStartFault::unreadable: break;
  }
  return -1;
}

// The upper bound is asked first, so 0 and every negative count fall to layer_count_invalid.
GooStartFault goo_layer_count_fault(std::int32_t count) {
  if (count > kMaxLayerCount) return GooStartFault::layer_count_too_large;
  if (count < 1) return GooStartFault::layer_count_invalid;
  return GooStartFault::none;
}

GooStart read_goo_start(SliceReader& r, std::int64_t file_size, SliceHeader& header,
                        HeaderFieldPositions& positions) {
  GooStart s;
  s.size = file_size;
  const GooFormat& classic = kClassicGoo;
  const auto done = [&s](GooStartFault fault) {
    s.fault = fault;
    return s;
  };
  if (file_size < classic.header.end) return done(GooStartFault::too_short);
  static_assert(sizeof s.version == kClassicGoo.header.version_size);
  r.seek(classic.header.version);
  r.read(s.version);
  if (r.error() != platform::kNoError) return done(GooStartFault::unreadable);
  // A V5 job carries the classic marker: its version is asked first.
  if (is_v5(s.version)) return done(GooStartFault::v5);
  r.seek(classic.header.marker);
  r.read(s.marker);
  if (r.error() != platform::kNoError) return done(GooStartFault::unreadable);
  // A wrong marker is noted but not returned: the header is still read so that the check can judge
  // the rest.
  if (s.marker != classic.marker) s.fault = GooStartFault::marker;

  read_slice_header(r, header, positions, classic);
  if (r.error() != platform::kNoError) {
    // The marker's verdict stands; without a readable header nothing behind it is known.
    if (s.fault == GooStartFault::none) s.fault = GooStartFault::unreadable;
    return s;
  }
  s.layer_count = header.layer_count;
  s.layer_count_fault = goo_layer_count_fault(s.layer_count);
  // The count's verdict becomes the overall fault only when nothing earlier failed;
  // layer_count_fault keeps it either way.
  if (s.fault == GooStartFault::none) s.fault = s.layer_count_fault;
  return s;
}

}  // namespace lumaskop
