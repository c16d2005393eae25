// quorin_cpu_usage: the machine's CPU use as a treemap, one rectangle per
// command name sized by the CPU use of its processes since the previous
// sample, each at least 0.01; groups under 5% of the whole are left out.
#include "treemap_monitor.h"

namespace {

constexpr const char* MARKUP = R"vxui(
widget main: Window {
    title: "CPU Usage (Treemap)"
    width: 800
    height: 600
    widget root: VBox {
        widget cpu_view: Treemap {
            model: { refresh_seconds: 2.0 }
            min_size_pct: 0.05
            flex: 1
        }
    }
}
	)vxui";

}  // namespace

int main(int argc, char** argv) {
    Treemap_Monitor_Config monitor;
    monitor.markup = MARKUP;
    monitor.treemap_name = "cpu_view";
    monitor.title = "CPU Usage";
    monitor.mode = Process_Treemap_Mode::Cpu;
    monitor.usage = "quorin_cpu_usage [options]";
    monitor.summary = "The machine's CPU use as a treemap, one rectangle per command, refreshed every two seconds.";
    return treemap_monitor_run(monitor, argc, argv);
}
