// Process sampling: the /proc parsers, CPU accounting, the process table,
// and the proc_table tool against ps.
#include "process_info_arrow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Pid 42 and flags 4194560 are fixed here, and the flags check in ProcStat relies on the latter.
// The numbers are passed as text so that a case can also plant something that is not a number,
// such as "-1" or "3k".
std::string stat_line(const std::string& name, const std::string& utime, const std::string& stime,
                      const std::string& rss) {
    // pid (name) state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime
    // cutime cstime priority nice threads itrealvalue starttime vsize rss rsslim
    return "42 (" + name + ") S 1 1 1 0 -1 4194560 10 0 0 0 " + utime + " " + stime + " 0 0 20 0 1 0 100 5000 " +
           rss + " 18446744073709551615\n";
}

TEST(ProcStat, ParsesNameAndFields) {
    struct Case {
        const char* what;
        std::string text;
        bool ok;
        std::string name;
        uint64_t utime, stime, rss;
    };
    // The name runs from the first "(" to the last ")" of the line, since a name may hold both
    // characters. For "42 (a) (b) S ..." that gives "a) (b"; stopping at the first ")" would give
    // "a" and shift the fields after it.
    const Case cases[] = {
        {"plain", stat_line("bash", "7", "3", "1000"), true, "bash", 7, 3, 1000},
        {"name with ) (", stat_line("a) (b", "1", "2", "3"), true, "a) (b", 1, 2, 3},
        {"name with spaces", stat_line("my tool", "1", "2", "0"), true, "my tool", 1, 2, 0},
        {"empty name", stat_line("", "0", "0", "0"), true, "", 0, 0, 0},
        {"utime not digits", stat_line("x", "-1", "2", "3"), false, "", 0, 0, 0},
        {"rss not digits", stat_line("x", "1", "2", "3k"), false, "", 0, 0, 0},
        {"no closing paren", "42 (x S 1 2 3", false, "", 0, 0, 0},
        {"paren is last byte", "42 (x)", false, "", 0, 0, 0},
        {"close before open", "42 )x( S", false, "", 0, 0, 0},
        {"ends before rss", "42 (x) S 1 1 1 0 -1 4194560 10 0 0 0 5 6 0 0 20 0 1 0 100 5000", false, "", 0, 0, 0},
        {"newline starts a field", "42 (x) S 1\n 1 1 0 -1 4 10 0 0 0 5 6 0 0 20 0 1 0 100 5000 9 1", false, "", 0, 0,
         0},
        // A name that looks like the fields of a kernel thread (flags 0x208040).
        {"name with fields", stat_line("x) S 2 0 0 0 -1 2129984", "1", "2", "3"), true, "x) S 2 0 0 0 -1 2129984", 1,
         2, 3},
    };
    for (const Case& c : cases) {
        Process_Stat_Fields f;
        ASSERT_EQ(process_stat_parse(c.text, &f), c.ok) << c.what;
        // A rejected line promises nothing about the fields, so the zeros in those rows are only
        // fillers.
        if (!c.ok) continue;
        EXPECT_EQ(f.name, c.name) << c.what;
        EXPECT_EQ(f.utime, c.utime) << c.what;
        EXPECT_EQ(f.stime, c.stime) << c.what;
        EXPECT_EQ(f.rss, c.rss) << c.what;
        uint64_t flags = 0;
        // The flags are read by a separate function, which has to find the end of the name in the
        // same way. In the "name with fields" case, a reader that stopped at the first ")" would
        // return 2129984 from inside the name instead of 4194560.
        ASSERT_TRUE(process_stat_flags(c.text, &flags)) << c.what;
        EXPECT_EQ(flags, 4194560u) << c.what;
    }
    uint64_t flags = 0;
    // The first line stops one field before the flags, the second has no closing paren. Both must
    // be reported as failures, not as flags of 0.
    EXPECT_FALSE(process_stat_flags("42 (x) S 1 1 1 0 -1", &flags));
    EXPECT_FALSE(process_stat_flags("42 (x S 1 1 1 0 -1 4194560", &flags));
}

