// The terminal program against xterm under the same Xvfb: `cat` of a 50 MB
// file of mixed text with colour sequences, from start to the program's
// exit (ours with --exit-on-pty-exit, xterm with -e). Interleaved pairs;
// the figure is the median ratio, goal at most 0.5 of xterm's time.
#include "bench_smoke.h"
#include "peer_ratio.h"
#include "window_program.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

const size_t FILE_BYTES = bench_size<size_t>(50u << 20, 64u << 10);

// Lines of words, some coloured with 16- and 256-colour SGR sequences, some
// bold, a few long enough to wrap.
void write_mixed_text(const std::string& path) {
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
            const uint32_t r = next() % 10;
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

double run_to_exit_ms(const std::string& command) {
    return peer_ratio_time_ms([&] {
        Window_Program p;
        if (!window_program_start(&p, command)) return;
        // Drain the output so a chatty program never blocks on the pipe.
        char buf[4096];
        while (::read(p.output_fd, buf, sizeof buf) > 0) {
        }
        ::waitpid(p.pid, nullptr, 0);
        ::close(p.output_fd);
    });
}

}  // namespace

int main() {
    const pid_t xvfb = bench_xvfb_start();
    const std::string path = "/tmp/quorin-terminal-bench.txt";
    write_mixed_text(path);
    const std::string ours = std::string(QUORIN_TERMINAL_PATH) + " --exit-on-pty-exit --run 'cat " + path + "; exit'";
    const std::string xterm = "xterm -geometry 110x35 -e cat " + path;
    const Peer_Ratio r = peer_ratio_measure(3, [&] { return run_to_exit_ms(ours); },
                                            [&] { return run_to_exit_ms(xterm); });
    peer_ratio_print("cat of 50 MB of coloured text, start to exit", "xterm", r, 0.5);
    std::remove(path.c_str());
    bench_xvfb_stop(xvfb);
    return bench_exit_status();
}
