#pragma once
// Fault injection for tests: makes the n-th call of one platform operation fail with a
// chosen OS error code, or runs a test's action (another program's step) right before it.
// Inactive unless a test arms it.

#include <functional>
#include <utility>

namespace lumaskop::platform::faults {

enum class Op {
  open_read,
  open_update,
  create_new,
  read,
  write,
  sync,
  close,
  copy,
  sync_dir,
  current_size,
  rename,
  count_
};

// The n-th call (1-based, counted from now) of op fails with code; n = 0 disarms op.
void fail_nth(Op op, int n, int code);
// Every call of op from the n-th on fails with code.
void fail_from(Op op, int n, int code);
// Runs action once, at the start of the n-th call of op, before the call does anything.
void run_before(Op op, int n, std::function<void()> action);
// Disarms every op and resets the counters.
void reset();
// Counts one call of op; returns the code it must fail with, or 0.
int check(Op op);

// Faults armed for as long as the guard lives: on leaving its scope, whichever way (a failed
// assertion, an exception), every op is disarmed, so no fault outlives the test that armed
// it. Arms like the calls above; the constructor with arguments arms fail_nth.
class Armed {
 public:
  Armed() = default;
  Armed(Op op, int n, int code) { fail_nth(op, n, code); }
  Armed(const Armed&) = delete;
  Armed& operator=(const Armed&) = delete;
  ~Armed() { reset(); }

  Armed& fail_nth(Op op, int n, int code) {
    faults::fail_nth(op, n, code);
    return *this;
  }
  Armed& fail_from(Op op, int n, int code) {
    faults::fail_from(op, n, code);
    return *this;
  }
  Armed& run_before(Op op, int n, std::function<void()> action) {
    faults::run_before(op, n, std::move(action));
    return *this;
  }
};

}  // namespace lumaskop::platform::faults
