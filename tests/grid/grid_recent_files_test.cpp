// The recent-files model over temporary folders: what it lists and how it
// words sizes and ages, numeric sorting behind the text columns, its
// parameters, and the watcher that makes the main thread rebuild the rows.
#include "grid_fixture.h"
#include "expr_eval.h"
#include "expr_types.h"
#include "grid_filter.h"
#include "grid_model_recent_files.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Uses the wall clock because file times count from the same epoch. The cast comes before the
// multiplication so that the product is computed in 64 bits.
int64_t now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

constexpr int64_t SEC = 1000000000;

// A temporary folder, removed with everything in it.
struct Temp_Folder {
    std::string path;
    Temp_Folder() {
        // mkdtemp writes the final name over the X's, so the template must be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/recent_files_test_XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~Temp_Folder() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string at(const std::string& rel) const { return path + "/" + rel; }
    // A file of `size` bytes modified `age_ns` before now.
    void file(const std::string& rel, int64_t size, int64_t age_ns) const {
        // The unnamed stream is closed at the end of this statement, before touch runs. A stream
        // still open could flush later and set the modification time back to now.
        std::ofstream(at(rel)) << std::string(size_t(size), 'x');
        touch(rel, now_ns() - age_ns);
    }
    // Sets access and modification time alike, and on a symbolic link changes the link itself and
    // not its target. when_ns must not be negative, since the remainder would then give a negative
    // tv_nsec. A failed assertion here leaves just this helper; the calling test runs on.
    void touch(const std::string& rel, int64_t when_ns) const {
        timespec times[2];
        times[0].tv_sec = times[1].tv_sec = time_t(when_ns / SEC);
        times[0].tv_nsec = times[1].tv_nsec = long(when_ns % SEC);
        ASSERT_EQ(utimensat(AT_FDCWD, at(rel).c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << rel;
    }
    void folder(const std::string& rel) const { ASSERT_EQ(mkdir(at(rel).c_str(), 0700), 0) << rel; }
};

// One displayed row as its three texts. The defaulted comparison lets a test compare whole
// listings in one expectation.
struct Row {
    std::string name, size, modified;
    bool operator==(const Row&) const = default;
};

std::string text(const Grid_Interface* m, int64_t row, int64_t col) {
    Grid_Cell_Value v = m->core->get_cell_value(row, col, m->userdata);
    return v.kind == Grid_Cell_Kind::String ? std::string(v.str) : "<none>";
}

std::vector<Row> rows(const Grid_Interface* m) {
    std::vector<Row> out;
    // A released interface has a null core and counts as having no rows.
    if (!m->core) return out;
    for (int64_t r = 0; r < m->core->row_count(Grid_Region::Body, m->userdata); ++r)
        out.push_back({text(m, r, 0), text(m, r, 1), text(m, r, 2)});
    return out;
}

std::vector<std::string> names(const Grid_Interface* m) {
    std::vector<std::string> out;
    for (const Row& r : rows(m)) out.push_back(r.name);
    return out;
}

// Without max_files the key is left out altogether, which is how the tests reach the default of
// 50. The interface returned is shared by the whole process, so callers do not delete it, and a
// second call without a shutdown in between ignores its parameters.
Grid_Interface* open_model(const std::string& path, const char* max_files = nullptr) {
    Grid_Model_Params params{{"path", path}};
    if (max_files) params["max_files"] = max_files;
    return recent_files_factory(&params);
}

class Recent_Files_Test : public ::testing::Test {
protected:
    // The model's state would outlive the test and be handed to the next one. TearDown runs before
    // the dir member is destroyed, so the watcher has ended by the time the folder is removed.
    // Some tests have shut down already, so a repeated call must do no harm.
    void TearDown() override { recent_files_shutdown(); }
    Temp_Folder dir;
};

// ---- Texts -------------------------------------------------------------------------

TEST(Recent_Files_Text, SizesAndAges) {
    struct Size_Case {
        int64_t bytes;
        const char* text;
    };
    // Below 1024 the exact byte count is shown; from there on one decimal in steps of 1024, so
    // 1536 gives 1.5 KB. The cast in the last case keeps the shift from overflowing an int.
    for (Size_Case c : {Size_Case{0, "0 B"}, {1023, "1023 B"}, {1024, "1.0 KB"}, {1536, "1.5 KB"},
                        {1048576, "1.0 MB"}, {int64_t(3) << 30, "3.0 GB"}})
        EXPECT_EQ(recent_files_size_text(c.bytes), c.text) << c.bytes;

    const int64_t now = int64_t(1700000000) * SEC;  // 2023-11-14 22:13:20 UTC
    struct Age_Case {
        int64_t age_ns;
        const char* text;
    };
    // Units are cut down, so 90 seconds read "1 min ago". Ninety days back gives a UTC date, and
    // so does a time in the future: the age of minus one day reads as the next day's date.
    for (Age_Case c : {Age_Case{0, "0 sec ago"}, {59 * SEC, "59 sec ago"}, {90 * SEC, "1 min ago"},
                       {2 * 3600 * SEC + 5, "2 hr ago"}, {29 * 86400 * SEC, "29 days ago"},
                       {90 * 86400 * SEC, "2023-08-16"}, {-86400 * SEC, "2023-11-15"}})
        EXPECT_EQ(recent_files_age_text(now - c.age_ns, now), c.text) << c.age_ns;
    // Times at the ends of the range (a saturated modification time) still
    // give a date and no undefined arithmetic.
    EXPECT_FALSE(recent_files_age_text(INT64_MIN, now).empty());
    EXPECT_FALSE(recent_files_age_text(INT64_MAX, now).empty());
    // Half a second before the epoch must round down to second -1. Division that cuts toward zero
    // would give second 0 and the date 1970-01-01.
    EXPECT_EQ(recent_files_age_text(-SEC / 2, now), "1969-12-31");
}

TEST(Recent_Files_Text, IntegerParameters) {
    struct Case {
        const char* text;
        bool ok;
        int64_t value;
    };
    // Accepted are signs, the prefixes 0x, 0b and 0o, and underscores between digits. The whole
    // text must be a number, so a leading space, a trailing letter or a bare prefix fails.
    // INT64_MIN is its own case because its magnitude is one more than INT64_MAX; a value beyond
    // the range is refused, not clamped.
    for (Case c : {Case{"50", true, 50}, {"0x10", true, 16}, {"0b101", true, 5}, {"0o17", true, 15},
                   {"1_000", true, 1000}, {"-3", true, -3}, {"+7", true, 7}, {"9223372036854775807", true, INT64_MAX},
                   {"-9223372036854775808", true, INT64_MIN}, {"9223372036854775808", false, 0}, {"", false, 0},
                   {"0x", false, 0}, {"12a", false, 0}, {"0b2", false, 0}, {" 5", false, 0}, {"-", false, 0}}) {
        int64_t v = 0;
        EXPECT_EQ(recent_files_parse_integer(c.text, &v), c.ok) << c.text;
        // The output is checked for accepted texts alone; what a refused text leaves in v is not
        // fixed here.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

// ---- Listing -----------------------------------------------------------------------

TEST_F(Recent_Files_Test, ListsFilesNewestFirstSkippingHiddenAndLinkTargets) {
    // The quarter second is slack: the text stays "5 sec ago" as long as the listing is made
    // within about 0.75 seconds.
    dir.file("a.txt", 10, 5 * SEC + SEC / 4);
    // One second old, the hidden files would head the list if they were not skipped. The one in
    // .git has a plain name, so it is the folder that must be passed over.
    dir.file(".hidden", 3, 1 * SEC);
    dir.folder(".git");
    dir.file(".git/config", 3, 1 * SEC);
    dir.folder("sub");
    dir.file("sub/b.log", 1536, 2 * 3600 * SEC + SEC);
    dir.file("old.bin", 3, 90 * 86400 * SEC);
    // A link to a folder is listed as an entry of its own and not entered; otherwise b.log would
    // show up twice.
    ASSERT_EQ(symlink(dir.at("sub").c_str(), dir.at("link").c_str()), 0);
    dir.touch("link", now_ns() - 3 * 86400 * SEC - SEC);
    struct stat link{};
    // A link's size is the length of its target path, which depends on the temporary folder's
    // name, so the expected text is worked out from lstat.
    ASSERT_EQ(lstat(dir.at("link").c_str(), &link), 0);

    const int64_t old_ns = now_ns() - 90 * 86400 * SEC;
    const time_t old_sec = time_t(old_ns / SEC);
    char old_date[16];
    // Old files show a UTC date, hence gmtime and not local time.
    std::strftime(old_date, sizeof old_date, "%Y-%m-%d", std::gmtime(&old_sec));

    Grid_Interface* m = open_model(dir.path, "100");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->core->column_count(Grid_Region::Body, m->userdata), 3);
    EXPECT_EQ(m->core->get_column_name(1, m->userdata), "Size");
    EXPECT_EQ(rows(m), (std::vector<Row>{{"a.txt", "10 B", "5 sec ago"},
                                        {"b.log", "1.5 KB", "2 hr ago"},
                                        {"link", recent_files_size_text(link.st_size), "3 days ago"},
                                        {"old.bin", "3 B", old_date}}));
}

TEST_F(Recent_Files_Test, ReadsElevenLevelsOfFolders) {
    std::string rel;
    // Level n lies n folders deep and is n + 1 seconds old, so newest first is also shallowest
    // first. The file at depth 11 exists to show that it is left out.
    for (int depth = 0; depth <= 11; ++depth) {
        if (depth > 0) {
            rel += "d" + std::to_string(depth) + "/";
            dir.folder(rel);
        }
        dir.file(rel + "level" + std::to_string(depth), 1, int64_t(depth + 1) * SEC);
    }
    std::vector<std::string> want;
    // Stops at 10: the start folder and ten folders below it make the eleven levels that are read.
    for (int depth = 0; depth <= 10; ++depth) want.push_back("level" + std::to_string(depth));
    EXPECT_EQ(names(open_model(dir.path)), want);
}

TEST_F(Recent_Files_Test, ParametersAndTheSharedInstance) {
    // Every file gets its own age, from 60 seconds for f100 to one second for f159, so the order
    // has no ties.
    for (int i = 0; i < 60; ++i) dir.file("f" + std::to_string(100 + i), 1, int64_t(60 - i) * SEC);
    struct Case {
        const char* max_files;  // nil: not given
        size_t rows;
    };
    // Text that is no number falls back to the default of 50, a negative limit lists nothing, and
    // 60 takes every file.
    for (Case c : {Case{nullptr, 50}, {"0x10", 16}, {"junk", 50}, {"-3", 0}, {"60", 60}}) {
        Grid_Interface* m = open_model(dir.path, c.max_files);
        const std::vector<std::string> got = names(m);
        ASSERT_EQ(got.size(), c.rows) << (c.max_files ? c.max_files : "(none)");
        // The newest files: f159 (one second old) first.
        if (!got.empty()) {
            EXPECT_EQ(got.front(), "f159");
            // With n rows the oldest one listed is f(160 - n): 16 rows end at f144, 50 rows at
            // f110.
            EXPECT_EQ(got.back(), "f" + std::to_string(160 - c.rows));
        }
        // Without this the next round would get the same instance with the old limit.
        recent_files_shutdown();
    }

    // One state per process: a later request with other parameters gets it.
    Temp_Folder other;
    other.file("elsewhere", 1, SEC);
    Grid_Interface* first = open_model(dir.path, "2");
    // The same pointer comes back, and the names below still show the first folder and its limit
    // of 2.
    EXPECT_EQ(open_model(other.path, "9"), first);
    EXPECT_EQ(names(first), (std::vector<std::string>{"f159", "f158"}));

    // A folder that cannot be read lists nothing and watches nothing.
    recent_files_shutdown();
    EXPECT_TRUE(rows(open_model(dir.at("missing"))).empty());
    // The state exists even for an unreadable folder; it just has no inotify descriptor and no
    // thread to join.
    EXPECT_EQ(recent_files_state()->inotify_fd, -1);
    EXPECT_FALSE(recent_files_state()->watch_thread.joinable());
}

TEST_F(Recent_Files_Test, SizeAndModifiedSortAsNumbers) {
    struct File {
        const char* name;
        int64_t size, age_s;
    };
    // The values are picked so that text order would differ: as texts, "1.5 KB" and "1.9 MB" come
    // before "10 B" and "9 B".
    for (File f : {File{"nine", 9, 120}, {"ten", 10, 30}, {"big", 2000000, 7200}, {"mid", 1500, 40}})
        dir.file(f.name, f.size, f.age_s * SEC);
    Grid_Interface* m = open_model(dir.path);
    void* ud = m->userdata;
    struct Step {
        int64_t column;
        std::vector<std::string> names;
        Grid_Sort_Direction direction;
    };
    // The steps build on each other: a second click on column 1 turns it to descending, while a
    // click on another column starts at ascending. Ascending by Modified means oldest first, so
    // "big", two hours old, leads.
    for (const Step& s : {Step{1, {"nine", "ten", "mid", "big"}, Grid_Sort_Direction::Ascending},
                          Step{1, {"big", "mid", "ten", "nine"}, Grid_Sort_Direction::Descending},
                          Step{2, {"big", "nine", "mid", "ten"}, Grid_Sort_Direction::Ascending},
                          Step{0, {"big", "mid", "nine", "ten"}, Grid_Sort_Direction::Ascending}}) {
        m->interaction->on_header_click(s.column, ud);
        EXPECT_EQ(names(m), s.names) << "column " << s.column;
        for (int64_t c = 0; c < 3; ++c) {
            const Grid_Sort_State st = m->state->get_sort_state(c, ud);
            EXPECT_EQ(st.state, c == s.column ? s.direction : Grid_Sort_Direction::None) << c;
        }
    }
    // The number columns behind the texts are not columns of the grid.
    m->interaction->on_header_click(3, ud);
    EXPECT_EQ(names(m), (std::vector<std::string>{"big", "mid", "nine", "ten"}));
    EXPECT_EQ(m->state->get_sort_state(3, ud).state, Grid_Sort_Direction::None);
}

// Column filters build expressions over the names the grid shows; the
// number columns behind "Size" and "Modified" must not get in their way.
TEST_F(Recent_Files_Test, ANameFilterLeavesTheMatchingRowsInTheirSortOrder) {
    // Three names contain "txt" and a.md does not. Their size order, 7, 20 and 300, differs from
    // their name order, so the result shows that the sort is still in force.
    for (auto [name, size] : {std::pair<const char*, int64_t>{"notes.txt", 300}, {"a.md", 5}, {"txt.log", 20},
                              {"b.txt", 7}})
        dir.file(name, size, SEC);
    Grid_Interface* m = open_model(dir.path);
    m->interaction->on_header_click(1, m->userdata);  // by size
    Expr_Handle h = expr_contains(expr_col("Name"), "txt");
    Expr* e = nullptr;
    ASSERT_EQ(expr_build(h.arena, h.node, recent_files_state()->table, &e), Expr_Error::OK);
    arrow_zsc_set_filter_by_expr(recent_files_state()->arrow_ctx->zsc, e);
    // The rows are read after the expression is gone, so the filter must not depend on the
    // caller's copy.
    expr_destroy(e);
    EXPECT_EQ(names(m), (std::vector<std::string>{"b.txt", "txt.log", "notes.txt"}));
}

TEST_F(Recent_Files_Test, AReleasedInterfaceIsEmptyUntilTheNextRequest) {
    dir.file("kept", 1, SEC);
    Grid_Interface* m = open_model(dir.path);
    // Releasing empties the interface but leaves the object in place. The next request fills it at
    // the same address, so a grid that kept the pointer would see the new model.
    m->destroy(m->userdata);
    EXPECT_EQ(m->core, nullptr);
    EXPECT_EQ(m->userdata, nullptr);
    EXPECT_EQ(open_model(dir.path), m);
    EXPECT_EQ(names(m), (std::vector<std::string>{"kept"}));
}

// ---- Watcher -----------------------------------------------------------------------

// Runs the grid's frame upkeep until the grid's rows were rebuilt, or gives up
// after a generous deadline.
bool upkeep_until_rebuilt(VXUI_State* state, VXUI_Grid* grid) {
    // Only a rebuild after this point counts, so call this straight after the change to the
    // folder, with no upkeep in between that could take the rebuild first.
    const uint64_t before = grid->data_version;
    // The steady clock keeps the deadline right even if the wall clock is set during the wait.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        grid_frame_upkeep(state);
        if (grid->data_version != before) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST_F(Recent_Files_Test, TheWatcherBringsNewFilesIntoTheGridsRowsKeepingTheSort) {
    grid_register_widget_kinds();
    dir.file("b", 1, 20 * SEC);
    dir.file("c", 1, 10 * SEC);
    Grid_Interface* m = open_model(dir.path);
    // With no watcher running, the waits below could only run into their deadline.
    ASSERT_TRUE(recent_files_state()->watch_thread.joinable());
    m->interaction->on_header_click(0, m->userdata);  // by name
    EXPECT_EQ(names(m), (std::vector<std::string>{"b", "c"}));

    VXUI_State* state = vxui_init();
    VX_App_View app;
    // The rebuild asks the current app for a new frame, and the test reads that request from this
    // object.
    vx_app_set_current(&app);
    VXUI_HandleId id = vxui_tree_add_widget(state, VXUI_WidgetKind::Grid, "files", -1);
    auto* grid = reinterpret_cast<VXUI_Grid*>(vxui_tree_get_widget_base(state, id));
    grid->interface = m;

    // Written elsewhere and moved in, so the folder sees one change.
    Temp_Folder staging;
    staging.file("a", 1, 0);
    // Both folders are under /tmp, since rename cannot move a file from one filesystem to another.
    ASSERT_EQ(rename(staging.at("a").c_str(), dir.at("a").c_str()), 0);
    ASSERT_TRUE(upkeep_until_rebuilt(state, grid));
    EXPECT_TRUE(grid->all_cells_dirty);
    EXPECT_TRUE(app.render_requested);
    EXPECT_EQ(names(m), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(m->state->get_sort_state(0, m->userdata).state, Grid_Sort_Direction::Ascending);

    // Its own rescans are reads of the folder, which are no changes.
    const uint64_t settled = grid->data_version;
    // About 200 milliseconds of upkeep. If reading the folder counted as a change, each rescan
    // would set off the next and the version would keep rising.
    for (int i = 0; i < 40; ++i) {
        grid_frame_upkeep(state);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(grid->data_version, settled);

    // Removing a file must wake the watcher just as a new one does.
    unlink(dir.at("b").c_str());
    ASSERT_TRUE(upkeep_until_rebuilt(state, grid));
    EXPECT_EQ(names(m), (std::vector<std::string>{"a", "c"}));

    // The grid lets go of the shared model before the UI state is destroyed, and the current-app
    // pointer is cleared because app is a local that ends with this test.
    grid->interface = nullptr;
    vx_app_set_current(nullptr);
    vxui_destroy(state);
    // The waiting thread is woken and joined; the test would hang otherwise.
    recent_files_shutdown();
    // A null state shows that shutdown has released it, not merely stopped the thread.
    EXPECT_EQ(recent_files_state(), nullptr);
}

// A rebuild replaces the model's data. A grid with a column filter (its
// dropdown still open) must take the new data and keep filtering: reading
// the old data would be a use after free, and dropping the filter would show
// rows the user filtered out.
TEST_F(Recent_Files_Test, ARebuildKeepsTheGridsColumnFilterOnTheNewData) {
    grid_register_widget_kinds();
    dir.file("notes.txt", 1, 20 * SEC);
    dir.file("a.md", 1, 10 * SEC);
    Grid_Interface* m = open_model(dir.path);
    m->interaction->on_header_click(0, m->userdata);  // by name

    VXUI_State* state = vxui_init();
    VX_App_View app;
    vx_app_set_current(&app);
    VXUI_HandleId id = vxui_tree_add_widget(state, VXUI_WidgetKind::Grid, "files", -1);
    auto* grid = reinterpret_cast<VXUI_Grid*>(vxui_tree_get_widget_base(state, id));
    grid->interface = m;
    // Opening the dropdown gives the grid its filter state, which the lines below fill in by hand
    // as a user's choice would.
    ASSERT_TRUE(grid_filter_open_dropdown(state, id, grid, 0, VXUI_Rect{0, 0, 100, 20}));
    VXUI_Grid_Filter_State* fs = grid->filter_state;
    UI_Filter_Condition contains;
    contains.op = UI_Filter_Operator::Contains;
    contains.value1.string_val = "txt";
    fs->column_filters[0].conditions.push_back(contains);
    grid_filter_apply(grid, fs, 0);
    EXPECT_EQ(names(m), (std::vector<std::string>{"notes.txt"}));

    Temp_Folder staging;
    staging.file("b.txt", 1, 0);
    // The new name matches the filter, so the rebuilt list must gain b.txt and still hide a.md.
    ASSERT_EQ(rename(staging.at("b.txt").c_str(), dir.at("b.txt").c_str()), 0);
    ASSERT_TRUE(upkeep_until_rebuilt(state, grid));
    // The filter state keeps its own pointer to the model's data, and the rebuild has to move it
    // to the new context.
    EXPECT_EQ(fs->arrow_ctx, recent_files_state()->arrow_ctx);
    EXPECT_EQ(names(m), (std::vector<std::string>{"b.txt", "notes.txt"}));

    // The filter state points at the model's context, so it is destroyed while that context is
    // still alive, ahead of the shutdown.
    grid_filter_state_destroy(grid);
    grid->interface = nullptr;
    vx_app_set_current(nullptr);
    vxui_destroy(state);
    recent_files_shutdown();
}

}  // namespace
