// The curve import, reading a file in tiny blocks, against a plain reference that splits the
// whole text at once: the same preview bit for bit, the same count of layers set and of lines
// with unusable times.
//
// An input is one byte for the block size (3 to 18 bytes), one for the layer count (1 to
// 256), then the curve file's text.

#include <bit>
#include <cstring>
#include <set>
#include <string>
#include <string_view>

#include "analysis/curve_import.h"
#include "fuzz_target.h"
#include "mem_file.h"

namespace lumaskop::fuzz {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

PreviewExposures start_preview(std::int32_t layer_count) {
  PreviewExposures preview(static_cast<std::size_t>(layer_count));
  for (std::size_t i = 0; i < preview.size(); ++i) preview[i] = 0.5f + static_cast<float>(i);
  return preview;
}

// The import as plainly as it can be said: drop a leading byte-order mark, cut the whole
// text at CR LF, CR or LF, skip lines over the limit, apply the rest in order.
CurveTally reference_import(std::string_view text, std::int32_t layer_count,
                            PreviewExposures& preview) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  CurveTally tally;
  std::set<std::int32_t> named;
  auto apply = [&](std::string_view line) {
    if (line.size() > kCurveMaxLine) return;
    const CurveLine read = read_curve_line(line, layer_count);
    if (read.kind == CurveLine::invalid_time) ++tally.invalid_times;
    if (read.kind != CurveLine::time) return;
    preview[static_cast<std::size_t>(read.layer - 1)] = read.seconds;
    named.insert(read.layer);
  };
  std::size_t begin = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    apply(text.substr(begin, i - begin));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    begin = i + 1;
  }
  if (begin < text.size()) apply(text.substr(begin));
  tally.layers_set = static_cast<std::int64_t>(named.size());
  return tally;
}

Input input(std::uint8_t block, std::uint8_t layers, std::string_view text) {
  Input in(2 + text.size());
  in[0] = block;
  in[1] = layers;
  std::memcpy(in.data() + 2, text.data(), text.size());
  return in;
}

}  // namespace

std::vector<Input> seeds() {
  const std::string long_line = "3," + std::string(kCurveMaxLine, '7') + "\n4,1\n";
  return {
      input(0, 9, "1,3\n2,2.5\n3, 4.25 \n"),
      input(1, 9, "\xEF\xBB\xBF" "1,3\r\n2,2.5\r\n9,1,extra\r\n"),
      input(2, 4, "1,3\r2,nan\r3,-1\r4,inf\r1,5"),
      input(3, 4, "\r\n\n,\n0,1\n5,1\n$2,7\n%11,8\n-1,2\n 2 ,1e3"),
      input(4, 9, long_line),
      input(5, 2, "1,3\r"),
  };
}

}  // namespace lumaskop::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumaskop;
  using namespace lumaskop::fuzz;
  if (size < 2) return -1;
  const std::size_t block = 3 + data[0] % 16;
  const std::int32_t layer_count = 1 + data[1];
  const Input text(data + 2, data + size);

  static MemFile mem;
  mem.assign(text);
  auto opened = platform::open_exclusive_read(mem.path());
  require(opened.ok(), "open the curve file");
  PreviewExposures preview = start_preview(layer_count);
  const CurveTally got = read_curve_lines(opened.value(), layer_count, preview, block);
  opened.value().close();

  PreviewExposures want_preview = start_preview(layer_count);
  const CurveTally want = reference_import(
      std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), layer_count,
      want_preview);
  require(got.code == platform::kNoError, "the file is read");
  require(got.layers_set == want.layers_set, "the same count of layers set");
  require(got.invalid_times == want.invalid_times, "the same count of unusable times");
  require(std::memcmp(preview.data(), want_preview.data(), preview.size() * sizeof(float)) == 0,
          "the same preview");
  return 0;
}
