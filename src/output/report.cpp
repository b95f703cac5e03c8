#include "output/report.h"

#include <optional>
#include <utility>

#include "common/text.h"
#include "output/naming.h"

namespace lumaskop {
namespace {

// Text is handed to the file in pieces of about this size.
constexpr std::size_t kChunk = 64 * 1024;

constexpr const char* kLineEnd = "\r\n";

}  // namespace

void append_report_line(const LayerInfo& layer, std::string& out) {
  out += format_integer(layer.layer_number);
  out += ';';
  out += format_decimal(layer.z, 3);
  out += ';';
  out += format_decimal(layer.exposure, 3);
  out += ';';
  out += format_decimal(layer.off_time, 3);
  out += ';';
  out += format_integer(layer.pwm);
  out += kLineEnd;
}

std::string report_text(const LayerTable& layers) {
  std::string out;
  out.reserve(64 + layers.size() * 32);
  out += kReportHeaderLine;
  out += kLineEnd;
  for (const LayerInfo& l : layers) append_report_line(l, out);
  return out;
}

int write_report(platform::File& file, const LayerTable& layers) {
  std::string buf;
  buf.reserve(kChunk + 256);
  buf += kReportHeaderLine;
  buf += kLineEnd;
  std::int64_t pos = 0;
  auto flush = [&]() {
    int code = file.write_at(pos, std::as_bytes(std::span(buf.data(), buf.size())));
    pos += static_cast<std::int64_t>(buf.size());
    buf.clear();
    return code;
  };
  for (const LayerInfo& l : layers) {
    append_report_line(l, buf);
    if (buf.size() >= kChunk) {
      if (int code = flush(); code != platform::kNoError) return code;
    }
  }
  return buf.empty() ? platform::kNoError : flush();
}

ReportResult write_report_file(const std::string& folder, const std::string& base,
                               const LayerTable& layers) {
  std::optional<platform::NewFile> file;
  NumberedOutput out = create_numbered_output(folder, base, ".csv", [&](const std::string& p) {
    platform::Result<platform::NewFile> created = platform::NewFile::create(p);
    if (!created) return created.error().code;
    file.emplace(std::move(created.value()));
    return platform::kNoError;
  });
  if (out.code != platform::kNoError) return {false, out.code, std::move(out.path)};

  // Out of memory half-way, or a failed write: no unfinished report stays behind (the new
  // file is removed through its own handle, which needs no memory and works where an open
  // file cannot be deleted by name).
  int code = write_report(file->file(), layers);
  if (code == platform::kNoError) code = file->keep();
  return {true, code, std::move(out.path)};  // a move: nothing left to fail
}

}  // namespace lumaskop
