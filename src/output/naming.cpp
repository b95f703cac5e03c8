#include "output/naming.h"

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string_view>
#include <system_error>

#include "common/text.h"

namespace lumaskop {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

std::string numbered_name(const std::string& folder, const std::string& base, std::int64_t n,
                          const std::string& ext) {
  return folder + base + format_integer(n) + ext;
}

// Consecutive "exists" answers of create() for names that path_kind found free. Only a
// race with another writer, or a file system that answers oddly, produces them; past this
// many the last answer is reported instead of trying further names.
constexpr int kMaxRaces = 1000;

// Creates the folder's last component when the folder is not a directory yet. A folder
// that cannot be made shows up as the caller's own failure to create its file.
void make_last_component(const std::string& folder) {
  if (path_kind(folder) == PathKind::directory) return;
  std::string dir = folder;
  while (!dir.empty() && (is_separator(dir.back()) || dir.back() == ' ')) dir.pop_back();
  if (!dir.empty()) (void)platform::create_directory(dir);
}

}  // namespace

std::string OutputFolder() {
  constexpr char sep = platform::kPathSeparator;
  const std::optional<std::string> profile = platform::profile_folder();
  // Without any home the folder stays empty rather than becoming "/Downloads/" at the root;
  // creating a file in it then fails.
  if (!profile) return {};
  const std::string folder = *profile + sep + "Downloads" + sep;
  make_last_component(folder);
  return folder;
}

std::string resolve_output_folder(const std::string& dir) {
  if (dir.empty()) return OutputFolder();
  const std::string folder = is_separator(dir.back()) ? dir : dir + platform::kPathSeparator;
  make_last_component(folder);
  return folder;
}

std::string file_stem(const std::string& path) {
  std::size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The first character is never looked at, so ".goo" keeps its whole name.
  for (std::size_t i = name.size(); i > 1; --i) {
    char c = name[i - 1];
    if (c == ' ') break;
    if (c == '.') {
      if (i == name.size()) break;
      return name.substr(0, i - 1);
    }
  }
  return name;
}

std::string UniqueOutputPath(const std::string& folder, const std::string& base,
                             const std::string& ext) {
  for (std::int64_t n = 1;; ++n) {
    std::string candidate = numbered_name(folder, base, n, ext);
    if (path_kind(candidate) == PathKind::missing) return candidate;
  }
}

NumberedOutput create_numbered_output(const std::string& folder, const std::string& base,
                                      const std::string& ext,
                                      const std::function<int(const std::string&)>& create,
                                      std::int64_t first) {
  // No folder known: an empty name makes the creation fail with the system's own code for
  // a missing path, instead of creating the file in the working folder.
  if (folder.empty()) return {std::string(), create(std::string())};
  int races = 0;
  for (std::int64_t n = first < 1 ? 1 : first;; ++n) {
    std::string candidate = numbered_name(folder, base, n, ext);
    if (path_kind(candidate) != PathKind::missing) continue;
    int code = create(candidate);
    if (code == platform::exists_error_code() && ++races < kMaxRaces) continue;
    return {std::move(candidate), code};
  }
}

namespace {

// The number n of a name base + n + ".goo", or nullopt: n must be digits from 1 on with no
// leading zero (as format_integer writes it). A number beyond int64 is INT64_MAX.
std::optional<std::int64_t> backup_number(const std::string& name, const std::string& base) {
  constexpr std::string_view kExt = ".goo";
  if (name.size() <= base.size() + kExt.size() || name.compare(0, base.size(), base) != 0 ||
      name.compare(name.size() - kExt.size(), kExt.size(), kExt) != 0) {
    return std::nullopt;
  }
  const std::string digits = name.substr(base.size(), name.size() - base.size() - kExt.size());
  if (digits.empty() || digits[0] < '1' || digits[0] > '9') return std::nullopt;
  std::int64_t n = 0;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const int d = c - '0';
    n = n > (kMax - d) / 10 ? kMax : n * 10 + d;
  }
  return n;
}

std::filesystem::path fs_path(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8_of(const std::filesystem::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

}  // namespace

std::optional<FoundBackup> newest_backup(const std::string& folder, const std::string& job_path) {
  if (folder.empty()) return std::nullopt;
  const std::string base = file_stem(job_path) + "_backup_";
  std::optional<FoundBackup> best;
  std::error_code ec;
  std::filesystem::directory_iterator it(fs_path(folder), ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = utf8_of(it->path().filename());
    const std::optional<std::int64_t> n = backup_number(name, base);
    if (!n || (best && *n <= best->number)) continue;
    std::error_code kind_ec;
    // A link could lead anywhere: only a file of the folder itself is a backup.
    if (!std::filesystem::is_regular_file(it->symlink_status(kind_ec)) || kind_ec) continue;
    best = FoundBackup{folder + name, *n};
  }
  return best;
}

}  // namespace lumaskop
