// Throughput of parsing into the screen model on several streams, ours
// against libvterm's screen layer on the same bytes. After the single-side
// figures, each stream's ratio line gives our time over libvterm's (lower is
// better) from interleaved pairs (see peer_ratio.h).
#include "bench_smoke.h"
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <vterm.h>
}

#include "fast_terminal.h"
#include "peer_ratio.h"

namespace {

const size_t STREAM_BYTES = bench_size<size_t>(4 << 20, 64 << 10);
constexpr size_t CHUNK = 4096;

// Printable ASCII rewritten from the home position: never scrolls.
std::string stream_ascii_home() {
    std::string frame = "\x1b[H";
    for (int i = 0; i < 24 * 80 - 1; i++) frame += char(' ' + (i * 7 % 95));
    std::string s;
    while (s.size() < STREAM_BYTES) s += frame;
    return s;
}

// 78 printable bytes and CR LF: every line scrolls the screen into the scrollback.
std::string stream_ascii_scroll() {
    std::string s;
    for (int n = 0; s.size() < STREAM_BYTES; n++) {
        for (int i = 0; i < 78; i++) s += char('!' + ((i + n) % 90));
        s += "\r\n";
    }
    return s;
}

// Dense colour changes and cursor moves with short text between them.
std::string stream_sgr_moves() {
    std::string s;
    for (int n = 0; s.size() < STREAM_BYTES; n++) {
        s += "\x1b[" + std::to_string(n % 24 + 1) + ";" + std::to_string(n * 7 % 70 + 1) + "H";
        s += "\x1b[38;5;" + std::to_string(n % 256) + "m";
        if (n % 3 == 0) s += "\x1b[1;4m";
        if (n % 5 == 0) s += "\x1b[48;2;" + std::to_string(n % 256) + ";40;" + std::to_string(255 - n % 256) + "m";
        s += "word" + std::to_string(n % 100);
        if (n % 7 == 0) s += "\x1b[0m";
    }
    return s;
}

// Bare line feeds: once the cursor reaches the last row every byte scrolls
// the whole screen and pushes a line into the scrollback.
std::string stream_bare_linefeeds() { return std::string(STREAM_BYTES, '\n'); }

// Line feeds at the bottom of a scroll region that leaves the first and the
// last row out, so every byte scrolls the region and nothing is kept.
std::string stream_region_linefeeds(int rows, size_t bytes) {
    std::string s = "\x1b[2;" + std::to_string(rows - 1) + "r\x1b[" + std::to_string(rows - 1) + ";1H";
    s.append(bytes, '\n');
    return s;
}

// The size of the big screen: the largest a shell may ask for.
constexpr int BIG = 1024;
// libvterm moves every cell of a region scroll, about 4 ms a line feed on
// the big screen, so that stream is short.
constexpr size_t BIG_REGION_BYTES = 2048;

struct Ours {
    Fast_Terminal* t;
    explicit Ours(int rows = 24, int cols = 80) {
        Fast_Terminal_Error e;
        t = fast_terminal_create_detached(rows, cols, fast_allocator_default(), &e);
    }
    ~Ours() { fast_terminal_destroy(t); }
    void feed(const std::string& s) {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(s.data());
        for (size_t off = 0; off < s.size(); off += CHUNK) {
            std::lock_guard<std::mutex> lock(t->mutex);
            parser_feed(&t->parser, b + off, std::min(CHUNK, s.size() - off));
            t->parser.response_bytes.clear();
            t->parser.response_ends.clear();
        }
    }
};

// libvterm with a scrollback that keeps the pushed lines, as ours does.
struct Vterm {
    VTerm* vt;
    VTermScreen* screen;
    std::vector<std::vector<VTermScreenCell>> lines;
    size_t next = 0;
    static int pushline(int cols, const VTermScreenCell* cells, void* user) {
        Vterm* self = static_cast<Vterm*>(user);
        std::vector<VTermScreenCell>& slot = self->lines[self->next];
        slot.assign(cells, cells + cols);
        self->next = (self->next + 1) % self->lines.size();
        return 1;
    }
    VTermScreenCallbacks callbacks{};
    explicit Vterm(int rows = 24, int cols = 80) : lines(10000) {
        vt = vterm_new(rows, cols);
        vterm_set_utf8(vt, 1);
        screen = vterm_obtain_screen(vt);
        callbacks.sb_pushline = pushline;
        vterm_screen_set_callbacks(screen, &callbacks, this);
        vterm_screen_reset(screen, 1);
    }
    ~Vterm() { vterm_free(vt); }
    void feed(const std::string& s) {
        for (size_t off = 0; off < s.size(); off += CHUNK) vterm_input_write(vt, s.data() + off, std::min(CHUNK, s.size() - off));
    }
};

template <class Engine>
void run(benchmark::State& state, const std::string& stream, int rows = 24, int cols = 80) {
    Engine e(rows, cols);
    for (auto _ : state) e.feed(stream);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(stream.size()));
}

