#include "vxui_parse_context.h"

#include <cstdio>
#include <new>

VXUI_Parse_Context* vxui_parse_context_create(VXUI_State* state, std::string_view source) {
    auto* ctx = new VXUI_Parse_Context();
    ctx->state = state;
    ctx->source = source;
    ctx->string_arena = state ? &state->string_arena : nullptr;
    ctx->strings_owned = true;
    return ctx;
}

VXUI_Parse_Context* vxui_parse_context_create_multi_window(std::string_view source, Multi_Window_Result* windows) {
    auto* ctx = new VXUI_Parse_Context();
    ctx->state = vxui_init();
    ctx->source = source;
    ctx->string_arena = &ctx->state->string_arena;
    ctx->strings_owned = true;
    ctx->multi_window = true;
    ctx->window_list = windows;
    return ctx;
}

void vxui_parse_context_destroy(VXUI_Parse_Context* ctx) {
    delete ctx;
}

void* vxui_parser_arena_alloc(VXUI_Parse_Context* ctx, size_t size) {
    if (!ctx || !ctx->string_arena) return nullptr;
    return vxui_string_arena_alloc(ctx->string_arena, size, 16);
}

std::string_view ctx_store_string(VXUI_Parse_Context* ctx, std::string_view text) {
    if (ctx->strings_owned || !ctx->string_arena) return text;
    return vxui_string_arena_copy(ctx->string_arena, text);
}

void vxui_cb_add_error(VXUI_Parse_Context* ctx, int64_t line, int64_t column, std::string_view message) {
    ctx->error_count += 1;
    VXUI_Parse_Error error{line, column, {}};
    try {
        error.message.assign(message);
    } catch (const std::bad_alloc&) {
        // Still counted and recorded, with an empty message.
    }
    ctx->errors.push_back(std::move(error));
}

VXUI_Source_Position vxui_parse_context_position(VXUI_Parse_Context* ctx, int64_t offset) {
    auto end = static_cast<int64_t>(ctx->source.size());
    if (offset > end) offset = end;
    if (offset <= 0) return {1, 1};
    if (offset < ctx->position_offset) {
        ctx->position_offset = 0;
        ctx->position_line = 1;
        ctx->position_column = 1;
    }
    const char* s = ctx->source.data();
    int64_t line = ctx->position_line, column = ctx->position_column;
    for (int64_t i = ctx->position_offset; i < offset; ++i) {
        if (s[i] == '\n') {
            line += 1;
            column = 1;
        } else {
            column += 1;
        }
    }
    ctx->position_offset = offset;
    ctx->position_line = line;
    ctx->position_column = column;
    return {line, column};
}

void vxui_cb_syntax_error(VXUI_Parse_Context* ctx, int64_t offset, std::string_view message) {
    if (!ctx) return;
    VXUI_Source_Position at = vxui_parse_context_position(ctx, offset);
    vxui_cb_add_error(ctx, at.line, at.column, message.empty() ? std::string_view("syntax error") : message);
}

void vxui_parse_context_print_errors(const VXUI_Parse_Context* ctx) {
    if (ctx->errors.empty()) {
        std::fputs("Parse failed but no specific error recorded\n", stderr);
        std::fflush(stderr);
        return;
    }
    for (const VXUI_Parse_Error& e : ctx->errors) {
        std::fprintf(stderr, "Parse error at %d:%d: %.*s\n", static_cast<int>(e.line), static_cast<int>(e.column),
                     static_cast<int>(e.message.size()), e.message.data());
        std::fflush(stderr);
    }
}
