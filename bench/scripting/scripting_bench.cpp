// A foreign-procedure call from Scheme into the UI and back, and loading a
// 1,000-line script, as the first frame would.
#include "chez_boot.h"
#include "chez_bridge.h"

#include "vxui_markup_load.h"
#include "vxui_state.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// The benchmarks look up entry and status by these names, so renaming either widget here changes
// what they measure.
constexpr const char* k_markup = R"(widget root: VBox {
  widget ok: Button { text: "OK" accepts_focus: true }
  widget status: Label { text: "idle" }
  widget entry: TextInput { accepts_focus: true }
})";

// The order in the constructor matters: the run time starts first, and the widgets and hooks are
// complete before they are registered. The hooks hold a pointer to this object, so it must not be
// copied or moved.
struct Bridge {
    VXUI_State* state = nullptr;
    int64_t frame = 0;
    Chez_App_Hooks hooks;
    Bridge() {
        chez_init(nullptr);
        state = vxui_init();
        vxui_parse_markup(k_markup, state);
        hooks.app = this;
        hooks.frame_count = [](void* a) { return static_cast<Bridge*>(a)->frame; };
        chez_register_foreign(state, &hooks);
    }
};

// Built on first use and shared by all the benchmarks, so the start-up happens once and outside
// the timed loops.
Bridge& bridge() {
    static Bridge b;
    return b;
}

// Each iteration is one Scheme loop of `calls` calls, so the figure per
// call includes the foreign-procedure transition both ways and the lookup.
void run_calls(benchmark::State& st, const char* call) {
    Bridge& b = bridge();
    if (!chez_runtime_ready()) {
        st.SkipWithError("no Scheme run time");
        return;
    }
    constexpr int calls = 100000;
    // Defined before timing starts, and redefined by each benchmark with its own call in the loop
    // body.
    chez_eval(std::string("(define (bench-loop n) (let loop ([i 0]) (when (< i n) ") + call + " (loop (+ i 1)))))");
    // The literal count must equal calls above, or the figure per call is scaled wrongly.
    for (auto _ : st) chez_eval("(bench-loop 100000)");
    // The inverted rate is time per call: 20 iterations are 2,000,000 calls, and if they take 0.5
    // s the result is 250 ns.
    st.counters["ns_per_call"] =
        benchmark::Counter(static_cast<double>(st.iterations()) * calls, benchmark::Counter::kIsRate |
                                                                             benchmark::Counter::kInvert);
    (void)b;
}

void BM_WidgetExistsCall(benchmark::State& st) { run_calls(st, "(sys-widget-exists? \"entry\")"); }
void BM_WidgetTextCall(benchmark::State& st) { run_calls(st, "(sys-widget-text \"status\")"); }
void BM_CurrentFrameCall(benchmark::State& st) { run_calls(st, "(sys-current-frame)"); }

// A script of the usual shape: definitions, helper procedures, queries and
// awaits, 1,000 lines.
std::string thousand_line_script() {
    std::string s;
    int line = 0;
    // One pass appends five lines, so 200 passes give 1,000 and i runs 0, 5, 10 up to 995. The
    // fifth line calls the procedure just defined, so loading also runs lookups in the UI.
    while (line < 1000) {
        int i = line;
        s += "(define (step-" + std::to_string(i) + " n)\n";
        s += "  (if (sys-widget-exists? \"status\")\n";
        s += "      (string-append (sys-widget-text \"status\") (number->string n))\n";
        s += "      #f))\n";
        s += "(define result-" + std::to_string(i) + " (step-" + std::to_string(i) + " " + std::to_string(i) + "))\n";
        line += 5;
    }
    return s;
}

void BM_LoadThousandLineScript(benchmark::State& st) {
    // Called for its effect: the script needs the registered procedures, and the readiness test
    // needs the run time started.
    bridge();
    if (!chez_runtime_ready()) {
        st.SkipWithError("no Scheme run time");
        return;
    }
    // A writable array, because mkstemp replaces the X characters in place and the load then uses
    // the resulting name.
    char path[] = "/tmp/scripting-bench-XXXXXX";
    int fd = mkstemp(path);
    std::string text = thousand_line_script();
    if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        st.SkipWithError("cannot write the script");
        return;
    }
    close(fd);
    for (auto _ : st) benchmark::DoNotOptimize(chez_load_file(path));
    unlink(path);
}

}  // namespace

BENCHMARK(BM_WidgetExistsCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WidgetTextCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurrentFrameCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadThousandLineScript)->Unit(benchmark::kMillisecond);