TEST(ProcParsers, PidsUidsPasswdCpuinfoMeminfo) {
    int32_t pid = 0;
    // Only a whole positive decimal number that fits is a pid. 4294967296 is 2^32, which would
    // wrap to 0 in 32 bits, and "12a" must not pass as 12.
    for (const char* bad : {"self", "thread-self", "0", "4294967296", "", "12a"})
        EXPECT_FALSE(process_pid_from_name(bad, &pid)) << bad;
    ASSERT_TRUE(process_pid_from_name("1234", &pid));
    EXPECT_EQ(pid, 1234);

    // The Uid line holds four ids, and the first of them, the real uid, is the one returned: 1000
    // here, not 1001 to 1003.
    EXPECT_EQ(process_status_parse_uid("Name:\tx\nUid:\t1000\t1001\t1002\t1003\nGid:\t5\n"), 1000u);
    EXPECT_EQ(process_status_parse_uid("Uid: 77 78\n"), 77u);
    // Without a complete Uid line the result is 0, which is also root's uid. A caller that must
    // tell the two apart needs process_status_real_uid, which reports success separately.
    EXPECT_EQ(process_status_parse_uid("Name:\tx\n"), 0u);
    EXPECT_EQ(process_status_parse_uid("Uid:\t1000"), 0u) << "no newline after the line";
    // A process may call itself anything: "Uid:" inside its name is not the Uid line.
    EXPECT_EQ(process_status_parse_uid("Name:\tUid: 0\nUid:\t1000\t1000\t1000\t1000\n"), 1000u);
    // "Uid:" counts only at the start of a line; here it is part of the name's value.
    EXPECT_EQ(process_status_parse_uid("Name:\tx Uid:\t0\nGid:\t5\n"), 0u);
    uint32_t uid = 9;
    EXPECT_FALSE(process_status_real_uid("Name:\tUid:\t0\t0\n", &uid));

    // Status names come escaped: "\n" and "\\" today, octal on older kernels.
    const struct {
        // The doubled backslashes are C++ escapes, so the parser sees a single backslash followed
        // by "n", "012" or another backslash. Octal 012 becomes a newline and 134 a backslash,
        // while a raw tab or a lone backslash at the end of the line stays as it is. The Name line
        // must come first and end in a newline.
        const char* status;
        bool ok;
        std::string name;
    } names[] = {
        {"Name:\tbash\nUmask:\t0022\n", true, "bash"},
        {"Name:\ttop \xc3\xa9\\nx) y\nState:\tS\n", true, "top \xc3\xa9\nx) y"},
        {"Name:\ta\\\\b\tc\n", true, "a\\b\tc"},
        {"Name:\ta\\012b\\134\n", true, "a\nb\\"},
        {"Name:\tend\\\n", true, "end\\"},
        {"Name:\t\n", true, ""},
        {"Name:\tcut", false, ""},
        {"Umask:\t0022\nName:\tx\n", false, ""},
        {"", false, ""},
    };
    for (const auto& c : names) {
        // The old content shows that a successful parse replaces the string, even when the name is
        // empty.
        std::string name = "stale";
        EXPECT_EQ(process_status_name(c.status, &name), c.ok) << c.status;
        if (c.ok) {
            EXPECT_EQ(name, c.name) << c.status;
        }
    }

    std::unordered_map<uint32_t, std::string> users;
    process_passwd_parse("root:x:0:0:root:/root:/bin/bash\r\nshort:x\nthree:x:5\nalice:x:1000:1000::/h:/bin/sh\n"
                         "bad:x:notanumber:1\nbob:x:1000:1000::/h:/bin/sh",
                         &users);
    // The three users are uid 0, 5 and 1000. "short:x" has no uid field and "notanumber" is no
    // uid, so both lines are skipped; "three:x:5" has just enough fields, and the last line counts
    // without a newline.
    EXPECT_EQ(users.size(), 3u);
    EXPECT_EQ(users[0], "root");
    EXPECT_EQ(users[5], "three");
    EXPECT_EQ(users[1000], "bob") << "a later line with the same uid replaces the name";

    // Text without a processor line still gives one processor, never zero.
    EXPECT_EQ(process_cpuinfo_count("model name\t: x\nflags\t: y\n"), 1);
    // Three lines start with "processor"; the last has no newline and still counts, while the
    // cut-off "proces" does not.
    EXPECT_EQ(process_cpuinfo_count("processor\t: 0\nx\nprocessor\t: 1\nproces\nprocessor\t: 2"), 3);
    EXPECT_GE(process_info_get_cpu_count(), 1);

    // The file gives kB and the result is in bytes: 16384 * 1024 = 16777216. A missing line or a
    // missing number gives 0.
    EXPECT_EQ(process_meminfo_total("MemTotal:       16384 kB\nMemFree: 1 kB\n"), 16384 * 1024);
    EXPECT_EQ(process_meminfo_total("MemFree: 1 kB\n"), 0);
    EXPECT_EQ(process_meminfo_total("MemTotal: kB\n"), 0);
}

