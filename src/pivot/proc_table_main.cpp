// Samples every process twice, 200 ms apart, and prints the process table
// as tab-separated rows: pid, name, user, cpu_usage, mem_rss.
#include "process_info_arrow.h"

#include <cstdio>
#include <cstring>
#include <ctime>

// Takes two samples with one table, because CPU use is a difference: the first refresh leaves the
// CPU times in the table and the second measures against them. Only the rows of the second refresh
// are printed. The first argument, if there is one, ends the program with the help text or an
// error. The table is destroyed on each way out that follows its creation.
int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const bool help = std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-help") == 0 ||
                          std::strcmp(argv[i], "-h") == 0;
        if (help) {
            std::puts("Usage: proc_table\n"
                      "Samples every process twice, 200 ms apart, and prints one tab-separated row per process:\n"
                      "pid, command name, user, CPU use in percent, resident memory in bytes.");
            return 0;
        }
        std::fprintf(stderr, "proc_table: unknown argument %s (proc_table --help says what it does)\n", argv[i]);
        return 1;
    }
    Process_Info_Arrow table;
    if (!process_info_arrow_init(&table)) {
        std::fprintf(stderr, "proc_table: cannot create the process table\n");
        return 1;
    }
    std::vector<char> status;
    status.reserve(4096);
    // The first refresh only records CPU times; it needs a positive interval
    // for that, so it gets the (tiny) time since the table was made.
    int64_t previous = process_realtime_ns();
    for (int pass = 0; pass < 2; pass++) {
        if (pass == 1) {
            timespec pause{0, 200 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
        int64_t now = process_realtime_ns();
        double elapsed = process_elapsed_seconds(previous, now);
        // The real-time clock can be set back between two readings, and an interval of zero or
        // less would make the sampling skip the CPU times.
        if (elapsed <= 0) elapsed = 0.001;
        previous = now;
        if (!process_info_arrow_refresh(&table, elapsed, &status)) {
            std::fprintf(stderr, "proc_table: /proc cannot be read\n");
            process_info_arrow_destroy(&table);
            return 1;
        }
    }
    if (table.table.row_count == 0) {
        std::fprintf(stderr, "proc_table: no process could be read\n");
        process_info_arrow_destroy(&table);
        return 1;
    }
    for (size_t i = 0; i < size_t(table.table.row_count); i++) {
        // The texts are views without a closing NUL, so each is printed by its length. They point
        // into the table's arena, which is why the table is destroyed only after the loop.
        std::printf("%.*s\t%.*s\t%.*s\t%.2f\t%lld\n", int(table.pid_texts[i].size()), table.pid_texts[i].data(),
                    int(table.names[i].size()), table.names[i].data(), int(table.users[i].size()),
                    table.users[i].data(), double(table.cpu_usage[i]), (long long)table.mem_rss[i]);
    }
    process_info_arrow_destroy(&table);
    return 0;
}
