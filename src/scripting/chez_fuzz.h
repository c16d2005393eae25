// The "chez" fuzz component: the embedded run time starts and values made
// through its embedding interface come back unchanged.
#pragma once

// Runs every check and returns how many "  FAIL:" lines it printed; a run
// time that does not start is one failure.
int chez_fuzz();

// One evaluated expression: prints its "  FAIL:" line and answers false when
// the evaluation yields nothing.
bool chez_fuzz_check_expression(const char* text);
