#pragma once
// The strict file check: the header's fixed parts, every layer record with its encoded image,
// and the ending, read once from front to back in a window of fixed size.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"

namespace lumaskop {

// Where in the file a problem lies; `file` concerns the file as a whole.
enum class CheckPlace { header, layer, ending, file };

// One problem found: its place, the layer (1-based, for CheckPlace::layer), the absolute file
// offset it concerns (-1 when it concerns no single byte) and what is wrong.
struct CheckProblem {
  CheckPlace place = CheckPlace::header;
  std::int32_t layer = 0;
  std::int64_t offset = -1;
  std::string what;
};

// What the check found. Only the first kShownProblems problems are kept; problem_count
// counts them all, so a badly damaged file costs no more memory than a sound one.
struct CheckResult {
  std::int32_t layers_checked = 0;
  std::vector<CheckProblem> problems;
  std::int64_t problem_count = 0;
  bool advance_mode_zero = false;   // the printer ignores the per-layer exposures
  int read_error = platform::kNoError;  // the OS error of a failed read; the check stopped
};

// How many problems a result keeps and the report lists.
inline constexpr std::size_t kShownProblems = 100;

// The 11 bytes that end a GOO file.
inline constexpr std::uint8_t kFileEnding[11] = {0x00, 0x00, 0x00, 0x07, 0x00, 0x00,
                                                 0x00, 0x44, 0x4C, 0x50, 0x00};

// Checks the whole open file strictly. A file that another program cuts or extends while it
// is read (a read ends short, or its size afterwards is not the one at the open) gets that
// as its first problem, so such a check never passes.
CheckResult check_slice_file(platform::File& file);

// The report: one line per kept problem, a line counting the others, the advance-mode note,
// and the closing line ("OK: ..." or "FEHLER: ..."); every line ends with "\n".
std::string check_report_text(const CheckResult& result);

}  // namespace lumaskop
