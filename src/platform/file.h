#pragma once
// The file-system and process-environment calls of the system; the only place that knows
// which operating system it runs on.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace lumaskop::platform {

// An operating-system call that failed: the path it worked on and the OS error code.
struct FileError {
  std::string path;
  int code = 0;
};

// A value or the FileError that prevented it.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}          // NOLINT(google-explicit-constructor)
  Result(FileError error) : v_(std::move(error)) {}  // NOLINT(google-explicit-constructor)
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  const FileError& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, FileError> v_;
};

// Error code of a call that succeeded; every failure carries a non-zero code.
inline constexpr int kNoError = 0;
// Not an OS code: the path no longer names the file that was expected there (copy_file_new).
inline constexpr int kFileReplaced = -1;
// Not an OS code: the caller's progress function asked to stop a copy (copy_file_new).
inline constexpr int kCopyStopped = -2;

// Which file a handle or a path stands for: device and inode number on POSIX, volume serial
// number and file index on Windows. Equal identities mean the very same file.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t index = 0;
  bool operator==(const FileIdentity&) const = default;
};

// An open file that no other opener shares (other readers aside, for open_shared_read);
// closed when it goes out of scope.
class File {
 public:
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  ~File();

  bool is_open() const;
  // Size of the file when it was opened.
  std::int64_t size() const { return size_; }
  // Which file this is, taken when it was opened.
  const FileIdentity& identity() const { return identity_; }
  // The file's size now (another program may have changed it since the open).
  [[nodiscard]] Result<std::int64_t> current_size();
  // Reads up to buf.size() bytes at pos; fewer only at the end of the file.
  [[nodiscard]] Result<std::size_t> read_at(std::int64_t pos, std::span<std::byte> buf);
  // Writes all of data at pos; returns kNoError or the OS error code.
  [[nodiscard]] int write_at(std::int64_t pos, std::span<const std::byte> data);
  // Flushes the file's data to the storage device; returns kNoError or the OS error code.
  [[nodiscard]] int sync();
  // Closes the file; returns kNoError or the OS error code of the close.
  [[nodiscard]] int close();
  // Removes the name path (under which this call's own create_exclusive_new made the file)
  // while the file is still open, so nobody can take the name in between; on Windows the
  // name goes when the file is closed.
  void remove_while_open(const std::string& path);

 private:
  friend struct FileAccess;
  std::intptr_t handle_ = -1;
  std::int64_t size_ = 0;
  FileIdentity identity_;
  // Whether the test fault of close (faults::Op::close) counts this file's close; not for
  // the new file of a copy, which has a fault of its own (faults::Op::copy).
  bool injectable_ = true;
};

// A file this program has just created under its final name, never replacing anything,
// while it is being written: unless keep() is called, the file is removed again when its
// owner goes out of scope (an error, a stop, an exception). The removal goes through the
// open file itself, before it is closed, so the name cannot belong to anybody else by then.
class NewFile {
 public:
  // Creates path for writing as create_exclusive_new does (the "exists" code when taken).
  [[nodiscard]] static Result<NewFile> create(const std::string& path);

  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  NewFile(NewFile&& other) noexcept;
  NewFile& operator=(NewFile&& other) noexcept;
  ~NewFile();

  // The open file, for writing and flushing.
  File& file() { return file_; }
  const std::string& path() const { return path_; }
  // Closes the file and keeps it under its name; returns kNoError or the OS error code of
  // the close, after which the file (no longer open) is removed by name.
  [[nodiscard]] int keep();
  // Removes the unfinished file now and closes it; nothing once it is kept.
  void discard() noexcept;

 private:
  friend struct FileAccess;
  NewFile(File file, std::string path);
  File file_;
  std::string path_;
};

