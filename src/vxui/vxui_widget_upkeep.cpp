// Per-frame widget upkeep: see the header.
#include "vxui_widget_upkeep.h"

#include "vxui_state.h"

namespace {

VXUI_Widget_Upkeep_Proc g_procs[256] = {};
int g_installed = 0;

}  // namespace

void vxui_set_widget_upkeep(VXUI_WidgetKind kind, VXUI_Widget_Upkeep_Proc proc) {
    VXUI_Widget_Upkeep_Proc& slot = g_procs[static_cast<uint8_t>(kind)];
    g_installed += (proc != nullptr) - (slot != nullptr);
    slot = proc;
}

void vxui_widget_upkeep_run(VXUI_State* state, float delta_time) {
    // Most programs install nothing: an idle frame then visits no handle.
    if (!state || g_installed == 0) return;
    for (VXUI_UIIndex i = 0; i < state->widgets.handles.size(); ++i) {
        if (VXUI_Widget_Upkeep_Proc proc = g_procs[static_cast<uint8_t>(state->widgets.handles[i].kind)])
            proc(state, i, delta_time);
    }
}
