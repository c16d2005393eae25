// The terminal program against xterm under the same Xvfb: `cat` of a 50 MB
// file, plain text and text with colour sequences, from start to the
// program's exit (ours with --exit-on-pty-exit, xterm with -e). For each run
// the wall time and the CPU time of the program with the processes it
// reaped (shell, cat) plus what the X server spent meanwhile: a terminal
// that hands its drawing to the server is not cheaper for it. The server is
// always one this benchmark starts, whatever DISPLAY says, because only a
// child's CPU can be read; both sides share it. Interleaved pairs, medians;
// goals: wall time at most 0.5 of xterm's, CPU at most 1.0.
#include "bench_smoke.h"
#include "peer_ratio.h"
#include "window_program.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

const size_t FILE_BYTES = bench_size<size_t>(50u << 20, 64u << 10);
const int PAIRS = 3;

// Lines of words, a few long enough to wrap; with `colour`, some words are
// coloured with 16- and 256-colour SGR sequences and some bold.
void write_text(const std::string& path, bool colour) {
    std::ofstream out(path, std::ios::binary);
    static const char* const words[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta",
                                        "iota", "kappa", "lambda", "mu", "0x1f2e", "/usr/lib", "42", "build:"};
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    size_t written = 0;
    std::string line;
    while (written < FILE_BYTES) {
        line.clear();
        const uint32_t word_count = 4 + next() % (next() % 16 == 0 ? 40 : 14);
        for (uint32_t w = 0; w < word_count; ++w) {
            const uint32_t r = colour ? next() % 10 : 10;
            if (r == 0) line += "\x1b[" + std::to_string(31 + next() % 7) + "m";
            else if (r == 1) line += "\x1b[38;5;" + std::to_string(next() % 256) + "m";
            else if (r == 2) line += "\x1b[1m";
            line += words[next() % 16];
            if (r <= 2) line += "\x1b[0m";
            line += ' ';
        }
        line += '\n';
        out << line;
        written += line.size();
    }
}

struct Flood_Run {
    double wall_ms = -1;
    double program_ms = -1;  // CPU of the program's tree
    double server_ms = -1;   // CPU of the X server meanwhile
    double cpu_ms() const { return program_ms + server_ms; }
};

double rusage_ms(const rusage& u) {
    return (double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
            double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3);
}

Flood_Run run_to_exit(const std::string& command, pid_t xvfb) {
    Flood_Run run;
    const Window_Program server{xvfb, -1};
    const double server_before = window_program_cpu_seconds(server);
    rusage usage{};
    int status = -1;
    const double wall_ms = peer_ratio_time_ms([&] {
        Window_Program p;
        if (!window_program_start(&p, command)) return;
        // Drain the output so a chatty program never blocks on the pipe.
        char buf[4096];
        while (::read(p.output_fd, buf, sizeof buf) > 0) {
        }
        // The usage of a reaped child includes the children it reaped.
        ::wait4(p.pid, &status, 0, &usage);
        ::close(p.output_fd);
    });
    const double server_after = window_program_cpu_seconds(server);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || server_before < 0 || server_after < 0) {
        std::printf("`%s` failed (status %d)\n", command.c_str(), status);
        return run;
    }
    run.wall_ms = wall_ms;
    run.program_ms = rusage_ms(usage);
    run.server_ms = (server_after - server_before) * 1e3;
    return run;
}

struct Flood_Pairs {
    std::vector<double> wall, cpu, program, server;
    void add(const Flood_Run& r) {
        wall.push_back(r.wall_ms);
        cpu.push_back(r.cpu_ms());
        program.push_back(r.program_ms);
        server.push_back(r.server_ms);
    }
};

// Interleaved pairs after one untimed round of each side; prints both
// ratios, and the program's and the server's parts of the CPU without a
// goal. In a smoke run our side runs once and nothing is compared.
void compare(const std::string& what, const std::string& ours, const std::string& xterm, pid_t xvfb) {
    if (bench_smoke()) {
        const Flood_Run o = run_to_exit(ours, xvfb);
        if (o.wall_ms < 0) bench_note_failure();
        else std::printf("smoke run %s: ours %.3f ms, CPU %.3f ms with the X server's %.3f ms (no peer, no figure)\n",
                         what.c_str(), o.wall_ms, o.cpu_ms(), o.server_ms);
        return;
    }
    Flood_Pairs o_all, p_all;
    bool failed = run_to_exit(ours, xvfb).wall_ms < 0 || run_to_exit(xterm, xvfb).wall_ms < 0;
    for (int i = 0; i < PAIRS && !failed; i++) {
        // Alternate which side goes first so neither always runs on a warmer cache.
        const bool ours_first = i % 2 == 0;
        const Flood_Run x = run_to_exit(ours_first ? ours : xterm, xvfb);
        const Flood_Run y = run_to_exit(ours_first ? xterm : ours, xvfb);
        const Flood_Run& o = ours_first ? x : y;
        const Flood_Run& p = ours_first ? y : x;
        if (o.wall_ms < 0 || p.wall_ms <= 0) failed = true;
        o_all.add(o);
        p_all.add(p);
        std::printf("pair %d %s: ours %.0f ms wall, %.0f ms CPU (program %.0f + X %.0f); "
                    "xterm %.0f ms wall, %.0f ms CPU (program %.0f + X %.0f)\n",
                    i + 1, what.c_str(), o.wall_ms, o.cpu_ms(), o.program_ms, o.server_ms, p.wall_ms, p.cpu_ms(),
                    p.program_ms, p.server_ms);
        std::fflush(stdout);
    }
    if (failed) {
        bench_note_failure();
        o_all = {};
    }
    peer_ratio_print(what + ", start to exit", "xterm", peer_ratio_of(o_all.wall, p_all.wall), 0.5);
    peer_ratio_print(what + ", CPU with the X server's", "xterm", peer_ratio_of(o_all.cpu, p_all.cpu), 1.0);
    peer_ratio_print(what + ", CPU of the program alone", "xterm", peer_ratio_of(o_all.program, p_all.program), 0);
    peer_ratio_print(what + ", CPU of the X server alone", "xterm", peer_ratio_of(o_all.server, p_all.server), 0);
}

}  // namespace

int main() {
    const pid_t xvfb = bench_private_xvfb_start();
    if (xvfb < 0) {
        std::printf("RATIO cat of 50 MB of text: not measured (no X server of its own)\n");
        return 1;
    }
    const std::string path = "/tmp/quorin-terminal-bench-" + std::to_string(::getpid()) + ".txt";
    const std::string ours = std::string(QUORIN_TERMINAL_PATH) + " --exit-on-pty-exit --run 'cat " + path + "; exit'";
    const std::string xterm = "xterm -geometry 110x35 -e cat " + path;
    write_text(path, false);
    compare("cat of 50 MB of plain text", ours, xterm, xvfb);
    write_text(path, true);
    compare("cat of 50 MB of coloured text", ours, xterm, xvfb);
    std::remove(path.c_str());
    bench_xvfb_stop(xvfb);
    return bench_exit_status();
}
