// The process monitor over the machine's real processes: a child with an
// awkward name shows as ps sees it, and a refresh keeps the sort.
#include "process_monitor.h"
#include "vxui_grid_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// A sleeping child under a name with a space, a two-byte UTF-8 letter, a
// newline and a ") " (the stat line's own delimiter); killed at the end.
struct Awkward_Child {
    static constexpr const char* name = "top \xc3\xa9\nx) y";
    pid_t pid = -1;
    Awkward_Child() {
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_NAME, name);
            for (;;) pause();
        }
        usleep(100 * 1000);  // let it take its name
    }
    ~Awkward_Child() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

struct Ps_Row {
    std::string user, comm;
    long long rss_kib = -1;
};

// ps prints control characters as "?" and keeps UTF-8 in a UTF-8 locale;
// the command name comes last so that its spaces do not split it.
Ps_Row ps_row(pid_t pid) {
    std::string out = run("LC_ALL=C.UTF-8 ps -o ruser=,rss=,comm= -p " + std::to_string(pid));
    Ps_Row r;
    char user[256];
    long long rss = 0;
    int used = 0;
    if (std::sscanf(out.c_str(), "%255s %lld %n", user, &rss, &used) < 2) return r;
    r.user = user;
    r.rss_kib = rss;
    r.comm = out.substr(size_t(used));
    while (!r.comm.empty() && (r.comm.back() == '\n' || r.comm.back() == ' ')) r.comm.pop_back();
    return r;
}

int64_t find_row(const Process_Table& t, pid_t pid) {
    for (size_t i = 0; i < t.pids.size(); i++)
        if (t.pids[i] == pid) return int64_t(i);
    return -1;
}

TEST(ProcessMonitorPs, AwkwardNameAgreesWithPsInTableAndGrid) {
    Awkward_Child child;
    ASSERT_GT(child.pid, 0);
    Process_Tree tree;
    process_tree_init(&tree);
    ASSERT_TRUE(collect_processes_to_arrow(&tree.table, 0.5));
    const Ps_Row ps = ps_row(child.pid);
    ASSERT_GE(ps.rss_kib, 0) << "ps found no row for " << child.pid;

    const int64_t r = find_row(tree.table, child.pid);
    ASSERT_GE(r, 0);
    const std::string name(tree.table.names[size_t(r)]);
    EXPECT_EQ(name, child.name);
    std::string as_ps = name;
    for (char& c : as_ps)
        if (c == '\n') c = '?';
    EXPECT_EQ(as_ps, ps.comm);
    const std::string user(tree.table.users[size_t(r)]);
    if (ps.user.back() != '+') {  // ps marks names it shortened
        EXPECT_EQ(user, ps.user);
    }
    EXPECT_NEAR(double(tree.table.mem_rss[size_t(r)]) / 1024.0, double(ps.rss_kib), 64.0 + 0.1 * double(ps.rss_kib));
    EXPECT_EQ(tree.table.cpu_usage[size_t(r)], 0.0f);  // first sample: nothing to compare with

    // The grid shows it under its user, as one process with its memory.
    ASSERT_TRUE(build_aggregated_tree(&tree));
    pivot_traversal_expand_all(&tree.ctx.traversal);
    Grid_Interface iface;
    psp_grid_interface_create(&tree.ctx, node_label_text, &tree.labels, &iface);
    const int64_t rows = iface.core->row_count(Grid_Region::Body, iface.userdata);
    std::string current_user;
    int found = 0;
    for (int64_t row = 0; row < rows; row++) {
        const int depth = iface.tree->get_info(row, iface.userdata).depth;
        const std::string label(iface.core->get_cell_value(row, 0, iface.userdata).str);
        if (depth == 1) current_user = label;
        if (depth != 2 || label != as_ps) continue;
        found++;
        EXPECT_EQ(current_user, user);
        EXPECT_EQ(iface.core->get_cell_value(row, 1, iface.userdata).i64, 1);
        EXPECT_EQ(iface.core->get_cell_value(row, 3, iface.userdata).i64, tree.table.mem_rss[size_t(r)]);
    }
    EXPECT_EQ(found, 1);
    iface.destroy(iface.userdata);
    process_tree_destroy(&tree);
}

