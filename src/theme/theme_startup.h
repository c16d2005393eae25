// The start-up step table behind builtin_themes_init.
#pragma once

// True exactly once: the caller is the first to start up and must build.
bool theme_startup_begin();

// Runs the steps added so far.
void theme_startup_run_steps();
