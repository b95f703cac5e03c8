#include "support/lock_holder.h"

// POSIX record locks only; on Windows share modes keep other openers out instead.
#ifndef _WIN32

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumaskop::testing {
namespace {

// In the child: takes the lock and says so with one byte on `ready` ('1' held, '0' not).
bool take_lock(const std::string& path, bool write_lock) {
  int fd = ::open(path.c_str(), write_lock ? O_RDWR : O_RDONLY);
  if (fd < 0) return false;
  if (write_lock) return ::lockf(fd, F_LOCK, 0) == 0;
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  return ::fcntl(fd, F_SETLKW, &lock) == 0;
}

}  // namespace

RecordLockHolder::RecordLockHolder(const std::string& path, bool write_lock) {
  int ready[2];
  int hold[2];
  if (::pipe(ready) != 0) return;
  if (::pipe(hold) != 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    return;
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(ready[0]);
    ::close(hold[1]);
    const char answer = take_lock(path, write_lock) ? '1' : '0';
    (void)!::write(ready[1], &answer, 1);
    char c;
    (void)!::read(hold[0], &c, 1);  // returns when the parent closes its end
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(hold[0]);
  release_fd_ = hold[1];
  char answer = '0';
  held_ = pid_ > 0 && ::read(ready[0], &answer, 1) == 1 && answer == '1';
  ::close(ready[0]);
}

RecordLockHolder::~RecordLockHolder() { release(); }

void RecordLockHolder::release() {
  if (release_fd_ >= 0) ::close(release_fd_);
  release_fd_ = -1;
  if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
  held_ = false;
}

}  // namespace lumaskop::testing

#endif
