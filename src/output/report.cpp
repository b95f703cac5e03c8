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
  std::optional<platform::File> file;
  NumberedOutput out = create_numbered_output(folder, base, ".csv", [&](const std::string& p) {
    platform::Result<platform::File> created = platform::create_exclusive_new(p);
    if (!created) return created.error().code;
    file.emplace(std::move(created.value()));
    return platform::kNoError;
  });
  if (out.code != platform::kNoError) return {false, out.code, std::move(out.path)};

  int code = platform::kNoError;
  try {
    code = write_report(*file, layers);
  } catch (...) {
    // Out of memory half-way: no unfinished report stays behind. Removed through the open
    // file, which needs no memory and works where an open file cannot be deleted by name.
    file->remove_while_open(out.path);
    file->close();
    throw;
  }
  if (code != platform::kNoError) {
    // Removed while still open and locked, so the name cannot belong to anybody else yet.
    file->remove_while_open(out.path);
    file->close();
    return {true, code, std::move(out.path)};
  }
  if (code = file->close(); code != platform::kNoError) {
    platform::remove_file(out.path);
    return {true, code, std::move(out.path)};
  }
  return {true, platform::kNoError, std::move(out.path)};  // a move: nothing left to fail
}

}  // namespace lumaskop
