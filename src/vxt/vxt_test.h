// The trace file's developer tests (`vx -test vxt`): twelve tests that write
// small trace files, inspect them on disk or read them back, and report
// every failed check through the logger.
#pragma once

#include <cstdint>
#include <string>

// Runs the twelve tests, printing the start and completion lines; returns
// the number of failed checks. Files go into a private folder made under
// TMPDIR, else TEMP, else TMP, else /tmp, removed at the end.
int64_t vxt_tests_run();

// The component procedure: vxt_tests_run, then exit status 1 when a check
// failed.
void vxt_tests();

// The folder named by TMPDIR, TEMP or TMP (the first set and not empty), or
// "/tmp".
std::string vxt_test_temp_folder();
