// The grid's part of the frame loop's per-frame widget upkeep: a column
// resize drag only records the pointer; the width is applied here, once per
// frame, so a burst of motion events costs one offset rebuild. Models that
// change behind the grid's back are rebuilt here too.
#include "vxui_grid.h"

#include "grid_filter.h"
#include "grid_model_recent_files.h"
#include "grid_temp_text.h"
#include "vxui_state.h"

#include <algorithm>

namespace {

void end_drag(VXUI_Grid* g) {
    g->resize_pending = false;
    g->resize_release_pending = false;
    g->resize_column = -1;
    g->is_resizing_column = false;
}

}  // namespace

void grid_apply_pending_resize(VXUI_Grid* g, VXUI_State* state) {
    if (!g || !g->resize_pending) return;
    int64_t c = grid_model_header_column_count(g);
    if (g->resize_column < 0 || !g->interface || g->resize_column >= c) {
        end_drag(g);
        return;
    }
    if (int64_t(g->column_widths.size()) != c || int64_t(g->column_offsets.size()) != c + 1)
        grid_rebuild_column_offsets(g);
    if (int64_t(g->column_widths.size()) != c) {  // the model reports no body columns
        end_drag(g);
        return;
    }
    const size_t col = size_t(g->resize_column);
    float width = std::max(g->resize_pending_x - g->resize_start_x + g->resize_start_width, 40.0f);
    if (width != g->column_widths[col]) {
        g->column_widths[col] = width;
        grid_rebuild_column_offsets(g);
        const std::vector<float>& o = g->column_offsets;
        if (!o.empty()) {
            float left = g->hot.scroll_offset_x, right = left + g->parent.box_model.computed_rect.w;
            int64_t first = std::upper_bound(o.begin(), o.end(), left) - o.begin() - 1;
            int64_t last = std::lower_bound(o.begin(), o.end(), right) - o.begin();
            int64_t cols = int64_t(o.size()) - 1;
            g->hot.visible_col_start = int32_t(std::clamp<int64_t>(first, 0, cols));
            g->hot.visible_col_end = int32_t(std::clamp<int64_t>(last, 0, cols));
        }
        g->all_cells_dirty = true;
        grid_request_redraw(g, state);
    }
    g->resize_pending = false;
    if (g->resize_release_pending) end_drag(g);
}

void grid_frame_upkeep(VXUI_State* state) {
    grid_temp_text_reset();
    if (!state) return;
    // The recent-files watcher only notes a change; the rows are rebuilt
    // here, on the main thread, between frames.
    const Grid_Interface* rebuilt = recent_files_apply_changes();
    VXUI_Array<VXUI_Grid>& grids = state->widgets.pool.grids;
    for (int64_t i = 0; i < grids.size(); ++i) {
        if (grids[i].resize_pending) grid_apply_pending_resize(&grids[i], state);
        if (rebuilt && grids[i].interface == rebuilt) {
            grid_filter_model_rebuilt(&grids[i]);
            grids[i].all_cells_dirty = true;
            grids[i].data_version += 1;
            grid_request_redraw(&grids[i], state);
        }
    }
}
