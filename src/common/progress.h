#pragma once
// How a long piece of work tells someone how far it has come, and learns that it is to stop,
// without knowing who listens.

#include <cstdint>
#include <functional>

namespace lumaskop {

// Told now and then how many units of a long piece of work are done; answers false when the
// work is to stop (work that can no longer stop ignores the answer). An empty one is never
// called.
using ProgressFn = std::function<bool(std::int64_t done)>;

}  // namespace lumaskop
