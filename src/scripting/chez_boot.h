// Starting the embedded Scheme run time from the boot images of the outside
// resources library, which is opened once per process and never closed:
// the run time proper at start, its compiler once a script is to run.
#pragma once

#include <string>
#include <vector>

// Finds and opens the resources library once per process (later calls do
// nothing) and keeps its two functions, and each image's release when the
// library has them. `argv0` is used for the folder only when /proc/self/exe
// cannot be read.
void boot_lib_init(const char* argv0);

// boot_lib_init, then the run time's start from its first image, which goes
// back to the library once the heap is built; sets the runtime-ready flag on
// success, otherwise prints two lines on standard error. Runs its work once
// per process. The run time interprets, but builds no foreign procedure,
// until chez_load_compiler.
void chez_init(const char* argv0);

// True once the run time has been started.
bool chez_runtime_ready();

// Loads the compiler's image into the running run time (once per process;
// main thread, no script running) and gives it back to the library. Scripts
// then see the whole of the language, as if both images had been booted.
// False, with one line on standard error, when the image is missing.
bool chez_load_compiler();

// The library paths tried, in order, for a program in folder `dir` (empty:
// only the bare name, which the dynamic loader searches by its own rules).
std::vector<std::string> resource_library_candidates(const std::string& dir);

// Whether boot_lib_init accepted a library (both functions found).
bool boot_lib_loaded();
