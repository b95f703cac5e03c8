#pragma once
// Path text helpers that work on both "\" and "/" separated paths.

#include <string>
#include <string_view>

namespace lumaskop {

// The text after the last "\" or "/" of path; all of path when it has neither.
inline std::string file_name_part(std::string_view path) {
  std::size_t cut = path.find_last_of("\\/");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

}  // namespace lumaskop