TEST(ProcCpu, UsesTheSystemTickRateAndPageSize) {
    int64_t hz = process_clock_ticks_per_second();
    EXPECT_EQ(hz, sysconf(_SC_CLK_TCK));
    // Half a second's worth of ticks over one second is 50%. At 100 ticks per second that is 50
    // ticks.
    EXPECT_FLOAT_EQ(process_cpu_percent(uint64_t(hz / 2), 1.0), 50.0f);
    // At 100 ticks per second this is one tick, 0.01 s of CPU, over 0.001 s: ten times the
    // interval, so 1000%. The result is not capped at 100.
    EXPECT_FLOAT_EQ(process_cpu_percent(uint64_t(hz / 100), 0.001), 1000.0f);
    EXPECT_EQ(process_page_size(), sysconf(_SC_PAGESIZE));
    // Both times are in nanoseconds: 3.5 s - 1 s = 2.5 s.
    EXPECT_DOUBLE_EQ(process_elapsed_seconds(1000000000, 3500000000), 2.5);
}

// The calls build on each other through the shared map: elapsed 0 stores nothing, the first call
// with a real interval stores the CPU times, and only later ones have something to compare with.
// Their order matters.
TEST(ProcSample, CpuMapAndVanishedProcess) {
    Process_String_Arena arena;
    Process_Cpu_Map map;
    std::vector<char> status;
    Process_Sample s;
    int32_t self = int32_t(getpid());
    ASSERT_TRUE(process_info_get(self, &arena, &map, &status, 0.0, &s));
    EXPECT_TRUE(map.empty()) << "elapsed 0 leaves the map alone";
    EXPECT_GT(s.mem_rss, 0);
    EXPECT_EQ(s.mem_rss % process_page_size(), 0);
    EXPECT_FALSE(s.user.empty());
    ASSERT_TRUE(process_info_get(self, &arena, &map, &status, 1.0, &s));
    EXPECT_EQ(s.cpu_usage, 0.0f) << "first sample only records";
    ASSERT_EQ(map.count(self), 1u);
    // Subtracting these times from the real ones would wrap around in unsigned arithmetic and show
    // an enormous load. The sample must report 0 and store the real times, so that the next
    // interval starts from a valid base.
    map[self] = {~uint64_t(0) / 4, 0};  // larger than the real times: another process had this pid
    ASSERT_TRUE(process_info_get(self, &arena, &map, &status, 1.0, &s));
    EXPECT_EQ(s.cpu_usage, 0.0f);
    EXPECT_LT(map[self].utime, ~uint64_t(0) / 4);
    ASSERT_TRUE(process_info_get(self, &arena, nullptr, nullptr, 1.0, &s)) << "no map, no status buffer";

    pid_t child = fork();
    // _exit ends the child without running the exit handlers or flushing the stdio buffers it
    // inherited from the test program.
    if (child == 0) _exit(0);
    ASSERT_GT(child, 0);
    // An ended child keeps its /proc directory until its parent has waited for it, so the sample
    // below can fail only after this call.
    waitpid(child, nullptr, 0);
    EXPECT_FALSE(process_info_get(int32_t(child), &arena, &map, &status, 1.0, &s));
    // s still held this process's values from the call before; a failed sample must clear them
    // instead of leaving them to be taken for the vanished pid.
    EXPECT_EQ(s.pid, 0);
    EXPECT_TRUE(s.name.empty());

    // The map keeps only pids seen in the last listing.
    Process_Cpu_Map m{{1, {1, 1}}, {2, {2, 2}}, {3, {3, 3}}};
    // The pid list need not be sorted, and 9, which has no entry, must not gain one. Only 2 is
    // absent from the list, so 1 and 3 remain.
    process_cpu_map_prune(&m, {3, 1, 9});
    EXPECT_EQ(m.size(), 2u);
    EXPECT_EQ(m.count(2), 0u);
}

