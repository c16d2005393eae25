// A fresh UI state per test, and short ways to build a tree.
#pragma once

#include "vxui_state.h"

#include <gtest/gtest.h>

// Tests build trees with add, whose returned handle feeds base and handle. An out-of-range handle
// gives null from base but stops the program in handle. A record's place in pool() is its handle's
// concrete_object_index, not the handle itself.
class Vxui_State_Test : public ::testing::Test {
protected:
    void SetUp() override { state = vxui_init(); }
    void TearDown() override { vxui_destroy(state); }

    VXUI_HandleId add(VXUI_WidgetKind kind, std::string_view name, VXUI_HandleId parent = -1) {
        return vxui_tree_add_widget(state, kind, vxui_state_store_string(state, name), parent);
    }
    VXUI_WidgetBase* base(VXUI_HandleId h) { return vxui_tree_get_widget_base(state, h); }
    VXUI_Handle& handle(VXUI_HandleId h) { return *vxui_tree_get_handle_ptr(&state->widgets, h); }
    VXUI_WidgetPool* pool() { return &state->widgets.pool; }

    VXUI_State* state = nullptr;
};
