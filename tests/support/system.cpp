/*
 * Test helpers for the operating system: the error codes refused opens report on each platform,
 * UTF-8 path conversion, folder creation, switching a file's read-only state, and setting this
 * process's environment. Each takes UTF-8 strings and converts them through fs_path, or through
 * wide on Windows, before calling the system.
 */
#include "support/system.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#endif

namespace lumaskop::testing {
namespace {

#ifdef _WIN32
std::wstring wide(const std::string& utf8) { return fs_path(utf8).wstring(); }
#endif

}  // namespace

#ifdef _WIN32
const OsCodes kOsCodes = {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_SHARING_VIOLATION,
                          ERROR_ACCESS_DENIED};
#else
const OsCodes kOsCodes = {ENOENT, ENOENT, EWOULDBLOCK, EISDIR};
#endif

std::filesystem::path fs_path(const std::string& utf8) {
  // Building from a u8string makes the bytes read as UTF-8 whatever the narrow encoding is, so
  // non-ASCII names survive on Windows.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

bool make_dir(const std::string& path) {
  std::error_code ec;
  // This overload does not throw; it returns false on error and also when the folder already
  // exists.
  return std::filesystem::create_directory(fs_path(path), ec);
}

bool set_read_only(const std::string& path, bool read_only) {
#ifdef _WIN32
  const DWORD attrs = ::GetFileAttributesW(wide(path).c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return false;
  DWORD want =
      read_only ? attrs | FILE_ATTRIBUTE_READONLY : attrs & ~DWORD{FILE_ATTRIBUTE_READONLY};
  // If clearing the read-only bit leaves no attribute set, FILE_ATTRIBUTE_NORMAL is passed
  // instead.
  return ::SetFileAttributesW(wide(path).c_str(), want ? want : FILE_ATTRIBUTE_NORMAL) != 0;
#else
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  const mode_t writable = S_IWUSR | S_IWGRP | S_IWOTH;
  // Read-only removes write permission for everyone, but making a file writable restores only the
  // owner's write bit. The 07777 mask drops the file-type bits of st_mode.
  const mode_t mode = read_only ? st.st_mode & ~writable : st.st_mode | S_IWUSR;
  return ::chmod(path.c_str(), mode & 07777) == 0;
#endif
}

void set_environment(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
  // The platform layer reads the Win32 environment, which the C runtime's copy does not feed.
  ::SetEnvironmentVariableW(wide(name).c_str(), value ? wide(*value).c_str() : nullptr);
#else
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
#endif
}

}  // namespace lumaskop::testing