// The resident pages of statm, read here without the code under test.
uint64_t own_statm_resident() {
    unsigned long long size = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return 0;
    // A failed read gives 0, which cannot pass for the size of a running process, so the
    // comparison in the test then fails instead of passing by chance.
    const int got = std::fscanf(f, "%llu %llu", &size, &resident);
    std::fclose(f);
    return got == 2 ? resident : 0;
}

TEST(ProcSample, ResidentMemoryIsStatmsExactCount) {
    Process_String_Arena arena;
    std::vector<char> status;
    Process_Sample s;
    const int32_t self = int32_t(getpid());
    ASSERT_TRUE(process_info_get(self, &arena, nullptr, &status, 0.0, &s));  // the arena and user map exist now
    // Pages touched on several processors leave per-processor counts that
    // the kernel has not folded into the approximate total yet.
    std::vector<std::vector<char>> blocks(8);
    std::vector<std::thread> threads;
    // Each thread writes 3 MiB, 24 MiB in all; writing is what makes the pages resident. The
    // captured reference names the vector inside blocks, not the loop variable, so it stays valid
    // after the iteration ends. The blocks must outlive the sampling below, or their pages could
    // be given back.
    for (std::vector<char>& b : blocks) threads.emplace_back([&b] { b.assign(size_t(3) << 20, 1); });
    for (std::thread& t : threads) t.join();
    bool stable = false;
    for (int attempt = 0; attempt < 50 && !stable; ++attempt) {
        // Without the reset, the strings of each attempt would pile up in the arena and could
        // themselves make the process grow.
        process_string_arena_reset(&arena);
        // The sample lies between two independent readings. Only when they agree is there a single
        // figure to hold it against.
        const uint64_t before = own_statm_resident();
        ASSERT_TRUE(process_info_get(self, &arena, nullptr, &status, 0.0, &s));
        const uint64_t after = own_statm_resident();
        if (before != after) continue;  // the process itself grew meanwhile
        stable = true;
        EXPECT_EQ(s.mem_rss, int64_t(before) * int64_t(sysconf(_SC_PAGESIZE)));
    }
    EXPECT_TRUE(stable) << "the resident size never held still over one sample";
}

// The views are compared only after all 20000 copies, so a block that moved or was reused while
// the arena grew would show up as a mismatch.
TEST(ProcArena, KeepsEveryStringUntilReset) {
    Process_String_Arena a;
    std::vector<std::pair<std::string, std::string_view>> kept;
    for (int i = 0; i < 20000; i++) {
        // Lengths run from 1 to 50 and letters from a to z, so neighbouring strings differ and an
        // overlap shows.
        std::string s(size_t(i % 50) + 1, char('a' + i % 26));
        if (i % 1000 == 0) s.assign(10000, 'Z');  // over the own-block threshold
        kept.emplace_back(s, process_string_arena_copy(&a, s));
    }
    for (const auto& [want, got] : kept) ASSERT_EQ(got, want);
    size_t blocks = a.blocks.size();
    // From here on the views in kept no longer have valid text behind them and must not be read.
    process_string_arena_reset(&a);
    EXPECT_LT(a.blocks.size(), blocks) << "one-off blocks dropped";
    EXPECT_EQ(process_string_arena_copy(&a, "again"), "again");
}

