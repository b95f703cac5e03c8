#include "output/png.h"

#include <spng.h>

#include <new>
#include <vector>

namespace lumaskop {
namespace {

// Collects the encoder's output and writes it in large pieces: it hands over every chunk
// header and checksum on its own, a few bytes at a time.
struct PngSink {
  platform::File& file;
  std::vector<std::byte> buffer;
  std::int64_t written = 0;
  int code = platform::kNoError;

  bool flush() {
    if (buffer.empty() || code != platform::kNoError) return code == platform::kNoError;
    code = file.write_at(written, buffer);
    written += static_cast<std::int64_t>(buffer.size());
    buffer.clear();
    return code == platform::kNoError;
  }
};

constexpr std::size_t kSinkBuffer = std::size_t{1} << 16;

int write_to_sink(spng_ctx*, void* user, void* data, std::size_t length) {
  auto& sink = *static_cast<PngSink*>(user);
  const auto* bytes = static_cast<const std::byte*>(data);
  if (sink.buffer.size() + length > kSinkBuffer && !sink.flush()) return SPNG_IO_ERROR;
  if (length >= kSinkBuffer) {
    sink.code = sink.file.write_at(sink.written, std::span(bytes, length));
    sink.written += static_cast<std::int64_t>(length);
    return sink.code == platform::kNoError ? 0 : SPNG_IO_ERROR;
  }
  sink.buffer.insert(sink.buffer.end(), bytes, bytes + length);
  return 0;
}

struct ContextFree {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

std::size_t bytes_per_pixel(PngPixels pixels) { return pixels == PngPixels::grey ? 1 : 3; }

}  // namespace

struct PngRowWriter::State {
  State(platform::File& file, std::size_t row_size, std::uint32_t rows)
      : ctx(spng_ctx_new(SPNG_CTX_ENCODER)),
        sink{file, {}, 0, platform::kNoError},
        row_bytes(row_size),
        rows_left(rows) {}

  std::unique_ptr<spng_ctx, ContextFree> ctx;
  PngSink sink;
  std::size_t row_bytes = 0;
  std::uint32_t rows_left = 0;
  int err = 0;  // the encoder's first error; SPNG_EOI once the last row is in
};

PngRowWriter::PngRowWriter(platform::File& file, std::uint32_t width, std::uint32_t height,
                           PngPixels pixels)
    : state_(std::make_unique<State>(file, std::size_t{width} * bytes_per_pixel(pixels), height)) {
  State& s = *state_;
  if (!s.ctx) throw std::bad_alloc();
  s.sink.buffer.reserve(kSinkBuffer);

  spng_ihdr ihdr{};
  ihdr.width = width;
  ihdr.height = height;
  ihdr.bit_depth = 8;
  ihdr.color_type = static_cast<std::uint8_t>(
      pixels == PngPixels::grey ? SPNG_COLOR_TYPE_GRAYSCALE : SPNG_COLOR_TYPE_TRUECOLOR);

  s.err = spng_set_png_stream(s.ctx.get(), write_to_sink, &s.sink);
  if (s.err == 0) s.err = spng_set_ihdr(s.ctx.get(), &ihdr);
  // The same settings as an image encoded in one call: the rows then give the same bytes.
  if (s.err == 0) {
    s.err = spng_encode_image(s.ctx.get(), nullptr, 0, SPNG_FMT_PNG,
                              SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
  }
  if (s.err == SPNG_EMEM) throw std::bad_alloc();
}

PngRowWriter::~PngRowWriter() = default;

bool PngRowWriter::write_row(std::span<const std::uint8_t> row) {
  State& s = *state_;
  if (s.err != 0 || s.sink.code != platform::kNoError) return false;
  if (row.size() != s.row_bytes || s.rows_left == 0) {
    s.err = SPNG_EINVAL;
    return false;
  }
  s.err = spng_encode_row(s.ctx.get(), row.data(), row.size());
  --s.rows_left;
  // The last row ends the image: the encoder says so, having written the stream's end.
  if (s.err == SPNG_EOI && s.rows_left == 0) return s.sink.code == platform::kNoError;
  if (s.err == SPNG_EMEM) throw std::bad_alloc();
  return s.err == 0 && s.sink.code == platform::kNoError;
}

PngWritten PngRowWriter::finish() {
  State& s = *state_;
  PngWritten result;
  int err = s.err;
  if (s.sink.code == platform::kNoError && (err == 0 || err == SPNG_EOI)) {
    // Every row must be in: then the encoder has ended the stream.
    err = s.rows_left == 0 && err == SPNG_EOI ? 0 : SPNG_EOPSTATE;
    if (err == 0) s.sink.flush();
  }
  result.code = s.sink.code;
  if (s.sink.code != platform::kNoError) return result;
  if (err != 0) result.encoder_error = spng_strerror(err);
  return result;
}

PngWritten write_png(platform::File& file, const PngPicture& picture) {
  PngRowWriter writer(file, picture.width, picture.height, picture.pixels);
  const std::size_t row_bytes = std::size_t{picture.width} * bytes_per_pixel(picture.pixels);
  if (picture.data.size() != row_bytes * picture.height) {
    PngWritten wrong;
    wrong.encoder_error = spng_strerror(SPNG_EBUFSIZ);
    return wrong;
  }
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    if (!writer.write_row(picture.data.subspan(y * row_bytes, row_bytes))) break;
  }
  return writer.finish();
}

}  // namespace lumaskop