// Opens an existing file read-only, refusing if another opener holds it. The opens below take
// only regular files: a folder fails without waiting (EISDIR on POSIX, ERROR_ACCESS_DENIED on
// Windows), and so does a named pipe, socket or device (ENXIO; ERROR_BAD_FILE_TYPE). On POSIX
// "holds it" means either kind of lock other programs take, flock or a POSIX record lock
// (fcntl/lockf); both fail the open with EWOULDBLOCK. On Windows every other handle of the
// file does (share mode 0): ERROR_SHARING_VIOLATION, 32.
[[nodiscard]] Result<File> open_exclusive_read(const std::string& path);
// Opens an existing file read-only beside other such readers: refused, as open_exclusive_read
// is, while another opener holds it exclusively or writes it. On POSIX it takes both kinds of
// lock shared (flock LOCK_SH and a read record lock), so exclusive openers are refused while it
// is open; on Windows it shares reading only (FILE_SHARE_READ), so handles that write or share
// nothing are refused, and a handle that writes refuses it. Same codes as open_exclusive_read.
[[nodiscard]] Result<File> open_shared_read(const std::string& path);
// How a read-only open shares the file: with nobody, or with other readers.
enum class ReadSharing { exclusive, shared };
// open_exclusive_read or open_shared_read, as sharing says.
[[nodiscard]] Result<File> open_read(const std::string& path, ReadSharing sharing);
// Opens an existing file for reading and writing without truncating it, exclusively.
[[nodiscard]] Result<File> open_exclusive_update(const std::string& path);
// Creates a new file for writing; fails (with the "exists" code) if the name is taken.
[[nodiscard]] Result<File> create_exclusive_new(const std::string& path);

// Told the bytes a copy has written so far, after each piece of it and once all are copied
// (before the flush); answers false to stop the copy.
using CopyProgress = std::function<bool(std::int64_t copied)>;

// Copies src to a new file dst byte for byte and flushes dst to disk; never replaces dst.
// Returns kNoError or the OS error code (a partial dst is removed again). Like the opens
// above it takes only a regular file as src and does not wait for a named pipe or device. With
// expect given, the copy reads src only if the opened src has that identity, else returns
// kFileReplaced. A progress function that answers false stops the copy: dst is removed,
// kCopyStopped; one that throws has dst removed before the exception passes on.
[[nodiscard]] int copy_file_new(const std::string& src, const std::string& dst,
                                const std::optional<FileIdentity>& expect = std::nullopt,
                                const CopyProgress& progress = {});
// Gives the file at from the name to, never replacing anything: fails with the "exists" code
// (exists_error_code) when to is taken. Both names lie in one folder. Returns kNoError or the
// OS error code.
[[nodiscard]] int rename_new(const std::string& from, const std::string& to);
// The identity of the file that path names now (symbolic links followed).
[[nodiscard]] Result<FileIdentity> path_identity(const std::string& path);
// Flushes a directory's entries (new names in it) to disk; returns kNoError or the code.
[[nodiscard]] int sync_directory(const std::string& dir);
// Removes a file the system itself created moments ago (an unfinished output).
void remove_file(const std::string& path);

enum class PathKind { missing, file, directory };
// What the path names; trailing "/" and "\" are ignored; a failed lookup is `missing`.
PathKind path_kind(const std::string& path);
// What stands under a name, for messages that say why the name cannot be used: symbolic
// links followed, a link whose target is missing (or that loops) is `dangling_link`, `pipe` a
// named pipe (FIFO), `special` a socket or device; trailing "/" and "\" are ignored.
enum class NameKind { missing, file, directory, pipe, special, dangling_link };
NameKind name_kind(const std::string& path);

// Creates one directory (parents must exist); returns kNoError or the OS error code.
[[nodiscard]] int create_directory(const std::string& path);

// Whether the file's read-only attribute is set; nullopt when the attributes cannot be read.
[[nodiscard]] std::optional<bool> is_read_only(const std::string& path);
// Clears only the read-only attribute, keeping all others; returns kNoError or the code.
[[nodiscard]] int clear_read_only(const std::string& path);

// The value of an environment variable, nullopt when it is not set.
std::optional<std::string> get_environment(const std::string& name);
// The home folder of the account running the program, from the system's account database
// (not the environment); nullopt when the account has none.
std::optional<std::string> account_home();

// OS error code for "the name already exists", as create_exclusive_new reports it.
int exists_error_code();

// The character that separates a path's folder names, as the system writes it.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// The folder the per-user Downloads folder lies in. Windows: %USERPROFILE%, empty text when
// unset (the output folder is then "\Downloads\" on the current drive). POSIX, where that
// variable is rarely set: USERPROFILE, else HOME (an empty value counts as unset), else
// account_home(); nullopt when no home is known at all.
std::optional<std::string> profile_folder();

// The program's arguments as UTF-8: argv itself on POSIX; on Windows the wide command line,
// since argv there is in the ANSI code page and cannot hold every file name.
std::vector<std::string> utf8_arguments(int argc, char** argv);
// Makes stdout and stderr pass bytes unchanged (no "\n" to CR LF on Windows) and lets a
// Windows console show UTF-8.
void use_byte_streams();

}  // namespace lumaskop::platform
