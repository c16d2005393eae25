// The file picker: its markup inside a program's, its set-up on the widgets
// it finds, and how typed texts become paths.
#include "ff_grid_model.h"
#include "file_picker.h"
#include "fuzzy_finder.h"
#include "vxui_grid_record.h"
#include "widget_kinds_all.h"
#include "vxui_label_text.h"
#include "vxui_markup_load.h"
#include "vxui_pool.h"
#include "vxui_records.h"
#include "vxui_state.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char* kProgramMarkup = R"(widget main: Window {
  widget root: VBox {
    widget content_row: HBox {
      /* FILE_PICKER_PLACEHOLDER */
      widget viewer_area: VBox { flex: 1 }
    }
  }
})";

// A private HOME with a few folders, restored afterwards.
class Home_Test : public ::testing::Test {
protected:
    void SetUp() override {
        widget_kinds_register_all();  // the finders free their lists on destroy
        char tmpl[] = "/tmp/file_picker_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        home = tmpl;
        ASSERT_EQ(::mkdir((home + "/docs").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir((home + "/docs/inner").c_str(), 0700), 0);
        if (const char* h = std::getenv("HOME")) saved_home = h, had_home = true;
        ::setenv("HOME", home.c_str(), 1);
    }
    void TearDown() override {
        if (had_home)
            ::setenv("HOME", saved_home.c_str(), 1);
        else
            ::unsetenv("HOME");
        std::system(("rm -rf '" + home + "'").c_str());
    }
    std::string home, saved_home;
    bool had_home = false;
};

}  // namespace

TEST(FilePickerMarkup, FragmentTakesThePlaceholdersPlace) {
    const std::string markup = file_picker_assemble_markup(kProgramMarkup);
    EXPECT_EQ(markup.find("FILE_PICKER_PLACEHOLDER"), std::string::npos);
    VXUI_State* ui = vxui_init();
    ASSERT_TRUE(vxui_parse_markup(markup, ui));
    const std::pair<const char*, VXUI_WidgetKind> expected[] = {
        {"finder_column", VXUI_WidgetKind::VBox},     {"dir_finder_label", VXUI_WidgetKind::Label},
        {"directory_finder", VXUI_WidgetKind::FuzzyFinder}, {"directory_results", VXUI_WidgetKind::Grid},
        {"file_finder_label", VXUI_WidgetKind::Label}, {"file_finder", VXUI_WidgetKind::FuzzyFinder},
        {"file_results", VXUI_WidgetKind::Grid},      {"content_gap", VXUI_WidgetKind::Spacer},
    };
    for (const auto& [name, kind] : expected) EXPECT_GE(vxui_find_widget_by_name(ui, name, kind), 0) << name;
    // The picker sits in the program's row, before the program's own area.
    const VXUI_UIIndex row = vxui_find_widget_by_name(ui, "content_row");
    const auto& children = vxui_tree_get_handle_ptr(&ui->widgets, row)->child_indices;
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[0], vxui_find_widget_by_name(ui, "finder_column"));
    EXPECT_EQ(children[2], vxui_find_widget_by_name(ui, "viewer_area"));
    vxui_destroy(ui);

    EXPECT_EQ(file_picker_assemble_markup("widget a: Label { }"), "widget a: Label { }");
    const std::string twice = file_picker_assemble_markup("/* FILE_PICKER_PLACEHOLDER */ /* FILE_PICKER_PLACEHOLDER */");
    EXPECT_EQ(twice.find("/* FILE_PICKER_PLACEHOLDER */"), twice.size() - 29);  // only the first is replaced
}

TEST_F(Home_Test, InitSetsTheLabelAndReportsMissingFinders) {
    VXUI_State* ui = vxui_init();
    ASSERT_TRUE(vxui_parse_markup(file_picker_assemble_markup(kProgramMarkup), ui));
    File_Picker picker;
    testing::internal::CaptureStderr();
    file_picker_init(&picker, ui, nullptr, nullptr, R"(\.(pdf|PDF)$)", "PDF File Finder (.pdf)");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const VXUI_UIIndex label = vxui_find_widget_by_name(ui, "file_finder_label", VXUI_WidgetKind::Label);
    EXPECT_EQ(vxui_pool_get_label_ptr(&ui->widgets.pool, vxui_tree_get_handle_ptr(&ui->widgets, label)->concrete_object_index)->text,
              "PDF File Finder (.pdf)");
    EXPECT_NE(picker.directory_finder, nullptr);
    EXPECT_NE(picker.file_finder, nullptr);
    EXPECT_EQ(picker.file_context.picker, &picker);
    EXPECT_EQ(picker.file_pattern, R"(\.(pdf|PDF)$)");
    vxui_destroy(ui);

    // Without the finders (one missing, one of another kind): both messages,
    // and the picker works with what it found.
    ui = vxui_init();
    ASSERT_TRUE(vxui_parse_markup("widget main: Window { widget file_finder: Label { } }", ui));
    File_Picker bare;
    testing::internal::CaptureStderr();
    file_picker_init(&bare, ui, nullptr, nullptr, "", "x");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "file_picker: could not find directory_finder widget\n"
              "file_picker: file_finder widget is not a FuzzyFinder\n");
    EXPECT_EQ(bare.directory_finder, nullptr);
    EXPECT_EQ(bare.file_finder, nullptr);
    on_file_select("a.pdf", &bare.file_context);  // nothing to call, nothing breaks
    vxui_destroy(ui);
}

