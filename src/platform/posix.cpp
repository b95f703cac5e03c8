// POSIX side of the platform layer: "without sharing" is an advisory lock of both kinds other
// programs use, flock and a POSIX record lock (fcntl/lockf), taken right after open; error
// codes are errno values.

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/copy_loop.h"
#include "platform/faults.h"
#include "platform/file.h"
#include "platform/unique_handle.h"

namespace lumaskop::platform {

struct FileAccess {
  static File make(int fd, std::int64_t size, FileIdentity identity) {
    File f;
    f.handle_ = fd;
    f.size_ = size;
    f.identity_ = identity;
    return f;
  }
  // The new file of a copy, which the test faults of File's operations do not count.
  static NewFile own_new(int fd, std::string path) {
    File f = make(fd, 0, {});
    f.injectable_ = false;
    return NewFile(std::move(f), std::move(path));
  }
};

namespace {

int fd_of(std::intptr_t h) { return static_cast<int>(h); }

// The code a refused non-regular file reports: EISDIR for a folder, otherwise ENXIO, which
// open() itself gives for a socket or a device without a driver.
int non_regular_code(mode_t mode) { return S_ISDIR(mode) ? EISDIR : ENXIO; }

FileIdentity identity_of(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Takes a POSIX record lock of the given type (F_RDLCK, F_WRLCK) on the whole file without
// waiting. Where the system has them it is an open-file-description lock: like flock it
// belongs to this handle, so closing another handle of the file in this process does not drop
// it, and it still conflicts with every fcntl/lockf lock of other programs. A held lock gives
// EWOULDBLOCK, the code a held flock gives.
int record_lock(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
#ifdef F_OFD_SETLK
  int rc = ::fcntl(fd, F_OFD_SETLK, &lock);
  // Kernels older than 3.15 do not know the command.
  if (rc != 0 && errno == EINVAL) rc = ::fcntl(fd, F_SETLK, &lock);
#else
  int rc = ::fcntl(fd, F_SETLK, &lock);
#endif
  if (rc == 0) return kNoError;
  return errno == EACCES || errno == EAGAIN ? EWOULDBLOCK : errno;
}

// Takes both kinds of lock: flock (exclusive or shared) and the record lock, which must be a
// read lock on a handle that is only open for reading.
int lock_both(int fd, bool exclusive, bool writable) {
  if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) return errno;
  return record_lock(fd, writable ? F_WRLCK : F_RDLCK);
}

// Makes a descriptor opened with O_NONBLOCK wait again, as reads and writes of a file do.
int make_blocking(int fd) {
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) return errno;
  return kNoError;
}

// Opens path with flags, takes the locks (exclusive unless shared is set) and accepts only
// regular files. The open does not wait (O_NONBLOCK), so a named pipe or a device is refused
// instead of hanging.
Result<File> open_locked(const std::string& path, int flags, faults::Op op, bool shared = false) {
  if (int code = faults::check(op)) return FileError{path, code};
  UniqueFd fd(::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666));
  if (!fd.valid()) return FileError{path, errno};
  // A file this call created itself (O_EXCL) is removed again when it cannot be used.
  auto fail = [&](int code) -> Result<File> {
    fd.reset();
    if ((flags & O_EXCL) != 0) ::unlink(path.c_str());
    return FileError{path, code};
  };
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(errno);
  if (!S_ISREG(st.st_mode)) return fail(non_regular_code(st.st_mode));
  if (int code = make_blocking(fd.get())) return fail(code);
  if (int code = lock_both(fd.get(), !shared, (flags & O_ACCMODE) != O_RDONLY)) return fail(code);
  return FileAccess::make(fd.release(), static_cast<std::int64_t>(st.st_size), identity_of(st));
}

std::string strip_trailing_separators(const std::string& path) {
  std::size_t end = path.size();
  while (end > 1 && (path[end - 1] == '/' || path[end - 1] == '\\')) --end;
  return path.substr(0, end);
}

// Copies start writing each kCopyPiece to disk as soon as it is copied, so the final flush
// finds little left to do.

// Starts writing [from, from + len) of fd to disk without waiting; only a hint, the flush
// after the copy is what makes the data durable.
void start_writeback(int fd, std::int64_t from, std::int64_t len) {
  ::sync_file_range(fd, static_cast<off_t>(from), static_cast<off_t>(len), SYNC_FILE_RANGE_WRITE);
}

// Whether a copy goes on after `copied` bytes: always without a progress function.
bool copy_goes_on(const CopyProgress& progress, std::int64_t copied) {
  return !progress || progress(copied);
}

