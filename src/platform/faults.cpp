/*
 * Keeps one slot per operation in file-scope state; each arming call replaces its op's whole slot,
 * so the count restarts and any earlier arming of that op is dropped, and check counts calls and
 * returns the armed code.
 */
#include "platform/faults.h"

#include <array>
#include <cstddef>
#include <utility>

namespace lumaskop::platform::faults {
namespace {

struct Slot {
  int calls = 0;
  int first = 0;  // 0: armed never
  bool sticky = false;
  int code = 0;
  int action_at = 0;  // 0: no action
  std::function<void()> action;
};

std::array<Slot, static_cast<std::size_t>(Op::count_)> slots;
bool any_armed = false;

}  // namespace

void fail_nth(Op op, int n, int code) {
  slots[static_cast<std::size_t>(op)] = Slot{0, n, false, code, 0, nullptr};
  any_armed = true;
}

void fail_from(Op op, int n, int code) {
  slots[static_cast<std::size_t>(op)] = Slot{0, n, true, code, 0, nullptr};
  any_armed = true;
}

void run_before(Op op, int n, std::function<void()> action) {
  slots[static_cast<std::size_t>(op)] = Slot{0, 0, false, 0, n, std::move(action)};
  any_armed = true;
}

void reset() {
  slots = {};
  any_armed = false;
}

int check(Op op) {
  if (!any_armed) return 0;
  Slot& s = slots[static_cast<std::size_t>(op)];
  ++s.calls;
  // std::exchange clears the action before it runs, so a check made from inside the action cannot
  // run it again.
  if (s.action && s.calls == s.action_at) std::exchange(s.action, nullptr)();
  if (s.first == 0) return 0;
  if (s.calls == s.first || (s.sticky && s.calls > s.first)) return s.code;
  return 0;
}

}  // namespace lumaskop::platform::faults