// Control characters and stray bytes in names show as ps shows them, each
// as one "?", so a name stays on its row; the table keeps the name itself.
TEST(ProcessMonitorPs, ControlCharactersInNamesShowAsPsShowsThem) {
    const char* names[] = {
        "a\nb\x1b[31mc",                 // newline, escape
        "d\x7f" "e\xc2\x85" "f",          // DEL, a C1 control
        "\tj\xe2\x80\x8bk",              // tab; a zero-width space is kept
        "g\xffh",                         // a byte that starts no character
    };
    std::vector<pid_t> kids;
    for (const char* name : names) {
        const pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_NAME, name);
            for (;;) pause();
        }
        kids.push_back(pid);
    }
    usleep(100 * 1000);
    Process_Tree tree;
    process_tree_init(&tree);
    ASSERT_TRUE(collect_processes_to_arrow(&tree.table, 0.5));
    ASSERT_TRUE(build_aggregated_tree(&tree));
    pivot_traversal_expand_all(&tree.ctx.traversal);
    Grid_Interface iface;
    psp_grid_interface_create(&tree.ctx, node_label_text, &tree.labels, &iface);
    std::vector<std::string> labels;
    for (int64_t row = 0; row < iface.core->row_count(Grid_Region::Body, iface.userdata); row++)
        labels.emplace_back(iface.core->get_cell_value(row, 0, iface.userdata).str);
    for (size_t i = 0; i < kids.size(); i++) {
        SCOPED_TRACE(i);
        const int64_t r = find_row(tree.table, kids[i]);
        ASSERT_GE(r, 0);
        EXPECT_EQ(tree.table.names[size_t(r)], names[i]);
        const std::string ps = ps_row(kids[i]).comm;
        ASSERT_FALSE(ps.empty());
        EXPECT_EQ(std::count(labels.begin(), labels.end(), ps), 1) << ps;
        EXPECT_EQ(std::count(labels.begin(), labels.end(), names[i]), 0);
    }
    for (const std::string& l : labels) EXPECT_EQ(l.find('\n'), std::string::npos) << l;
    iface.destroy(iface.userdata);
    process_tree_destroy(&tree);
    for (pid_t pid : kids) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

TEST(ProcessMonitorPs, EndedProcessesLeaveTheCpuTimeMemory) {
    Process_Table table;
    arrow_table_init(&table);
    pid_t pid;
    {
        Awkward_Child child;
        pid = child.pid;
        ASSERT_TRUE(collect_processes_to_arrow(&table, 0.5));
        EXPECT_EQ(table.cpu_times.count(pid), 1u);
    }
    arrow_table_clear(&table);
    process_string_arena_reset(&table.arena);
    ASSERT_TRUE(collect_processes_to_arrow(&table, 0.5));
    EXPECT_EQ(find_row(table, pid), -1);
    EXPECT_EQ(table.cpu_times.count(pid), 0u);
    arrow_table_destroy(&table);
}

