#pragma once
// The CSV layer report: one ";"-separated line per layer, CR LF after every line.

#include <string>

#include "platform/file.h"
#include "slice/slice.h"

namespace lumaskop {

// The report's first line, without its line end.
inline constexpr const char* kReportHeaderLine = "Schicht;Z_mm;Belichtung_s;Off_s;PWM";

// Appends one layer's line, CR LF included, to out.
void append_report_line(const LayerInfo& layer, std::string& out);

// The whole report text for layers.
std::string report_text(const LayerTable& layers);

// Writes the report for layers into file from offset 0, a buffer at a time.
// Returns kNoError or the OS error code of the first failed write.
[[nodiscard]] int write_report(platform::File& file, const LayerTable& layers);

// How creating a report ended.
struct [[nodiscard]] ReportResult {
  bool created = false;           // the file could be created
  int code = platform::kNoError;  // the OS error code of the failed creation, write or close
  // The report's path; when it failed, the name whose creation, write or close failed (empty
  // when no output folder is known).
  std::string path;
};

// Creates folder + base + n + ".csv" under the first free number and writes the report
// into it. A file whose writing or closing failed is removed again: it was created by this
// call and holds nothing anybody else wrote.
ReportResult write_report_file(const std::string& folder, const std::string& base,
                               const LayerTable& layers);

}  // namespace lumaskop
