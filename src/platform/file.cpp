// The parts of File and NewFile that are the same on every system, and the copy loop both
// systems share; the rest is in posix.cpp or windows.cpp.

#include "platform/file.h"

#include <memory>
#include <new>
#include <utility>

#include "platform/copy_loop.h"

namespace lumaskop::platform {

File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)),
      size_(other.size_),
      identity_(other.identity_),
      injectable_(other.injectable_) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    (void)close();
    handle_ = std::exchange(other.handle_, -1);
    size_ = other.size_;
    identity_ = other.identity_;
    injectable_ = other.injectable_;
  }
  return *this;
}

File::~File() { (void)close(); }

Result<File> open_read(const std::string& path, ReadSharing sharing) {
  return sharing == ReadSharing::shared ? open_shared_read(path) : open_exclusive_read(path);
}

NewFile::NewFile(File file, std::string path) : file_(std::move(file)), path_(std::move(path)) {}

NewFile::NewFile(NewFile&& other) noexcept = default;

NewFile& NewFile::operator=(NewFile&& other) noexcept {
  if (this != &other) {
    discard();
    file_ = std::move(other.file_);
    path_ = std::move(other.path_);
  }
  return *this;
}

NewFile::~NewFile() { discard(); }

Result<NewFile> NewFile::create(const std::string& path) {
  // The name is copied first: running out of memory once the file exists would leave it.
  std::string name = path;
  Result<File> created = create_exclusive_new(path);
  if (!created) return created.error();
  return NewFile(std::move(created.value()), std::move(name));
}

int NewFile::keep() {
  if (!file_.is_open()) return kNoError;
  const int code = file_.close();
  // Closed either way; a file whose close failed is not kept.
  if (code != kNoError) remove_file(path_);
  return code;
}

void NewFile::discard() noexcept {
  if (!file_.is_open()) return;
  file_.remove_while_open(path_);
  (void)file_.close();
}

int copy_through_buffer(const CopyEnds& ends, std::int64_t& copied, const PieceDone& piece_done) {
  constexpr std::size_t kBufSize = std::size_t{1} << 20;
  std::unique_ptr<std::byte[]> buf(new (std::nothrow) std::byte[kBufSize]);
  if (!buf) return ends.out_of_memory;
  std::int64_t pending = 0;
  for (;;) {
    Result<std::size_t> got = ends.read(std::span(buf.get(), kBufSize));
    if (!got) return got.error().code;
    const std::size_t n = got.value();
    if (n == 0) return kNoError;
    for (std::size_t done = 0; done < n;) {
      Result<std::size_t> put = ends.write(std::span<const std::byte>(buf.get() + done, n - done));
      if (!put) return put.error().code;
      // A write that takes nothing would take nothing again: the loop would never end.
      if (put.value() == 0) return ends.write_fault;
      done += put.value();
    }
    copied += static_cast<std::int64_t>(n);
    pending += static_cast<std::int64_t>(n);
    if (pending >= kCopyPiece) {
      const std::int64_t from = copied - pending;
      pending = 0;
      if (int code = piece_done(from, copied - from); code != kNoError) return code;
    }
  }
}

}  // namespace lumaskop::platform