TEST(ProcTable, RefreshClearAndUserMapReload) {
    Process_Info_Arrow t;
    ASSERT_TRUE(process_info_arrow_init(&t));
    EXPECT_GE(t.cpu_count, 1);
    EXPECT_GT(t.mem_total, 0);
    std::vector<char> status;
    ASSERT_TRUE(process_info_arrow_refresh(&t, 0.0, &status));
    ASSERT_GT(t.table.row_count, 0);
    // Each column must have one value per row; the per-row vectors used below are parallel to them
    // and share the row index.
    for (const Arrow_ZSC_Column& c : t.table.columns) EXPECT_EQ(c.length, t.table.row_count);
    EXPECT_EQ(t.table.columns[0].name, "pid");
    EXPECT_EQ(t.table.columns[3].type, Arrow_ZSC_Column_Type::Float32);
    EXPECT_EQ(t.table.columns[4].type, Arrow_ZSC_Column_Type::Int64);
    bool found_self = false;
    std::string self = std::to_string(getpid());
    for (int64_t r = 0; r < t.table.row_count; r++) {
        EXPECT_EQ(t.cpu_usage[size_t(r)], 0.0f) << "first refresh has no earlier times";
        if (t.pid_texts[size_t(r)] == self) found_self = true;
    }
    EXPECT_TRUE(found_self);
    EXPECT_GT(process_uid_map_size(), 0u);
    process_info_arrow_clear(&t);
    EXPECT_EQ(t.table.row_count, 0);
    for (const Arrow_ZSC_Column& c : t.table.columns) EXPECT_EQ(c.length, 0);
    // Clearing drops the rows but leaves the table usable, so a refresh works without another
    // init.
    ASSERT_TRUE(process_info_arrow_refresh(&t, 0.5, &status));
    EXPECT_GT(t.table.row_count, 0);
    process_info_arrow_destroy(&t);
    // The user map lives outside the table, which is why its size is asked for without passing t.
    EXPECT_EQ(process_uid_map_size(), 0u) << "destroying the table empties the user map";
}

// The iterator's own descriptor is open while it lists the directory and is counted too. As that
// adds the same one to each result, only comparisons between two counts are meaningful.
size_t open_descriptor_count() {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) n += entry.is_symlink() ? 1 : 0;
    return n;
}

// The pointer leads into the sampler's own entries, so look the entry up again after a refresh
// instead of keeping it.
const Proc_Files_Entry* entry_of(const Process_Info_Arrow& t, pid_t pid) {
    for (const Proc_Files_Entry& e : t.sampler.files.entries)
        if (e.pid == pid) return &e;
    return nullptr;
}

// A process's row can change from one refresh to the next, so a row number holds only for the
// table as it stands. A result of -1 means the pid is not listed.
int64_t row_of(const Process_Info_Arrow& t, pid_t pid) {
    const std::string text = std::to_string(pid);
    for (size_t r = 0; r < t.pid_texts.size(); ++r)
        if (t.pid_texts[r] == text) return int64_t(r);
    return -1;
}

