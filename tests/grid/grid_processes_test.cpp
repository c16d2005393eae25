// The interpreter-processes model over a fixture /proc tree and password
// file, and its text rules.
#include "grid_model_ostrel_processes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Missing parent folders are created first, so a fixture file needs no setup beyond its path. The
// length comes from the view, so NUL bytes inside a command line reach the file.
void write_file(const fs::path& p, std::string_view bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// Builds a /proc stat line whose start time is the 22nd value: pid, name and state are the first
// three, and i == 19 adds the 22nd. With fields = 12 the loop ends at i == 11, so start_ticks is
// never written.
std::string stat_line(std::string_view name, std::string_view start_ticks, int fields = 22) {
    std::string s = "1 (" + std::string(name) + ") S";
    for (int i = 1; i < fields; ++i) s += " " + (i == 19 ? std::string(start_ticks) : std::to_string(i));
    return s + "\n";
}

class Processes_Test : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's trees.
        root = fs::temp_directory_path() / ("procs_" + std::to_string(::getpid()));
        fs::path proc = root / "proc";
        // The unreadable btime line comes first, so the reader has to go on to the next one to get
        // 1000000.
        write_file(proc / "stat", "cpu 1 2 3\r\nbtime nope\nbtime 1000000\n");
        // Neither "self" nor "1a" is a whole number, so neither may be listed although both
        // command lines say python.
        write_file(proc / "self/cmdline", std::string("python\0", 7));
        write_file(proc / "1a/cmdline", std::string("python\0", 7));
        // The explicit length keeps the NUL after each argument. The leading zeros must read as
        // decimal 42.
        write_file(proc / "0042/cmdline", std::string("/usr/bin/python3.12\0app.py\0", 27));
        write_file(proc / "0042/status", "Name:\tx\nUid:\t1005\t1005\t1005\t1005\nVmRSS:\t    2048 kB\n");
        // The name holds a space and a ")", so fields can be counted only from the last ")" of the
        // line.
        write_file(proc / "0042/stat", stat_line("we ird) name", "500"));
        write_file(proc / "7/cmdline", "");  // a kernel thread
        write_file(proc / "8/cmdline", std::string("vim\0notes_python.txt\0", 22));
        write_file(proc / "8/status", "Uid:\t0\t0\t0\t0\n");
        write_file(proc / "9/cmdline", std::string("python\0app.py\0", 14));
        write_file(proc / "9/stat", stat_line("python", "900", 12));  // too few fields
        write_file(proc / "9/status", "Uid: 1000 1000 1000 1000\r\n");
        fs::create_symlink("/usr/bin/python3.11", proc / "9/exe");
        write_file(proc / "10/cmdline", std::string("bash\0", 5));
        write_file(root / "passwd", "root:x:0:0::/root:/bin/sh\nbroken\nalice:x:1000:1000::/home/a:/bin/sh\n");
        Ostrel_Proc_Sources src;
        // Named strings keep the c_str() pointers valid through the create call; pointers into
        // temporaries would dangle before it.
        std::string proc_path = proc.string(), passwd_path = (root / "passwd").string();
        src.proc_root = proc_path.c_str();
        src.passwd = passwd_path.c_str();
        iface = create_ostrel_processes_grid_interface_from(src);
        model = static_cast<Ostrel_Processes_Model*>(iface->userdata);
    }
    // destroy releases what hangs on userdata and is reached through iface, so it runs before the
    // interface itself is deleted.
    void TearDown() override {
        iface->destroy(iface->userdata);
        delete iface;
        fs::remove_all(root);
    }

    // The result points into the model's own list and holds only while that list is unchanged;
    // nullptr means the pid was not listed.
    const Ostrel_Python_Process* process(uint32_t pid) {
        for (const auto& p : model->processes)
            if (p.pid == pid) return &p;
        return nullptr;
    }
    // Reads column 0 through the interface, so the pids come in displayed order, each followed by
    // a space, as in "42 9 8 ".
    std::string pids() {
        std::string s;
        int64_t n = iface->core->row_count(Grid_Region::Body, model);
        for (int64_t r = 0; r < n; ++r) s += std::to_string(iface->core->get_cell_value(r, 0, model).i32) + " ";
        return s;
    }

    fs::path root;
    Grid_Interface* iface = nullptr;
    Ostrel_Processes_Model* model = nullptr;
};

}  // namespace

