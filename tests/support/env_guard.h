#pragma once
// Sets (or unsets) environment variables for one test and puts the old values back.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/file.h"
#include "support/system.h"

namespace lumaskop::testing {

class EnvGuard {
 public:
  EnvGuard() = default;
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;
  ~EnvGuard() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
      set_environment(it->first, it->second);
  }

  // value nullopt unsets the variable.
  void set(const std::string& name, const std::optional<std::string>& value) {
    saved_.emplace_back(name, platform::get_environment(name));
    set_environment(name, value);
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace lumaskop::testing
