#pragma once
// SIGTERM, SIGINT and SIGHUP turned into something the program looks at: the handler only
// notes the signal's number in a flag and writes it into a pipe an event loop can wait on, and
// the program ends itself in order once its work allows it. On Windows, Ctrl-C and Ctrl-Break
// of the console count as SIGINT; there is no pipe.

namespace lumaskop::platform {

// Installs the handlers; returns the pipe's end to watch for reading, or -1 when that failed
// (the signals then keep their default effect). POSIX only.
int watch_stop_signals();

// Installs the handlers for a program that only looks at stop_requested(), and makes a write
// to a closed pipe fail with an error instead of ending the program there; false when that
// failed and the signals keep their default effect.
bool catch_stop_signals();

// The first stop signal that arrived since the handlers were installed (or since
// clear_stop_request), 0 when none did. Safe to call from any thread.
int stop_requested();

// Forgets the signal stop_requested() reports (tests).
void clear_stop_request();

// The signal that arrived (read from the pipe), or 0 when none is waiting.
int take_stop_signal();

// Ends the process by sig with its default effect, as if it had never been caught.
[[noreturn]] void end_by_signal(int sig);

}  // namespace lumaskop::platform
