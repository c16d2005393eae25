// The first parse and the first layout of a 5 MB document in a new process,
// where every page the document touches is fresh memory (the state of the
// Markdown viewer at start-up), beside the same steps run again in the same
// process on memory it freed. Each round forks a child that loads the fonts,
// then times: parse, full layout at 960, destroy, parse again, layout again.
// Medians of the rounds; the load average is printed beside them.
#include "bench_smoke.h"
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "md_bench_document.h"
#include "vxui_theme.h"

namespace {

const int ROUNDS = bench_size(7, 1);
constexpr int STEPS = 4;  // first parse, first layout, second parse, second layout

double ms_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

[[noreturn]] void child(int fd, const std::string& text) {
    Md_Bench_Fonts fonts;
    MD_Theme stored{};
    stored.font_size_body = 16;
    stored.line_height = 1.5f;
    stored.paragraph_spacing = 24;
    const MD_Theme theme = md_derive_theme(stored, *theme_get_current());
    double out[STEPS];
    for (int pass = 0; pass < 2; ++pass) {
        auto t0 = std::chrono::steady_clock::now();
        MD_Document* doc = parse_document(text);
        out[pass * 2] = ms_since(t0);
        t0 = std::chrono::steady_clock::now();
        layout_document(doc, &theme, 960);
        out[pass * 2 + 1] = ms_since(t0);
        document_destroy(doc);
    }
    const ssize_t written = ::write(fd, out, sizeof out);
    ::_exit(written == static_cast<ssize_t>(sizeof out) ? 0 : 1);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

}  // namespace

int main() {
    const std::string text = generated_document(bench_size(5u << 20, 64u << 10));
    std::vector<double> steps[STEPS];
    for (int round = 0; round < ROUNDS; ++round) {
        int fds[2];
        if (::pipe(fds) != 0) return 1;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            child(fds[1], text);
        }
        ::close(fds[1]);
        double out[STEPS];
        const bool ok = ::read(fds[0], out, sizeof out) == static_cast<ssize_t>(sizeof out);
        ::close(fds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!ok) return 1;
        for (int i = 0; i < STEPS; ++i) steps[i].push_back(out[i]);
    }
    double load = -1;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = -1;
        std::fclose(f);
    }
    std::printf("Markdown, %.1f MB document in a new process (medians of %d): first parse %.0f ms, first layout "
                "%.0f ms; again on freed memory: parse %.0f ms, layout %.0f ms (load %.1f)\n",
                double(text.size()) / (1 << 20), ROUNDS, median(steps[0]), median(steps[1]), median(steps[2]),
                median(steps[3]), load);
    return 0;
}
