#pragma once
// Another program that holds a POSIX record lock (fcntl/lockf) on a file: a child process,
// since such locks belong to a process and a closing handle in the test's own process would
// drop them.

#include <sys/types.h>

#include <string>

namespace lumaskop::testing {

class RecordLockHolder {
 public:
  // Starts the child and returns once it holds the lock on the whole file, waiting while
  // another holder has it: a write lock taken by lockf(F_LOCK), or a read lock by fcntl.
  RecordLockHolder(const std::string& path, bool write_lock);
  RecordLockHolder(const RecordLockHolder&) = delete;
  RecordLockHolder& operator=(const RecordLockHolder&) = delete;
  ~RecordLockHolder();

  // Whether the child got the lock.
  bool held() const { return held_; }
  // Lets the child drop the lock and end; waits for it.
  void release();

 private:
  pid_t pid_ = -1;
  int release_fd_ = -1;  // the child holds the lock until this pipe end is closed
  bool held_ = false;
};

}  // namespace lumaskop::testing