// The treemap's snapshot: the largest processes by resident memory, the
// user as the numeric id ps reports, no process without memory.
TEST(ProcessMonitorPs, LargestProcessesCarryPsSizesAndRealUserIds) {
    Awkward_Child child;
    ASSERT_GT(child.pid, 0);
    Process_Table table;
    arrow_table_init(&table);
    ASSERT_TRUE(collect_largest_processes_to_arrow(&table, SIZE_MAX));
    const std::string ps = run("ps -o ruid=,rss= -p " + std::to_string(child.pid));
    long long ruid = -1, rss_kib = -1;
    ASSERT_EQ(std::sscanf(ps.c_str(), "%lld %lld", &ruid, &rss_kib), 2) << ps;
    const int64_t r = find_row(table, child.pid);
    ASSERT_GE(r, 0);
    EXPECT_EQ(table.names[size_t(r)], child.name);
    EXPECT_EQ(table.users[size_t(r)], std::to_string(ruid));
    EXPECT_NEAR(double(table.mem_rss[size_t(r)]) / 1024.0, double(rss_kib), 64.0 + 0.1 * double(rss_kib));
    ASSERT_EQ(table.table.row_count, int64_t(table.pids.size()));
    for (size_t i = 0; i < table.pids.size(); ++i) {
        EXPECT_GT(table.mem_rss[i], 0) << "pid " << table.pids[i];
        if (i > 0) {
            EXPECT_GE(table.mem_rss[i - 1], table.mem_rss[i]);
        }
        EXPECT_EQ(table.cpu_usage[i], 0.0f);
    }
    const size_t all = table.pids.size();
    ASSERT_GE(all, 3u);

    // A cut keeps as many, largest first; a second call starts afresh.
    ASSERT_TRUE(collect_largest_processes_to_arrow(&table, 3));
    ASSERT_EQ(table.pids.size(), 3u);
    EXPECT_EQ(table.table.columns[4].length, 3);
    EXPECT_GE(table.mem_rss[0], table.mem_rss[1]);
    EXPECT_GE(table.mem_rss[1], table.mem_rss[2]);
    arrow_table_destroy(&table);
}

// Every visible sibling group is ordered by the column's value.
void expect_sorted(const Grid_Interface& g, int64_t column, bool descending) {
    const int64_t rows = g.core->row_count(Grid_Region::Body, g.userdata);
    std::vector<double> last_at_depth(8, descending ? 1e300 : -1e300);
    for (int64_t row = 1; row < rows; row++) {
        const int depth = g.tree->get_info(row, g.userdata).depth;
        ASSERT_LT(depth, 7);
        const Grid_Cell_Value v = g.core->get_cell_value(row, column, g.userdata);
        const double x = v.kind == Grid_Cell_Kind::I64 ? double(v.i64) : v.f64;
        if (descending)
            EXPECT_LE(x, last_at_depth[size_t(depth)]) << "row " << row;
        else
            EXPECT_GE(x, last_at_depth[size_t(depth)]) << "row " << row;
        last_at_depth[size_t(depth)] = x;
        last_at_depth[size_t(depth) + 1] = descending ? 1e300 : -1e300;  // a new group starts below
    }
}

TEST(ProcessMonitorRefresh, KeepsTheSortReopensGroupsAndFollowsTheClock) {
    Awkward_Child child;
    Process_Monitor_State s;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(process_monitor_init(&s));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Sampling CPU times (first pass)..."), std::string::npos) << out;
    EXPECT_NE(out.find("Built tree with "), std::string::npos) << out;
    Grid_Interface& g = s.grid_interface;

    g.interaction->on_header_click(1, g.userdata);
    g.interaction->on_header_click(1, g.userdata);  // processes, descending
    // Close the first user; the refresh keeps it closed.
    ASSERT_TRUE(g.tree->get_info(1, g.userdata).is_expanded);
    const std::string closed(g.core->get_cell_value(1, 0, g.userdata).str);
    g.tree->toggle_expand(1, g.userdata);
    ASSERT_FALSE(g.tree->get_info(1, g.userdata).is_expanded);

    const int64_t t0 = s.last_refresh_ns;
    EXPECT_FALSE(process_monitor_refresh(&s, t0 + s.refresh_interval_ns - 1));
    EXPECT_FALSE(process_monitor_refresh(&s, t0 - 3600 * int64_t(1000000000)));  // clock set back
    ASSERT_TRUE(process_monitor_refresh(&s, t0 + s.refresh_interval_ns));
    EXPECT_EQ(s.last_refresh_ns, t0 + s.refresh_interval_ns);
    expect_sorted(g, 1, true);
    int shown = 0, closed_rows = 0;
    for (int64_t row = 0; row < g.core->row_count(Grid_Region::Body, g.userdata); row++) {
        const Tree_Node_Info info = g.tree->get_info(row, g.userdata);
        const std::string_view label = g.core->get_cell_value(row, 0, g.userdata).str;
        shown += info.depth == 2 && label == "top \xc3\xa9?x) y";
        if (info.depth == 1 && label == closed) {
            closed_rows++;
            EXPECT_FALSE(info.is_expanded);
        }
    }
    EXPECT_EQ(closed_rows, 1);
    EXPECT_EQ(shown, closed == "root" ? 0 : 1) << "the child runs as root";

    // A refresh whose clock went backwards still measures over a positive time.
    ASSERT_TRUE(process_monitor_rebuild(&s, s.last_sample_ns - 5));
    process_monitor_shutdown(&s);
}