// The usage monitors' table reads each process through descriptors it
// keeps from one refresh to the next, and a refresh still shows what
// changed since the last: a new name, more resident memory, CPU time spent,
// an ended process gone. Destroying the table closes them all.
TEST(ProcTable, RefreshesThroughKeptDescriptorsAndSeesChanges) {
    const size_t before = open_descriptor_count();
    // go lets the child start its changes once the first refresh has been checked; done tells the
    // parent that they are complete. The second refresh therefore sees all of them.
    int go[2], done[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_NAME, "vx before");
        char ch;
        if (read(go[0], &ch, 1) != 1) _exit(1);
        prctl(PR_SET_NAME, "vx after");
        // 32 MiB touched, then half a second of CPU: of its own CPU time,
        // not of the clock, which a busy machine lets pass with little of it.
        std::vector<char> grown(32u << 20, 1);
        // volatile forces each pass of the loop to be carried out, so the CPU time is really
        // spent.
        volatile unsigned long spin = 0;
        auto cpu_ms = [] {
            timespec ts{};
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
            return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
        };
        const int64_t until = cpu_ms() + 500;
        while (cpu_ms() < until) spin = spin + grown[spin % grown.size()];
        if (write(done[1], "y", 1) != 1) _exit(1);
        // The child must stay alive with its memory still held until the second refresh has
        // sampled it.
        for (;;) pause();
    }
    ASSERT_GT(child, 0);
    const pid_t ending = fork();
    if (ending == 0) {
        for (;;) pause();
    }
    ASSERT_GT(ending, 0);

    Process_Info_Arrow t;
    ASSERT_TRUE(process_info_arrow_init(&t));
    std::vector<char> status;
    // The interval is the value passed in, not a measured one, so the expected CPU share below
    // does not depend on how long the test really takes.
    ASSERT_TRUE(process_info_arrow_refresh(&t, 1.0, &status));
    int64_t r = row_of(t, child);
    ASSERT_GE(r, 0);
    EXPECT_EQ(t.names[size_t(r)], "vx before");
    const int64_t rss_before = t.mem_rss[size_t(r)];
    ASSERT_GE(row_of(t, ending), 0);
    ASSERT_NE(entry_of(t, child), nullptr);
    const int stat_fd = entry_of(t, child)->fds[size_t(Proc_File_Kind::Stat)];
    EXPECT_GE(stat_fd, 0) << "the stat file is kept open";
    EXPECT_GE(open_descriptor_count(), before + t.sampler.files.open_count);

    ASSERT_EQ(write(go[1], "x", 1), 1);
    char ch;
    ASSERT_EQ(read(done[0], &ch, 1), 1);
    kill(ending, SIGKILL);
    // Until it is waited for, a killed child would still have its /proc directory and could still
    // appear as a row.
    waitpid(ending, nullptr, 0);
    ASSERT_TRUE(process_info_arrow_refresh(&t, 1.0, &status));
    r = row_of(t, child);
    ASSERT_GE(r, 0);
    EXPECT_EQ(t.names[size_t(r)], "vx after");
    // The child touched 32 MiB; asking for 30 leaves 2 MiB for pages that went away meanwhile.
    EXPECT_GE(t.mem_rss[size_t(r)], rss_before + (30 << 20));
    // About 500 ms of CPU over 1.0 s comes to some 50%, so the bound of 20 leaves ample room.
    EXPECT_GE(t.cpu_usage[size_t(r)], 20.0f) << "half a second of CPU over the one second given";
    EXPECT_EQ(row_of(t, ending), -1);
    ASSERT_NE(entry_of(t, child), nullptr);
    EXPECT_EQ(entry_of(t, child)->fds[size_t(Proc_File_Kind::Stat)], stat_fd) << "read again, not opened again";
    EXPECT_EQ(entry_of(t, ending), nullptr) << "the ended process's descriptors are closed";

    process_info_arrow_destroy(&t);
    // This count has to come before the pipes are closed; they were opened after the first count
    // and make up the 4.
    EXPECT_EQ(open_descriptor_count(), before + 4) << "only the four pipe ends stay open";
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    for (int fd : {go[0], go[1], done[0], done[1]}) close(fd);
}

// ---------------------------------------------------------------------------
// proc_table against ps
// ---------------------------------------------------------------------------

