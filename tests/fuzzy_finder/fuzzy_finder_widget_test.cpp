// The FuzzyFinder widget over a generated folder with a bound result grid:
// properties and rebuilds, typing and ranking, keys, the dropdown, the
// folder picker's home navigation, drawing and clean-up.
#include "editing_fixture.h"
#include "ff_grid_model.h"
#include "fuzzy_finder.h"
#include "vxui_grid.h"
#include "vxui_input.h"

#include <unistd.h>

#include <fcntl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

namespace {

namespace fs = std::filesystem;
using K = VXUI_WidgetKind;
using PV = VXUI_Property_Variant;

// Receives what the finder reports through its callbacks: each chosen path in order, so a test can
// check both how many picks came and which was last, and how often it was cancelled.
struct Picked {
    std::vector<std::string> selected;
    int cancelled = 0;
};
// The path arrives as a view; emplace_back makes an owned string of it, so the record stays valid
// after the finder changes its query or its index.
void on_select(std::string_view path, void* ud) { static_cast<Picked*>(ud)->selected.emplace_back(path); }
void on_cancel(void* ud) { static_cast<Picked*>(ud)->cancelled++; }

// A global, because previous_callback ignores its userdata. SetUp sets it back to 0, since the
// tests of one process share it.
int g_prev_calls = 0;
void previous_callback(std::string_view, int64_t, int64_t, void*) { ++g_prev_calls; }

// Holds a finder "ff" and a grid "ff_results" over a small generated tree. SetUp leaves them
// unconnected and without a folder, so a test can look at that state first; open_on_root does the
// binding and the indexing.
class Finder_Test : public Editing_Test {
protected:
    // The order matters: the widget kinds are registered before widgets of those kinds are made,
    // and the files exist before a test sets baseDir, which is when the folder is read.
    void SetUp() override {
        Editing_Test::SetUp();
        grid_register_widget_kinds();
        fuzzy_finder_register_widget_kinds();
        // The process id keeps test processes running side by side out of each other's folders;
        // remove_all then clears what an earlier process with the same id may have left.
        root = fs::temp_directory_path() / ("ff_widget_" + std::to_string(::getpid()));
        fs::remove_all(root);
        for (const char* d : {"src/app", "docs", "node_modules/x"}) fs::create_directories(root / d);
        for (const char* f : {"src/app/main.cpp", "src/domain.c", "docs/maintenance.md", "README.md",
                              "node_modules/x/main.js", "src/app/m\xc3\xa9.txt"})
            std::ofstream(root / f) << "x";
        h = widget(K::FuzzyFinder, "ff", {10, 20, 300, 32});
        gh = add(K::Grid, "ff_results");
        // Directly below the input box, which ends at 20 + 32 = 52.
        base(gh)->box_model.computed_rect = {10, 52, 300, 240};
        // With 30 pixel rows and no header, the height of the list is a plain multiple of 30,
        // which the test of the empty list relies on.
        grid()->hot.default_row_height = 30;
        grid()->hot.header_height = 0;
        // Set before any binding, so the finder meets a callback that is already there and has to
        // keep it, call it and give it back.
        grid()->on_selection_change = previous_callback;
        g_prev_calls = 0;
        f()->on_select = on_select;
        f()->on_cancel = on_cancel;
        f()->callback_userdata = &picked;
    }
    void TearDown() override {
        Editing_Test::TearDown();
        fs::remove_all(root);
    }
    // Looks the record up from its handle at each call, so tests hold no pointer of their own to
    // it.
    VXUI_FuzzyFinder* f() { return record<VXUI_FuzzyFinder>(h); }
    VXUI_Grid* grid() { return record<VXUI_Grid>(gh); }
    // Calls the kind's own setter without going through markup, so strings can be passed here that
    // markup would refuse. The result says whether the property took the value.
    bool set(std::string_view name, VXUI_PropertyValue v) {
        return widget_type_info(K::FuzzyFinder)->set_property(pool(), pool_index(h), name, &v);
    }
    // The argument may be a temporary such as root.string(): it lives until the end of the full
    // expression, which includes the call to set.
    static VXUI_PropertyValue str(std::string_view s) {
        VXUI_PropertyValue v{};
        v.variant = PV::String;
        v.string = s;
        return v;
    }
    static VXUI_PropertyValue boolean(bool b) {
        VXUI_PropertyValue v{};
        v.variant = PV::Bool;
        v.boolean = b;
        return v;
    }
    static VXUI_PropertyValue number(float x) {
        VXUI_PropertyValue v{};
        v.variant = PV::F32;
        v.f32 = x;
        return v;
    }
    // Binds first, so that the index built by baseDir already has a grid to show its rows in. A
    // failing ASSERT here returns from this helper only; the calling test goes on.
    void open_on_root() {
        fuzzy_finder_bind_result_grids_by_name(state);
        ASSERT_EQ(f()->result_grid, grid());
        ASSERT_TRUE(set("baseDir", str(root.string())));
    }
    // The paths in row order, as the grid would list them. With no index the row count is 0, so
    // the loop does not touch the null grid_ctx. A row that names no path gives an empty string.
    std::vector<std::string> shown() {
        std::vector<std::string> out;
        const int64_t n = grid_model_row_count(grid());
        for (int64_t r = 0; r < n; ++r) out.emplace_back(ff_grid_path_at_row(f()->grid_ctx, r));
        return out;
    }
    std::string describe() { return widget_type_info(K::FuzzyFinder)->describe(pool(), pool_index(h)); }
    bool hidden(VXUI_HandleId w) { return kind_has_flag(*base(w), Widget_Flag::Hidden); }

