// VXUI markup: the generated parser's entry point and the callbacks its
// actions call. Every callback takes the parse context first and does nothing
// without one; offsets are byte offsets into the source, used only for the
// line and column of messages.
#pragma once

#include "vxui_parse_context.h"

#include <cstdint>
#include <string_view>

// Deepest nesting of widget declarations, and of block comments, that the
// parser accepts; one level more is a syntax error where it begins.
inline constexpr int VXUI_MARKUP_MAX_NESTING = 256;

// Parses one whole document. On success every action has run, in document
// order, and `error_offset` (when given) is 0. On a syntax error no action
// runs, "syntax error" is recorded at the furthest offset the parser reached
// (or the nesting message where the nesting limit was crossed), that offset is
// handed back and the result is false. Without a context the text is only
// validated.
bool vxui_grammar_parse(const char* text, int64_t length, VXUI_Parse_Context* ctx, int64_t* error_offset);

// ---- Widget declarations -----------------------------------------------------

void vxui_cb_begin_widget(VXUI_Parse_Context* ctx, std::string_view name, std::string_view type_name,
                          int64_t offset);
void vxui_cb_end_widget(VXUI_Parse_Context* ctx);
// Rebuilds a TabView's children into a tab bar and one content container per
// tab (run when the TabView's declaration closes).
void vxui_tabview_post_process_children(VXUI_Parse_Context* ctx, VXUI_HandleId tabview);

// ---- Version directive ---------------------------------------------------------

void vxui_cb_set_version(VXUI_Parse_Context* ctx, int32_t version, int64_t offset);

// ---- Properties ------------------------------------------------------------------

void vxui_cb_set_string_property(VXUI_Parse_Context* ctx, std::string_view name, std::string_view value,
                                 int64_t offset);
void vxui_cb_set_number_property(VXUI_Parse_Context* ctx, std::string_view name, std::string_view unit,
                                 int64_t offset, double value);
void vxui_cb_set_bool_property(VXUI_Parse_Context* ctx, std::string_view name, bool value, int64_t offset);
void vxui_cb_set_identifier_property(VXUI_Parse_Context* ctx, std::string_view name, std::string_view value,
                                     int64_t offset);
void vxui_cb_set_color_property(VXUI_Parse_Context* ctx, std::string_view name, std::string_view value,
                                int64_t offset);
void vxui_cb_set_reference_property(VXUI_Parse_Context* ctx, std::string_view name, std::string_view target,
                                    int64_t offset);

// ---- Block properties ---------------------------------------------------------------

void vxui_cb_begin_block_property(VXUI_Parse_Context* ctx, std::string_view name, int64_t offset);
void vxui_cb_end_block_property(VXUI_Parse_Context* ctx);
// A field of the open block, its value already turned into text.
void vxui_cb_handle_block_field(VXUI_Parse_Context* ctx, std::string_view field, std::string_view value,
                                int64_t offset);

void vxui_cb_set_block_field_string(VXUI_Parse_Context* ctx, std::string_view name, std::string_view value,
                                    int64_t offset);
void vxui_cb_set_block_field_number(VXUI_Parse_Context* ctx, std::string_view name, std::string_view unit,
                                    int64_t offset, double value);
void vxui_cb_set_block_field_bool(VXUI_Parse_Context* ctx, std::string_view name, bool value, int64_t offset);
void vxui_cb_set_block_field_identifier(VXUI_Parse_Context* ctx, std::string_view name, std::string_view value,
                                        int64_t offset);
void vxui_cb_set_block_field_color(VXUI_Parse_Context* ctx, std::string_view name, std::string_view value,
                                   int64_t offset);
void vxui_cb_set_block_field_reference(VXUI_Parse_Context* ctx, std::string_view name, std::string_view target,
                                       int64_t offset);

// ---- Shared by the callbacks ------------------------------------------------------

// The widget property callbacks address: nullptr when there is none, or
// when the innermost open declaration failed to open (its members are
// dropped).
VXUI_WidgetBase* vxui_parser_current_widget(VXUI_Parse_Context* ctx);
// A markup number as a 32-bit float; values beyond its range become
// infinities (the plain conversion would be undefined for them).
float vxui_parser_to_float(double value);
// Records `message` at the line and column of `offset`.
void vxui_parser_error_at(VXUI_Parse_Context* ctx, int64_t offset, std::string_view message);
