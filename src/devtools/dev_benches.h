// Developer components that measure or exercise framework parts outside
// the UI: each prints its report to standard output.
#pragma once

// Geometry store: declaration, prefix sums, range assignment in a pool.
void geometry_store_bench();
// Process sampling of one process, 500 reads in a row; exit status 1 when
// they do not all succeed.
void process_info_bench();
// The process table, 500 refreshes in a row; exit status 1 likewise.
void process_info_arrow_bench();
// Reads "data/flights-1m.parquet" from the working folder and prints its
// description and first rows. 1 when the file or any of its columns could
// not be read (the reasons on standard error), else 0.
int parq_print_example();
