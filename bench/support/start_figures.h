// Start to first frame of a windowed program beside xterm's start to ready,
// under the same display: the first start with every cache empty (the
// program's pipeline cache, which lives in its working folder, and the
// driver's shader cache under XDG_CACHE_HOME, both pointed at a new
// temporary folder), and the second start with what the first one saved.
#pragma once

#include <string>
#include <vector>

struct Start_Figures {
    int rounds = 0;          // rounds in which every start succeeded
    double first_ms = -1;    // medians over the rounds
    double second_ms = -1;
    double xterm_ms = -1;    // -1 in a smoke run: the peer is not started
};

// `command` must print `ready` once its first frame is on screen and then
// end by itself (so that it saves its caches), as "-run-for-frames N" does.
// Rounds interleave first start, second start and xterm.
Start_Figures start_figures_measure(const std::string& command, const std::string& ready, int rounds);

// The same for several programs compared with each other: every round
// starts each of them (first and second start) and then xterm, so a
// machine that drifts during the run moves all their figures alike.
std::vector<Start_Figures> start_figures_measure_interleaved(const std::vector<std::string>& commands,
                                                           const std::string& ready, int rounds);

// Three lines: both starts against xterm, with ratios and goals.
void start_figures_print(const std::string& name, const Start_Figures& f, double first_goal, double second_goal);
