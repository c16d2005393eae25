// The desktop shell's model and window, the status file as the shell reads
// it, the poll thread, and the banner that follows the poll thread's finding.
#include "desktop.h"
#include "desktop_test_support.h"
#include "dist.h"
#include "grid_interface.h"
#include "text_measure.h"
#include "update_desktop_poll.h"
#include "vxui_grid.h"
#include "vxui_grid_record.h"
#include "vxui_label_text.h"
#include "vxui_markup_load.h"
#include "vxui_records.h"
#include "vxui_state.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <string>

using namespace desktop_test;

namespace {

// Reads the model through its function tables, as a grid would, at the edges of its six rows and
// two columns. Indices outside them must give an empty name, an unknown type or a cell of kind
// None instead of reading past the table.
TEST(Desktop_Model, AnswersFromTheProgramTableAndNothingOutsideIt) {
    Grid_Interface* model = desktop_factory(nullptr);
    ASSERT_NE(model, nullptr);
    // A second call hands out the same model, so the grid and these tests look at one shared
    // object and nobody owns a copy.
    EXPECT_EQ(desktop_factory(nullptr), model);
    void* u = model->userdata;
    const Grid_Core& core = *model->core;
    EXPECT_EQ(core.row_count(Grid_Region::Body, u), 6);
    EXPECT_EQ(core.row_count(Grid_Region::Column_Header, u), 0);
    EXPECT_EQ(core.row_count(Grid_Region::Row_Header, u), 0);
    EXPECT_EQ(core.column_count(Grid_Region::Body, u), 2);
    EXPECT_EQ(core.column_count(Grid_Region::Column_Header, u), 2);
    EXPECT_EQ(core.column_count(Grid_Region::Corner_Header, u), 0);
    EXPECT_EQ(core.get_column_name(0, u), "Name");
    EXPECT_EQ(core.get_column_name(1, u), "Target");
    EXPECT_EQ(core.get_column_name(2, u), "");
    EXPECT_EQ(core.get_column_type(2, u), Grid_Column_Type::Unknown);
    // Row 5 is the last of six and column 1 is "Target", so this is the last cell inside the
    // table. The pairs below step just outside it on each of the four sides.
    const Grid_Cell_Value last = core.get_cell_value(5, 1, u);
    ASSERT_EQ(last.kind, Grid_Cell_Kind::String);
    EXPECT_EQ(last.str, "quorin_top");
    for (auto [row, column] : {std::pair{6, 0}, {-1, 0}, {0, 2}, {0, -1}})
        EXPECT_EQ(core.get_cell_value(row, column, u).kind, Grid_Cell_Kind::None) << row << "," << column;
    EXPECT_EQ(model->state->get_sort_state(0, u).state, Grid_Sort_Direction::None);
    EXPECT_FALSE(model->state->get_filter_state(0, u).has_filter);
}

// Changes the variables from case to case without any reset in between, so both functions have to
// follow the environment at every call. With XDG_DATA_HOME empty and HOME "/h" the answer is
// "/h/.local/share/quorin", and the bin folder is empty whenever the data folder is.
TEST(Desktop_Paths, DataFolderComesFromXdgThenHomeAndIsEmptyWithoutEither) {
    struct Case {
        const char* xdg;
        const char* home;
        std::string data, bin;
    } cases[] = {
        {"/x/data", "/h", "/x/data/quorin", "/x/data/quorin/bin"},
        {"", "/h", "/h/.local/share/quorin", "/h/.local/share/quorin/bin"},  // empty counts as unset
        {nullptr, "/h", "/h/.local/share/quorin", "/h/.local/share/quorin/bin"},
        {nullptr, "", "", ""},
        {nullptr, nullptr, "", ""},
    };
    for (const Case& c : cases) {
        Env_Guard env;
        env.set("XDG_DATA_HOME", c.xdg);
        env.set("HOME", c.home);
        // Streaming a null char pointer is undefined, hence the "(unset)" text for the cases
        // without the variable.
        EXPECT_EQ(desktop_data_dir(), c.data) << (c.xdg ? c.xdg : "(unset)");
        EXPECT_EQ(desktop_data_bin_dir(), c.bin) << (c.xdg ? c.xdg : "(unset)");
    }
}

// `staged` decides alone and must be a real boolean: the string "true" and the number 1 do not
// count. A missing or non-string release does not undo it, so {"staged": true,
// "available_release": 2026.1} is staged with an empty release.
TEST(Desktop_Status, OnlyABooleanTrueStagedMemberCountsAsStaged) {
    Scratch s("status");
    const std::string path = s.path("update_status.json");
    // The second case holds a comment, bare keys, single quotes and a trailing comma, so the
    // reader must accept more than strict JSON. A file that ends before its closing brace or has
    // an array at the top counts as nothing staged.
    struct Case {
        const char* text;  // nullptr: no file
        bool staged;
        std::string release;
    } cases[] = {
        {"{\n  \"staged\": true,\n  \"available_release\": \"2026.1\"\n}\n", true, "2026.1"},
        {"// written by hand\n{ staged: true, available_release: '2026.2', }", true, "2026.2"},
        {"{\"staged\": true}", true, ""},
        {"{\"staged\": true, \"available_release\": 2026.1}", true, ""},
        {"{\"staged\": \"true\", \"available_release\": \"2026.1\"}", false, ""},
        {"{\"staged\": 1, \"available_release\": \"2026.1\"}", false, ""},
        {"{\"staged\": false, \"available_release\": \"2026.1\"}", false, ""},
        {"{\"available_release\": \"2026.1\"}", false, ""},
        {"[{\"staged\": true}]", false, ""},
        {"{\"staged\": true", false, ""},
        {"", false, ""},
        {nullptr, false, ""},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(path);
        if (c.text) write_file(path, c.text);
        // Starts out filled to show that parse_update_status clears the release on every path that
        // finds nothing, including a missing file and an empty path. Otherwise a caller could show
        // the release of an earlier read.
        std::string release = "left over";
        EXPECT_EQ(parse_update_status(path, &release), c.staged) << (c.text ? c.text : "(no file)");
        EXPECT_EQ(release, c.release) << (c.text ? c.text : "(no file)");
    }
    std::string release = "left over";
    EXPECT_FALSE(parse_update_status("", &release));
    EXPECT_EQ(release, "");
}

// The release is pasted in without escaping, so it must not contain quotes or backslashes.
std::string staged_status(const std::string& release) {
    return "{\n  \"staged\": true,\n  \"available_release\": \"" + release + "\"\n}\n";
}

// Counts finished lines only. The updater script below appends one line per run, so this is its
// number of runs.
int count_lines(const std::string& text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

// Runs the real thread at a short interval against real files: first a staged release, then none,
// then long enough for the updater to be started twice.
TEST(Desktop_Poller, PollThreadFollowsTheStatusFileAndStartsTheUpdaterEverySixtiethPoll) {
    // With SIGCHLD ignored the system clears away finished updaters by itself, so the repeated
    // starts leave no zombies behind.
    auto old_sigchld = std::signal(SIGCHLD, SIG_IGN);
    Scratch s("poller");
    Env_Guard env;
    env.set("XDG_DATA_HOME", s.dir.c_str());
    dist_data_dir_reset_for_tests();
    const std::string status = s.path("quorin/cache/update_status.json");
    const std::string marker = s.path("updater_runs.txt");
    write_file(s.path("quorin/bin/quorin_updater"), "#!/bin/sh\necho \"args=$#\" >> '" + marker + "'\n", 0755);
    write_file(status, staged_status("2026.1"));

    Desktop_Update_Poller poller;
    // One step of 5 ms between polls instead of the shell's 30 seconds, which brings the 121 polls
    // needed below to about a second.
    poller.wait_steps = 1;
    poller.step_ms = 5;
    start_update_poller(&poller);
    ASSERT_TRUE(poller.poll_thread_running);
    EXPECT_EQ(poller.status_file_path, status);
    EXPECT_EQ(poller.updater_path, s.path("quorin/bin/quorin_updater"));

    // The poll thread writes these fields, so they are copied out together under its mutex. The
    // release is built from its length and does not rely on a terminator.
    auto finding = [&] {
        std::lock_guard<std::mutex> lock(poller.finding_mutex);
        return std::pair{poller.update_state, std::string(poller.release_text, poller.release_len)};
    };
    ASSERT_TRUE(wait_until([&] { return poller.polls_done.load() >= 1; }));
    EXPECT_EQ(finding(), std::pair(Update_Banner_State::Staged, std::string("2026.1")));

    // Nothing staged any more: hidden at a later poll, the old text kept.
    write_file(status, "{\"staged\": false}");
    uint32_t seen = poller.polls_done.load();
    // Two more polls, not one: a poll already under way when the file was rewritten may have read
    // the old text and still raises the count once. The second one must have begun after the
    // write.
    ASSERT_TRUE(wait_until([&] { return poller.polls_done.load() >= seen + 2; }));
    EXPECT_EQ(finding(), std::pair(Update_Banner_State::Hidden, std::string("2026.1")));

    // Before the 60th poll the updater has not run.
    const bool absent_early = !std::filesystem::exists(marker);
    // The marker is looked for first and the count read afterwards. A count still below 60 then
    // proves that the look came before the 60th poll; on a slow machine that is already past it,
    // the check is skipped.
    if (poller.polls_done.load() < 60) {
        EXPECT_TRUE(absent_early);
    }

    ASSERT_TRUE(wait_until([&] { return poller.polls_done.load() >= 121; }, 60));
    stop_update_poller(&poller);
    const uint32_t polls = poller.polls_done.load();
    EXPECT_FALSE(poller.poll_thread_running);
    EXPECT_TRUE(poller.status_file_path.empty());
    EXPECT_TRUE(poller.updater_path.empty());
    // The thread may go on past 121 before it is stopped, so the expected runs come from the final
    // count: 121 polls give 121 / 60 = 2, and 185 would give 3.
    const int want_runs = int(polls / 60);
    // The last updater may still be running after the poller has stopped, so its line is waited
    // for.
    EXPECT_TRUE(wait_until([&] { return count_lines(read_file(marker)) == want_runs; })) << read_file(marker);
    // The first line is exactly seven characters long, newline included, and shows that the
    // updater is started without arguments.
    EXPECT_EQ(read_file(marker).substr(0, 7), "args=0\n");
    // Stopped: no further polls.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(poller.polls_done.load(), polls);

    dist_data_dir_reset_for_tests();
    std::signal(SIGCHLD, old_sigchld);
}

// Covers two limits of the poller: the release text holds at most 256 bytes, and a stop must not
// sit out the wait between polls.
TEST(Desktop_Poller, LongReleaseNamesAreCutAndWaitingIsEndedByStop) {
    Scratch s("long_release");
    Env_Guard env;
    env.set("XDG_DATA_HOME", s.dir.c_str());
    const std::string long_release(300, 'r');
    write_file(s.path("quorin/cache/update_status.json"), staged_status(long_release));

    // The shell's own pacing: the thread sits in its 30-second wait when it
    // is told to stop.
    Desktop_Update_Poller poller;
    start_update_poller(&poller);
    // Comes true well before the first 30-second wait could end, because the thread polls first
    // and waits afterwards.
    ASSERT_TRUE(wait_until([&] { return poller.polls_done.load() >= 1; }));
    stop_update_poller(&poller);
    // Still one: the stop ended the wait without letting another poll through.
    EXPECT_EQ(poller.polls_done.load(), 1u);
    // Read without the mutex, which is fine only because the poll thread has ended.
    EXPECT_EQ(poller.update_state, Update_Banner_State::Staged);
    EXPECT_EQ(std::string(poller.release_text, poller.release_len), long_release.substr(0, 256));
}

// The status file lies in a folder the user's programs write: a FIFO there
// must not block the poll thread (and with it the shell's exit), a link to
// a device must not fill memory.
TEST(Desktop_Poller, AStatusFileThatIsNotARegularFileIsPassedOver) {
    Scratch s("hostile_status");
    Env_Guard env;
    env.set("XDG_DATA_HOME", s.dir.c_str());
    const std::string status = s.path("quorin/cache/update_status.json");
    write_file(status, staged_status("2026.1"));
    struct Case {
        const char* what;
        void (*plant)(const std::string& at);
    };
    // Opening a FIFO for reading normally blocks until someone writes, and /dev/zero never ends.
    // The padded file remains valid JSON, as trailing spaces are allowed, so only its size can be
    // the reason to refuse it.
    const Case cases[] = {
        {"a FIFO", [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
        {"a link to /dev/zero", [](const std::string& at) { std::filesystem::create_symlink("/dev/zero", at); }},
        {"a file above the cap", [](const std::string& at) {
             write_file(at, staged_status("2026.1") + std::string(UPDATE_STATUS_MAX_BYTES, ' '));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes a link itself and not what it points to, so /dev/zero is left alone when the
        // next case is planted.
        std::filesystem::remove(status);
        c.plant(status);
        std::string release = "left over";
        // Called directly first: if the read blocked, the test would hang here and not in the
        // thread.
        EXPECT_FALSE(parse_update_status(status, &release));
        EXPECT_EQ(release, "");

        Desktop_Update_Poller poller;
        poller.wait_steps = 1;
        poller.step_ms = 5;
        start_update_poller(&poller);
        ASSERT_TRUE(poller.poll_thread_running);
        // A second poll shows that the thread came back from the first one instead of getting
        // stuck in the file.
        EXPECT_TRUE(wait_until([&] { return poller.polls_done.load() >= 2; }));
        stop_update_poller(&poller);
        EXPECT_FALSE(poller.poll_thread_running);
        EXPECT_EQ(poller.update_state, Update_Banner_State::Hidden);
    }
}

// With neither variable set there is no path to watch, so start_update_poller warns, starts no
// thread and leaves the poller empty.
TEST(Desktop_Poller, WithoutDataFolderNothingPolls) {
    Env_Guard env;
    env.set("XDG_DATA_HOME", nullptr);
    env.set("HOME", nullptr);
    Desktop_Update_Poller poller;
    testing::internal::CaptureStderr();
    start_update_poller(&poller);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: Cannot determine update status file path\n");
    EXPECT_FALSE(poller.poll_thread_running);
    EXPECT_TRUE(poller.status_file_path.empty());
    EXPECT_EQ(poller.polls_done.load(), 0u);
    // A poller that never got a thread can still be stopped, as happens when the shell ends after
    // such a start.
    stop_update_poller(&poller);
}

// The shell's own window, loaded without a device.
class Desktop_Window : public ::testing::Test {
protected:
    // Sets up the library without a window: every text measures as a square of its font size,
    // whatever it says, so no font has to be loaded. The measuring procedure is global and is
    // taken away again in TearDown.
    void SetUp() override {
        grid_register_widget_kinds();
        grid_interface_registry_register("desktop", desktop_factory);
        text_measure_set_procedure([](std::string_view, Font_Asset, float size, float) { return Text_Size{size, size}; });
        state_ = vxui_init();
        ASSERT_NE(state_, nullptr);
    }
    void TearDown() override {
        // Comes before the state is destroyed. The poller lives in desktop_state() and outlasts
        // this fixture, so a thread started by desktop_post_init would otherwise run on into the
        // next test.
        stop_update_poller(&desktop_state().poller);
        // TearDown also runs after a failed ASSERT in SetUp, when there may be no state to
        // destroy.
        if (state_) vxui_destroy(state_);
        text_measure_set_procedure(nullptr);
    }
    VXUI_WidgetBase* widget(const char* name) {
        return vxui_tree_get_widget_base(state_, vxui_find_widget_by_name(state_, name));
    }
    bool banner_hidden() { return widget("update_banner")->flags & vxui_bit(Widget_Flag::Hidden); }
    // Goes from the name to the handle and from there to the label's slot in the pool. The slot is
    // read as a label without a check, so the name must belong to a Label widget.
    std::string label_text() {
        VXUI_Handle* h = vxui_tree_get_handle_ptr(&state_->widgets, vxui_find_widget_by_name(state_, "update_label"));
        return std::string(vxui_pool_get_label_ptr(&state_->widgets.pool, h->concrete_object_index)->text);
    }
    VXUI_State* state_ = nullptr;
};

// The scratch data folder is empty, so the poll thread runs but finds nothing. That separates what
// desktop_post_init attaches from what a staged update would change.
TEST_F(Desktop_Window, PostInitAttachesTheModelAndTheHandlersAndStartsPolling) {
    Scratch s("post_init");
    Env_Guard env;
    env.set("XDG_DATA_HOME", s.dir.c_str());
    ASSERT_TRUE(vxui_parse_markup(desktop_markup(), state_));
    EXPECT_TRUE(banner_hidden());
    desktop_post_init(state_, nullptr);
    auto* grid = reinterpret_cast<VXUI_Grid*>(widget("app_grid"));
    EXPECT_EQ(grid->interface, desktop_factory(nullptr));
    EXPECT_EQ(grid->on_double_click, &launch_userspace_app);
    EXPECT_EQ(state_->button_handlers.count("update_restart_btn"), 1u);
    EXPECT_TRUE(desktop_state().poller.poll_thread_running);
    // No status file: the banner stays hidden.
    ASSERT_TRUE(wait_until([&] { return desktop_state().poller.polls_done.load() >= 1; }));
    update_banner_refresh(state_, nullptr);
    EXPECT_TRUE(banner_hidden());
}

// Here app_grid exists but is a Label, so treating it as a grid would read the wrong type. The
// button is present in the markup, so its missing handler shows that desktop_post_init gave up
// before attaching anything.
TEST_F(Desktop_Window, PostInitDoesNothingWhenTheGridIsMissingOrOfAnotherKind) {
    Scratch s("no_grid");
    Env_Guard env;
    env.set("XDG_DATA_HOME", s.dir.c_str());
    ASSERT_TRUE(vxui_parse_markup("widget main: Window {\n"
                                  "  widget app_grid: Label { text: \"not a grid\" }\n"
                                  "  widget update_restart_btn: Button { text: \"Restart to update\" }\n"
                                  "}",
                                  state_));
    desktop_post_init(state_, nullptr);
    EXPECT_EQ(state_->button_handlers.count("update_restart_btn"), 0u);
    EXPECT_FALSE(desktop_state().poller.poll_thread_running);
}

// Eight pixels a byte: widths a test can count.
TEST(Desktop_Banner, NamesAreMadeSafeAndCutToTheRoomWithAnEllipsis) {
    text_measure_set_procedure([](std::string_view text, Font_Asset, float size, float) {
        return Text_Size{8.0f * float(text.size()), size};
    });
    const std::string ellipsis = "\xE2\x80\xA6";
    struct Case {
        std::string release;
        float room;
        std::string text;
    };
    const std::string two_byte = "\xC4\x85";  // U+0105
    std::string many;
    for (int i = 0; i < 100; ++i) many += two_byte;
    // The control case gives one "?" for each bad sequence, so the two bytes C2 85 become a single
    // one. Its literal is split because a hex escape would swallow a following letter such as "b".
    // In the two-byte case 25 bytes of room less 16 and 3 leave 6, or three whole characters. With
    // hardly any room one character is still kept, and a room of 0 means unmeasured, where 64 are.
    const Case cases[] = {
        {"2026.1", 1000, "Update 2026.1 is ready"},
        {"", 1000, "Update available"},
        // C0, DEL, a C1 control, a stray continuation byte and a cut sequence.
        {"a\x01" "b\x7F" "c\xC2\x85" "d\x80" "e\xC4", 1000, "Update a?b?c?d?e? is ready"},
        // "Update " and " is ready" take 16 bytes, the ellipsis 3: room for 5.
        {std::string(60000, 'r'), 8 * 24, "Update rrrrr" + ellipsis + " is ready"},
        {many, 8 * 25, "Update " + two_byte + two_byte + two_byte + ellipsis + " is ready"},
        {"toolong", 1, "Update t" + ellipsis + " is ready"},
        {std::string(100, 'x'), 0, "Update " + std::string(64, 'x') + ellipsis + " is ready"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(update_banner_text_fitted(c.release, c.room), c.text) << c.release.substr(0, 20);
    }
    text_measure_set_procedure(nullptr);
}

// Drives poll and refresh by hand, one after the other, so each step sees exactly the file written
// just before it.
TEST_F(Desktop_Window, BannerFollowsEachPollsFinding) {
    Scratch s("banner");
    ASSERT_TRUE(vxui_parse_markup(desktop_markup(), state_));
    Desktop_Update_Poller& poller = desktop_state().poller;
    poller.update_label_index = vxui_find_widget_by_name(state_, "update_label");
    // Set directly instead of through start_update_poller, so no thread runs and the fields need
    // no waiting or locking here.
    poller.status_file_path = s.path("update_status.json");
    const std::string long_release(300, 'r');
    // The order matters, as every case starts from the banner the previous one left: it has to
    // appear, go away and come back with a new release, not just show the right thing once.
    struct Case {
        const char* text;  // nullptr: no file
        bool shown;
        std::string label;  // when shown
    } cases[] = {
        {nullptr, false, ""},
        {"{\"staged\": true, \"available_release\": \"2026.1\"}", true, "Update 2026.1 is ready"},
        {"{\"staged\": \"true\", \"available_release\": \"2026.1\"}", false, ""},
        {"{\"staged\": true}", true, "Update available"},
        {"not json at all", false, ""},
        {"{\"staged\": 1}", false, ""},
        {"{\"staged\": true, \"available_release\": \"2026.3\"}", true, "Update 2026.3 is ready"},
        {nullptr, false, ""},
    };
    std::string long_case = staged_status(long_release);
    for (const Case& c : cases) {
        std::filesystem::remove(poller.status_file_path);
        if (c.text) write_file(poller.status_file_path, c.text);
        desktop_poll_once(&poller);
        state_->layout_cache.dirty = false;
        update_banner_refresh(state_, nullptr);
        EXPECT_EQ(banner_hidden(), !c.shown) << (c.text ? c.text : "(no file)");
        // A hidden banner may keep its old text, so the label is compared only while it can be
        // seen.
        if (c.shown) {
            EXPECT_EQ(label_text(), c.label);
        }
    }
    // A change lays the whole tree out again; no change touches nothing.
    write_file(poller.status_file_path, long_case);
    desktop_poll_once(&poller);
    // Cleared by hand, since nothing lays the tree out here; only then does a set flag prove that
    // this very refresh asked for it.
    state_->layout_cache.dirty = false;
    update_banner_refresh(state_, nullptr);
    EXPECT_TRUE(state_->layout_cache.dirty);
    // Not laid out, so not measured: cut at a fixed number of characters.
    EXPECT_EQ(label_text(), "Update " + long_release.substr(0, k_banner_unmeasured_chars) + "\xE2\x80\xA6 is ready");
    state_->layout_cache.dirty = false;
    // The same file is read again and gives the same finding. A refresh that marked the layout
    // dirty each time would have the tree laid out again without need.
    desktop_poll_once(&poller);
    update_banner_refresh(state_, nullptr);
    EXPECT_FALSE(state_->layout_cache.dirty);
    EXPECT_FALSE(banner_hidden());

    // The poller is shared by the whole process, so a staged finding or this scratch path would
    // otherwise still be there for the next window test, which expects a hidden banner.
    poller.banner_shown = Update_Banner_State::Hidden;
    poller.update_state = Update_Banner_State::Hidden;
    poller.status_file_path.clear();
}

}  // namespace
