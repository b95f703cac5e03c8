#include "output/png.h"

#include <spng.h>

#include <memory>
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

}  // namespace

PngWritten write_png(platform::File& file, const PngPicture& picture) {
  std::unique_ptr<spng_ctx, ContextFree> ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) throw std::bad_alloc();
  PngSink sink{file, {}, 0, platform::kNoError};
  sink.buffer.reserve(kSinkBuffer);

  spng_ihdr ihdr{};
  ihdr.width = picture.width;
  ihdr.height = picture.height;
  ihdr.bit_depth = 8;
  ihdr.color_type = static_cast<std::uint8_t>(
      picture.pixels == PngPixels::grey ? SPNG_COLOR_TYPE_GRAYSCALE : SPNG_COLOR_TYPE_TRUECOLOR);

  int err = spng_set_png_stream(ctx.get(), write_to_sink, &sink);
  if (err == 0) err = spng_set_ihdr(ctx.get(), &ihdr);
  if (err == 0) {
    err = spng_encode_image(ctx.get(), picture.data.data(), picture.data.size(), SPNG_FMT_PNG,
                            SPNG_ENCODE_FINALIZE);
  }
  if (err == 0) sink.flush();
  PngWritten result;
  result.code = sink.code;
  if (sink.code != platform::kNoError) return result;
  if (err == SPNG_EMEM) throw std::bad_alloc();
  if (err != 0) result.encoder_error = spng_strerror(err);
  return result;
}

}  // namespace lumaskop
