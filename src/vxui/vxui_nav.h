// The navigation stack: every screen the user opened from a window template,
// in order, each with a private copy of the template's prototype state. The
// top entry is the one on screen.
#pragma once

#include "vxui_window_registry.h"

#include <cstdint>
#include <string>
#include <vector>

struct VXUI_State;

using VXUI_Nav_Result_Proc = void (*)(VXUI_State* instance, void* result);

struct VXUI_Nav_Entry {
    std::string template_name;
    VXUI_State* instance = nullptr;  // owned; never null on the stack
    VXUI_Nav_Result_Proc on_result = nullptr;  // nothing calls it
};

// Called with each entry's state just before the stack destroys it, so that
// the host can give back what it keeps for that state (geometry in shared
// GPU buffers and atlases, click-handler targets).
using VXUI_Nav_Release_Proc = void (*)(void* userdata, VXUI_State* instance);

struct VXUI_Nav_Stack {
    std::vector<VXUI_Nav_Entry> entries;  // push order; index 0 is the first window
    VXUI_Window_Registry* registry = nullptr;  // not owned
    int64_t current_index = 0;  // -1 when empty; otherwise always the top
    VXUI_Nav_Release_Proc release = nullptr;
    void* release_userdata = nullptr;
};

// An empty stack over `registry`.
void vxui_nav_init(VXUI_Nav_Stack* stack, VXUI_Window_Registry* registry);

// Clones the template named `name` and pushes the copy. False, with nothing
// changed, for a null stack or registry, an unknown name, a template without
// a prototype or a prototype that cannot be copied.
bool vxui_nav_push(VXUI_Nav_Stack* stack, std::string_view name);

// Destroys the top entry and makes the one below it current. The caller
// checks the depth: a stack is never popped below one entry.
void vxui_nav_pop(VXUI_Nav_Stack* stack);

// Destroys every entry and zeroes the stack; the registry is left alone.
// A null stack is ignored.
void vxui_nav_destroy(VXUI_Nav_Stack* stack);

// The state of the current entry, or nullptr when the index is outside the
// entries.
VXUI_State* vxui_nav_current(const VXUI_Nav_Stack* stack);

// ---- State copies -----------------------------------------------------------

// A private copy of `source` for one screen: the handle tree, names and
// every record with its strings in the copy's own string storage, its own
// listener and class arrays, handlers aimed at the copy, and empty layout,
// tile, geometry, overlay, focus and handler state. Nothing of it refers to
// storage of `source`, so either may be destroyed first (grid models are
// shared: grids never destroy their model).
//
// Returns nullptr when the copy cannot be made: `source` is null, the string
// storage cannot be had, or the source holds a widget kind whose records a
// copy cannot hold (diff views, Markdown, graph, chart, map, fuzzy finder,
// terminal: they own documents, processes or models of their own); that
// last case is logged.
VXUI_State* vxui_state_clone(const VXUI_State* source);
