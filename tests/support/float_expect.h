#pragma once
// Comparing float32 results bit for bit in tests.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace lumaskop::testing {

// Every entry equal bit for bit; an expected NaN accepts any NaN.
inline void expect_same_floats(const std::vector<float>& got, const std::vector<float>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("layer " + std::to_string(i + 1));
    if (std::isnan(want[i])) {
      EXPECT_TRUE(std::isnan(got[i])) << got[i];
    } else {
      EXPECT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(want[i]))
          << "got " << got[i] << ", want " << want[i];
    }
  }
}

}  // namespace lumaskop::testing