const std::string& ascii_home() {
    static std::string s = stream_ascii_home();
    return s;
}
const std::string& ascii_scroll() {
    static std::string s = stream_ascii_scroll();
    return s;
}
const std::string& sgr_moves() {
    static std::string s = stream_sgr_moves();
    return s;
}
const std::string& bare_linefeeds() {
    static std::string s = stream_bare_linefeeds();
    return s;
}
const std::string& region_linefeeds() {
    static std::string s = stream_region_linefeeds(24, STREAM_BYTES);
    return s;
}
const std::string& big_region_linefeeds() {
    static std::string s = stream_region_linefeeds(BIG, BIG_REGION_BYTES);
    return s;
}

void BM_Ours_AsciiHome(benchmark::State& s) { run<Ours>(s, ascii_home()); }
void BM_Vterm_AsciiHome(benchmark::State& s) { run<Vterm>(s, ascii_home()); }
void BM_Ours_AsciiScroll(benchmark::State& s) { run<Ours>(s, ascii_scroll()); }
void BM_Vterm_AsciiScroll(benchmark::State& s) { run<Vterm>(s, ascii_scroll()); }
void BM_Ours_SgrMoves(benchmark::State& s) { run<Ours>(s, sgr_moves()); }
void BM_Vterm_SgrMoves(benchmark::State& s) { run<Vterm>(s, sgr_moves()); }
void BM_Ours_BareLinefeeds(benchmark::State& s) { run<Ours>(s, bare_linefeeds()); }
void BM_Vterm_BareLinefeeds(benchmark::State& s) { run<Vterm>(s, bare_linefeeds()); }
void BM_Ours_RegionLinefeeds(benchmark::State& s) { run<Ours>(s, region_linefeeds()); }
void BM_Vterm_RegionLinefeeds(benchmark::State& s) { run<Vterm>(s, region_linefeeds()); }
void BM_Ours_BigRegionLinefeeds(benchmark::State& s) { run<Ours>(s, big_region_linefeeds(), BIG, BIG); }
void BM_Vterm_BigRegionLinefeeds(benchmark::State& s) { run<Vterm>(s, big_region_linefeeds(), BIG, BIG); }

// ours_repeats feeds our side several times per timing where one feed is
// too short to time on its own next to a slow libvterm feed.
void ratio(const char* what, const std::string& stream, int rows = 24, int cols = 80, int ours_repeats = 1,
           double goal = 0) {
    Ours ours(rows, cols);
    Vterm vterm(rows, cols);
    // Five pairs and no warm-up round: a libvterm feed of some streams takes
    // tens of seconds, and the engines are warm after their own benchmarks.
    Peer_Ratio r = peer_ratio_measure(
        5,
        [&] {
            return peer_ratio_time_ms([&] {
                       for (int i = 0; i < ours_repeats; i++) ours.feed(stream);
                   }) /
                   ours_repeats;
        },
        [&] { return peer_ratio_time_ms([&] { vterm.feed(stream); }); }, 0);
    char note[64];
    std::snprintf(note, sizeof note, "%zu bytes per feed, %dx%d", stream.size(), cols, rows);
    peer_ratio_print(std::string("terminal parse, ") + what, "libvterm", r, goal, note);
}

}  // namespace

BENCHMARK(BM_Ours_AsciiHome)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vterm_AsciiHome)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_AsciiScroll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vterm_AsciiScroll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_SgrMoves)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vterm_SgrMoves)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_BareLinefeeds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vterm_BareLinefeeds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_RegionLinefeeds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vterm_RegionLinefeeds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_BigRegionLinefeeds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vterm_BigRegionLinefeeds)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // A smoke run leaves libvterm out: only our engine has to keep working.
    std::vector<char*> args(argv, argv + argc);
    char ours_only[] = "--benchmark_filter=Ours";
    if (bench_smoke()) args.push_back(ours_only);
    argc = int(args.size());
    args.push_back(nullptr);
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    ratio("ASCII from home", ascii_home());
    ratio("ASCII scrolling", ascii_scroll());
    ratio("SGR and moves", sgr_moves(), 24, 80, 1, 0.33);
    ratio("bare line feeds", bare_linefeeds());
    ratio("line feeds in a region", region_linefeeds());
    ratio("line feeds in a big region", big_region_linefeeds(), BIG, BIG, 256);
    benchmark::Shutdown();
    return bench_exit_status();
}
