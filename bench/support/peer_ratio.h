// Comparing our time with a peer's on a shared, loaded machine: the two sides
// run interleaved (ours, peer, ours, peer, ...) and the figure is the median
// of the per-pair ratios, so a change of load during the run lands on both
// sides of a pair instead of on one side of the comparison.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct Peer_Ratio {
    int pairs = 0;           // pairs that completed; 0 when a side failed
    double ours_ms = 0;      // median of our runs
    double peer_ms = 0;      // median of the peer's runs
    double ratio = 0;        // median of ours / peer over the pairs
    double ratio_low = 0;    // smallest and largest pairwise ratio: the spread
    double ratio_high = 0;
    // Every pair's figures, in the order measured: a noisy machine shows
    // in them what the medians hide.
    std::vector<double> ours_runs, peer_runs;
};

// One timed run of a side, returning milliseconds, or a negative value when
// the side cannot run (the comparison is then abandoned).
using Timed_Run = std::function<double()>;

// Runs `warmup` untimed rounds of each side, then `pairs` interleaved pairs.
Peer_Ratio peer_ratio_measure(int pairs, const Timed_Run& ours, const Timed_Run& peer, int warmup = 1);

// The figures of pairs measured elsewhere: entry i of `ours` and of `peer`
// form pair i. A run that measures more than one quantity per pair (time
// and CPU) interleaves its own runs and rates each quantity with this.
Peer_Ratio peer_ratio_of(const std::vector<double>& ours, const std::vector<double>& peer);

// Times a callable with the steady clock, in milliseconds.
double peer_ratio_time_ms(const std::function<void()>& run);

// Prints one line: what was compared, ours over the peer (lower is better),
// the spread, both medians and the goal (none when goal <= 0), then a line
// of every pair. Prints why when nothing was measured.
void peer_ratio_print(const std::string& what, const std::string& peer_name, const Peer_Ratio& r, double goal,
                      const std::string& note = "");
