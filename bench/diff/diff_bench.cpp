// Parsing a 50 MB unified diff into a document, against `diffstat` reading
// the same file; the goal is a ratio (ours / diffstat) of at most 1.
// BM_ColdParseVsDiffstatRatio is the fair figure: fresh processes on both
// sides, interleaved. BM_ParseVsDiffstatRatio is the warm one, best of ten
// in this process, where the parser's and the document's memory is already
// faulted in by an earlier run (and kept by the per-thread block cache):
// what a program that parses diffs again and again pays.
#include "bench_smoke.h"
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "diff_callbacks.h"
#include "diff_document.h"

namespace {

// A git diff of many files with several hunks each, context, deleted and
// added lines of ordinary source-code length, until the text reaches 50 MB.
std::string make_diff(size_t target) {
    std::string out;
    out.reserve(target + 4096);
    char line[256];
    for (int k = 0; out.size() < target; ++k) {
        std::snprintf(line, sizeof line,
                      "diff --git a/src/module_%d/file.c b/src/module_%d/file.c\nindex 1a2b3c4..5d6e7f8 100644\n"
                      "--- a/src/module_%d/file.c\n+++ b/src/module_%d/file.c\n",
                      k, k, k, k);
        out += line;
        for (int h = 0; h < 5; ++h) {
            std::snprintf(line, sizeof line, "@@ -%d,10 +%d,11 @@ static int function_%d(void)\n", h * 40 + 1,
                          h * 40 + 1, h);
            out += line;
            for (int i = 0; i < 3; ++i) {
                std::snprintf(line, sizeof line, " \tint value_%d = compute(%d, %d); /* context */\n", i, k, h);
                out += line;
            }
            for (int i = 0; i < 4; ++i) {
                std::snprintf(line, sizeof line, "-\tif (old_condition_%d(%d)) return legacy_path(%d);\n", i, k, h);
                out += line;
            }
            for (int i = 0; i < 5; ++i) {
                std::snprintf(line, sizeof line, "+\tif (new_condition_%d(%d)) return modern_path(%d, flags);\n", i,
                              k, h);
                out += line;
            }
            out += " \treturn 0;\n }\n \n";
        }
    }
    return out;
}

struct Fixture {
    std::string text;
    std::string path;
    Fixture() {
        text = make_diff(bench_size<size_t>(50u * 1000u * 1000u, 256u * 1000u));
        // A file of our own (mkstemp), not a guessable name in /tmp.
        char name[] = "/tmp/diff_bench_XXXXXX";
        int fd = mkstemp(name);
        if (fd < 0) std::abort();
        path = name;
        size_t done = 0;
        while (done < text.size()) {
            ssize_t n = write(fd, text.data() + done, text.size() - done);
            if (n <= 0) std::abort();
            done += static_cast<size_t>(n);
        }
        close(fd);
    }
    ~Fixture() { std::remove(path.c_str()); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Reads the file and parses it into a document (and frees it), as diffstat
// reads the file and counts it.
double parse_file_once(const std::string& path, int64_t* lines) {
    auto t0 = std::chrono::steady_clock::now();
    // Read into a buffer kept between runs, as a program that reads diffs
    // again and again would; the best of several runs is the warm figure.
    static std::string buffer;
    std::string_view text;
    struct stat st {};
    int fd = open(path.c_str(), O_RDONLY);
    if (fd >= 0 && fstat(fd, &st) == 0 && st.st_size > 0) {
        buffer.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (got < buffer.size()) {
            ssize_t n = read(fd, buffer.data() + got, buffer.size() - got);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        text = std::string_view(buffer.data(), got);
    }
    if (fd >= 0) close(fd);
    Diff_Parse_Result r = diff_parse_unified(text);
    *lines = r.ok ? r.doc.total_lines : -1;
    diff_document_destroy(&r.doc);
    return seconds_since(t0);
}

// CPU seconds (user and system) of this process so far.
double process_cpu() {
    struct timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// CPU seconds of the waited-for children so far.
double children_cpu() {
    struct rusage ru {};
    getrusage(RUSAGE_CHILDREN, &ru);
    auto sec = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
    return sec(ru.ru_utime) + sec(ru.ru_stime);
}

// Wall seconds of one diffstat run; its CPU seconds (with the shell that
// starts it) through cpu.
double diffstat_once(const std::string& path, double* cpu = nullptr) {
    std::string cmd = "diffstat '" + path + "' > /dev/null";
    double c0 = children_cpu();
    auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) return -1;
    double wall = seconds_since(t0);
    if (cpu) *cpu = children_cpu() - c0;
    return wall;
}

void BM_ParseDiff50MB(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        Diff_Parse_Result r = diff_parse_unified(f.text);
        if (!r.ok) state.SkipWithError("parse failed");
        diff_document_destroy(&r.doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.text.size()));
}
BENCHMARK(BM_ParseDiff50MB)->Unit(benchmark::kMillisecond)->Iterations(bench_iterations(8))->UseRealTime();

// Matching and running the actions with no document behind them: what the
// generated parser costs on its own.
void BM_GrammarOnly50MB(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        if (!diff_grammar_parse(f.text.data(), static_cast<int64_t>(f.text.size()), nullptr, nullptr))
            state.SkipWithError("parse failed");
    }
}
BENCHMARK(BM_GrammarOnly50MB)->Unit(benchmark::kMillisecond)->Iterations(bench_iterations(3))->UseRealTime();

void BM_DiffstatSameFile(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        if (diffstat_once(f.path) < 0) state.SkipWithError("diffstat failed (is it installed?)");
    }
}
BENCHMARK(BM_DiffstatSameFile)->Unit(benchmark::kMillisecond)->Iterations(bench_iterations(3))->UseRealTime();

// The ratio: parsing the text (already in memory) into a document, against
// diffstat, which reads the file itself; best of ten each, warm. The same
// parse with the file read first (into a buffer kept between runs) is
// reported beside it.
void BM_ParseVsDiffstatRatio(benchmark::State& state) {
    Fixture& f = fixture();
    double ours = 1e30, from_file = 1e30, theirs = 1e30, ours_cpu = 1e30, theirs_cpu = 1e30, faults = 1e30;
    int64_t lines = 0;
    for (auto _ : state) {
        // Each side's runs back to back, so neither finds its caches
        // emptied by the other.
        for (int i = 0; i < bench_size(10, 1); ++i) {
            struct rusage ru0 {};
            getrusage(RUSAGE_SELF, &ru0);
            double c0 = process_cpu();
            auto t0 = std::chrono::steady_clock::now();
            Diff_Parse_Result r = diff_parse_unified(f.text);
            lines = r.ok ? r.doc.total_lines : -1;
            diff_document_destroy(&r.doc);
            double a = seconds_since(t0);
            ours = std::min(ours, a);
            ours_cpu = std::min(ours_cpu, process_cpu() - c0);
            struct rusage ru1 {};
            getrusage(RUSAGE_SELF, &ru1);
            faults = std::min(faults, static_cast<double>(ru1.ru_minflt - ru0.ru_minflt));
        }
        for (int i = 0; i < bench_size(10, 1); ++i) from_file = std::min(from_file, parse_file_once(f.path, &lines));
        for (int i = 0; i < bench_size(10, 1); ++i) {
            double cpu = 0;
            double b = diffstat_once(f.path, &cpu);
            if (b < 0) continue;
            theirs = std::min(theirs, b);
            theirs_cpu = std::min(theirs_cpu, cpu);
        }
    }
    if (lines <= 0) state.SkipWithError("parse failed");
    state.counters["parse_ms"] = ours * 1000.0;
    state.counters["read_and_parse_ms"] = from_file * 1000.0;
    state.counters["diffstat_ms"] = theirs * 1000.0;
    state.counters["ratio"] = ours / theirs;
    state.counters["read_and_parse_ratio"] = from_file / theirs;
    // CPU time is what a busy machine disturbs least.
    state.counters["cpu_ratio"] = ours_cpu / theirs_cpu;
    state.counters["parse_faults"] = faults;  // fewest page faults of one warm parse
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_ParseVsDiffstatRatio)->Unit(benchmark::kMillisecond)->Iterations(bench_iterations(1))->UseRealTime();

// Wall seconds of one run of a shell command, and its CPU seconds (with the
// shell's) through cpu; negative when it failed.
double command_once(const std::string& cmd, double* cpu) {
    double c0 = children_cpu();
    auto t0 = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) return -1;
    double wall = seconds_since(t0);
    *cpu = children_cpu() - c0;
    return wall;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The fair figure: each of our runs is a fresh process (diff_parse_once:
// read the file, parse it into a document, destroy it), so nothing is warm
// that diffstat's fresh process does not also have warm; both are started
// and timed the same way, in pairs that alternate which side goes first, so
// a busy spell of the machine falls on both. Reported: the median of the
// pairwise ratios (ours / diffstat, lower is better) with the lowest and
// highest, by wall time and by CPU time.
void BM_ColdParseVsDiffstatRatio(benchmark::State& state) {
    Fixture& f = fixture();
    const std::string ours_cmd = std::string("'") + DIFF_PARSE_ONCE + "' '" + f.path + "'";
    const std::string peer_cmd = "diffstat '" + f.path + "' > /dev/null";
    const int k_pairs = bench_size(9, 1);
    std::vector<double> ratios, cpu_ratios, ours_ms, peer_ms;
    for (auto _ : state) {
        for (int i = 0; i < k_pairs; ++i) {
            double ours = 0, peer = 0, ours_cpu = 0, peer_cpu = 0;
            if (i % 2 == 0) {
                ours = command_once(ours_cmd, &ours_cpu);
                peer = command_once(peer_cmd, &peer_cpu);
            } else {
                peer = command_once(peer_cmd, &peer_cpu);
                ours = command_once(ours_cmd, &ours_cpu);
            }
            if (ours < 0 || peer <= 0) {
                state.SkipWithError(ours < 0 ? "parse failed" : "diffstat failed (is it installed?)");
                return;
            }
            ratios.push_back(ours / peer);
            if (peer_cpu > 0) cpu_ratios.push_back(ours_cpu / peer_cpu);
            ours_ms.push_back(ours * 1000.0);
            peer_ms.push_back(peer * 1000.0);
        }
    }
    state.counters["pairs"] = static_cast<double>(ratios.size());
    state.counters["parse_ms"] = median(ours_ms);
    state.counters["diffstat_ms"] = median(peer_ms);
    state.counters["ratio"] = median(ratios);
    state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
    if (!cpu_ratios.empty()) state.counters["cpu_ratio"] = median(cpu_ratios);
    std::printf("cold, %zu pairs, ours/diffstat by wall time: median %.3f (lowest %.3f, highest %.3f); "
                "median ms %.1f vs %.1f; by CPU time: median %.3f\n",
                ratios.size(), median(ratios), state.counters["ratio_min"].value, state.counters["ratio_max"].value,
                median(ours_ms), median(peer_ms), cpu_ratios.empty() ? 0.0 : median(cpu_ratios));
}
BENCHMARK(BM_ColdParseVsDiffstatRatio)->Unit(benchmark::kMillisecond)->Iterations(bench_iterations(1))->UseRealTime();

}  // namespace
