// Loading markup: a text into an existing state, a document of one or more
// windows into states of their own, and the built-in markup.
#pragma once

#include "vxui_parse_context.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Replaces the state's widgets with those of `text`. True when the text
// parsed with no error recorded; otherwise every error is printed on
// standard error ("Parse error at <line>:<column>: <message>") and the
// widgets made before or despite the errors stay. The notes of a document
// that loaded (a value it loses, such as a quoted setting) go to standard
// error too.
bool vxui_parse_markup(std::string_view text, VXUI_State* state);

// Parses a document whose top-level Windows each get a state of their own,
// collected in `out` in document order (the caller destroys them). A document
// without a top-level Window yields one entry with an empty name holding its
// widgets. On failure the errors are printed as by vxui_parse_markup, no
// state is kept and `out` is left empty. On success the notes are left in
// `out` for the caller to print: a caller that parses the text again prints
// them then.
bool vxui_parse_markup_windows(std::string_view text, Multi_Window_Result* out);
// One line per note on standard error.
void vxui_markup_print_notes(const std::vector<std::string>& notes);

// Reads a whole markup file into memory (never mapped: a file cut short by
// another process while it is parsed must not take the program down). Only
// a regular file of at most VXUI_MAX_MARKUP_FILE_BYTES is read; false with a
// message in `error` otherwise.
inline constexpr uint64_t VXUI_MAX_MARKUP_FILE_BYTES = uint64_t(1) << 30;
bool vxui_markup_read_file(const char* path, std::string* out, std::string* error);

// The markup shown when no file is given: one Window, parsed into `state`.
// Registers empty click handlers for its demo buttons. On failure prints
// "Failed to parse embedded VXUI content" on standard error and returns false.
bool vxui_load_embedded_markup(VXUI_State* state);
// The change procedure the built-in markup gives its TextInput "input1": it
// does nothing.
void embedded_input1_change_noop(std::string_view text, void* userdata);

// The click handler of the built-in markup's "secondary_button": it does
// nothing, so the click changes nothing beyond the button's own look.
void embedded_secondary_button_noop(std::string_view button_name, void* userdata);

extern const std::string_view vxui_builtin_markup;
