/*
 * Configures the picker's two finders, one listing only folders and the other only files, and
 * connects each to its result grid. A confirmed text and a double-clicked row end in the same
 * select callback, with that finder's context as user data. The contexts are members of the picker
 * and are stored by address, so the picker must not move or die while finders or grids can still
 * call back.
 */
#include "file_picker_finders.h"

#include "arrow_zsc.h"
#include "ff_grid_model.h"
#include "file_picker.h"
#include "fuzzy_finder.h"
#include "vxui_grid_record.h"
#include "vxui_label_text.h"
#include "vxui_state.h"

#include <string>

namespace {

// Makes the Grid `grid_name`, when the document has one, the finder's result
// list, with the picker's double-click handler.
void bind_results(File_Picker* picker, VXUI_FuzzyFinder* finder, const char* grid_name,
                  void (*on_double_click)(std::string_view, int64_t, int64_t, void*), File_Picker_Context* context) {
    const VXUI_UIIndex index = vxui_find_widget_by_name(picker->ui, grid_name, VXUI_WidgetKind::Grid);
    // Without such a grid the finder keeps its settings and callbacks but gets no double-click.
    // The cast below relies on the lookup having asked for the Grid kind.
    if (index < 0) return;
    auto* grid = reinterpret_cast<VXUI_Grid*>(vxui_tree_get_widget_base(picker->ui, index));
    fuzzy_finder_bind_result_grid(picker->ui, finder, grid);
    grid->last_column_fills_space = true;
    grid->on_double_click = on_double_click;
    grid->double_click_userdata = context;
}

}  // namespace

void file_picker_setup_directory_finder(File_Picker* picker, std::string_view home) {
    VXUI_FuzzyFinder* f = picker->directory_finder;
    bind_results(picker, f, "directory_results", on_directory_double_click, &picker->directory_context);
    fuzzy_finder_set_include_files(f, false);
    fuzzy_finder_set_include_directories(f, true);
    fuzzy_finder_set_max_depth(f, 1);
    fuzzy_finder_set_path_filter_regex(f, "");
    // Set after the kinds, depth and filter, because rooting the finder rebuilds its list and
    // those settings decide what goes into it.
    fuzzy_finder_set_base_dir(f, home);
    f->on_select = on_directory_select;
    f->on_cancel = file_picker_on_cancel;
    f->callback_userdata = &picker->directory_context;
}

void file_picker_setup_file_finder(File_Picker* picker) {
    VXUI_FuzzyFinder* f = picker->file_finder;
    bind_results(picker, f, "file_results", on_file_double_click, &picker->file_context);
    fuzzy_finder_set_include_directories(f, false);
    fuzzy_finder_set_include_files(f, true);
    fuzzy_finder_set_path_filter_regex(f, picker->file_pattern);
    // Lists nothing until a folder is chosen in the directory finder.
    fuzzy_finder_set_base_dir(f, "");
    f->on_select = on_file_select;
    f->on_cancel = file_picker_on_cancel;
    f->callback_userdata = &picker->file_context;
}

std::string_view file_picker_finder_base_dir(VXUI_FuzzyFinder* finder) { return finder->base_dir; }

void file_picker_finder_set_base_dir(VXUI_FuzzyFinder* finder, std::string_view path) {
    fuzzy_finder_set_base_dir(finder, path);
}

std::string_view file_picker_selected_result_path(VXUI_FuzzyFinder* finder) {
    if (finder == nullptr || finder->result_grid == nullptr || finder->grid_ctx == nullptr) return {};
    const int64_t selected = finder->result_grid->hot.selected_row;
    if (selected < 0) return {};
    const FF_Grid_Context* ctx = finder->grid_ctx;
    int64_t row = selected;
    // The selection counts rows as displayed. With a zsc, displayed row 0 may be physical row 7,
    // so path_data[7] is the answer; without one the number is used as it is. The range check
    // comes after the mapping because it is the mapped row that indexes path_data.
    if (ctx->zsc != nullptr && !arrow_zsc_physical_row(ctx->zsc, selected, &row)) return {};
    if (row < 0 || row >= ctx->row_count || ctx->path_data == nullptr) return {};
    return ctx->path_data[row];
}

void on_directory_double_click(std::string_view, int64_t, int64_t, void* context) {
    auto* c = static_cast<File_Picker_Context*>(context);
    if (c == nullptr) return;
    // The row arguments are ignored in favour of the grid's selection. The path is copied because
    // the returned view refers to the finder's own results, which the select callback may cause to
    // be rebuilt.
    const std::string path(file_picker_selected_result_path(c->finder));
    if (!path.empty()) on_directory_select(path, context);
}

void on_file_double_click(std::string_view, int64_t, int64_t, void* context) {
    auto* c = static_cast<File_Picker_Context*>(context);
    if (c == nullptr) return;
    const std::string path(file_picker_selected_result_path(c->finder));
    if (!path.empty()) on_file_select(path, context);
}
