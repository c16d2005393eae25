// Developer components of the time-series store: a benchmark, a guided tour
// of the interface and a randomized self-test, each printing to standard
// output.
#pragma once

void time_wheel_bench();
void time_wheel_usage();
void time_wheel_fuzz();