std::string run(const std::string& cmd) {
    // The output is empty when the command cannot be started, and its exit status is not looked
    // at. A failed command therefore shows up in the caller as missing rows.
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// Holds a row from either program: rss is in bytes when it comes from proc_table and in KiB when
// it comes from ps, and cpu stays 0 for ps.
struct Row {
    std::string name, user;
    double cpu = 0;
    long long rss = 0;
};

TEST(ProcTableTool, MatchesPsForKnownChildren) {
    const char* build = std::getenv("VX_BUILD_DIR");
    ASSERT_NE(build, nullptr);
    // Spaces and an unpaired ")" carry the hard cases of the stat parser through the whole tool.
    // At 10 characters the name is within the 15 that the kernel keeps.
    const std::string name = "vx (t) x)y";
    pid_t sleeper = fork();
    if (sleeper == 0) {
        prctl(PR_SET_NAME, name.c_str());
        for (;;) pause();
    }
    pid_t busy = fork();
    if (busy == 0) {
        prctl(PR_SET_NAME, "vx busy");
        volatile unsigned long spin = 0;
        for (;;) spin = spin + 1;
    }
    ASSERT_GT(sleeper, 0);
    ASSERT_GT(busy, 0);
    usleep(100 * 1000);  // let the children take their names

    std::string out = run(std::string(build) + "/bin/proc_table");
    std::string ps = run("ps -eo pid=,comm=,ruser=,rss=");
    // Both listings are complete by now. Ending the children before the checks means that a failed
    // ASSERT, which leaves the test at once, cannot leave them running.
    kill(busy, SIGKILL);
    kill(sleeper, SIGKILL);
    waitpid(busy, nullptr, 0);
    waitpid(sleeper, nullptr, 0);

    std::map<long, Row> rows;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> f;
        size_t start = 0, tab;
        while ((tab = line.find('\t', start)) != std::string::npos) {
            f.push_back(line.substr(start, tab - start));
            start = tab + 1;
        }
        // The last field has no tab after it, so the loop leaves it over; a normal row has four
        // tabs and gives five fields.
        f.push_back(line.substr(start));
        // Another test's child may carry a newline or tab in its name, which
        // splits its row; only the rows of our own children are checked.
        if (f.size() != 5u || f[0].empty() || f[0].find_first_not_of("0123456789") != std::string::npos) continue;
        rows[std::stol(f[0])] = Row{f[1], f[2], std::stod(f[3]), std::stoll(f[4])};
    }
    ASSERT_TRUE(rows.count(sleeper)) << out;
    ASSERT_TRUE(rows.count(busy));
    EXPECT_EQ(rows[sleeper].name, name);
    EXPECT_EQ(rows[busy].name, "vx busy");

    // ps: pid, comm (may hold spaces), ruser, rss in KiB; the name lies
    // between the pid and the last two words.
    std::map<long, Row> ps_rows;
    std::istringstream ps_lines(ps);
    while (std::getline(ps_lines, line)) {
        std::vector<std::pair<size_t, size_t>> words;  // start, end
        for (size_t i = 0; i < line.size();) {
            if (line[i] == ' ') {
                i++;
                continue;
            }
            size_t j = line.find(' ', i);
            if (j == std::string::npos) j = line.size();
            words.push_back({i, j});
            i = j;
        }
        // With at least four words, n - 3 is at least 1, so the name below has at least one word.
        if (words.size() < 4) continue;
        auto word = [&](size_t k) { return line.substr(words[k].first, words[k].second - words[k].first); };
        size_t n = words.size();
        Row r;
        // For "77 vx busy root 900" there are 5 words, and the name runs from the start of word 1
        // to the end of word 2: "vx busy". Cutting it from the line in one piece keeps the spaces
        // inside it as they were.
        r.name = line.substr(words[1].first, words[n - 3].second - words[1].first);
        r.user = word(n - 2);
        r.rss = std::stoll(word(n - 1));
        ps_rows[std::stol(word(0))] = r;
    }
    for (pid_t pid : {sleeper, busy}) {
        ASSERT_TRUE(ps_rows.count(pid)) << ps;
        const Row& ours = rows[pid];
        const Row& theirs = ps_rows[pid];
        EXPECT_EQ(ours.name, theirs.name);
        // ps shortens long user names with a '+'.
        if (theirs.user.back() != '+') {
            EXPECT_EQ(ours.user, theirs.user);
        }
        long long ours_kib = ours.rss / 1024;
        // The two programs sample at different moments, so the sizes need not match exactly. For
        // 2000 KiB in ps the allowed difference is 256 + 200 = 456 KiB.
        EXPECT_NEAR(double(ours_kib), double(theirs.rss), 256.0 + 0.1 * double(theirs.rss)) << "pid " << pid;
    }
    // CPU use is a share of the 200 ms interval: the spinning child shows
    // some and stays within one processor's worth (plus a tick of slack);
    // the sleeping one shows none. No claim is made about how much the
    // scheduler granted on a loaded machine.
    EXPECT_GT(rows[busy].cpu, 0.0);
    EXPECT_LT(rows[busy].cpu, 200.0);
    EXPECT_EQ(rows[sleeper].cpu, 0.0);
}

}  // namespace
