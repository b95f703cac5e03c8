#pragma once
// SIGTERM, SIGINT and SIGHUP turned into something an event loop can wait on (POSIX only):
// the handler only writes the signal's number into a pipe, and the program ends itself in
// order when it reads it.

namespace lumaskop::platform {

// Installs the handlers; returns the pipe's end to watch for reading, or -1 when that failed
// (the signals then keep their default effect).
int watch_stop_signals();

// The signal that arrived (read from the pipe), or 0 when none is waiting.
int take_stop_signal();

// Ends the process by sig with its default effect, as if it had never been caught.
[[noreturn]] void end_by_signal(int sig);

}  // namespace lumaskop::platform
