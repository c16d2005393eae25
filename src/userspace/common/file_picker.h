// The file picker shared by the document viewers: a column of two fuzzy
// finders. The directory finder lists the folders below the home folder;
// choosing one roots the file finder there, and choosing a file in the file
// finder hands its path to the program.
//
// The program puts the picker's markup into its own (replacing the comment
// FILE_PICKER_PLACEHOLDER) and calls file_picker_init from its post-init
// callback.
#pragma once

#include <string>
#include <string_view>

struct VXUI_State;
struct VXUI_FuzzyFinder;
struct File_Picker;

using File_Picker_Chosen_Proc = void (*)(std::string_view path, void* user_data);

// User data of one finder's callbacks (and of its result grid's).
struct File_Picker_Context {
    VXUI_FuzzyFinder* finder = nullptr;
    File_Picker* picker = nullptr;
};

struct File_Picker {
    VXUI_State* ui = nullptr;
    VXUI_FuzzyFinder* directory_finder = nullptr;
    VXUI_FuzzyFinder* file_finder = nullptr;
    File_Picker_Chosen_Proc on_file_chosen = nullptr;
    void* user_data = nullptr;
    std::string file_pattern;
    File_Picker_Context directory_context;
    File_Picker_Context file_context;
};

extern const std::string_view file_picker_placeholder;
extern const std::string_view file_picker_fragment;

// The markup with the first placeholder comment replaced by the picker's
// fragment; unchanged without one.
std::string file_picker_assemble_markup(std::string_view markup);

// The column is kept at least as wide as the file finder's label, so the
// label shows whole however narrow the column's share of the window is; run
// again when the label's font changes (a density switch).
void file_picker_fit_label(VXUI_State* ui);

void file_picker_init(File_Picker* picker, VXUI_State* ui, File_Picker_Chosen_Proc on_file_chosen, void* user_data,
                      std::string_view file_pattern, std::string_view label_text);

// A finder's text as a path: "~" and "~/rest" below HOME (when set and not
// empty), absolute texts as they are, others below the finder's base folder
// when it has one. Joined paths are cleaned lexically. Empty for empty text.
std::string resolve_finder_path(VXUI_FuzzyFinder* finder, std::string_view text);
// The same over an explicit base folder (what the finder's base folder is).
std::string resolve_path_below(std::string_view base_dir, std::string_view text);

// A directory typed or picked in the directory finder: the resolved path when
// it is a directory, else a bare name below home when that is one, else the
// text made absolute against the working folder. False when nothing is
// found; callers check that the path is a directory.
bool resolve_directory_input_path(VXUI_FuzzyFinder* finder, std::string_view text, std::string* out);
bool resolve_directory_below(std::string_view base_dir, std::string_view text, std::string* out);

// Lexical clean-up of a path: repeated separators, "." and ".." removed.
std::string file_picker_clean_path(std::string_view path);

// Finder callbacks (user data: the finder's File_Picker_Context).
void on_directory_select(std::string_view text, void* context);
void on_file_select(std::string_view text, void* context);
void file_picker_on_cancel(void* context);
