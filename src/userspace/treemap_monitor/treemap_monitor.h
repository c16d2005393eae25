// The memory and CPU monitors are one program with two settings: a window
// holding a single Treemap, fed by the shared process sampler in one mode.
#pragma once

#include "process_treemap.h"

struct Treemap_Monitor_Config {
    const char* markup = nullptr;       // a Window with the Treemap in it
    const char* treemap_name = nullptr;  // the Treemap the sampler feeds
    const char* title = nullptr;         // the window title
    Process_Treemap_Mode mode = Process_Treemap_Mode::Memory;
    const char* usage = nullptr;    // the first line of --help
    const char* summary = nullptr;  // what the program shows, for --help
};

// Runs the program on the program frame and returns its exit status.
int treemap_monitor_run(const Treemap_Monitor_Config& monitor, int argc, char** argv);
