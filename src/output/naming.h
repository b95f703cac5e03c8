#pragma once
// Where backups and reports go and the numbered names they get. A name is only ever taken by
// creating the file exclusively, so nothing that already exists is replaced.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/file.h"

namespace lumaskop {

using platform::path_kind;
using platform::PathKind;

// The per-user output folder ending in the system's separator: platform::profile_folder() +
// "/Downloads/" ("\Downloads\" on Windows, where an unset USERPROFILE gives "\Downloads\" on
// the current drive). Creates the folder's last component when it is not a directory; the
// outcome is not looked at. Empty when no home is known at all (POSIX).
std::string OutputFolder();

// The folder output goes to: dir with a trailing separator when dir is not empty (its last
// component created like OutputFolder's), else OutputFolder().
std::string resolve_output_folder(const std::string& dir);

// The file name part of path without its last extension; an extension containing a space,
// a leading "." and a trailing "." do not count as one.
std::string file_stem(const std::string& path);

// folder + base + n + ext for the first n = 1, 2, ... under which nothing is found.
std::string UniqueOutputPath(const std::string& folder, const std::string& base,
                             const std::string& ext);

// A file created under a numbered name, or the OS error code that prevented it.
struct [[nodiscard]] NumberedOutput {
  std::string path;  // the name used (the last one tried when code is not kNoError)
  int code = platform::kNoError;
};

// Creates a file under the first free name folder + base + n + ext by calling create(path),
// which must create the file exclusively and return kNoError or the OS error code. When a
// name was taken between the test and the creation (the "exists" code) the next number is
// tried, so no existing file is ever replaced. An empty folder (no home known) makes the
// creation fail: create("") reports the system's code for a missing path.
NumberedOutput create_numbered_output(const std::string& folder, const std::string& base,
                                      const std::string& ext,
                                      const std::function<int(const std::string&)>& create);

}  // namespace lumaskop
