/*
 * Backs one markup load with a set of widget names, string storage, and errors placed by line and
 * column. A byte offset becomes a position through a cursor kept in the context, then position and
 * message go on the error list, which is printed at the end. The name set stores no text, just
 * positions in a name list the caller passes to every call, so that list must keep its entries in
 * place until the set is reset.
 */
#include "vxui_parse_context.h"

#include <cstdio>
#include <new>

namespace {

uint64_t name_hash(std::string_view name) {
    // FNV-1a, kept in the high half of a slot.
    uint32_t h = 2166136261u;
    for (unsigned char c : name) h = (h ^ c) * 16777619u;
    // The low half stays zero for insert to put the name's position plus one there.
    return static_cast<uint64_t>(h) << 32;
}

constexpr uint64_t k_hash_mask = 0xffffffff00000000ull;

// The slot holding `name`, or the free slot where it would go.
size_t name_slot(const VXUI_Name_Set* set, const std::vector<std::string_view>& names, std::string_view name,
                 uint64_t hash) {
    // The slot count is a power of two (256, doubled as needed), so the mask replaces a modulo.
    // The table must not be empty, and the search ends because at least one slot stays free.
    size_t mask = set->slots.size() - 1;
    size_t i = (hash >> 32) & mask;
    while (uint64_t slot = set->slots[i]) {
        if ((slot & k_hash_mask) == hash && names[(slot & ~k_hash_mask) - 1] == name) break;
        i = (i + 1) & mask;
    }
    return i;
}

void grow(VXUI_Name_Set* set, const std::vector<std::string_view>& names, size_t slots) {
    std::vector<uint64_t> old;
    old.swap(set->slots);
    set->slots.assign(slots, 0);
    // The stored hash is reused, and since the old slots hold distinct names, each one lands on a
    // free slot.
    for (uint64_t slot : old) {
        if (!slot) continue;
        set->slots[name_slot(set, names, names[(slot & ~k_hash_mask) - 1], slot & k_hash_mask)] = slot;
    }
}

}  // namespace

bool vxui_name_set_contains(const VXUI_Name_Set* set, const std::vector<std::string_view>& names,
                            std::string_view name) {
    if (set->slots.empty()) return false;
    return set->slots[name_slot(set, names, name, name_hash(name))] != 0;
}

void vxui_name_set_insert(VXUI_Name_Set* set, const std::vector<std::string_view>& names, size_t index) {
    // Growing before the search keeps the table at most half full: with 128 names in 256 slots the
    // next insert sees 258 > 256 and doubles to 512.
    if ((set->count + 1) * 2 > set->slots.size()) grow(set, names, set->slots.empty() ? 256 : set->slots.size() * 2);
    uint64_t hash = name_hash(names[index]);
    size_t i = name_slot(set, names, names[index], hash);
    // A name already held keeps its first position.
    if (set->slots[i]) return;
    set->slots[i] = hash | (index + 1);
    set->count += 1;
}

void vxui_name_set_reset(VXUI_Name_Set* set, size_t expected) {
    size_t slots = 256;
    while (slots < expected * 2) slots *= 2;
    set->slots.assign(slots, 0);
    set->count = 0;
}

VXUI_Parse_Context* vxui_parse_context_create(VXUI_State* state, std::string_view source) {
    auto* ctx = new VXUI_Parse_Context();
    ctx->state = state;
    ctx->source = source;
    ctx->string_arena = state ? &state->string_arena : nullptr;
    // With this set, ctx_store_string returns its argument uncopied, so texts handed to it must
    // already outlive their use.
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
    // Counted before the limit is checked, so that the printer can tell how many errors were not
    // kept.
    ctx->error_count += 1;
    if (static_cast<int64_t>(ctx->errors.size()) >= vxui_parse_errors_kept) return;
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
    // The cursor only moves forward, so an earlier offset starts again from the first byte.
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
    // With 150 errors counted and 100 kept, this reports 50 more.
    const int64_t more = ctx->error_count - static_cast<int64_t>(ctx->errors.size());
    if (more > 0) {
        std::fprintf(stderr, "... and %lld more errors\n", static_cast<long long>(more));
        std::fflush(stderr);
    }
}
