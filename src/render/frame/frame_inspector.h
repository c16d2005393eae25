// The widget inspector's window: built with the immediate-mode UI each
// frame while a state's inspector is on, and put on screen through the
// state's immediate overlay.
#pragma once

#include <cstdint>
#include <string_view>

struct VX_App;
struct VXUI_State;
namespace imui {
struct Context;
}

// Builds this frame's window (when the state's inspector is on) and submits
// its command list as overlay fills and texts, which the render step that
// follows in the same frame draws above every layer. The texts stay in the
// context until the next build.
void vxui_introspection_render(VX_App* app);

// Builds the window into the state's context from the given input, without
// drawing; the procedure above feeds SDL's device state.
void vxui_introspection_build(VXUI_State* state, int swapchain_w, int swapchain_h);

// One line per widget from `index` down, two blanks of indentation per level.
void vxui_introspection_tree_node(imui::Context* ctx, VXUI_State* state, int64_t index, int depth);

// The immediate-mode UI's text measures: the body face at the theme's body
// size. Without a running render the width is 0 and the height a fallback.
int vxui_mu_text_width(const void* font, std::string_view text);
int vxui_mu_text_height(const void* font);