TEST_F(Processes_Test, ScanListsInterpreterCommandLinesOnly) {
    // Left are 42, 8 and 9: pid 7 has an empty command line and pid 10 has no "python" in its own.
    ASSERT_EQ(model->processes.size(), 3u);
    const Ostrel_Python_Process* p42 = process(42);
    ASSERT_TRUE(p42);
    EXPECT_EQ(p42->command, "/usr/bin/python3.12 app.py");
    EXPECT_EQ(p42->python_version[1], 12);
    EXPECT_FALSE(p42->version_at_least_3_13);
    EXPECT_EQ(p42->user, "1005");  // not in the password file
    EXPECT_FLOAT_EQ(p42->rss_mb, 2.0f);
    // Boot time plus whole seconds of ticks: at 100 ticks a second, 500 ticks give 1000005.
    EXPECT_EQ(p42->start_time, 1000000 + 500 / sysconf(_SC_CLK_TCK));
    const Ostrel_Python_Process* p9 = process(9);
    ASSERT_TRUE(p9);
    EXPECT_EQ(p9->python_version[1], 11);  // from the exe link
    // The short stat line has no start field, and 0 stands for an unknown start.
    EXPECT_EQ(p9->start_time, 0);
    EXPECT_EQ(p9->user, "alice");
    EXPECT_EQ(process(8)->user, "root");
    ASSERT_TRUE(process(8));  // "python" anywhere in the text
    // Unknown starts sort last at first, so row 2 is one of them whichever of 8 and 9 it holds.
    EXPECT_EQ(iface->core->get_cell_value(2, 2, model).str, "-");
    EXPECT_EQ(iface->core->column_count(Grid_Region::Row_Header, model), 0);
    EXPECT_EQ(iface->core->row_count(Grid_Region::Column_Header, model), 0);
    EXPECT_EQ(iface->core->get_column_name(4, model), "");
    EXPECT_EQ(iface->core->get_cell_value(0, 4, model).kind, Grid_Cell_Kind::None);
    EXPECT_EQ(iface->core->get_column_type(4, model), Grid_Column_Type::String);
}

TEST_F(Processes_Test, HeaderClicksCycleFromStartedDescending) {
    auto state = [&](int64_t col) { return iface->state->get_sort_state(col, model); };
    EXPECT_EQ(state(2).state, Grid_Sort_Direction::Descending);
    EXPECT_EQ(pids().substr(0, 3), "42 ");  // newest first, unknown starts last
    // From Descending, plain clicks on one column go to None, then Ascending, then Descending
    // again.
    iface->interaction->on_header_click(2, model);
    EXPECT_EQ(state(2).state, Grid_Sort_Direction::None);
    iface->interaction->on_header_click(2, model);
    EXPECT_EQ(state(2).state, Grid_Sort_Direction::Ascending);
    EXPECT_TRUE(pids().ends_with(" 42 ")) << pids();
    iface->interaction->on_header_click(2, model);
    iface->interaction->on_header_shift_click(1, model);  // Started descending, then User
    EXPECT_EQ(state(1).state, Grid_Sort_Direction::Ascending);
    EXPECT_EQ(state(1).priority, 2);
    EXPECT_EQ(pids(), "42 9 8 ");  // equal (unknown) starts: "alice" before "root"
    // A plain click drops both earlier sort keys. Pids compare as numbers; as text, 42 would come
    // before 8.
    iface->interaction->on_header_click(0, model);
    EXPECT_EQ(pids(), "8 9 42 ");
    EXPECT_EQ(state(2).state, Grid_Sort_Direction::None);
}

TEST(Processes_Text, VersionAgeAndCommandRules) {
    struct Version {
        const char* text;
        bool ok;
        uint16_t minor;
    };
    for (Version v : {Version{"python3.12", true, 12}, {"/usr/bin/python3.9-config", true, 9}, {"python3", false, 0},
                      {"python2.7", false, 0}, {"python.11", true, 11}, {"python3.", false, 0}, {"x", false, 0}}) {
        // The 99 shows that a failed parse also writes the output: the failing cases expect 0.
        uint16_t minor = 99;
        EXPECT_EQ(parse_python_version_from_path(v.text, &minor), v.ok) << v.text;
        EXPECT_EQ(minor, v.minor) << v.text;
    }
    const int64_t start = 1000000;
    struct Age {
        int64_t seconds, nanos;
        const char* text;
    };
    // Ages are cut down, not rounded: one nanosecond short of an hour is still "59m ago".
    for (Age a : {Age{30, 0, "0m ago"}, {3599, 999999999, "59m ago"}, {3600, 0, "1h ago"}, {86399, 0, "23h ago"},
                  {86400, 0, "1d ago"}}) {
        EXPECT_EQ(ostrel_started_text(start, start + a.seconds, a.nanos), a.text);
    }
    EXPECT_EQ(ostrel_started_text(0, 5, 0), "-");
    // Fifty bytes fit unchanged. Sixty become "..." plus the last 47, again 50 in all, so the cut
    // falls exactly between the b's and the c's.
    std::string fifty(50, 'a'), sixty = std::string(13, 'b') + std::string(47, 'c');
    EXPECT_EQ(ostrel_command_text(fifty), fifty);
    EXPECT_EQ(ostrel_command_text(sixty), "..." + std::string(47, 'c'));
    // A cut inside a two-byte character moves past it.
    std::string utf8 = std::string(40, 'a') + std::string(10, 'x') + "\xC3\xA9" + std::string(45, 'z');
    EXPECT_EQ(ostrel_command_text(utf8), "..." + std::string("\xC3\xA9") + std::string(45, 'z'));
    // These are 88 bytes, so the last 47 would begin at byte 41, the second half of the character.
    // The cut moves on to byte 42 and leaves 46.
    std::string cut = std::string(40, 'a') + "\xC3\xA9" + std::string(46, 'z');
    EXPECT_EQ(ostrel_command_text(cut), "..." + std::string(46, 'z'));
    EXPECT_EQ(ostrel_parse_stat_start_ticks("1 (a) b) S"), 0u);
    EXPECT_EQ(ostrel_parse_stat_start_ticks("1 (x)"), 0u);
}