// Plain read/write copy from the current offsets of both descriptors to the end of in;
// copied counts the bytes out holds so far.
int copy_by_reading(int in, int out, std::int64_t& copied, const CopyProgress& progress) {
  CopyEnds ends;
  ends.read = [in](std::span<std::byte> buf) -> Result<std::size_t> {
    for (;;) {
      ssize_t n = ::read(in, buf.data(), buf.size());
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return FileError{{}, errno};
    }
  };
  ends.write = [out](std::span<const std::byte> data) -> Result<std::size_t> {
    for (;;) {
      ssize_t n = ::write(out, data.data(), data.size());
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return FileError{{}, errno};
    }
  };
  ends.out_of_memory = ENOMEM;
  ends.write_fault = EIO;
  return copy_through_buffer(ends, copied, [&](std::int64_t from, std::int64_t length) {
    start_writeback(out, from, length);
    return copy_goes_on(progress, from + length) ? kNoError : kCopyStopped;
  });
}

// Copies all of in to out, telling progress after each piece; size is what fstat reported
// for in before the copy.
int copy_pieces(int in, int out, std::int64_t size, const CopyProgress& progress) {
  std::int64_t copied = 0;
  for (;;) {
    ssize_t n =
        ::copy_file_range(in, nullptr, out, nullptr, static_cast<std::size_t>(kCopyPiece), 0);
    if (n > 0) {
      start_writeback(out, copied, n);
      copied += n;
      if (!copy_goes_on(progress, copied)) return kCopyStopped;
      continue;
    }
    if (n == 0) {
      // Some file systems report an early end instead of an error; the plain copy then
      // finishes the job (it stops at the true end of the file).
      return copied < size ? copy_by_reading(in, out, copied, progress) : kNoError;
    }
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) {
      // Both file offsets stand behind what the kernel copied so far; go on from there.
      return copy_by_reading(in, out, copied, progress);
    }
    return errno;
  }
}

// copy_pieces, then the report that all is copied (a stop there still removes the copy).
int copy_contents(int in, int out, std::int64_t size, const CopyProgress& progress) {
  int code = copy_pieces(in, out, size, progress);
  if (code != kNoError) return code;
  return copy_goes_on(progress, size) ? kNoError : kCopyStopped;
}

}  // namespace

bool File::is_open() const { return handle_ >= 0; }

Result<std::int64_t> File::current_size() {
  if (int code = faults::check(faults::Op::current_size)) return FileError{{}, code};
  struct stat st {};
  if (::fstat(fd_of(handle_), &st) != 0) return FileError{{}, errno};
  return static_cast<std::int64_t>(st.st_size);
}