// A sleeping child under another real user, by uid, with a name of its own;
// killed by `end` or at the end.
struct User_Child {
    pid_t pid = -1;
    User_Child(uid_t uid, const char* name) {
        pid = fork();
        if (pid == 0) {
            if (setresuid(uid, uid_t(-1), uid_t(-1)) != 0) _exit(1);
            prctl(PR_SET_NAME, name);
            for (;;) pause();
        }
        usleep(100 * 1000);
    }
    void end() {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    ~User_Child() { end(); }
};

struct Group_Row {
    int64_t row = -1;
    bool expanded = false;
    std::vector<std::string> children;  // the command rows shown under it
};

Group_Row user_group(const Grid_Interface& g, const std::string& user) {
    Group_Row out;
    const int64_t rows = g.core->row_count(Grid_Region::Body, g.userdata);
    for (int64_t row = 0; row < rows; row++) {
        const Tree_Node_Info info = g.tree->get_info(row, g.userdata);
        if (info.depth != 1 || g.core->get_cell_value(row, 0, g.userdata).str != user) continue;
        out.row = row;
        out.expanded = info.is_expanded;
        for (int64_t c = row + 1; c < rows && g.tree->get_info(c, g.userdata).depth == 2; c++)
            out.children.emplace_back(g.core->get_cell_value(c, 0, g.userdata).str);
        return out;
    }
    return out;
}

bool has(const std::vector<std::string>& v, const char* s) { return std::find(v.begin(), v.end(), s) != v.end(); }

// A group the user closed stays closed over refreshes while processes of
// its own and of others start and end; a group that appears meanwhile opens
// as the first two levels always do.
TEST(ProcessMonitorRefresh, ClosedGroupStaysClosedWhileProcessesComeAndGo) {
    if (geteuid() != 0) GTEST_SKIP() << "children under other users need root";
    // uids without a name in /etc/passwd show as "uid" and the number.
    User_Child first(4343, "closed one");
    Process_Monitor_State s;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(process_monitor_init(&s));
    testing::internal::GetCapturedStdout();
    const Grid_Interface& g = s.grid_interface;
    Group_Row closed = user_group(g, "uid4343");
    ASSERT_GE(closed.row, 0);
    ASSERT_TRUE(closed.expanded);
    EXPECT_TRUE(has(closed.children, "closed one"));
    g.tree->toggle_expand(closed.row, g.userdata);

    User_Child second(4343, "closed two"), other(4344, "new group");
    for (int refresh = 1; refresh <= 3; refresh++) {
        SCOPED_TRACE(refresh);
        if (refresh == 2) first.end();
        if (refresh == 3) other.end();
        ASSERT_TRUE(process_monitor_rebuild(&s, s.last_sample_ns + 1000000000));
        closed = user_group(g, "uid4343");
        ASSERT_GE(closed.row, 0);
        EXPECT_FALSE(closed.expanded);
        EXPECT_TRUE(closed.children.empty());
        const Group_Row fresh = user_group(g, "uid4344");
        if (refresh < 3) {
            ASSERT_GE(fresh.row, 0);
            EXPECT_TRUE(fresh.expanded);
            EXPECT_EQ(fresh.children, std::vector<std::string>{"new group"});
        } else {
            EXPECT_EQ(fresh.row, -1);
        }
    }
    // Opened again, it shows the processes it has now.
    g.tree->toggle_expand(closed.row, g.userdata);
    closed = user_group(g, "uid4343");
    EXPECT_TRUE(closed.expanded);
    EXPECT_EQ(closed.children, std::vector<std::string>{"closed two"});
    process_monitor_shutdown(&s);
}

// A model the test changes between the two looks a rebuild takes at it:
// before it drops the old data and after it built the new.
struct Stub_Model {
    enum class Change { Nothing, Value, Label, Expansion, Row_Count };
    Change change = Change::Nothing;
    int looks = 0;  // row_count calls, one per look
    bool changed(Change c) const { return looks >= 2 && change == c; }
};

Stub_Model* stub(void* userdata) { return static_cast<Stub_Model*>(userdata); }

int64_t stub_rows(Grid_Region, void* userdata) {
    Stub_Model* m = stub(userdata);
    ++m->looks;
    return m->changed(Stub_Model::Change::Row_Count) ? 3 : 2;
}

int64_t stub_columns(Grid_Region, void*) { return 2; }

Grid_Cell_Value stub_cell(int64_t row, int64_t column, void* userdata) {
    const Stub_Model* m = stub(userdata);
    Grid_Cell_Value v{};
    if (column == 0) {
        v.kind = Grid_Cell_Kind::String;
        v.str = row == 1 && m->changed(Stub_Model::Change::Label) ? "bash" : "sh";
    } else {
        v.kind = Grid_Cell_Kind::F64;
        v.f64 = row == 1 && m->changed(Stub_Model::Change::Value) ? 2.5 : 1.5;
    }
    return v;
}

Tree_Node_Info stub_info(int64_t row, void* userdata) {
    Tree_Node_Info info;
    info.depth = int32_t(row);
    info.is_expandable = true;
    info.is_expanded = !(row == 0 && stub(userdata)->changed(Stub_Model::Change::Expansion));
    return info;
}

// The attached grid is told about a refresh (and a frame asked for) only
// when a cell it shows, or a row's place in the tree, changed.
TEST(ProcessMonitorRefresh, TellsTheGridOnlyWhenWhatItShowsChanged) {
    Process_Monitor_State s;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(process_monitor_init(&s));
    testing::internal::GetCapturedStdout();
    const Grid_Interface real = s.grid_interface;
    Grid_Core core;
    core.row_count = stub_rows;
    core.column_count = stub_columns;
    core.get_cell_value = stub_cell;
    Grid_Tree tree;
    tree.get_info = stub_info;
    VXUI_Grid grid{};
    s.grid_widget = &grid;
    using C = Stub_Model::Change;
    const struct {
        C change;
        bool told;
    } cases[] = {{C::Nothing, false}, {C::Value, true}, {C::Label, true}, {C::Expansion, true}, {C::Row_Count, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.change));
        Stub_Model model;
        model.change = c.change;
        s.grid_interface = Grid_Interface{};
        s.grid_interface.core = &core;
        s.grid_interface.tree = &tree;
        s.grid_interface.userdata = &model;
        grid.data_version = 0;
        grid.all_cells_dirty = false;
        grid.parent.dirty_flags = 0;
        ASSERT_TRUE(process_monitor_rebuild(&s, s.last_sample_ns + 1000000000));
        EXPECT_EQ(model.looks, 2);
        EXPECT_EQ(s.shown_changed, c.told);
        EXPECT_EQ(grid.data_version, c.told ? 1u : 0u);
        EXPECT_EQ(grid.all_cells_dirty, c.told);
        EXPECT_EQ(grid.parent.dirty_flags != 0, c.told);
    }
    s.grid_widget = nullptr;
    s.grid_interface = real;
    process_monitor_shutdown(&s);
}

}  // namespace

