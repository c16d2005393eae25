// The "chez" fuzz component: the embedded run time starts and values made
// through its embedding interface come back unchanged.
#pragma once

void chez_fuzz();
