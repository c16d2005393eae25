// The usage text of the frame programs: a program's own lines first, then
// the options every frame program reads.
#pragma once

#include <cstdio>
#include <initializer_list>

// True when an argument is "--help", "-help" or "-h": the program prints
// its usage and ends with status 0 before it opens a window.
bool userspace_help_asked(int argc, char** argv);

struct Userspace_Help {
    const char* usage;    // "quorin_top [options]"
    const char* summary;  // one line: what the program shows
    // The program's own option lines, already indented and aligned; none
    // for a program that reads only the common options.
    std::initializer_list<const char*> own_options;
};

void userspace_print_help(std::FILE* out, const Userspace_Help& help);