// Both collectors keep their /proc descriptors between calls: a name
// changed since the last call, a process that ended and a budget too small
// to keep every descriptor must all give what a fresh reader would see.
// The largest-processes snapshot names users by their uid, the full
// collection by their name.
TEST(ProcessMonitorPs, CollectionsStayCurrentAcrossCalls) {
    std::string own_name = run("id -un");
    if (!own_name.empty() && own_name.back() == '\n') own_name.pop_back();
    const struct {
        const char* what;
        bool (*collect)(Process_Table*);
        std::string user;
    } collectors[] = {
        {"largest", [](Process_Table* t) { return collect_largest_processes_to_arrow(t, SIZE_MAX); },
         std::to_string(getuid())},
        // The full collection appends; the refresh empties the table first.
        {"all",
         [](Process_Table* t) {
             process_string_arena_reset(&t->arena);
             arrow_table_clear(t);
             return collect_processes_to_arrow(t, 1.0);
         },
         own_name},
    };
    for (const auto& c : collectors) {
        SCOPED_TRACE(c.what);
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        const pid_t renamed = fork();
        if (renamed == 0) {
            prctl(PR_SET_NAME, "before");
            char ch;
            if (read(go[0], &ch, 1) == 1) prctl(PR_SET_NAME, "after rename");
            for (;;) pause();
        }
        ASSERT_GT(renamed, 0);
        Awkward_Child ending;
        ASSERT_GT(ending.pid, 0);

        Process_Table table;
        arrow_table_init(&table);
        ASSERT_TRUE(c.collect(&table));
        int64_t r = find_row(table, renamed);
        ASSERT_GE(r, 0);
        EXPECT_EQ(table.names[size_t(r)], "before");
        ASSERT_GE(find_row(table, ending.pid), 0);
        EXPECT_GT(table.sampler.files.open_count, 0u);

        ASSERT_EQ(write(go[1], "x", 1), 1);
        kill(ending.pid, SIGKILL);
        waitpid(ending.pid, nullptr, 0);
        const pid_t ended = ending.pid;
        ending.pid = -1;
        usleep(100 * 1000);
        ASSERT_TRUE(c.collect(&table));
        r = find_row(table, renamed);
        ASSERT_GE(r, 0);
        EXPECT_EQ(table.names[size_t(r)], "after rename");
        EXPECT_EQ(find_row(table, ended), -1);
        for (const Proc_Files_Entry& e : table.sampler.files.entries)
            EXPECT_NE(e.pid, ended) << "descriptors of an ended process";

        // With room for one descriptor the rest are opened and closed each
        // time; the rows are the same processes with the same users.
        Process_Table narrow;
        arrow_table_init(&narrow);
        narrow.sampler.files.budget = 1;
        ASSERT_TRUE(c.collect(&narrow));
        ASSERT_TRUE(c.collect(&narrow));
        EXPECT_LE(narrow.sampler.files.open_count, 1u);
        r = find_row(narrow, renamed);
        ASSERT_GE(r, 0);
        EXPECT_EQ(narrow.names[size_t(r)], "after rename");
        EXPECT_EQ(narrow.users[size_t(r)], c.user);

        kill(renamed, SIGKILL);
        waitpid(renamed, nullptr, 0);
        close(go[0]);
        close(go[1]);
        arrow_table_destroy(&narrow);
        arrow_table_destroy(&table);
        EXPECT_EQ(table.sampler.files.open_count, 0u);
    }
}

