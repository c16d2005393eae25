/*
 * Ignores set-up and re-rooting for both finders, and reports an empty base folder for either one.
 */
#include "file_picker_finder_placeholder.h"

void file_picker_setup_directory_finder(File_Picker*, std::string_view) {}
void file_picker_setup_file_finder(File_Picker*) {}
std::string_view file_picker_finder_base_dir(VXUI_FuzzyFinder*) { return {}; }
void file_picker_finder_set_base_dir(VXUI_FuzzyFinder*, std::string_view) {}
