// Windows side of the platform layer: the wide (UTF-16) Win32 API, UTF-8 everywhere else.
// "Without sharing" is share mode 0, so an open fails with ERROR_SHARING_VIOLATION (32)
// while another program holds the file; error codes are GetLastError() values.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <userenv.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <utility>

#include "platform/copy_loop.h"
#include "platform/faults.h"
#include "platform/file.h"
#include "platform/unique_handle.h"

namespace lumaskop::platform {

struct FileAccess {
  static File make(HANDLE h, std::int64_t size, FileIdentity identity) {
    File f;
    f.handle_ = reinterpret_cast<std::intptr_t>(h);
    f.size_ = size;
    f.identity_ = identity;
    return f;
  }
  // The new file of a copy, which the test faults of File's operations do not count.
  static NewFile own_new(HANDLE h, std::string path) {
    File f = make(h, 0, {});
    f.injectable_ = false;
    return NewFile(std::move(f), std::move(path));
  }
};

namespace {

HANDLE handle_of(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

int last_error() { return static_cast<int>(::GetLastError()); }

// UTF-8 text as UTF-16; nullopt when text is not valid UTF-8.
std::optional<std::wstring> to_wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                      static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        wide.data(), n);
  return wide;
}

std::string to_utf8(const wchar_t* text, std::size_t length) {
  if (length == 0) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                      nullptr, nullptr);
  std::string out(static_cast<std::size_t>(std::max(n, 0)), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), n, nullptr,
                        nullptr);
  return out;
}

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Paths this long only work in the "\\?\" form, which takes a full path with backslashes
// (248 is the limit for directories, a little below MAX_PATH).
constexpr std::size_t kLongPath = 248;

// The form of a long path that the system accepts beyond MAX_PATH characters.
std::wstring extended_length(const std::wstring& path) {
  const DWORD n = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring full(n, L'\0');
  const DWORD got = ::GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
  if (got == 0 || got >= n) return path;
  full.resize(got);
  if (full.rfind(L"\\\\?\\", 0) == 0 || full.rfind(L"\\\\.\\", 0) == 0) return full;
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// path as the wide API takes it; nullopt (with the matching last error set) when path is
// not valid UTF-8.
std::optional<std::wstring> system_path(const std::string& path) {
  std::optional<std::wstring> wide = to_wide(path);
  if (!wide) {
    ::SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return std::nullopt;
  }
  if (wide->size() >= kLongPath && wide->rfind(L"\\\\?\\", 0) != 0) return extended_length(*wide);
  return wide;
}

std::wstring strip_trailing_separators(std::wstring path) {
  while (path.size() > 1 && is_separator(path.back())) path.pop_back();
  return path;
}

// The volume serial number and file index of an open file.
Result<FileIdentity> identity_of(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h, &info)) return FileError{{}, last_error()};
  return FileIdentity{info.dwVolumeSerialNumber,
                      (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

// Opens path with the given access and creation mode, sharing it only as share says (0:
// nothing), and accepts only a file on disk.
Result<File> open_unshared(const std::string& path, DWORD access, DWORD creation, faults::Op op,
                           DWORD share = 0) {
  if (int code = faults::check(op)) return FileError{path, code};
  std::optional<std::wstring> wide = system_path(path);
  if (!wide) return FileError{path, last_error()};
  UniqueHandle h(::CreateFileW(wide->c_str(), access, share, nullptr, creation,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid()) return FileError{path, last_error()};
  // A file this call created itself (CREATE_NEW) is removed again when it cannot be used.
  auto fail = [&](int code) -> Result<File> {
    h.reset();
    if (creation == CREATE_NEW) ::DeleteFileW(wide->c_str());
    return FileError{path, code};
  };
  // Devices and pipes ("CON", "NUL", "\\.\pipe\...") open like files but are none.
  if (::GetFileType(h.get()) != FILE_TYPE_DISK) return fail(ERROR_BAD_FILE_TYPE);
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(h.get(), &size)) return fail(last_error());
  Result<FileIdentity> identity = identity_of(h.get());
  if (!identity) return fail(identity.error().code);
  return FileAccess::make(h.release(), size.QuadPart, identity.value());
}

// The most one ReadFile or WriteFile call moves; the counts are 32-bit.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

OVERLAPPED at_position(std::int64_t pos) {
  OVERLAPPED o{};
  o.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(pos) & 0xFFFFFFFFu);
  o.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(pos) >> 32);
  return o;
}