namespace {

// A pid of a kernel thread the snapshot can see, or -1 (none visible in a
// container of its own).
int32_t visible_kernel_thread() {
    for (const int32_t pid : process_info_get_all_pids()) {
        char stat[2048];
        Process_Stat_Fields f;
        uint64_t flags = 0;
        if (process_info_read_stat(pid, stat, &f) && process_stat_flags(stat, &flags) && (flags & 0x00200000))
            return pid;
    }
    return -1;
}

const Proc_Files_Entry* entry_of(const Process_Table& t, int32_t pid) {
    for (const Proc_Files_Entry& e : t.sampler.files.entries)
        if (e.pid == pid) return &e;
    return nullptr;
}

}  // namespace

// Kernel threads are read until seen without memory at two snapshots and
// then left alone; a pid listed under a new inode belongs to a new process
// and loses the old one's descriptors and knowledge.
TEST(ProcessMonitorPs, KernelThreadsAreSkippedUntilTheirPidChangesHands) {
    Process_Table table;
    arrow_table_init(&table);
    const int32_t kthread = visible_kernel_thread();
    if (kthread > 0) {
        ASSERT_TRUE(collect_largest_processes_to_arrow(&table, SIZE_MAX));
        ASSERT_NE(entry_of(table, kthread), nullptr);
        EXPECT_EQ(entry_of(table, kthread)->no_memory, Proc_No_Memory::Kernel_Thread_Once);
        ASSERT_TRUE(collect_largest_processes_to_arrow(&table, SIZE_MAX));
        EXPECT_EQ(entry_of(table, kthread)->no_memory, Proc_No_Memory::Kernel_Thread);
        EXPECT_EQ(find_row(table, kthread), -1);
        ASSERT_NE(entry_of(table, getpid()), nullptr);
        EXPECT_EQ(entry_of(table, getpid())->no_memory, Proc_No_Memory::Unknown);
        EXPECT_GE(find_row(table, getpid()), 0);
    }

    // Our own pid, listed first under one inode and then under another.
    Proc_Files& files = table.sampler.files;
    proc_files_close_all(&files);
    std::vector<Process_Pid_Inode> listed{{getpid(), 1}};
    proc_files_sync(&files, &listed);
    char text[256];
    ASSERT_GT(proc_files_read(&files, &files.entries[0], Proc_File_Kind::Statm, text, sizeof text), 0);
    files.entries[0].no_memory = Proc_No_Memory::Kernel_Thread;
    listed = {{getpid(), 1}};
    proc_files_sync(&files, &listed);
    EXPECT_EQ(files.open_count, 1u) << "same inode: the descriptor stays";
    EXPECT_EQ(files.entries[0].no_memory, Proc_No_Memory::Kernel_Thread);
    listed = {{getpid(), 2}};
    proc_files_sync(&files, &listed);
    ASSERT_EQ(files.entries.size(), 1u);
    EXPECT_EQ(files.open_count, 0u) << "new inode: the old process's descriptor goes";
    EXPECT_EQ(files.entries[0].fds[size_t(Proc_File_Kind::Statm)], -1);
    EXPECT_EQ(files.entries[0].no_memory, Proc_No_Memory::Unknown);
    EXPECT_EQ(files.entries[0].inode, 2u);
    arrow_table_destroy(&table);
}

