/*
 * Times two sides in pairs and reduces the times to a median ratio with its spread. A negative
 * time from a callback means that side failed; the measurement then stops, notes the failure for
 * the exit status and returns a result without pairs, which is printed as not measured. A smoke
 * run calls only our side and prints no ratio.
 */
#include "peer_ratio.h"

#include "bench_smoke.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// Sorts its own copy, so the caller's runs keep their pair order. For 3, 1, 2, 10 the result is (2
// + 3) / 2 = 2.5.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t h = v.size() / 2;
    return v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2;
}

}  // namespace

double peer_ratio_time_ms(const std::function<void()>& run) {
    auto a = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count();
}

Peer_Ratio peer_ratio_measure(int pairs, const Timed_Run& ours, const Timed_Run& peer, int warmup) {
    Peer_Ratio r;
    if (bench_smoke()) {
        // Our side once, no peer: the run only shows that it still works.
        const double o = ours();
        if (o < 0) {
            bench_note_failure();
            return r;
        }
        r.pairs = 1;
        r.ours_ms = o;
        return r;
    }
    // Warm-up times are dropped, but a failure here already ends the measurement.
    for (int i = 0; i < warmup; i++)
        if (ours() < 0 || peer() < 0) {
            bench_note_failure();
            return r;
        }
    std::vector<double> a, b;
    for (int i = 0; i < pairs; i++) {
        // Alternate which side goes first so neither always runs on a warmer cache.
        bool ours_first = i % 2 == 0;
        double x = ours_first ? ours() : peer();
        double y = ours_first ? peer() : ours();
        // Undoes the swap of the odd pairs, so o is ours whichever side ran first.
        double o = ours_first ? x : y, p = ours_first ? y : x;
        // Zero is accepted for ours but not for the peer, whose time is the divisor.
        if (o < 0 || p <= 0) {
            bench_note_failure();
            return r;
        }
        a.push_back(o);
        b.push_back(p);
    }
    return peer_ratio_of(a, b);
}

Peer_Ratio peer_ratio_of(const std::vector<double>& ours, const std::vector<double>& peer) {
    Peer_Ratio r;
    std::vector<double> q;
    for (size_t i = 0; i < ours.size() && i < peer.size(); i++)
        if (peer[i] > 0) q.push_back(ours[i] / peer[i]);
    // One unusable pair or a length mismatch voids the whole result: peer times 1 and 0 leave one
    // quotient for two runs.
    if (q.empty() || q.size() != ours.size() || q.size() != peer.size()) return r;
    r.pairs = int(q.size());
    r.ours_ms = median(ours);
    r.peer_ms = median(peer);
    // The median of the pair ratios, not the ratio of the medians: ours 10, 40, 30 against 10, 20,
    // 10 gives 2, where the medians would give 3.
    r.ratio = median(q);
    r.ratio_low = *std::min_element(q.begin(), q.end());
    r.ratio_high = *std::max_element(q.begin(), q.end());
    r.ours_runs = ours;
    r.peer_runs = peer;
    return r;
}

void peer_ratio_print(const std::string& what, const std::string& peer_name, const Peer_Ratio& r, double goal,
                      const std::string& note) {
    // Tested before the smoke branch, so a failed smoke run is reported as not measured too.
    if (r.pairs == 0) {
        std::printf("RATIO %s: not measured (a side failed to run)\n", what.c_str());
        return;
    }
    if (bench_smoke()) {
        std::printf("smoke run %s: ours %.3f ms (no peer, no figure)\n", what.c_str(), r.ours_ms);
        std::fflush(stdout);
        return;
    }
    char goal_text[48] = "";
    if (goal > 0) std::snprintf(goal_text, sizeof goal_text, "; goal <= %.2f", goal);
    std::printf("RATIO %s: ours / %s = %.3g (lower is better%s), median of %d interleaved pairs, "
                "spread %.3g-%.3g; ours %.3f ms, %s %.3f ms (medians)%s%s\n",
                what.c_str(), peer_name.c_str(), r.ratio, goal_text, r.pairs, r.ratio_low, r.ratio_high, r.ours_ms,
                peer_name.c_str(), r.peer_ms, note.empty() ? "" : "; ", note.c_str());
    std::printf("  pairs (ours / peer ms):");
    for (size_t i = 0; i < r.ours_runs.size() && i < r.peer_runs.size(); ++i)
        std::printf(" %.1f/%.1f", r.ours_runs[i], r.peer_runs[i]);
    std::printf("\n");
    std::fflush(stdout);
}
