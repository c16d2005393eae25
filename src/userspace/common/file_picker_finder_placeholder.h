// PLACEHOLDER for what the file picker needs of the fuzzy finder widget: its
// settings, its callbacks, its base folder, and the double-click on its
// result grid. The fuzzy finder's own library replaces this file; until then
// the finders are found by name but stay unconfigured and list nothing.
#pragma once

#include <string_view>

struct File_Picker;
struct VXUI_FuzzyFinder;

// Steps of the set-up that configure one finder (include files or folders,
// depth, path filter, base folder, result grid, callbacks).
void file_picker_setup_directory_finder(File_Picker* picker, std::string_view home);
void file_picker_setup_file_finder(File_Picker* picker);
// The finder's base folder; empty when it has none.
std::string_view file_picker_finder_base_dir(VXUI_FuzzyFinder* finder);
// Roots the finder at `path` (rebuilding its list).
void file_picker_finder_set_base_dir(VXUI_FuzzyFinder* finder, std::string_view path);
