#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdlib>

#include "platform/stop_signals.h"

namespace lumaskop::platform {
namespace {

// The console runs its control handler on a thread of its own; the flag is all it touches.
std::atomic<int> first_signal{0};

BOOL WINAPI on_console_control(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  int none = 0;
  first_signal.compare_exchange_strong(none, SIGINT);
  return TRUE;
}

}  // namespace

bool catch_stop_signals() { return ::SetConsoleCtrlHandler(on_console_control, TRUE) != 0; }

int stop_requested() { return first_signal.load(); }

void clear_stop_request() { first_signal.store(0); }

void end_by_signal(int /*sig*/) {
  // What a console program stopped by Ctrl-C ends with when it does not catch it.
  ::ExitProcess(static_cast<UINT>(0xC000013AU));
}

}  // namespace lumaskop::platform
