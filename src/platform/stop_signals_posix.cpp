/*
 * Installs handlers for SIGTERM, SIGINT and SIGHUP that record the first signal in first_signal
 * and write each signal's number as one byte into a non-blocking pipe. The pipe is created before
 * any handler is installed, because the handler writes to pipe_ends[1]. take_stop_signal drains
 * that pipe one byte per call, and end_by_signal restores the default action and re-raises.
 */
#include "platform/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace lumaskop::platform {
namespace {

int pipe_ends[2] = {-1, -1};
// The first signal that came; written only by the handler (and cleared by tests).
volatile std::sig_atomic_t first_signal = 0;
constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void on_stop_signal(int sig) {
  // Only async-signal-safe calls here; errno belongs to the code the signal interrupted.
  const int saved = errno;
  if (first_signal == 0) first_signal = sig;
  const unsigned char byte = static_cast<unsigned char>(sig);
  [[maybe_unused]] const ssize_t written = ::write(pipe_ends[1], &byte, 1);
  errno = saved;
}

}  // namespace

int watch_stop_signals() {
  // Later calls return the same read end without reinstalling handlers.
  if (pipe_ends[0] >= 0) return pipe_ends[0];
  // O_NONBLOCK keeps the handler's write from blocking when the pipe is full, and lets
  // take_stop_signal return 0 when the pipe is empty.
  if (::pipe2(pipe_ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    pipe_ends[0] = pipe_ends[1] = -1;
    return -1;
  }
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls resume instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  for (int sig : kStopSignals) ::sigaction(sig, &action, nullptr);
  return pipe_ends[0];
}

bool catch_stop_signals() {
  if (watch_stop_signals() < 0) return false;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
  return true;
}

int stop_requested() { return first_signal; }

void clear_stop_request() { first_signal = 0; }

int take_stop_signal() {
  if (pipe_ends[0] < 0) return 0;
  unsigned char byte = 0;
  if (::read(pipe_ends[0], &byte, 1) != 1) return 0;
  return byte;
}

void end_by_signal(int sig) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(sig, &action, nullptr);
  // Raising a blocked signal would leave it pending, so it is unblocked first.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
  // Reached only if the default action did not end the process; for example, SIGTERM (15) exits
  // with 143.
  std::_Exit(128 + sig);
}

}  // namespace lumaskop::platform
