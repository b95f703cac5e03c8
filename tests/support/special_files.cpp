#include "support/special_files.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace lumaskop::testing {
namespace {

#ifndef _WIN32
// Binds a local socket to path and closes it again; the socket's name stays in the folder.
bool make_socket(const std::string& path) {
  sockaddr_un addr{};
  if (path.size() >= sizeof(addr.sun_path)) return false;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0;
  ::close(fd);
  return bound;
}
#endif

}  // namespace

std::vector<NonRegularFile> non_regular_files(const TempDir& dir) {
  std::vector<NonRegularFile> out;
#ifndef _WIN32
  if (::mkfifo(dir.file("pipe").c_str(), 0600) == 0)
    out.push_back({"named pipe", dir.file("pipe"), ENXIO});
  if (make_socket(dir.file("sock"))) out.push_back({"socket", dir.file("sock"), ENXIO});
  out.push_back({"character device", "/dev/null", ENXIO});
  out.push_back({"endless device", "/dev/zero", ENXIO});
  out.push_back({"folder", dir.path(), EISDIR});
#else
  // Win32 opens a folder only on request and a device like a file; both are refused.
  out.push_back({"device", "NUL", ERROR_BAD_FILE_TYPE});
  out.push_back({"folder", dir.path(), ERROR_ACCESS_DENIED});
#endif
  return out;
}

}  // namespace lumaskop::testing
