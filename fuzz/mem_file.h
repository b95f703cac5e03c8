#pragma once
// A file that lives only in memory (memfd), reachable by path like any regular file, so the
// fuzz targets drive the real opens, reads and writes without touching the disk.

#include <cstdint>
#include <string>
#include <vector>

namespace lumaskop::fuzz {

class MemFile {
 public:
  MemFile();
  ~MemFile();
  MemFile(const MemFile&) = delete;
  MemFile& operator=(const MemFile&) = delete;

  // A path that opens this file.
  const std::string& path() const { return path_; }
  // Replaces the whole content.
  void assign(const std::vector<std::uint8_t>& bytes);
  // Reads the whole present content into out (its memory is reused from call to call).
  void read(std::vector<std::uint8_t>& out) const;

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace lumaskop::fuzz
