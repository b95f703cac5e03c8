#pragma once
// The real sample job beside the repository (LUMASKOP_SAMPLE_DIR), for the tests that use it.

#include <filesystem>
#include <string>

#include "support/goo_builder.h"

namespace lumaskop::testing {

// Copies the sample job into dir under its own name and returns the copy's path; empty when
// the sample is absent. Tests open the copy: an open locks its file, and tests running side
// by side would otherwise meet at the original's lock.
inline std::string sample_job_copy(const TempDir& dir) {
  const std::string sample = std::string(LUMASKOP_SAMPLE_DIR) + "/Example_GOO.goo";
  if (!std::filesystem::is_regular_file(sample)) return {};
  const std::string copy = dir.file("Example_GOO.goo");
  write_file(copy, read_file(sample));
  return copy;
}

}  // namespace lumaskop::testing
