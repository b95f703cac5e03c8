#pragma once
// Owners of the system's raw handles: a POSIX file descriptor (UniqueFd), a Windows HANDLE
// (UniqueHandle). Move-only; the handle is closed when its owner goes out of scope. Only the
// platform layer and its tests include this header.

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <unistd.h>

#include <cerrno>
#endif

#include <utility>

#include "platform/file.h"

namespace lumaskop::platform {

// Traits name the raw type, the value that stands for "no handle" and the close call, which
// returns kNoError or the OS error code.
template <class Traits>
class OwnedHandle {
 public:
  using Native = typename Traits::Native;

  OwnedHandle() = default;
  explicit OwnedHandle(Native h) noexcept : h_(h) {}
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  OwnedHandle(OwnedHandle&& other) noexcept : h_(other.release()) {}
  OwnedHandle& operator=(OwnedHandle&& other) noexcept {
    if (this != &other) {
      reset();
      h_ = other.release();
    }
    return *this;
  }
  ~OwnedHandle() { reset(); }

  bool valid() const { return h_ != Traits::none(); }
  Native get() const { return h_; }
  // Gives the handle up without closing it.
  [[nodiscard]] Native release() noexcept { return std::exchange(h_, Traits::none()); }
  // Closes the handle; returns kNoError or the OS error code. The handle is released even
  // when the close reports an error.
  [[nodiscard]] int close() noexcept { return valid() ? Traits::close(release()) : kNoError; }
  // Closes the handle, if any, where nobody can act on a failed close any more.
  void reset() noexcept { (void)close(); }

 private:
  Native h_ = Traits::none();
};

#ifdef _WIN32
struct HandleTraits {
  using Native = HANDLE;
  static HANDLE none() { return INVALID_HANDLE_VALUE; }
  static int close(HANDLE h) {
    return ::CloseHandle(h) ? kNoError : static_cast<int>(::GetLastError());
  }
};
using UniqueHandle = OwnedHandle<HandleTraits>;
#else
struct FdTraits {
  using Native = int;
  static int none() { return -1; }
  static int close(int fd) { return ::close(fd) == 0 ? kNoError : errno; }
};
using UniqueFd = OwnedHandle<FdTraits>;
#endif

}  // namespace lumaskop::platform
