#pragma once
// The copy through a buffer that both systems' copy_file_new use; only the platform layer
// includes this header.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "platform/file.h"

namespace lumaskop::platform {

// Bytes a copy moves between two looks at its progress.
inline constexpr std::int64_t kCopyPiece = std::int64_t{8} << 20;

// The two ends of a copy and the system's codes for what the copy itself finds wrong.
struct CopyEnds {
  // Reads up to buf.size() bytes from where the source stands; 0 bytes at its end.
  std::function<Result<std::size_t>(std::span<std::byte> buf)> read;
  // Writes some of data where the target stands; returns how many bytes it took.
  std::function<Result<std::size_t>(std::span<const std::byte> data)> write;
  int out_of_memory = 0;  // no buffer could be had
  int write_fault = 0;    // a write took no byte at all
};

// Told that [from, from + length) is written, each time at least kCopyPiece bytes came
// since it was told last; returns kNoError to go on, any other code ends the copy with it.
using PieceDone = std::function<int(std::int64_t from, std::int64_t length)>;

// Copies from where the source stands to its end; copied counts the bytes written so far
// (it may start above 0). Returns kNoError or the code that ended the copy. Without memory
// for the buffer the copy fails with out_of_memory, never by an exception.
[[nodiscard]] int copy_through_buffer(const CopyEnds& ends, std::int64_t& copied,
                                      const PieceDone& piece_done);

}  // namespace lumaskop::platform
