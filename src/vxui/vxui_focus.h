// Keyboard focus of one UI state: focus requests with FocusLost and
// FocusGained events, and the Tab order (the focus chain).
#pragma once

#include "vxui_types.h"

#include <cstdint>
#include <vector>

struct VXUI_State;

struct VXUI_FocusManager {
    VXUI_UIIndex focused_widget = -1;
    std::vector<VXUI_UIIndex> focus_chain;        // Tab order, tree order
    std::vector<VXUI_UIIndex> focus_scope_stack;  // kept empty
    bool focus_from_keyboard = false;  // the last change came from Tab
    uint64_t chain_tree_version = 0;   // tree version the chain was built from
};

void vxui_focus_manager_init(VXUI_FocusManager* fm);

// True when `widget` has focus afterwards (also when it already had it).
// False, with nothing changed, for a negative index, a widget without a
// record or one that does not accept focus.
bool vxui_request_focus(VXUI_State* state, VXUI_UIIndex widget, bool from_keyboard);

// Focuses the next (forward) or previous chain entry, wrapping; without a
// current focus, the first entry in both directions.
void vxui_focus_move(VXUI_State* state, bool forward);

// Appends the focusable widgets of the subtree at `widget` in depth-first
// pre-order.
void collect_focusable(VXUI_State* state, VXUI_UIIndex widget, std::vector<VXUI_UIIndex>* chain);
