#pragma once
// What every fuzz target provides: the libFuzzer entry point and its seed inputs, made in
// code. The same source builds a libFuzzer program (LUMASKOP_FUZZ) and a replay program that
// runs the seeds and the saved crashers as a test in every build.

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace lumaskop::fuzz {

using Input = std::vector<std::uint8_t>;

// The target's seed inputs; the fuzzer starts from them and the replay runs them.
std::vector<Input> seeds();

// Ends the process with a message when a property of the target does not hold; a crash is
// what libFuzzer saves as a finding.
void require(bool holds, const char* what);

}  // namespace lumaskop::fuzz
