// Building widget trees in tests: a widget added ready to draw, with an
// explicit size when one is given.
#pragma once

#include "vxui_state.h"

inline VXUI_HandleId add_ready_widget(VXUI_State* state, VXUI_WidgetKind kind, const char* name,
                                      VXUI_HandleId parent, float w = 0, float h = 0) {
    const VXUI_HandleId id = vxui_tree_add_widget(state, kind, name, parent);
    VXUI_WidgetBase* b = vxui_tree_get_widget_base(state, id);
    if (w > 0 || h > 0) {
        b->box_model.constraints.width = w;
        b->box_model.constraints.height = h;
        b->box_model.explicit_flags |= vxui_bit(Explicit_Property::Width) | vxui_bit(Explicit_Property::Height);
    }
    b->lifecycle_state = Widget_Lifecycle_State::Ready;
    return id;
}
