// The file picker's two finders: their settings, callbacks and result grids,
// and the double-click on a result row.
#pragma once

#include <cstdint>
#include <string_view>

struct File_Picker;
struct VXUI_FuzzyFinder;

// Set-up of one finder (include files or folders, depth, path filter, base
// folder, result grid, callbacks).
void file_picker_setup_directory_finder(File_Picker* picker, std::string_view home);
void file_picker_setup_file_finder(File_Picker* picker);
// The finder's base folder; empty when it has none.
std::string_view file_picker_finder_base_dir(VXUI_FuzzyFinder* finder);
// Roots the finder at `path` (rebuilding its list).
void file_picker_finder_set_base_dir(VXUI_FuzzyFinder* finder, std::string_view path);

// Grid double-click handlers (user data: the finder's File_Picker_Context):
// the selected row's path, as if it had been confirmed in the finder.
void on_directory_double_click(std::string_view grid_name, int64_t row, int64_t column, void* context);
void on_file_double_click(std::string_view grid_name, int64_t row, int64_t column, void* context);
// The path of the result grid's selected row in the finder's result model;
// empty when no valid row is selected.
std::string_view file_picker_selected_result_path(VXUI_FuzzyFinder* finder);
