#pragma once
// Runs a program with arguments (no shell) and collects its exit code and output.

#include <map>
#include <string>
#include <vector>

namespace lumaskop::testing {

struct ProcessResult {
  int exit_code = -1;  // -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// Runs argv[0] with argv; extra_env entries are set (or, with an empty value, unset) for it.
ProcessResult run_process(const std::vector<std::string>& argv,
                          const std::map<std::string, std::string>& extra_env = {});

}  // namespace lumaskop::testing
