/*
 * Backs the fuzz targets with an in-memory file reached through its /proc/self/fd path, whose
 * whole content is replaced or read in loops, and with require, which aborts on a broken property.
 */
#include "mem_file.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "fuzz_target.h"

namespace lumaskop::fuzz {

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", what);
  std::abort();
}

MemFile::MemFile() : fd_(::memfd_create("lumaskop-fuzz", 0)) {
  require(fd_ >= 0, "memfd_create");
  path_ = "/proc/self/fd/" + std::to_string(fd_);
}

MemFile::~MemFile() { ::close(fd_); }

void MemFile::assign(const std::vector<std::uint8_t>& bytes) {
  // Truncating first drops the bytes of a longer earlier input, so a shorter one leaves no stale
  // tail.
  require(::ftruncate(fd_, 0) == 0, "ftruncate");
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    require(n > 0, "pwrite");
    done += static_cast<std::size_t>(n);
  }
}

void MemFile::read(std::vector<std::uint8_t>& out) const {
  struct stat st {};
  require(::fstat(fd_, &st) == 0, "fstat");
  // The size from fstat sets how much is read; a zero-length file reads nothing.
  out.resize(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(done));
    require(n > 0, "pread");
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace lumaskop::fuzz
