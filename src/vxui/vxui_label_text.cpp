/*
 * Finds widgets through the state's name list, whose positions match the handle array, and
 * replaces the text of a Label in place. The setter by name feeds the lookup's result straight
 * into the setter by index, which ignores the -1 of a failed search. A new text reaches the screen
 * through dirty marks on the label, the state and the running application.
 */
#include "vxui_label_text.h"

#include "vx_app_view.h"
#include "vxui_fatal.h"
#include "vxui_records.h"
#include "vxui_state.h"

#include <cstdio>
#include <cstdlib>

VXUI_UIIndex vxui_find_widget_by_name(VXUI_State* state, std::string_view name, VXUI_WidgetKind kind) {
    if (state == nullptr || name.empty()) return -1;
    const auto& names = state->widget_names;
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] != name) continue;
        const int64_t len = state->widgets.handles.size();
        if (int64_t(i) >= len) {
            // The name list and the handle array are built together; a name
            // past the handles means the tree is broken.
            std::fprintf(stderr, "FATAL ERROR: Handle index %d out of bounds (len=%d)\n", int(i), int(len));
            vxui_panic("Handle index out of bounds");
        }
        return state->widgets.handles[int64_t(i)].kind == kind ? VXUI_UIIndex(i) : -1;
    }
    return -1;
}

void vxui_set_label_text(VXUI_State* state, VXUI_UIIndex index, std::string_view text) {
    if (state == nullptr || index < 0 || int64_t(index) >= int64_t(state->widgets.handles.size())) return;
    VXUI_Handle* handle = vxui_tree_get_handle_ptr(&state->widgets, index);
    if (handle->kind != VXUI_WidgetKind::Label) return;
    VXUI_Label* label = vxui_pool_get_label_ptr(&state->widgets.pool, handle->concrete_object_index);
    // The document's string storage is released with the state; old texts
    // stay there until then.
    label->text = vxui_state_store_string(state, text);
    // The layout asks again only for widgets flagged Preferred_Size; without that flag the new
    // text would be placed at the old text's size.
    label->parent.dirty_flags |= uint8_t(vxui_bit(Dirty_Flag::Preferred_Size) | vxui_bit(Dirty_Flag::Text));
    if (VX_App_View* app = vx_app_current()) {
        app->scene_dirty = true;
        app->render_requested = true;
    }
    // Set even when no application is running.
    state->any_dirty = true;
}

void vxui_label_set_text(VXUI_State* state, std::string_view name, std::string_view text) {
    vxui_set_label_text(state, vxui_find_widget_by_name(state, name, VXUI_WidgetKind::Label), text);
}
