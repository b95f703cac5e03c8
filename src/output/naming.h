#pragma once
// Where backups and reports go and the numbered names they get. A name is only ever taken by
// creating the file exclusively, so nothing that already exists is replaced.

#include <cstdint>
#include <functional>
#include <optional>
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
// The numbers tried start at first (1 unless a caller needs a name above those in use).
NumberedOutput create_numbered_output(const std::string& folder, const std::string& base,
                                      const std::string& ext,
                                      const std::function<int(const std::string&)>& create,
                                      std::int64_t first = 1);

// A numbered backup of a job found in a folder: its path and its number n.
struct FoundBackup {
  std::string path;
  std::int64_t number = 0;  // INT64_MAX for a number beyond it
};

// The backup with the highest number of the job at job_path in folder (ending in a
// separator): a regular file, not a link, named exactly file_stem(job_path) + "_backup_" + n +
// ".goo" with n a plain decimal number from 1 on, without sign or leading zeros, as the backups
// are named. Hidden unfinished copies and anything else in the folder never count. nullopt
// when there is none or the folder cannot be read.
std::optional<FoundBackup> newest_backup(const std::string& folder, const std::string& job_path);

}  // namespace lumaskop
