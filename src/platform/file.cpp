// The parts of File that are the same on every system; the rest is in posix.cpp or
// windows.cpp.

#include "platform/file.h"

#include <utility>

namespace lumaskop::platform {

File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), size_(other.size_), identity_(other.identity_) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, -1);
    size_ = other.size_;
    identity_ = other.identity_;
  }
  return *this;
}

File::~File() { close(); }

}  // namespace lumaskop::platform
