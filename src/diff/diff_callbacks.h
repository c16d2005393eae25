// The generated diff parser and the callbacks its actions call to fill a
// Diff_Document. Only diff_parse_unified drives them.
#pragma once

#include <cstdint>
#include <string_view>

#include "diff_document.h"

// The parser's user value for one call of diff_parse_unified.
struct Diff_Parse_Context {
    Diff_Document* doc = nullptr;
    int64_t current_hunk = -1;  // index into doc->hunks, -1 for none
    int64_t current_file = -1;  // index into doc->files, -1 for none
    int64_t old_line = 0;
    int64_t new_line = 0;
    std::string_view text;  // the input, for error positions
    // The current git entry's "diff --git " line could not be split for
    // sure; its "---"/"+++" or rename lines give the paths instead.
    bool git_paths_unsure = false;
    // That line's text after "diff --git " (the document's copy), which
    // the entry's other lines are matched against.
    std::string_view git_line;
};

// Texts of 1 GiB or more are refused: positions inside the parser are 32-bit.
constexpr int64_t DIFF_MAX_TEXT_BYTES = int64_t(1) << 30;

// Matches the whole text; on success runs every recorded action in text
// order and returns 1, on failure calls diff_cb_syntax_error exactly once
// and returns 0. error_offset may be null. Not re-entrant from a callback.
int diff_grammar_parse(const char* text, int64_t length, Diff_Parse_Context* user, int64_t* error_offset);

// The same, matching the text where it lies: buffer must be writable and
// hold capacity bytes, at least 1024 more than length. It saves copying the
// text into the parser's own buffer; line texts handed to the callbacks
// are views into buffer. action_hint, when known, is about how many actions
// the text will record.
int diff_grammar_parse_in_place(char* buffer, int64_t length, int64_t capacity, Diff_Parse_Context* user,
                                int64_t* error_offset, int64_t action_hint = 0);

// A null context makes every callback do nothing. Texts are valid only for
// the duration of the call.
void diff_cb_begin_document(Diff_Parse_Context* ctx);
void diff_cb_end_document(Diff_Parse_Context* ctx);
void diff_cb_git_header(Diff_Parse_Context* ctx, std::string_view a_path, std::string_view b_path);
// The text after "diff --git ": split into the two paths, then as
// diff_cb_git_header.
void diff_cb_git_header_line(Diff_Parse_Context* ctx, std::string_view line);
void diff_cb_git_entry_end(Diff_Parse_Context* ctx);
void diff_cb_index_line(Diff_Parse_Context* ctx, std::string_view old_hash, std::string_view new_hash);
void diff_cb_file_mode(Diff_Parse_Context* ctx, std::string_view kind, std::string_view mode);
void diff_cb_rename_copy(Diff_Parse_Context* ctx, std::string_view kind, std::string_view path);
void diff_cb_binary(Diff_Parse_Context* ctx);
void diff_cb_file_header(Diff_Parse_Context* ctx, std::string_view old_path, std::string_view new_path);
void diff_cb_begin_hunk(Diff_Parse_Context* ctx, int32_t old_start, int32_t old_count, int32_t new_start,
                        int32_t new_count, std::string_view func_context, int64_t position);
void diff_cb_context_line(Diff_Parse_Context* ctx, std::string_view text, int64_t position);
void diff_cb_addition_line(Diff_Parse_Context* ctx, std::string_view text, int64_t position);
void diff_cb_deletion_line(Diff_Parse_Context* ctx, std::string_view text, int64_t position);
void diff_cb_no_newline(Diff_Parse_Context* ctx);
void diff_cb_end_hunk(Diff_Parse_Context* ctx);
// message may be null, which means "syntax error".
void diff_cb_syntax_error(Diff_Parse_Context* ctx, int64_t offset, const char* message);
