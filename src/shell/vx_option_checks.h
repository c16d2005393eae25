// What the programs say about the command line they were given: option
// values they do not know (start-up goes on with the default) and files
// named on it that cannot be read. vx and the program frame share them so
// that every program words them alike.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class Checked_Option { Theme, Theme_Variant, Font_Scheme };

// An option value that was given but selects nothing.
struct Unknown_Option_Value {
    Checked_Option option;
    std::string value;
};

// True when `value` names something the option knows: a built-in theme
// (with its aliases), a density variant, or a font set.
bool option_value_known(Checked_Option option, std::string_view value);

// Records `value` in `out` when it is not empty and the option does not
// know it.
void option_value_check(Checked_Option option, std::string_view value, std::vector<Unknown_Option_Value>* out);

// One line for standard error: the program, the option, the value, what is
// used instead and the values the option knows.
std::string unknown_option_value_message(std::string_view program, const Unknown_Option_Value& unknown);

// Prints every recorded value's line to standard error.
void report_unknown_option_values(std::string_view program, const std::vector<Unknown_Option_Value>& unknown);

// True when `path` is a file that can be opened for reading; otherwise
// `reason` says why not ("No such file or directory", "is a folder").
bool file_can_be_read(const std::string& path, std::string* reason);

// The program's name for its messages: the last part of argv[0].
std::string_view program_name_of(const char* argv0, std::string_view fallback);
