#pragma once
// The program's arguments as the programs on top of the core read them.

#include <string>
#include <vector>

#include "platform/file.h"

namespace lumaskop {

// The arguments as UTF-8 on every system (on Windows from the wide command line, since argv
// there is in the ANSI code page and cannot hold every file name).
inline std::vector<std::string> program_arguments(int argc, char** argv) {
  return platform::utf8_arguments(argc, argv);
}

}  // namespace lumaskop