Result<std::size_t> File::read_at(std::int64_t pos, std::span<std::byte> buf) {
  if (int code = faults::check(faults::Op::read)) return FileError{{}, code};
  std::size_t done = 0;
  while (done < buf.size()) {
    ssize_t n = ::pread(fd_of(handle_), buf.data() + done, buf.size() - done,
                        static_cast<off_t>(pos + static_cast<std::int64_t>(done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return FileError{{}, errno};
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

int File::write_at(std::int64_t pos, std::span<const std::byte> data) {
  if (int code = faults::check(faults::Op::write)) return code;
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::pwrite(fd_of(handle_), data.data() + done, data.size() - done,
                         static_cast<off_t>(pos + static_cast<std::int64_t>(done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return kNoError;
}

int File::sync() {
  if (int code = faults::check(faults::Op::sync)) return code;
  return ::fsync(fd_of(handle_)) == 0 ? kNoError : errno;
}

int File::close() {
  if (handle_ < 0) return kNoError;
  int fd = fd_of(std::exchange(handle_, -1));
  int injected = injectable_ ? faults::check(faults::Op::close) : kNoError;
  // The descriptor is released even when the close reports an error.
  int rc = ::close(fd) == 0 ? kNoError : errno;
  return injected ? injected : rc;
}

void File::remove_while_open(const std::string& path) { ::unlink(path.c_str()); }

Result<File> open_exclusive_read(const std::string& path) {
  return open_locked(path, O_RDONLY, faults::Op::open_read);
}

Result<File> open_shared_read(const std::string& path) {
  return open_locked(path, O_RDONLY, faults::Op::open_read, true);
}

Result<File> open_exclusive_update(const std::string& path) {
  return open_locked(path, O_RDWR, faults::Op::open_update);
}

Result<File> create_exclusive_new(const std::string& path) {
  return open_locked(path, O_WRONLY | O_CREAT | O_EXCL, faults::Op::create_new);
}

int copy_file_new(const std::string& src, const std::string& dst,
                  const std::optional<FileIdentity>& expect, const CopyProgress& progress) {
  if (int code = faults::check(faults::Op::copy)) return code;
  // Opened as open_locked opens: without waiting, so a named pipe or a device is refused
  // instead of hanging, and only a regular file is copied.
  UniqueFd in(::open(src.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!in.valid()) return errno;
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) return errno;
  if (expect && identity_of(st) != *expect) return kFileReplaced;
  if (!S_ISREG(st.st_mode)) return non_regular_code(st.st_mode);
  if (int code = make_blocking(in.get())) return code;
  // Shared locks: the copy fails while another opener holds the file exclusively (the
  // counterpart of copying a file that is open without sharing).
  if (int code = lock_both(in.get(), false, false)) return code;
  // O_EXCL: dst is this call's own new file, removed again unless the copy is complete. Its
  // name is copied first: running out of memory once the file exists would leave it behind.
  std::string name = dst;
  UniqueFd made(::open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!made.valid()) return errno;
  const int out = made.get();
  NewFile copy = FileAccess::own_new(made.release(), std::move(name));
  // A progress function that throws leaves nothing of the copy behind (copy's destructor).
  int code = copy_contents(in.get(), out, static_cast<std::int64_t>(st.st_size), progress);
  if (code == kNoError && ::fsync(out) != 0) code = errno;
  if (code != kNoError) return code;
  return copy.keep();
}

int rename_new(const std::string& from, const std::string& to) {
  if (int code = faults::check(faults::Op::rename)) return code;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return kNoError;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  // A file system without the flag: a second link fails on a taken name just as well, and
  // the first name goes only once the file has the new one.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return kNoError;
  }
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return errno;
  // No hard links either (FAT, some network shares): look, then rename. Only another writer
  // taking the very name between the two calls could be replaced here.
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  return ::rename(from.c_str(), to.c_str()) == 0 ? kNoError : errno;
}

Result<FileIdentity> path_identity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return FileError{path, errno};
  return identity_of(st);
}

int sync_directory(const std::string& dir) {
  if (int code = faults::check(faults::Op::sync_dir)) return code;
  UniqueFd fd(::open(strip_trailing_separators(dir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return errno;
  int code = ::fsync(fd.get()) == 0 ? kNoError : errno;
  fd.reset();
  // File systems that cannot flush a directory (some network and FUSE mounts) say so with
  // these codes; there is nothing more to do there.
  if (code == EINVAL || code == EOPNOTSUPP) code = kNoError;
  return code;
}

void remove_file(const std::string& path) { ::unlink(path.c_str()); }

PathKind path_kind(const std::string& path) {
  if (path.empty()) return PathKind::missing;
  std::string p = strip_trailing_separators(path);
  struct stat st {};
  if (::stat(p.c_str(), &st) == 0) {
    return S_ISDIR(st.st_mode) ? PathKind::directory : PathKind::file;
  }
  // A symbolic link that points nowhere still takes the name.
  if (::lstat(p.c_str(), &st) == 0) return PathKind::file;
  return PathKind::missing;
}

NameKind name_kind(const std::string& path) {
  if (path.empty()) return NameKind::missing;
  std::string p = strip_trailing_separators(path);
  struct stat st {};
  if (::stat(p.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return NameKind::directory;
    if (S_ISREG(st.st_mode)) return NameKind::file;
    return S_ISFIFO(st.st_mode) ? NameKind::pipe : NameKind::special;
  }
  if (::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return NameKind::dangling_link;
  return NameKind::missing;
}

int create_directory(const std::string& path) {
  return ::mkdir(path.c_str(), 0777) == 0 ? kNoError : errno;
}

std::optional<bool> is_read_only(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return (st.st_mode & S_IWUSR) == 0;
}

int clear_read_only(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno;
  return ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0 ? kNoError : errno;
}

std::optional<std::string> get_environment(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

std::optional<std::string> account_home() {
  long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  int rc = 0;
  while ((rc = ::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found)) == ERANGE) {
    buf.resize(buf.size() * 2);
  }
  if (rc != 0 || found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] == '\0') {
    return std::nullopt;
  }
  return std::string(found->pw_dir);
}

int exists_error_code() { return EEXIST; }

std::optional<std::string> profile_folder() {
  for (const char* name : {"USERPROFILE", "HOME"}) {
    std::optional<std::string> v = get_environment(name);
    if (v && !v->empty()) return v;
  }
  return account_home();
}

std::vector<std::string> utf8_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

// POSIX streams pass bytes unchanged already.
void use_byte_streams() {}

}  // namespace lumaskop::platform
