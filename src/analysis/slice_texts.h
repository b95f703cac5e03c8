#pragma once
// Texts for people about slice files: the strict check's problems and its report, and why a
// newer GOO file is not read. The slice readers give facts; the words are made here.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"
#include "slice/check.h"

namespace lumaskop {

// One problem found: its place, the layer (1-based, for CheckPlace::layer), the absolute file
// offset it concerns (-1 when it concerns no single byte) and what is wrong.
struct CheckProblem {
  CheckPlace place = CheckPlace::header;
  std::int32_t layer = 0;
  std::int64_t offset = -1;
  std::string what;
};

// What the check found, said in words. Only the first kShownProblems problems are kept;
// problem_count counts them all.
struct CheckResult {
  std::int32_t layers_checked = 0;
  std::vector<CheckProblem> problems;
  std::int64_t problem_count = 0;
  bool advance_mode_zero = false;       // the printer ignores the per-layer exposures
  int read_error = platform::kNoError;  // the OS error of a failed read; the check stopped
};

// Who reads the file when a finding is made: the strict check, or another command (an area
// walk, a render); a change of the file while it was read is said for that reading.
enum class FindingContext { check, reading };

// What is wrong, as the report says it after the place ("Kennung 00 ... statt 07 ...").
std::string check_fault_text(const CheckFinding& finding,
                             FindingContext context = FindingContext::check);

// One problem as the report's line says it ("Schicht 3: ... (Byte-Offset X)"), with "\n".
std::string check_problem_line(const CheckProblem& problem);

// The line counting the problems beyond those kept ("... und 3 weitere Probleme"); "" for 0.
std::string check_more_problems_line(std::int64_t more);

// The findings of a check, each said in words.
CheckResult describe_check(const CheckFindings& findings);

// Checks the whole open file strictly (scan_slice_file) and says what it found.
CheckResult check_slice_file(platform::File& file);

// The report: one line per kept problem, a line counting the others, the advance-mode note,
// and the closing line ("OK: ..." or "FEHLER: ..."); every line ends with "\n".
std::string check_report_text(const CheckResult& result);

// Why a V5 file is not read, without the path: names the version as it stands in the file.
std::string goo_v5_refusal(const std::string& version);

}  // namespace lumaskop