// Whether the open src is a file on disk and, with expect given, that very file.
int check_source(HANDLE src, const std::optional<FileIdentity>& expect) {
  if (::GetFileType(src) != FILE_TYPE_DISK) return ERROR_BAD_FILE_TYPE;
  if (!expect) return kNoError;
  Result<FileIdentity> identity = identity_of(src);
  if (!identity) return identity.error().code;
  return identity.value() == *expect ? kNoError : kFileReplaced;
}

}  // namespace

bool File::is_open() const { return handle_of(handle_) != INVALID_HANDLE_VALUE; }

Result<std::int64_t> File::current_size() {
  if (int code = faults::check(faults::Op::current_size)) return FileError{{}, code};
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(handle_of(handle_), &size)) return FileError{{}, last_error()};
  return static_cast<std::int64_t>(size.QuadPart);
}

Result<std::size_t> File::read_at(std::int64_t pos, std::span<std::byte> buf) {
  if (int code = faults::check(faults::Op::read)) return FileError{{}, code};
  std::size_t done = 0;
  while (done < buf.size()) {
    OVERLAPPED o = at_position(pos + static_cast<std::int64_t>(done));
    const auto want = static_cast<DWORD>(std::min(buf.size() - done, kMaxTransfer));
    DWORD got = 0;
    if (!::ReadFile(handle_of(handle_), buf.data() + done, want, &got, &o)) {
      // A position at or past the end reads nothing; that is the end, not a failure.
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      return FileError{{}, last_error()};
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

int File::write_at(std::int64_t pos, std::span<const std::byte> data) {
  if (int code = faults::check(faults::Op::write)) return code;
  std::size_t done = 0;
  while (done < data.size()) {
    OVERLAPPED o = at_position(pos + static_cast<std::int64_t>(done));
    const auto want = static_cast<DWORD>(std::min(data.size() - done, kMaxTransfer));
    DWORD put = 0;
    if (!::WriteFile(handle_of(handle_), data.data() + done, want, &put, &o)) return last_error();
    if (put == 0) return ERROR_WRITE_FAULT;
    done += put;
  }
  return kNoError;
}

int File::sync() {
  if (int code = faults::check(faults::Op::sync)) return code;
  return ::FlushFileBuffers(handle_of(handle_)) ? kNoError : last_error();
}

int File::close() {
  if (!is_open()) return kNoError;
  HANDLE h = handle_of(std::exchange(handle_, -1));
  int injected = injectable_ ? faults::check(faults::Op::close) : kNoError;
  // The handle is released even when the close reports an error.
  int rc = ::CloseHandle(h) ? kNoError : last_error();
  return injected ? injected : rc;
}

void File::remove_while_open(const std::string&) {
  // A file open without sharing cannot be deleted by name; its own handle marks it instead.
  FILE_DISPOSITION_INFO remove{TRUE};
  ::SetFileInformationByHandle(handle_of(handle_), FileDispositionInfo, &remove, sizeof remove);
}

Result<File> open_exclusive_read(const std::string& path) {
  return open_unshared(path, GENERIC_READ, OPEN_EXISTING, faults::Op::open_read);
}

Result<File> open_shared_read(const std::string& path) {
  // Other readers may open it too; a handle that writes (or shares nothing) keeps it out.
  return open_unshared(path, GENERIC_READ, OPEN_EXISTING, faults::Op::open_read, FILE_SHARE_READ);
}

Result<File> open_exclusive_update(const std::string& path) {
  return open_unshared(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, faults::Op::open_update);
}

Result<File> create_exclusive_new(const std::string& path) {
  // DELETE: an unfinished new file is removed through its handle (remove_while_open).
  return open_unshared(path, GENERIC_WRITE | DELETE, CREATE_NEW, faults::Op::create_new);
}

namespace {

// Whether a copy goes on after `copied` bytes: always without a progress function.
bool copy_goes_on(const CopyProgress& progress, std::int64_t copied) {
  return !progress || progress(copied);
}

// Copies all of in (from its start) to out, telling progress after each piece and once all
// is copied; size is the size of in before the copy.
int copy_contents(HANDLE in, HANDLE out, std::int64_t size, const CopyProgress& progress) {
  CopyEnds ends;
  ends.read = [in](std::span<std::byte> buf) -> Result<std::size_t> {
    DWORD got = 0;
    const auto want = static_cast<DWORD>(std::min(buf.size(), kMaxTransfer));
    if (!::ReadFile(in, buf.data(), want, &got, nullptr)) return FileError{{}, last_error()};
    return std::size_t{got};
  };
  ends.write = [out](std::span<const std::byte> data) -> Result<std::size_t> {
    DWORD wrote = 0;
    const auto want = static_cast<DWORD>(std::min(data.size(), kMaxTransfer));
    if (!::WriteFile(out, data.data(), want, &wrote, nullptr)) return FileError{{}, last_error()};
    return std::size_t{wrote};
  };
  ends.out_of_memory = ERROR_NOT_ENOUGH_MEMORY;
  ends.write_fault = ERROR_WRITE_FAULT;
  std::int64_t copied = 0;
  int code = copy_through_buffer(ends, copied, [&](std::int64_t from, std::int64_t length) {
    // The last piece is told once, at the end.
    if (from + length >= size) return kNoError;
    return copy_goes_on(progress, from + length) ? kNoError : kCopyStopped;
  });
  if (code != kNoError) return code;
  return copy_goes_on(progress, copied) ? kNoError : kCopyStopped;
}

// Removes a copy this process made itself, also when it took over a read-only attribute.
void remove_own_copy(const std::wstring& path) {
  ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  ::DeleteFileW(path.c_str());
}

// Gives the new file dst the time of the last write of src, as CopyFileW does, and sets
// attributes to those of src's that a copy carries over (the caller sets them once dst is
// closed: read-only stops every write).
int copy_marks(HANDLE src, HANDLE dst, DWORD& attributes) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(src, &info)) return last_error();
  if (!::SetFileTime(dst, nullptr, nullptr, &info.ftLastWriteTime)) return last_error();
  constexpr DWORD kCarried = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                             FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                             FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  attributes = info.dwFileAttributes & kCarried;
  return kNoError;
}

}  // namespace

int copy_file_new(const std::string& src, const std::string& dst,
                  const std::optional<FileIdentity>& expect, const CopyProgress& progress) {
  if (int code = faults::check(faults::Op::copy)) return code;
  std::optional<std::wstring> from = system_path(src);
  if (!from) return last_error();
  std::optional<std::wstring> to = system_path(dst);
  if (!to) return last_error();
  // Held open for the whole copy, sharing reading only: while another program holds src the
  // open fails with ERROR_SHARING_VIOLATION, and during the copy nobody can write, rename or
  // replace it. The copy reads through this very handle, so it copies the file checked here.
  UniqueHandle in(::CreateFileW(from->c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!in.valid()) return last_error();
  LARGE_INTEGER size{};
  int code = check_source(in.get(), expect);
  if (code == kNoError && !::GetFileSizeEx(in.get(), &size)) code = last_error();
  if (code != kNoError) return code;
  // CREATE_NEW: a taken name fails with ERROR_FILE_EXISTS, nothing is ever replaced. DELETE:
  // an unfinished copy is removed through this handle (NewFile). Its name is copied first:
  // running out of memory once the file exists would leave it behind.
  std::string name = dst;
  HANDLE out = ::CreateFileW(to->c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) {
    code = last_error();
    return code == ERROR_ALREADY_EXISTS ? ERROR_FILE_EXISTS : code;
  }
  // From here on dst is this call's own new file, removed again unless the copy is complete;
  // also when the progress function throws.
  NewFile copy = FileAccess::own_new(out, std::move(name));
  DWORD attributes = 0;
  code = copy_contents(in.get(), out, size.QuadPart, progress);
  if (code == kNoError) code = copy_marks(in.get(), out, attributes);
  if (code == kNoError && !::FlushFileBuffers(out)) code = last_error();
  if (code != kNoError) return code;
  if (code = copy.keep(); code != kNoError) return code;
  in.reset();
  if (attributes != 0 && !::SetFileAttributesW(to->c_str(), attributes)) {
    code = last_error();
    remove_own_copy(*to);
  }
  return code;
}

int rename_new(const std::string& from, const std::string& to) {
  if (int code = faults::check(faults::Op::rename)) return code;
  std::optional<std::wstring> wide_from = system_path(from);
  if (!wide_from) return last_error();
  std::optional<std::wstring> wide_to = system_path(to);
  if (!wide_to) return last_error();
  // Without MOVEFILE_REPLACE_EXISTING a taken name fails; write-through: the new name is on
  // disk when the call returns.
  if (::MoveFileExW(wide_from->c_str(), wide_to->c_str(), MOVEFILE_WRITE_THROUGH)) return kNoError;
  const int code = last_error();
  return code == ERROR_ALREADY_EXISTS ? ERROR_FILE_EXISTS : code;
}

Result<FileIdentity> path_identity(const std::string& path) {
  std::optional<std::wstring> wide = system_path(path);
  if (!wide) return FileError{path, last_error()};
  // Asking for attributes only: this open works even while another program holds the file
  // without sharing. BACKUP_SEMANTICS lets it name a folder as well.
  UniqueHandle h(::CreateFileW(wide->c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.valid()) return FileError{path, last_error()};
  Result<FileIdentity> identity = identity_of(h.get());
  if (!identity) return FileError{path, identity.error().code};
  return identity;
}

int sync_directory(const std::string& dir) {
  if (int code = faults::check(faults::Op::sync_dir)) return code;
  // NTFS journals new names itself and Windows has no call that flushes one directory's
  // entries; the flush of the file is what makes a copy durable there.
  (void)dir;
  return kNoError;
}

void remove_file(const std::string& path) {
  if (std::optional<std::wstring> wide = system_path(path)) ::DeleteFileW(wide->c_str());
}

PathKind path_kind(const std::string& path) {
  if (path.empty()) return PathKind::missing;
  std::optional<std::wstring> p = system_path(path);
  if (!p) return PathKind::missing;
  // Attributes of a symbolic link are its own, so a link that points nowhere takes the name.
  const DWORD attrs = ::GetFileAttributesW(strip_trailing_separators(*p).c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return PathKind::missing;
  return (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::directory : PathKind::file;
}

NameKind name_kind(const std::string& path) {
  if (path.empty()) return NameKind::missing;
  std::optional<std::wstring> p = system_path(path);
  if (!p) return NameKind::missing;
  const std::wstring name = strip_trailing_separators(*p);
  // Attributes of a symbolic link are its own; whether its target exists shows in an open.
  const DWORD attrs = ::GetFileAttributesW(name.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return NameKind::missing;
  if ((attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    UniqueHandle h(::CreateFileW(name.c_str(), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h.valid()) return NameKind::dangling_link;
  }
  return (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0 ? NameKind::directory : NameKind::file;
}

int create_directory(const std::string& path) {
  std::optional<std::wstring> wide = system_path(path);
  if (!wide) return last_error();
  return ::CreateDirectoryW(wide->c_str(), nullptr) ? kNoError : last_error();
}

std::optional<bool> is_read_only(const std::string& path) {
  std::optional<std::wstring> wide = system_path(path);
  if (!wide) return std::nullopt;
  const DWORD attrs = ::GetFileAttributesW(wide->c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  return (attrs & FILE_ATTRIBUTE_READONLY) != 0;
}

int clear_read_only(const std::string& path) {
  std::optional<std::wstring> wide = system_path(path);
  if (!wide) return last_error();
  const DWORD attrs = ::GetFileAttributesW(wide->c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return last_error();
  DWORD cleared = attrs & ~DWORD{FILE_ATTRIBUTE_READONLY};
  // No attribute left is said as FILE_ATTRIBUTE_NORMAL; 0 would be refused.
  if (cleared == 0) cleared = FILE_ATTRIBUTE_NORMAL;
  return ::SetFileAttributesW(wide->c_str(), cleared) ? kNoError : last_error();
}

std::optional<std::string> get_environment(const std::string& name) {
  std::optional<std::wstring> wide = to_wide(name);
  if (!wide || wide->empty()) return std::nullopt;
  std::wstring value(256, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD n =
        ::GetEnvironmentVariableW(wide->c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    // Too small: n is the size needed, terminating zero included.
    if (n >= value.size()) {
      value.resize(n);
      continue;
    }
    return to_utf8(value.data(), n);
  }
}

std::optional<std::string> account_home() {
  // The profile folder the system keeps for the account (its profile list), not the
  // environment.
  DWORD n = 0;
  ::GetUserProfileDirectoryW(GetCurrentProcessToken(), nullptr, &n);
  if (n == 0) return std::nullopt;
  std::wstring dir(n, L'\0');
  if (!::GetUserProfileDirectoryW(GetCurrentProcessToken(), dir.data(), &n)) return std::nullopt;
  const std::size_t length = std::wcslen(dir.c_str());
  if (length == 0) return std::nullopt;
  return to_utf8(dir.c_str(), length);
}

int exists_error_code() { return ERROR_FILE_EXISTS; }

std::optional<std::string> profile_folder() {
  // The documented rule, kept as it is: no HOME, no account lookup.
  return get_environment("USERPROFILE").value_or("");
}

std::vector<std::string> utf8_arguments(int argc, char** argv) {
  int n = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &n);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) args.push_back(to_utf8(wide[i], std::wcslen(wide[i])));
  ::LocalFree(wide);
  return args;
}

void use_byte_streams() {
  // The texts are UTF-8 and end lines with "\n" alone, on every system.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // A console shows UTF-8 right only when told so; pipes and files take the bytes as they are.
  ::SetConsoleOutputCP(CP_UTF8);
}

}  // namespace lumaskop::platform
