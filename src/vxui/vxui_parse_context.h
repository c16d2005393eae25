// The state of one markup load: handed to the generated parser and from there
// to every markup callback; created for one load and destroyed when it ends.
// Errors are recorded here with their line and column and printed once, by
// the load that owns the context.
#pragma once

#include "vxui_state.h"

#include <string>
#include <string_view>
#include <vector>

// How many errors a load keeps with their position and message; the rest
// are only counted.
constexpr int64_t vxui_parse_errors_kept = 100;

struct VXUI_Parse_Error {
    int64_t line;    // from 1
    int64_t column;  // from 1, in bytes
    std::string message;
};

struct Multi_Window_Entry {
    std::string name;
    VXUI_State* state;
};

// Each top-level Window of a document is a UI state of its own: a document
// may open at most this many, the next one is a parse error at its line.
inline constexpr size_t VXUI_MAX_TOP_LEVEL_WINDOWS = 256;

// Owned by the loader; the context only points to it.
struct Multi_Window_Result {
    std::vector<Multi_Window_Entry> windows;  // in document order
    std::string main_name;
    std::vector<std::string> notes;  // the context's notes, for the caller to print
};

// The names of one state's widgets (its widget_names) as a hash set, for
// the duplicate check: open addressing over 64-bit slots, each the name's
// hash and its position in widget_names (0 = free), so probing stays in one
// compact array and a name is read only when the hashes match. Same answers
// as comparing with every entry of widget_names.
struct VXUI_Name_Set {
    std::vector<uint64_t> slots;
    size_t count = 0;
};

bool vxui_name_set_contains(const VXUI_Name_Set* set, const std::vector<std::string_view>& names,
                            std::string_view name);
// Adds names[index].
void vxui_name_set_insert(VXUI_Name_Set* set, const std::vector<std::string_view>& names, size_t index);
// Empties the set, with room for about `expected` names.
void vxui_name_set_reset(VXUI_Name_Set* set, size_t expected);

struct VXUI_Parse_Context {
    VXUI_State* state = nullptr;
    // Open widget declarations, outermost first. A declaration whose opening
    // failed is held as -1, so its members and its closing brace stay with it
    // instead of reaching the enclosing widget.
    std::vector<VXUI_HandleId> widget_stack;
    VXUI_HandleId current_handle = -1;
    VXUI_WidgetKind current_kind = VXUI_WidgetKind::Button;
    VXUI_UIIndex current_pool_index = -1;
    bool in_block = false;
    std::string_view block_name;
    // Every error is counted; only the first vxui_parse_errors_kept are
    // held, so hostile input cannot grow memory or output without bound.
    int64_t error_count = 0;
    std::vector<VXUI_Parse_Error> errors;
    // Values the document loses without failing, one line each ("Markup
    // line 3: ..."): printed once by whoever shows the document.
    std::vector<std::string> notes;
    std::string_view source;
    bool multi_window = false;
    Multi_Window_Result* window_list = nullptr;
    std::string current_window_name;
    VXUI_State* first_state = nullptr;
    int64_t version = 0;
    // Where copies of matched text go: the current state's string storage.
    VXUI_String_Arena* string_arena = nullptr;
    bool strings_owned = false;

    // The names of `state`'s widgets as a set, for the duplicate check.
    VXUI_Name_Set name_set;
    VXUI_State* name_set_state = nullptr;
    // Last offset turned into a line and column: callbacks arrive in
    // document order, so the next lookup usually continues from here.
    int64_t position_offset = 0, position_line = 1, position_column = 1;
};

// Context for one existing state; its strings go to that state's storage.
VXUI_Parse_Context* vxui_parse_context_create(VXUI_State* state, std::string_view source);
// Context for a document that may hold several top-level windows: starts
// with a new state of its own; each top-level Window then gets a fresh state,
// collected in `windows`.
VXUI_Parse_Context* vxui_parse_context_create_multi_window(std::string_view source, Multi_Window_Result* windows);
// Frees the context and its errors; never the states or the window list.
void vxui_parse_context_destroy(VXUI_Parse_Context* ctx);

// `size` bytes aligned to 16 from the context's string storage; nullptr
// without a context or when out of memory.
void* vxui_parser_arena_alloc(VXUI_Parse_Context* ctx, size_t size);
// `text` itself when the context's strings already live in the state's
// storage, else a copy there.
std::string_view ctx_store_string(VXUI_Parse_Context* ctx, std::string_view text);

// Counts one error and records it while fewer than vxui_parse_errors_kept
// are held. `message` is data, never a format.
void vxui_cb_add_error(VXUI_Parse_Context* ctx, int64_t line, int64_t column, std::string_view message);
// Records `message` ("syntax error" when empty) at the line and column of
// byte `offset`; nothing without a context.
void vxui_cb_syntax_error(VXUI_Parse_Context* ctx, int64_t offset, std::string_view message);

struct VXUI_Source_Position {
    int64_t line, column;
};
// Line and column (from 1, columns in bytes) of byte `offset` of the source;
// offsets past the end give the place just after the last byte.
VXUI_Source_Position vxui_parse_context_position(VXUI_Parse_Context* ctx, int64_t offset);

// Prints every recorded error on standard error as
// "Parse error at <line>:<column>: <message>", then, when more were counted
// than kept, "... and <n> more errors"; or a single line saying that the
// parse failed without a recorded error.
void vxui_parse_context_print_errors(const VXUI_Parse_Context* ctx);