    fs::path root;
    VXUI_HandleId h = -1, gh = -1;
    Picked picked;
};

// Without a folder the finder still shows its empty input box, so a window
// whose finder got no folder is not blank; keys do nothing yet.
TEST_F(Finder_Test, WithoutABaseFolderOnlyTheInputBoxIsDrawn) {
    // Binding alone is enough to hide the grid, because the dropdown starts closed.
    fuzzy_finder_bind_result_grids_by_name(state);
    draw(h, 300, 32);
    const auto texts = of_kind(VXUI_Shape_Kind::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, ">");
    EXPECT_FALSE(of_kind(VXUI_Shape_Kind::Filled_Rect).empty());
    EXPECT_FALSE(hidden(h));
    EXPECT_TRUE(hidden(gh)) << "the closed dropdown's list";
    EXPECT_FALSE(type(h, "a"));
    EXPECT_FALSE(key(h, 41, 27));
    // The point (20, 30) lies in the box at 10, 20 of 300 by 32. Unlike keys and text, a press is
    // taken even without a folder.
    EXPECT_TRUE(mouse(h, VXUI_EventType::MouseDown, 20, 30));
    // The counts are the results over the indexed paths, both 0 before there is an index.
    EXPECT_EQ(describe(), "FuzzyFinder{q=\"\", results=0/0, dir=\"\"}");
}

TEST_F(Finder_Test, PropertiesTakeTheirVariantAndRefuseOthers) {
    struct Case {
        const char* name;
        VXUI_PropertyValue value;
        bool taken;
    };
    // All cases go to the same finder and their effects stay, so the accepted ones shape the
    // listing after open_on_root. Both camelCase and snake_case names are taken, but "BaseDir" is
    // not: case counts.
    const Case before_index[] = {
        {"maxResults", number(5), false},  // needs an index
        {"includeDirectories", boolean(true), true},
        {"include_files", boolean(false), true},
        {"maxDepth", number(-3), true},
        {"dropdownMaxRows", number(-5), true},
        {"font", str("Body"), false},
        {"baseDir", boolean(true), false},
        {"BaseDir", str("x"), false},
        {"unknown", boolean(true), false},
    };
    for (const Case& c : before_index) EXPECT_EQ(set(c.name, c.value), c.taken) << c.name;
    // A depth below 0 becomes 0, which sets no limit: the listing below still reaches src/app, two
    // levels down. The number of dropdown rows is raised to at least 1 instead.
    EXPECT_EQ(f()->max_depth, 0);
    EXPECT_EQ(f()->dropdown_max_rows, 1);
    // Settings made before baseDir apply at its rebuild: folders only.
    open_on_root();
    EXPECT_EQ(shown(), (std::vector<std::string>{"docs", "src", "src/app"}));
    // Goes straight into the spec of the existing index, which is why the same property was
    // refused while there was none.
    EXPECT_TRUE(set("max_results", number(1)));
    EXPECT_EQ(f()->finder->spec.max_results, 1);
    EXPECT_TRUE(set("include_files", boolean(true)));  // rebuilds: max_results back to 100
    EXPECT_EQ(f()->finder->spec.max_results, 100);
    EXPECT_TRUE(set("maxDepth", number(1)));
    // Depth 1 keeps only what lies directly in the folder, so src/app drops out. README.md comes
    // first because capitals sort before small letters.
    EXPECT_EQ(shown(), (std::vector<std::string>{"README.md", "docs", "src"}));
}

TEST_F(Finder_Test, TypingRanksTheBestMatchFirstAndEnterChoosesIt) {
    open_on_root();
    EXPECT_TRUE(hidden(gh)) << "dropdown mode hides the grid until it opens";
    EXPECT_EQ(shown().size(), 5u);  // every file, node_modules skipped
    EXPECT_TRUE(type(h, "main"));
    EXPECT_TRUE(f()->dropdown_open);
    EXPECT_FALSE(hidden(gh));
    const std::vector<std::string> got = shown();
    // "main" is found in main.cpp, in domain.c (do-main) and in maintenance.md (main-tenance).
    // Only the first place is checked, so the order of the other two is left open.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], "src/app/main.cpp");
    EXPECT_EQ(describe(), "FuzzyFinder{q=\"main\", results=3/5, dir=\"" + root.string() + "\"}");
    // No row was chosen by hand, so Enter takes the best match. The chosen path, relative to the
    // base folder, also replaces the query.
    EXPECT_TRUE(key(h, 40, 13));  // Enter
    EXPECT_EQ(picked.selected, (std::vector<std::string>{"src/app/main.cpp"}));
    EXPECT_EQ(f()->widget_state->query_buf, "src/app/main.cpp");
    EXPECT_FALSE(f()->dropdown_open);
    EXPECT_TRUE(hidden(gh));
}

TEST_F(Finder_Test, EnterWithoutResultsPassesTheTrimmedQuery) {
    open_on_root();
    // The spaces stay part of the query while typing; they are cut off only from what Enter hands
    // to on_select.
    type(h, "  zzz  ");
    EXPECT_EQ(grid_model_row_count(grid()), 0);
    EXPECT_EQ(grid()->parent.box_model.computed_rect.h, 30) << "an empty list keeps one row";
    key(h, 40, 13);
    EXPECT_EQ(picked.selected, (std::vector<std::string>{"zzz"}));
    key(h, 24, 117, VXUI_Mod_Ctrl);  // Ctrl+U
    EXPECT_EQ(f()->widget_state->query_buf, "");
    type(h, "   ");
    key(h, 40, 13);
    EXPECT_EQ(picked.selected.size(), 1u) << "a blank query only closes";
}

// Each step sets its own starting row, so the steps do not depend on one another.
TEST_F(Finder_Test, KeysMoveTheSelectionWithinTheResults) {
    open_on_root();
    type(h, "m");
    const int64_t n = grid_model_row_count(grid());
    // With at least three rows, n - 2 differs from row 0 and from the last row, so the Page Down
    // step really starts in between.
    ASSERT_GE(n, 3);
    struct Step {
        const char* label;
        // For the keys without a character the keycode is the scancode with bit 30 set: Up is
        // scancode 82, which is 0x52, so its keycode is 0x40000052.
        int32_t scancode, keycode;
        uint8_t mods;
        int64_t start, want;
    };
    // A start of -1 means that no row is selected. Moves stop at both ends instead of wrapping.
    // Page Up gets from row n - 1 to row 0 in one press, so a page here spans at least n - 1 rows.
    const Step steps[] = {
        {"Up on row 0 stays", 82, 0x40000052, 0, 0, 0},
        {"Down with none selected", 81, 0x40000051, 0, -1, 0},
        {"Ctrl+J is Down", 13, 106, VXUI_Mod_Ctrl, 0, 1},
        {"Down on the last row stays", 81, 0x40000051, 0, n - 1, n - 1},
        {"End", 77, 0x4000004D, 0, 0, n - 1},
        {"Home", 74, 0x4000004A, 0, n - 1, 0},
        {"Page Down near the end", 78, 0x4000004E, 0, n - 2, n - 1},
        {"Page Up", 75, 0x4000004B, 0, n - 1, 0},
    };
    for (const Step& s : steps) {
        grid()->hot.selected_row = int32_t(s.start);
        EXPECT_TRUE(key(h, s.scancode, s.keycode, s.mods)) << s.label;
        EXPECT_EQ(grid()->hot.selected_row, s.want) << s.label;
    }
    EXPECT_FALSE(key(h, 4, 97)) << "other keys are not handled";
    grid()->hot.selected_row = 1;
    // Read before Enter, which replaces the query and closes the list.
    const std::string second = shown()[1];
    key(h, 88, 0x40000058);  // keypad Enter
    EXPECT_EQ(picked.selected.back(), second);
}

TEST_F(Finder_Test, EscapeAndPickingInTheGrid) {
    open_on_root();
    type(h, "read");
    EXPECT_TRUE(key(h, 41, 27));
    // Escape reports a cancel and closes the list without a pick.
    EXPECT_EQ(picked.cancelled, 1);
    EXPECT_FALSE(f()->dropdown_open);
    type(h, "m");
    // The grid reports a pick through the hook, which calls the grid's
    // earlier callback too.
    grid()->on_selection_change("ff_results", 0, 0, grid()->selection_callback_userdata);
    // One call shows that the finder's hook sits in the grid's callback slot and passes the pick
    // on, rather than replacing the earlier callback.
    EXPECT_EQ(g_prev_calls, 1);
    EXPECT_EQ(picked.selected.back(), f()->widget_state->query_buf);
    EXPECT_FALSE(f()->dropdown_open);
}

TEST_F(Finder_Test, BackspaceRemovesAWholeCodePoint) {
    open_on_root();
    type(h, "m\xc3\xa9");
    EXPECT_EQ(shown(), (std::vector<std::string>{"src/app/m\xc3\xa9.txt"}));
    // The accented letter is two bytes, so one Backspace shortens the query from 3 bytes to 1.
    // Removing a single byte would leave half a character behind.
    key(h, 42, 8);
    EXPECT_EQ(f()->widget_state->query_buf, "m");
    EXPECT_EQ(f()->widget_state->cursor_pos, 1);
    // Invalid bytes typed in are replaced, never stored.
    type(h, std::string("\xff"));
    // The three bytes after "m" are U+FFFD, the Unicode replacement character, in UTF-8.
    EXPECT_EQ(f()->widget_state->query_buf, "m\xef\xbf\xbd");
}

// Ctrl+A selects the whole query: Backspace, Delete or typing then replace
// all of it, not one character; any other key drops the selection.
TEST_F(Finder_Test, CtrlASelectsTheQueryAndTheNextEditReplacesIt) {
    open_on_root();
    struct Case {
        const char* label;
        std::vector<std::pair<int32_t, int32_t>> keys_after;  // scancode, keycode, after Ctrl+A
        std::string typed_after, want;
    };
    // In the last case the arrow drops the selection, so Backspace takes one character and "main"
    // becomes "mai". In the others the whole query goes, and the typed "x" is all that is left.
    const Case cases[] = {
        {"Backspace", {{42, 8}}, "", ""},
        {"Delete", {{76, 127}}, "", ""},
        {"typing", {}, "x", "x"},
        {"an arrow first, then Backspace", {{81, 0x40000051}, {42, 8}}, "", "mai"},
    };
    for (const Case& c : cases) {
        // The cases share one finder, so the query left by the case before must be cleared first.
        key(h, 24, 117, VXUI_Mod_Ctrl);  // Ctrl+U
        type(h, "main");
        EXPECT_TRUE(key(h, 4, 97, VXUI_Mod_Ctrl)) << c.label;
        for (const auto& [scancode, keycode] : c.keys_after) key(h, scancode, keycode);
        if (!c.typed_after.empty()) type(h, c.typed_after);
        EXPECT_EQ(f()->widget_state->query_buf, c.want) << c.label;
        EXPECT_EQ(f()->widget_state->cursor_pos, int64_t(c.want.size())) << c.label;
    }
}

// A folder with nothing to list opens no list with an empty row that looks
// chosen; the input box says why while the query is empty.
TEST_F(Finder_Test, AnEmptyOrMissingFolderSaysSoAndShowsNoRow) {
    fs::create_directories(root / "empty");
    struct Case {
        std::string folder, note;
    };
    // One case for each way to have nothing to list: a folder without entries, a path that does
    // not exist, with the system's error text, and a path that is a file.
    const Case cases[] = {
        {(root / "empty").string(), (root / "empty").string() + " holds nothing to list"},
        {(root / "missing").string(), "No folder " + (root / "missing").string() + " (No such file or directory)"},
        {(root / "README.md").string(), (root / "README.md").string() + " is not a folder"},
    };
    fuzzy_finder_bind_result_grids_by_name(state);
    for (const Case& c : cases) {
        // The property is taken even when the folder cannot be used; the reason goes to
        // folder_note, not into the return value.
        ASSERT_TRUE(set("baseDir", str(c.folder))) << c.folder;
        EXPECT_EQ(f()->folder_note, c.note);
        EXPECT_TRUE(mouse(h, VXUI_EventType::MouseDown, 20, 30));
        type(h, "a");
        EXPECT_FALSE(f()->dropdown_open) << c.folder;
        EXPECT_TRUE(hidden(gh)) << c.folder;
        // The note is drawn only while the query is empty, so the typed "a" has to go before the
        // drawing is checked.
        key(h, 24, 117, VXUI_Mod_Ctrl);  // Ctrl+U: the query is empty again
        // Drops the shapes recorded so far, or a note drawn for an earlier case could be counted
        // for this one.
        vxui_recording_emitter_clear(&rec);
        draw(h, 800, 32);
        std::set<std::string> texts;
        for (const auto& t : of_kind(VXUI_Shape_Kind::Text)) texts.insert(t.text);
        EXPECT_TRUE(texts.count(c.note)) << c.folder;
    }
    // A folder with files lists them again and says nothing.
    ASSERT_TRUE(set("baseDir", str(root.string())));
    EXPECT_EQ(f()->folder_note, "");
    type(h, "m");
    EXPECT_TRUE(f()->dropdown_open);
}

TEST_F(Finder_Test, InlineModeKeepsTheGridAndGivesBackItsCallback) {
    open_on_root();
    EXPECT_TRUE(f()->selection_hook_installed);
    // Switching the dropdown off undoes what binding did: the grid shows again and gets its own
    // callback back.
    EXPECT_TRUE(set("dropdown", boolean(false)));
    EXPECT_FALSE(hidden(gh));
    EXPECT_EQ(grid()->on_selection_change, &previous_callback);
    EXPECT_FALSE(f()->selection_hook_installed);
    type(h, "main");
    // Typing still ranks the rows in inline mode; there is just no list to open.
    EXPECT_FALSE(f()->dropdown_open);
    EXPECT_EQ(shown().front(), "src/app/main.cpp");
}

TEST_F(Finder_Test, DestroyLeavesTheGridWithoutADanglingModel) {
    // Set before binding, so that the finder has a flag to save when the list opens and to restore
    // when it is destroyed.
    kind_set_flag(grid()->parent, Widget_Flag::Accepts_Focus, true);
    open_on_root();
    type(h, "main");
    EXPECT_TRUE(f()->dropdown_open);
    EXPECT_TRUE(f()->result_grid_focus_saved);
    EXPECT_FALSE(kind_has_flag(grid()->parent, Widget_Flag::Accepts_Focus)) << "typing stays in the finder";
    // The interface is a member of the finder's own record, so a grid that kept this pointer would
    // outlive what it points to.
    ASSERT_EQ(grid()->interface, &f()->grid_iface);
    // Called with the list still open, so destroy has to undo the open state as well: the focus
    // flag, the callback and the model. The handle still resolves afterwards, which lets the
    // checks below read the cleared fields.
    widget_type_info(K::FuzzyFinder)->destroy(pool(), pool_index(h));
    EXPECT_EQ(grid()->interface, nullptr);
    EXPECT_EQ(grid()->on_selection_change, &previous_callback);
    EXPECT_TRUE(kind_has_flag(grid()->parent, Widget_Flag::Accepts_Focus));
    EXPECT_EQ(f()->finder, nullptr);
    EXPECT_EQ(f()->widget_state, nullptr);
}

TEST_F(Finder_Test, AnInvalidFilterLeavesNoIndexUntilTheNextRebuild) {
    open_on_root();
    // The group is never closed, so this is no valid regular expression. The setter still returns
    // true: the value was taken, but the rebuild it started ends without an index.
    EXPECT_TRUE(set("pathFilterRegex", str("src/(")));
    EXPECT_EQ(f()->finder, nullptr);
    EXPECT_EQ(f()->grid_ctx, nullptr);
    EXPECT_EQ(grid_model_row_count(grid()), 0);
    EXPECT_TRUE(set("pathFilterRegex", str("\\.md$")));  // no index: stored only
    EXPECT_EQ(f()->finder, nullptr);
    // Setting baseDir builds the index again, now with the filter stored above.
    EXPECT_TRUE(set("baseDir", str(root.string())));
    EXPECT_EQ(shown(), (std::vector<std::string>{"README.md", "docs/maintenance.md"}));
}

TEST_F(Finder_Test, FolderPickerNavigatesFromHome) {
    const char* saved = std::getenv("HOME");
    // Copied, because the pointer from getenv may no longer be valid after setenv; later it is
    // only tested for null, to tell an unset HOME from an empty one.
    const std::string saved_home = saved ? saved : "";
    ::setenv("HOME", root.c_str(), 1);
    set("includeDirectories", boolean(true));
    set("includeFiles", boolean(false));
    open_on_root();
    struct Case {
        const char* text;
        std::string dir;
        int64_t depth;
        std::vector<std::string> rows;
    };
    // Text starting with "~" is split at its last slash: the part before it names the folder to
    // list, the rest is the query. "~/src/ap" lists src and searches for "ap". Home itself is
    // listed one level deep, a folder below it without a limit (0). When the named folder does not
    // exist, home stays the base and nothing matches. Leading spaces do not count.
    const Case cases[] = {
        {"~", root.string(), 1, {"docs", "src"}},
        {"~/src/ap", (root / "src").string(), 0, {"app"}},
        {"~/nothere/x", root.string(), 1, {}},
        {"  ~/do", root.string(), 1, {"docs"}},
    };
    for (const Case& c : cases) {
        key(h, 24, 117, VXUI_Mod_Ctrl);
        type(h, c.text);
        EXPECT_EQ(f()->base_dir, c.dir) << c.text;
        EXPECT_EQ(f()->max_depth, c.depth) << c.text;
        EXPECT_EQ(shown(), c.rows) << c.text;
    }
    if (saved) ::setenv("HOME", saved_home.c_str(), 1);
    else ::unsetenv("HOME");
}

TEST_F(Finder_Test, DrawsThePromptAndTheQueryAndHitsOnlyTheInputBox) {
    open_on_root();
    type(h, "abc");
    draw(h, 300, 32);
    std::vector<std::string> texts;
    for (const auto& s : of_kind(VXUI_Shape_Kind::Text)) texts.push_back(s.text);
    EXPECT_EQ(texts, (std::vector<std::string>{">", "abc"}));
    EXPECT_EQ(shapes_text(rec.declared), shapes_text(rec.written));
    const Widget_Type_Info* info = widget_type_info(K::FuzzyFinder);
    // The widget is made 100 high, but the input box stays 32 high, so only y from 20 to 51 is
    // hit. On the x axis the last pixel is 10 + 300 - 1 = 309. The points test both edges from
    // inside and from outside.
    base(h)->box_model.computed_rect = {10, 20, 300, 100};
    EXPECT_TRUE(info->hit_test(pool(), pool_index(h), 10, 20));
    EXPECT_TRUE(info->hit_test(pool(), pool_index(h), 309, 51));
    EXPECT_FALSE(info->hit_test(pool(), pool_index(h), 100, 52)) << "below the input box";
    EXPECT_FALSE(info->hit_test(pool(), pool_index(h), 310, 30));
}

TEST_F(Finder_Test, APressOnEmptySpaceClosesTheListAndTypingGoesOn) {
    open_on_root();
    // The events below go through the window state, which sends text to the focused widget, so the
    // finder needs the focus first.
    focus(h);
    ASSERT_EQ(state->focus_manager.focused_widget, h);
    vxui_handle_text_input(state, "m");
    ASSERT_TRUE(f()->dropdown_open);
    ASSERT_FALSE(hidden(gh));
    vxui_handle_mouse_down(state, 1, 1, 0, 700, 500, 700, 500);  // on no widget
    EXPECT_FALSE(f()->dropdown_open);
    EXPECT_TRUE(hidden(gh));
    EXPECT_EQ(state->focus_manager.focused_widget, h) << "the press moves no focus";
    // The list was never modal: typing still reaches the finder and opens it.
    vxui_handle_text_input(state, "ain");
    EXPECT_EQ(f()->widget_state->query_buf, "main");
    EXPECT_TRUE(f()->dropdown_open);
    EXPECT_FALSE(hidden(gh));
    EXPECT_EQ(shown().front(), "src/app/main.cpp");
    // Closed by a key, it is no longer told of presses.
    key(h, 41, 27);
    vxui_handle_mouse_down(state, 1, 1, 0, 700, 500, 700, 500);
    // The passive list is what gets told of presses elsewhere; closing by Escape must take the
    // finder out of it, just as closing by a press does.
    EXPECT_TRUE(state->widget_overlay_state.passive.empty());
}

// 150,000 files, half again as many as the index takes by default.
TEST_F(Finder_Test, TheIndexCapIsAPropertyAndTheListSaysWhatItLeftOut) {
    // Separate from root, so the fixture's own files do not change the counts. TearDown removes
    // only root, so the test removes this folder itself.
    const fs::path big = fs::temp_directory_path() / ("ff_widget_big_" + std::to_string(::getpid()));
    fs::remove_all(big);
    std::vector<std::string> generated;
    for (int d = 0; d < 150; ++d) {
        const std::string dir = "d" + std::to_string(d);
        fs::create_directories(big / dir);
        for (int i = 0; i < 1000; ++i) {
            generated.push_back(dir + "/f" + std::to_string(i) + ".txt");
            // The files stay empty, since the index lists names and not contents.
            const int fd = ::open((big / generated.back()).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0);
            ::close(fd);
        }
    }
    fuzzy_finder_bind_result_grids_by_name(state);
    ASSERT_TRUE(set("baseDir", str(big.string())));
    // Cells are read through the grid's model, because ff_grid_path_at_row gives an empty string
    // for the extra row and could not show its text.
    const Grid_Core* core = grid()->interface->core;
    void* ud = grid()->interface->userdata;
    const int64_t rows = grid_model_row_count(grid());
    // With an empty query the rows are not cut to max_results, so all 100,000 indexed paths are
    // listed plus one row. That row counts the rest: 150,000 - 100,000 = 50,000.
    ASSERT_EQ(rows, 100001) << "the default cap and the row that says so";
    EXPECT_EQ(core->get_cell_value(rows - 1, 0, ud).str, "\u2026 50000 more files not indexed");
    EXPECT_EQ(ff_grid_path_at_row(f()->grid_ctx, rows - 1), "") << "the row names no path";
    // The last generated path the index left out cannot be found...
    std::set<std::string> indexed(f()->finder->paths.begin(), f()->finder->paths.end());
    std::string missing;
    // Each hit overwrites the one before, so the last left-out path in the order of generation
    // remains.
    for (const std::string& p : generated)
        if (!indexed.count(p)) missing = p;
    ASSERT_FALSE(missing.empty());
    type(h, missing);
    // The extra row is there for any query, so shown() is not empty and front() is valid even when
    // no path matches.
    EXPECT_NE(shown().front(), missing);
    EXPECT_EQ(core->get_cell_value(grid_model_row_count(grid()) - 1, 0, ud).str,
              "\u2026 50000 more files not indexed");
    // ...until the cap is raised; then nothing is left out.
    ASSERT_TRUE(set("maxFiles", number(200000)));
    EXPECT_EQ(f()->finder->paths.size(), 150000u);
    // The rebuild keeps the typed query and ranks again, so the path is found without more typing.
    EXPECT_EQ(shown().front(), missing);
    EXPECT_TRUE(f()->grid_ctx->not_indexed_row.empty());
    EXPECT_TRUE(set("max_files", number(-1))) << "below 1: the default";
    EXPECT_EQ(f()->finder->paths.size(), 100000u);
    EXPECT_FALSE(set("maxFiles", str("many")));
    fs::remove_all(big);
}

}  // namespace
