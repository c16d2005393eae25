// Where the running program's own data lies: the folder above the bin/
// that holds the program file (a build folder, or an installation's
// prefix). Found from /proc/self/exe, never from the working folder or the
// first argument, so neither can steer a program to files someone planted.
#pragma once

#include <string>

// The folder above `exe_path`'s bin/ ("/opt/q/bin/tool" gives "/opt/q");
// empty when the program file does not lie directly in a folder named bin.
std::string program_root_of(const std::string& exe_path);

// program_root_of the running program's file; empty when /proc/self/exe
// cannot be read or the program does not lie in a bin/ folder.
std::string program_root();