// The user is read afresh at every snapshot, through a process descriptor
// or, where the kernel has none, from the status file: a child that gives
// up its real user id between two snapshots shows under the new one in
// both, with the same name.
TEST(ProcessMonitorPs, RealUserChangeIsSeenByEitherReader) {
    if (geteuid() != 0) GTEST_SKIP() << "changing the real user id needs root";
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    const pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_NAME, "uid changer");
        char c;
        if (read(go[0], &c, 1) == 1 && setresuid(4242, uid_t(-1), uid_t(-1)) != 0) _exit(1);
        for (;;) pause();
    }
    ASSERT_GT(child, 0);
    usleep(100 * 1000);
    Process_Table by_pidfd, by_status;
    arrow_table_init(&by_pidfd);
    arrow_table_init(&by_status);
    by_status.sampler.files.uid_source = Proc_Uid_Source::Status;
    for (const char* want : {"0", "4242"}) {
        for (Process_Table* t : {&by_pidfd, &by_status}) {
            ASSERT_TRUE(collect_largest_processes_to_arrow(t, SIZE_MAX));
            const int64_t r = find_row(*t, child);
            ASSERT_GE(r, 0);
            EXPECT_EQ(t->users[size_t(r)], want) << (t == &by_pidfd ? "process descriptor" : "status file");
            EXPECT_EQ(t->names[size_t(r)], "uid changer");
        }
        if (std::string(want) == "0") {
            ASSERT_EQ(write(go[1], "x", 1), 1);
            usleep(100 * 1000);
        }
    }
    for (const Proc_Files_Entry& e : by_status.sampler.files.entries)
        EXPECT_EQ(e.fds[size_t(Proc_File_Kind::Pidfd)], -1) << "pid " << e.pid;
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(go[0]);
    close(go[1]);
    arrow_table_destroy(&by_pidfd);
    arrow_table_destroy(&by_status);
}
