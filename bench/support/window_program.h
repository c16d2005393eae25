// Running a windowed program for a benchmark: a private Xvfb, the program
// started through /bin/sh with its output on a pipe, waiting for a line it
// prints, and its CPU time.
#pragma once

#include <string>
#include <sys/types.h>

struct Window_Program {
    pid_t pid = -1;
    int output_fd = -1;  // the program's standard output and error
};

// Starts `command` (run with exec by /bin/sh); false when it could not.
bool window_program_start(Window_Program* p, const std::string& command);

// Reads the program's output until `text` appears; false on end of output
// or after `timeout_ms`.
bool window_program_read_until(Window_Program* p, const std::string& text, int timeout_ms);

// Sends SIGTERM, waits for the program and closes the pipe.
void window_program_stop(Window_Program* p);

// User + system CPU seconds of the running program, or -1.
double window_program_cpu_seconds(const Window_Program& p);

// Milliseconds from starting `command` to its printing `line`, or -1.
double window_program_first_line_ms(const std::string& command, const std::string& line);

// CPU seconds `command` spends over `seconds` of idling, once it printed
// `ready` and `settle` more seconds have passed; -1 when it never got ready.
double window_program_idle_cpu(const std::string& command, const std::string& ready, int settle, int seconds);

// Starts a private Xvfb and points DISPLAY, XDG_RUNTIME_DIR and the window
// system's driver at it, unless DISPLAY is already set. Returns Xvfb's
// process id, or -1 when none was started.
pid_t bench_xvfb_start();
// The same whatever DISPLAY says: for a benchmark that counts the X server's
// CPU, which it can read only of a server it started. -1 when Xvfb failed.
pid_t bench_private_xvfb_start();
void bench_xvfb_stop(pid_t xvfb);
