#pragma once
// Fault injection for tests: makes the n-th call of one platform operation fail with a
// chosen OS error code, or runs a test's action (another program's step) right before it.
// Inactive unless a test arms it.

#include <functional>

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

}  // namespace lumaskop::platform::faults
