#pragma once
// Paths that are not regular files — a named pipe, a socket, devices, a folder — for tests
// that the opens refuse them without waiting.

#include <string>
#include <vector>

#include "support/goo_builder.h"

namespace lumaskop::testing {

// One non-regular path and the OS code its refused open reports.
struct NonRegularFile {
  std::string name;
  std::string path;
  int code = 0;
};

// A named pipe nobody writes to and a socket made inside dir, /dev/null, /dev/zero and dir
// itself; an entry the system cannot make here is left out.
std::vector<NonRegularFile> non_regular_files(const TempDir& dir);

}  // namespace lumaskop::testing