TEST_F(Home_Test, FinderTextsBecomePaths) {
    struct Case {
        const char* base;
        const char* text;
        std::string expected;
    };
    const Case cases[] = {
        {"", "", ""},
        {"", "~", home},
        {"", "~/docs/../docs/./inner", home + "/docs/inner"},
        {"", "~\\docs", home + "/docs"},
        {"/base", "~other", "/base/~other"},  // only "~" and "~/" name the home folder
        {"/base", "/abs//x", "/abs//x"},      // absolute texts as typed
        {"/base", "sub/../file.pdf", "/base/file.pdf"},
        {"", "relative.pdf", "relative.pdf"},
    };
    for (const Case& c : cases) EXPECT_EQ(resolve_path_below(c.base, c.text), c.expected) << c.base << " " << c.text;
    ::unsetenv("HOME");
    EXPECT_EQ(resolve_path_below("", "~"), "~");
    EXPECT_EQ(resolve_path_below("/b", "~/x"), "/b/~/x");
}

TEST_F(Home_Test, DirectoryInputs) {
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir((home + "/docs").c_str()), 0);
    // The directory finder's base folder is home; the working folder is
    // home/docs.
    struct Case {
        std::string base;
        std::string text;
        bool found;
        std::string expected;
    };
    const Case cases[] = {
        {home, "", false, ""},
        {home, "   ", false, ""},
        {home, "docs", true, home + "/docs"},
        {"", " docs ", true, home + "/docs"},             // a bare name below home, trimmed
        {home, "~/docs/inner", true, home + "/docs/inner"},
        {home, "./inner", true, home + "/docs/inner"},    // against the working folder
        {home, "nosuch", true, "nosuch"},                 // no such folder: the text, for the caller to check
        {"/elsewhere", home + "/docs", true, home + "/docs"},
    };
    for (const Case& c : cases) {
        std::string out = "stale";
        EXPECT_EQ(resolve_directory_below(c.base, c.text, &out), c.found) << c.text;
        EXPECT_EQ(out, c.expected) << c.text;
    }
    ASSERT_EQ(::chdir(cwd), 0);
}

TEST_F(Home_Test, ChosenFileReachesTheProgram) {
    VXUI_State* ui = vxui_init();
    ASSERT_TRUE(vxui_parse_markup(file_picker_assemble_markup(kProgramMarkup), ui));
    File_Picker picker;
    static std::string chosen;
    static void* chosen_data;
    int token = 0;
    file_picker_init(
        &picker, ui, [](std::string_view path, void* data) { chosen = path, chosen_data = data; }, &token, "", "");
    on_file_select("~/docs/a.pdf", &picker.file_context);
    EXPECT_EQ(chosen, home + "/docs/a.pdf");
    EXPECT_EQ(chosen_data, &token);
    vxui_destroy(ui);
}

// The finders as the picker sets them up: the directory finder lists the
// folders below home; choosing one roots the file finder there, which lists
// only the files matching the pattern; a double-click on a result row
// chooses that row's path, and a row past the results does nothing.
TEST_F(Home_Test, FindersListFoldersThenMatchingFiles) {
    for (const char* file : {"/docs/a.pdf", "/docs/notes.txt", "/docs/inner/b.PDF"})
        ASSERT_EQ(std::system(("touch '" + home + file + "'").c_str()), 0);
    VXUI_State* ui = vxui_init();
    ASSERT_TRUE(vxui_parse_markup(file_picker_assemble_markup(kProgramMarkup), ui));
    File_Picker picker;
    static std::string chosen;
    chosen.clear();
    file_picker_init(
        &picker, ui, [](std::string_view path, void*) { chosen = path; }, nullptr, R"(\.(pdf|PDF)$)", "PDF");
    ASSERT_NE(picker.directory_finder, nullptr);
    ASSERT_NE(picker.file_finder, nullptr);

    VXUI_FuzzyFinder* dirs = picker.directory_finder;
    EXPECT_EQ(dirs->base_dir, home);
    EXPECT_TRUE(dirs->include_directories);
    EXPECT_FALSE(dirs->include_files);
    EXPECT_EQ(dirs->max_depth, 1);
    ASSERT_NE(dirs->result_grid, nullptr);
    EXPECT_TRUE(dirs->result_grid->last_column_fills_space);
    ASSERT_NE(dirs->grid_ctx, nullptr);
    ASSERT_EQ(dirs->grid_ctx->row_count, 1);
    EXPECT_EQ(dirs->grid_ctx->path_data[0], "docs");

    VXUI_FuzzyFinder* files = picker.file_finder;
    EXPECT_TRUE(files->base_dir.empty());  // nothing listed before a folder is chosen
    EXPECT_EQ(files->grid_ctx, nullptr);

    // A double-click on the directory row roots the file finder at it.
    dirs->result_grid->hot.selected_row = 0;
    dirs->result_grid->on_double_click("directory_results", 0, 0, dirs->result_grid->double_click_userdata);
    EXPECT_EQ(files->base_dir, home + "/docs");
    ASSERT_NE(files->grid_ctx, nullptr);
    std::vector<std::string> listed;
    for (int64_t i = 0; i < files->grid_ctx->row_count; i++) listed.emplace_back(files->grid_ctx->path_data[i]);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"a.pdf", "inner/b.PDF"}));

    VXUI_Grid* results = files->result_grid;
    ASSERT_NE(results, nullptr);
    results->hot.selected_row = 5;  // past the results
    results->on_double_click("file_results", 5, 0, results->double_click_userdata);
    EXPECT_EQ(chosen, "");
    results->hot.selected_row = 0;
    results->on_double_click("file_results", 0, 0, results->double_click_userdata);
    EXPECT_TRUE(chosen == home + "/docs/a.pdf" || chosen == home + "/docs/inner/b.PDF") << chosen;

    // A typed folder name below home does the same as the double-click.
    on_directory_select("docs/inner", &picker.directory_context);
    EXPECT_EQ(files->base_dir, home + "/docs/inner");
    vxui_destroy(ui);
}
