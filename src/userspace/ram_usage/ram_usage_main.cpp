// quorin_ram_usage: the machine's memory use as a treemap, one rectangle per
// command name sized by the resident memory of its processes, under the
// machine's total; refreshed every two seconds.
#include "treemap_monitor.h"

namespace {

constexpr const char* MARKUP = R"vxui(
widget main: Window {
    title: "RAM Usage (Treemap)"
    width: 800
    height: 600
    widget root: VBox {
        widget ram_view: Treemap {
            model: { refresh_seconds: 2.0 }
            min_size_pct: 0.0
            flex: 1
        }
    }
}
	)vxui";

}  // namespace

int main(int argc, char** argv) {
    Treemap_Monitor_Config monitor;
    monitor.markup = MARKUP;
    monitor.treemap_name = "ram_view";
    monitor.title = "RAM Usage";
    monitor.mode = Process_Treemap_Mode::Memory;
    monitor.usage = "quorin_ram_usage [options]";
    monitor.summary = "The machine's memory use as a treemap, one rectangle per command, refreshed every two seconds.";
    return treemap_monitor_run(monitor, argc, argv);
}
