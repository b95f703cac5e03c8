#pragma once
// The few operating-system steps tests take themselves (making folders, the read-only mark,
// environment variables) and the OS error codes they expect, for POSIX and Windows alike.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/file.h"

namespace lumaskop::testing {

// The separator the program joins output paths with, as text.
inline const std::string kSep(1, platform::kPathSeparator);

// OS error codes of the failures tests provoke, as the platform layer reports them.
struct OsCodes {
  int not_found;         // the file does not exist
  int folder_not_found;  // a folder on the way does not exist
  int held_elsewhere;    // another opener holds the file without sharing
  int is_directory;      // a folder opened as a file
};
extern const OsCodes kOsCodes;

// A UTF-8 path as std::filesystem takes it on every system.
std::filesystem::path fs_path(const std::string& utf8);

// Creates one folder; false when that fails.
bool make_dir(const std::string& path);

// Sets or clears the file's read-only mark (owner write bit on POSIX, the read-only attribute
// on Windows); false when that fails.
bool set_read_only(const std::string& path, bool read_only);

// Sets an environment variable for this process, or unsets it (nullopt), where the platform
// layer reads it.
void set_environment(const std::string& name, const std::optional<std::string>& value);

}  // namespace lumaskop::testing
