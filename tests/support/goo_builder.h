#pragma once
// Builds GOO slice files in memory for tests and benchmarks, with every field the reader
// skips filled with a recognisable pattern so a wrong offset shows.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumaskop::testing {

using Bytes = std::vector<std::uint8_t>;

struct FixtureLayer {
  float z = 0.05f;
  float exposure = 2.5f;
  float off_time = 1.0f;
  std::uint16_t pwm = 255;
  std::uint32_t image_length = 8;  // stored length L; the record holds L image bytes
  std::uint8_t image_fill = 0x55;
  // An encoded image (see encode_runs): when set, the record holds the marker 0x55, these
  // bytes and their checksum, and L is their size + 2; image_length and image_fill are unused.
  std::optional<Bytes> runs = std::nullopt;

  // The stored image length L.
  std::uint32_t stored_length() const;
};

// Bytes of the fixed header; records begin here unless a gap or an offset is given.
inline constexpr std::size_t kFixtureHeaderEnd = 195477;

// One layer record as GooFixture::bytes() lays it out.
Bytes layer_record(const FixtureLayer& layer);

// One run of equal grey values.
struct ImageRun {
  std::uint64_t length = 0;
  std::uint8_t value = 0;
};

// The run-length encoding of runs as a GOO layer stores it: black and white runs as such,
// other grey values as a step from the previous value where it is at most 15 away and the
// run at most 255 long, as a grey chunk otherwise; runs too long for one chunk are split.
Bytes encode_runs(const std::vector<ImageRun>& runs);

struct GooFixture {
  std::string software = "Slicer";           // up to 32 bytes
  std::string software_detail = "V1.2";      // up to 24 bytes
  std::string created = "2026-12-01 10:00";  // up to 24 bytes
  std::string printer = "Mars 4";            // up to 32 bytes
  std::optional<std::int32_t> layer_count;   // default: layers.size()
  std::optional<std::uint16_t> width;        // resolution; default: pattern bytes
  std::optional<std::uint16_t> height;
  float size_x = 68.04f;  // the screen's size in mm
  float size_y = 120.96f;
  float layer_thickness = 0.05f;
  float normal_exposure = 2.5f;
  std::int8_t dynamic_exposure_delay = 0;
  float bottom_exposure = 35.0f;
  std::int32_t bottom_layer_count = 2;
  std::int16_t bottom_light_pwm = 255;
  std::int16_t normal_light_pwm = 255;
  std::uint8_t advance_mode = 0;
  std::int32_t print_time = 4000;
  std::optional<std::int32_t> layer_area_offset;  // default: header end + gap
  std::uint32_t gap_before_layers = 0;            // pattern bytes between header and layers
  std::int16_t transition_layer_count = 5;
  std::vector<FixtureLayer> layers;
  bool trailer = true;  // the 11 bytes a slicer writes after the last record

  // The whole file.
  Bytes bytes() const;
  // Absolute offset of record k (0-based) as laid out by bytes().
  std::int64_t record_offset(std::size_t k) const;
};

// n layers with the given exposure, Z rising by 0.05 mm per layer.
std::vector<FixtureLayer> uniform_layers(std::size_t n, float exposure = 2.5f);

void put_u8(Bytes& b, std::size_t pos, std::uint8_t v);
void put_u16_be(Bytes& b, std::size_t pos, std::uint16_t v);
void put_u32_be(Bytes& b, std::size_t pos, std::uint32_t v);
void put_f32_be(Bytes& b, std::size_t pos, float v);
std::uint32_t get_u32_be(const Bytes& b, std::size_t pos);
float get_f32_be(const Bytes& b, std::size_t pos);

// A fresh directory under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() + "/" + name, every "/" written as the system's separator
  std::string file(const std::string& name) const;

 private:
  std::string path_;
};

void write_file(const std::string& path, const Bytes& bytes);

// Makes (once; an existing file is reused) a sparse job of `layers` records with
// `image_length` bytes of image data each, in which only the header and the record heads
// hold data. For benchmarks of jobs far larger than memory.
std::string sparse_job(const std::string& dir, int layers, std::uint32_t image_length);
// Makes (once) a job of `layers` records of all-zero bytes that are never written, a hole in
// the file: even 16,777,216 layers take only the header's space on disk.
std::string hollow_job(const std::string& dir, int layers);
Bytes read_file(const std::string& path);

}  // namespace lumaskop::testing
