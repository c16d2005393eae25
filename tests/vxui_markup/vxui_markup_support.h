// Parsing markup into a fresh state, with the recorded errors kept for the
// test to look at.
#pragma once

#include "vxui_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class Vxui_Markup_Test : public ::testing::Test {
protected:
    void SetUp() override { state = vxui_init(); }
    void TearDown() override { vxui_destroy(state); }

    // Parses `text` into the state (cleared first); true when it parsed with
    // no error recorded. The errors stay in `errors` as "line:column: message",
    // the notes in `notes`.
    bool parse(std::string_view text) {
        vxui_clear_widgets(state);
        errors.clear();
        notes.clear();
        VXUI_Parse_Context* ctx = vxui_parse_context_create(state, text);
        bool ok = vxui_grammar_parse(text.data(), static_cast<int64_t>(text.size()), ctx, &error_offset);
        for (const VXUI_Parse_Error& e : ctx->errors) {
            errors.push_back(std::to_string(e.line) + ":" + std::to_string(e.column) + ": " + e.message);
        }
        ok = ok && ctx->error_count == 0;
        notes = ctx->notes;
        vxui_parse_context_destroy(ctx);
        return ok;
    }

    VXUI_HandleId find(std::string_view name) { return vxui_find_widget_by_name(state, name); }
    VXUI_WidgetBase* base(std::string_view name) { return vxui_tree_get_widget_base(state, find(name)); }
    VXUI_Handle& handle(VXUI_HandleId h) { return *vxui_tree_get_handle_ptr(&state->widgets, h); }
    VXUI_WidgetPool* pool() { return &state->widgets.pool; }
    template <class T>
    T* record(std::string_view name) {
        return reinterpret_cast<T*>(base(name));
    }

    VXUI_State* state = nullptr;
    std::vector<std::string> errors;
    std::vector<std::string> notes;
    int64_t error_offset = 0;
};
