// The diff developer components of `vx` (`-bench diff`, `-usage diff`,
// `-fuzz diff`), the texts they generate and the document printers they
// use. Each component takes no arguments, prints to standard output and
// returns; every document it parses is destroyed before it returns.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "diff_document.h"

void diff_bench();
void diff_usage();
void diff_fuzz();

// ---- texts ------------------------------------------------------------------

// L lines in N hunks of context, added and deleted lines (two header lines
// only when N is 0).
std::string diff_test_generate(int64_t lines, int64_t hunks);
// Draw from the generator below.
std::string generate_random_valid_diff();
std::string generate_random_garbage();
std::string generate_diff_with_special_chars();

// ---- the components' random generator -----------------------------------------

// A seedable generator per thread; the same seed gives the same draws.
void diff_dev_random_reset(uint64_t seed);
uint64_t diff_dev_random_u64();

// FUZZ_SEED: nullptr or anything unparsable gives 12345; "random" a clock
// reading; otherwise an unsigned integer with an optional "+", an optional
// base prefix (0x, 0o, 0b) and underscores between digits.
uint64_t diff_fuzz_seed(const char* value);

// ---- printers -----------------------------------------------------------------

// "Diff: %s -> %s, %d hunks, %d lines (+%d/-%d)", "(unknown)" for an empty path.
std::string diff_document_summary(const Diff_Document& doc);
void diff_document_debug_print(const Diff_Document& doc);
// " ", "+", "-", "@@", "---", or "?" for a value outside the enumeration.
const char* diff_line_marker(Diff_Line_Type type);
