// PLACEHOLDER render-tree pass: see the header.
#include "frame_render_tree_placeholder.h"

#include <algorithm>

#include "geometry_collect.h"
#include "shape_writers.h"
#include "shared_atlases.h"
#include "vx_app.h"
#include "vxui_dirty.h"
#include "vxui_editing_hooks.h"
#include "vxui_layout.h"
#include "vxui_state.h"
#include "vxui_theme.h"
#include "vxui_tile_registry.h"
#include "vxui_widget_registry.h"

void vxui_render_tree(VX_App* fa, VXUI_State* state) {
    const VkFormat format = fa->app.ctx.swapchain.format;
    set_linear_color_output(format == VK_FORMAT_B8G8R8A8_SRGB || format == VK_FORMAT_R8G8B8A8_SRGB);
    // Atlases that ran out of room grow first; all geometry is declared anew.
    if (shared_atlases_grow_pending(fa)) vxui_mark_all_dirty(state);

    const int64_t n = state->widgets.handles.size();
    VXUI_UIIndex root = 0;
    for (int64_t i = 0; i < n; ++i)
        if (state->widgets.handles[i].kind == VXUI_WidgetKind::Window) {
            root = static_cast<VXUI_UIIndex>(i);
            break;
        }
    const float scale = fa->ui_scale > 0 ? fa->ui_scale : 1.0f;
    const VkExtent2D extent = fa->app.ctx.swapchain.extent;
    const float w = float(extent.width) / scale, h = float(extent.height) / scale;
    if (n > 0)
        vxui_compute_layout(&state->widgets, root, static_cast<int32_t>(w), static_cast<int32_t>(h),
                            &state->layout_cache);
    // Every drawn widget in the tiles, in handle order; a later handle (a
    // child comes after its parent) wins the hit test over an earlier one.
    Tile_Registry& tiles = state->tile_registry;
    const float tile_size = tiles.tile_size;
    tile_registry_destroy(&tiles);
    tile_registry_init(&tiles, tile_size);
    for (int64_t i = 0; i < n; ++i) {
        const VXUI_Handle& handle = state->widgets.handles[i];
        VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, static_cast<VXUI_UIIndex>(i));
        if (base == nullptr || base->lifecycle_state != Widget_Lifecycle_State::Ready) continue;
        const VXUI_Rect r = base->box_model.computed_rect;
        tile_registry_register(&tiles, vxui_widget_handle_make(static_cast<VXUI_UIIndex>(i), handle.kind),
                               vxui_z_order_make(base->render_layer, static_cast<uint32_t>(std::min<int64_t>(i, 0xFFFF))), r.x, r.y,
                               r.w, r.h);
    }
    tiles.viewport = {fa->pan_x, fa->pan_y, w, h};
    tiles.visible_dirty = true;
    // The focused text widgets' carets join this pass's overlay items.
    vxui_submit_caret_overlays(state);
    geometry_store_collect_and_update_cached(&state->geometry_store, &tiles, state, theme_get_current(),
                                             &state->overlay_state, fa);
    vxui_overlay_end_frame(state);
    vxui_clear_all_dirty(state);
}

void vxui_introspection_render(VX_App*) {}
