// The render-tree pass: see the header.
//
// Sections: traces, render copies, the pass, the per-widget step.
#include "render_tree.h"

#include "geometry_collect.h"
#include "log.h"
#include "shape_writers.h"
#include "shared_atlases.h"
#include "vulkan_utils.h"
#include "vx_app.h"
#include "vxui_dirty.h"
#include "vxui_fatal.h"
#include "vxui_layout.h"
#include "vxui_overlay.h"
#include "vxui_pool_fingerprint.h"
#include "vxui_editing_hooks.h"
#include "vxui_state.h"
#include "vxui_theme.h"
#include "vxui_tile_registry.h"
#include "vxui_widget_registry.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <ctime>

namespace {

// ---- Traces ---------------------------------------------------------------------

bool render_traces_on() { return log_module_enabled("vxui") || log_module_enabled("render"); }

int64_t realtime_ns() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double ms_since(int64_t start_ns) { return double(realtime_ns() - start_ns) / 1e6; }

// Trace lines go straight to standard output, so that they interleave with
// the tree dump and the program's own output in order.
template <class... A>
void trace_line(const char* fmt, A... args) {
    std::printf(fmt, args...);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// ---- Render copies ----------------------------------------------------------------

VXUI_UIIndex layout_root(const VXUI_Tree& tree) {
    for (int64_t i = 0; i < tree.handles.size(); ++i)
        if (tree.handles[i].kind == VXUI_WidgetKind::Window) return VXUI_UIIndex(i);
    return 0;
}

// Only kinds with at least one Grid record can have a cell dropdown open.
bool any_grid_cell_dropdown_active(VXUI_State* state) {
    for (const VXUI_Grid& g : state->widgets.pool.grids)
        if (g.cell_dropdown_state.active) return true;
    return false;
}

// ---- The pass's record table -------------------------------------------------------
// Every step of the pass visits every widget's record; looking each one up
// through the kind table once per pass instead of once per step keeps a
// large static tree cheap. A record's address holds until a push moves its
// kind's array, which the pool fingerprint notices.

// Records of several kinds interleave in handle order, so each step asks
// for the record it will reach a few widgets later instead of waiting on
// memory at every widget.
constexpr int64_t PREFETCH_AHEAD = 16;

void prefetch_record(VXUI_WidgetBase* const* bases, int64_t n, int64_t i) {
    if (i >= n || bases[i] == nullptr) return;
    __builtin_prefetch(&bases[i]->flags);
    __builtin_prefetch(&bases[i]->bg_color);
}

// Each kind's array, read from the pool once per pass: a record's address
// is then the array's start plus its index times the record size.
struct Kind_Array {
    unsigned char* raw = nullptr;
    int64_t len = -1;  // -1: not read yet
    int64_t element_size = 0;
    int64_t base_offset = 0;
};

void resolve_pass_bases(VXUI_State* state) {
    const int64_t n = state->widgets.handles.size();
    std::vector<VXUI_WidgetBase*>& bases = state->pass_bases;
    bases.resize(size_t(n));
    Kind_Array arrays[VXUI_WIDGET_KIND_COUNT];
    auto* pool = reinterpret_cast<unsigned char*>(&state->widgets.pool);
    for (int64_t i = 0; i < n; ++i) {
        const VXUI_Handle& h = state->widgets.handles[i];
        const unsigned k = unsigned(h.kind);
        const int64_t at = h.concrete_object_index;
        if (k < unsigned(VXUI_WIDGET_KIND_COUNT)) {
            Kind_Array& a = arrays[k];
            if (a.len < 0) {
                const Widget_Type_Info* t = widget_type_info(h.kind);
                const auto* header = reinterpret_cast<const VXUI_Array_Header*>(pool + t->pool_offset);
                a = {static_cast<unsigned char*>(header->raw), t->element_size >= 1 ? header->len : 0,
                     t->element_size, t->base_offset};
            }
            if (at >= 0 && at < a.len) {
                bases[size_t(i)] = reinterpret_cast<VXUI_WidgetBase*>(a.raw + at * a.element_size + a.base_offset);
                continue;
            }
        }
        // What the look-up does with an unknown kind or a stray index.
        bases[size_t(i)] = vxui_tree_get_widget_base(state, VXUI_UIIndex(i));
    }
}

// ---- Render copies (steps 6 and 7) --------------------------------------------------

void grow_render_arrays(Widget_Render_Arrays& a, int64_t n) {
    if (n <= a.capacity) return;
    const int64_t cap = std::max({int64_t(256), a.capacity * 2, n});
    const size_t c = size_t(cap);
    a.rects_x.resize(c), a.rects_y.resize(c), a.rects_w.resize(c), a.rects_h.resize(c);
    a.bg_colors.resize(c), a.fg_colors.resize(c), a.kinds.resize(c), a.flags.resize(c);
    a.z_orders.resize(c), a.geom_allocs.resize(c), a.text_allocs.resize(c), a.concrete_indices.resize(c);
    a.capacity = cap;
}

struct Copy_Request {
    bool render_data = false;
    bool render_arrays = false;
};

// Refreshes the requested copies in one walk over the records (`bases`
// holds them, or they are looked up); true when a record had dirty flags.
bool refresh_render_copies(VXUI_State* state, VXUI_WidgetBase* const* bases, Copy_Request want) {
    const int64_t n = state->widgets.handles.size();
    Widget_Render_Arrays& a = state->render_soa_arrays;
    if (n == 0) {
        if (want.render_arrays) a.count = 0;
        return false;
    }
    // The data array grows only; a shorter tree keeps the longer array.
    if (want.render_data && int64_t(state->render_data.size()) < n)
        std::vector<Widget_Render_Data>(size_t(n)).swap(state->render_data);
    if (want.render_arrays) grow_render_arrays(a, n);
    // Everything the walk writes through is read into locals first: the
    // byte-wide stores below could alias any field behind a pointer, which
    // would have every vector's start read again for every widget.
    const VXUI_Handle* handles = state->widgets.handles.data();
    const VXUI_Layout_Cache& cache = state->layout_cache;
    const VXUI_Layout_Slot* slots = cache.slots.data();
    const size_t slot_count = cache.slots.size();
    const uint16_t* widget_to_slot = cache.mapping.widget_to_slot.data();
    const size_t mapped = slot_count == 0 ? 0 : cache.mapping.widget_to_slot.size();
    // The arrays are written only when asked for (`rx` is then set), and
    // have room for every widget then.
    Widget_Render_Data* data = want.render_data ? state->render_data.data() : nullptr;
    float* rx = want.render_arrays ? a.rects_x.data() : nullptr;
    float *ry = a.rects_y.data(), *rw = a.rects_w.data(), *rh = a.rects_h.data();
    uint32_t *bg = a.bg_colors.data(), *fg = a.fg_colors.data();
    VXUI_WidgetKind* kinds = a.kinds.data();
    uint8_t* flags = a.flags.data();
    Z_Order* z_orders = a.z_orders.data();
    int32_t *geom_allocs = a.geom_allocs.data(), *text_allocs = a.text_allocs.data();
    VXUI_UIIndex* concrete = a.concrete_indices.data();
    uint8_t dirty = 0;
    for (int64_t i = 0; i < n; ++i) {
        if (bases) prefetch_record(bases, n, i + PREFETCH_AHEAD);
        const VXUI_WidgetBase* base = bases ? bases[i] : vxui_tree_get_widget_base(state, VXUI_UIIndex(i));
        if (base == nullptr) continue;
        dirty |= base->dirty_flags;
        const VXUI_Handle& h = handles[i];
        // The widget's own layout slot, or its computed rectangle when the
        // layout did not place it.
        VXUI_Rect r = base->box_model.computed_rect;
        if (size_t(i) < mapped) {
            const uint16_t slot = widget_to_slot[i];
            if (slot != VXUI_SLOT_NONE && slot < slot_count) {
                const VXUI_Layout_Slot& sl = slots[slot];
                r = {float(sl.x), float(sl.y), float(sl.w), float(sl.h)};
            }
        }
        if (data) {
            Widget_Render_Data& d = data[i];
            d.rect = r;
            d.bg_color = base->bg_color;
            d.fg_color = base->fg_color;
            d.z_order = base->z_order;
            d.kind = h.kind;
            d.flags = base->flags;
            d.reserved[0] = d.reserved[1] = 0;
        }
        if (rx) {
            rx[i] = r.x, ry[i] = r.y, rw[i] = r.w, rh[i] = r.h;
            bg[i] = vxui_color_pack(base->bg_color);
            fg[i] = vxui_color_pack(base->fg_color);
            kinds[i] = h.kind;
            flags[i] = base->flags;
            z_orders[i] = base->z_order;
            geom_allocs[i] = base->geometry_alloc_index;
            text_allocs[i] = base->text_alloc_index;
            concrete[i] = h.concrete_object_index;
        }
    }
    if (want.render_data) state->render_data_dirty = false;
    if (want.render_arrays) a.count = n;
    return dirty != 0;
}

// Empties the scene's current-widget names, as every visited widget's
// per-widget step does.
void clear_current_widget(VX_App* app) {
    if (app->scene) {
        app->scene->current_widget_id.clear();
        app->scene->current_widget_type.clear();
    }
}

// The first-render step, in slot order. For a widget whose handlers are
// registered the per-widget step only empties the scene's current-widget
// names; that is done once, before the next full step or at the end, which
// leaves the names as every single emptying would. Registration may push
// records and so move them: the table is trusted only while the pool is as
// it was.
void first_render_step(VX_App* app, VXUI_State* state, VXUI_WidgetBase* const* bases,
                       const VXUI_Pool_Fingerprint& resolved) {
    const int64_t n = state->widgets.handles.size();
    const size_t slot_count = state->layout_cache.slots.size();
    const VXUI_Layout_Mapping& mapping = state->layout_cache.mapping;
    if (!vxui_same_pool_fingerprint(resolved, vxui_pool_fingerprint(state))) bases = nullptr;
    bool clear_pending = false;
    for (size_t s = 0; s < slot_count && s < mapping.slot_to_widget.size();) {
        // A full step may change any of these; they are read again after one.
        const VXUI_UIIndex* slot_widgets = mapping.slot_to_widget.data();
        const size_t visits = std::min(slot_count, mapping.slot_to_widget.size());
        const Widget_Render_Data* data = state->render_data.data();
        const size_t data_count = state->render_data.size();
        for (; s < visits; ++s) {
            const VXUI_UIIndex w = slot_widgets[s];
            if (w < 0 || w >= n) continue;
            if (size_t(w) < data_count && (data[w].flags & vxui_bit(Widget_Flag::Hidden))) continue;
            if (bases && s + PREFETCH_AHEAD < visits) {
                const VXUI_UIIndex ahead = slot_widgets[s + PREFETCH_AHEAD];
                if (ahead >= 0 && ahead < n) __builtin_prefetch(&bases[ahead]->handlers_registered);
            }
            const VXUI_WidgetBase* base = bases ? bases[w] : nullptr;
            if (base && base->handlers_registered) {
                if (base->lifecycle_state == Widget_Lifecycle_State::Ready &&
                    !(base->flags & vxui_bit(Widget_Flag::Hidden)))
                    clear_pending = true;
                continue;
            }
            if (clear_pending) clear_current_widget(app);
            clear_pending = false;
            vxui_render_widget(app, state, w);
            if (bases && !vxui_same_pool_fingerprint(resolved, vxui_pool_fingerprint(state))) bases = nullptr;
            ++s;
            break;
        }
    }
    if (clear_pending) clear_current_widget(app);
}

}  // namespace

void vxui_populate_render_data(VXUI_State* state) { refresh_render_copies(state, nullptr, {true, false}); }

void render_arrays_sync(VXUI_State* state) { refresh_render_copies(state, nullptr, {false, true}); }

// ---- The pass -----------------------------------------------------------------------

void vxui_render_tree(VX_App* app, VXUI_State* state) {
    if (app == nullptr) vxui_assert_fail("state cannot be nil in vxui_render_tree");
    if (state == nullptr) vxui_assert_fail("vxui_state cannot be nil in vxui_render_tree");
    const bool traces = render_traces_on();
    const int64_t start = traces ? realtime_ns() : 0;
    if (traces) trace_line("[vxui_render_tree] START t=%.6f s, scene_dirty=%s", double(start) / 1e9,
                           app->scene_dirty ? "true" : "false");

    // Layout, tiles and the two render copies.
    const int64_t layout_start = traces ? realtime_ns() : 0;
    const VkExtent2D extent = app->app.ctx.swapchain.extent;
    const float width = float(extent.width) / app->ui_scale;
    const float height = float(extent.height) / app->ui_scale;
    resolve_pass_bases(state);
    VXUI_Pool_Fingerprint resolved = vxui_pool_fingerprint(state);
    vxui_compute_layout(&state->widgets, layout_root(state->widgets), int32_t(width), int32_t(height),
                        &state->layout_cache, state->pass_bases.data());
    // The layout pushes no records; were that to change, the table is read again.
    if (!vxui_same_pool_fingerprint(resolved, vxui_pool_fingerprint(state))) {
        resolve_pass_bases(state);
        resolved = vxui_pool_fingerprint(state);
    }
    Tile_Registry& tiles = state->tile_registry;
    VXUI_Layout_Mapping& mapping = state->layout_cache.mapping;
    if (mapping.slot_effective_layer.size() < state->layout_cache.slots.size())
        mapping.slot_effective_layer.resize(state->layout_cache.slots.size(), VXUI_Render_Layer::Normal);
    VXUI_WidgetBase* const* bases = state->pass_bases.data();
    tile_registry_rebuild(state, int32_t(width), int32_t(height), bases);
    const int64_t n = state->widgets.handles.size();
    // The dirty scan (below) rides along the copies' walk over the records.
    const bool records_dirty = refresh_render_copies(state, bases, {true, true});
    if (traces) trace_line("[vxui_render_tree] layout=%.2f ms, soa_widgets=%d", ms_since(layout_start),
                           int(state->render_soa_arrays.count));
    if (app->debug_traces || log_min_level() <= Log_Level::Debug) vxui_debug_print_tree(&state->widgets, 0, 0);

    if (n == 0) {
        if (traces) {
            const int64_t now = realtime_ns();
            trace_line("[vxui_render_tree] END   t=%.6f s (%.3f ms) [no widgets]", double(now) / 1e9,
                       double(now - start) / 1e6);
        }
        return;
    }

    if (records_dirty) state->any_dirty = true;
    // The open filter dropdown and the focused text widgets' carets join the
    // overlay here; anything submitted between passes is collected below
    // like them.
    vxui_submit_filter_dropdown_overlay(state);
    vxui_submit_caret_overlays(state, {app->debug_text_caret_markers, app->debug_text_line_breaks});

    const ovk::Format format = ovk::vk_format_to_format(app->app.ctx.swapchain.format);
    set_linear_color_output(format == ovk::Format::RGBA_SRGB8 || format == ovk::Format::BGRA_SRGB8);

    if (app->fill_atlas_grow_pending || app->stroke_atlas_grow_pending) {
        if (shared_atlases_grow_pending(app) && app->vxui_state) vxui_mark_all_dirty(app->vxui_state);
    }

    // The overlays submitted above may have pushed records.
    if (!vxui_same_pool_fingerprint(resolved, vxui_pool_fingerprint(state))) bases = nullptr;
    geometry_store_collect_and_update_cached(&state->geometry_store, &tiles, state, theme_get_current(),
                                             &state->overlay_state, app, bases);
    // The atlases start small; a region that found no room would leave its
    // shape out of this frame. They grow now, and everything is collected
    // again, so that no frame is shown without it. Each round doubles an
    // atlas, so this ends at the largest size at the latest; what does not
    // fit even then waits for the next frame's request, as before. The walk
    // is a full one: what the first walk kept points into the atlases gone.
    while (shared_atlases_can_grow(app)) {
        shared_atlases_grow_pending(app);
        if (app->vxui_state) vxui_mark_all_dirty(app->vxui_state);
        geometry_store_collect_and_update_cached(&state->geometry_store, &tiles, state, theme_get_current(),
                                                 &state->overlay_state, app, nullptr);
    }

    const int64_t widgets_start = traces ? realtime_ns() : 0;
    const size_t slot_count = state->layout_cache.slots.size();
    first_render_step(app, state, bases, resolved);
    if (traces) trace_line("[vxui_render_tree] render_widgets=%.2f ms (%d slots)", ms_since(widgets_start),
                           int(slot_count));
    // A dropdown list grid lives outside the laid-out tree and gets its
    // handlers here.
    if (state->dropdown_combobox_index >= 0 && state->dropdown_grid_index >= 0)
        vxui_render_widget(app, state, state->dropdown_grid_index);
    if (state->dropdown_grid_index >= 0 && any_grid_cell_dropdown_active(state))
        vxui_render_widget(app, state, state->dropdown_grid_index);

    vxui_overlay_end_frame(state);
    if (bases && vxui_same_pool_fingerprint(resolved, vxui_pool_fingerprint(state))) {
        const int64_t count = int64_t(state->pass_bases.size());
        for (int64_t i = 0; i < count; ++i) {
            if (i + PREFETCH_AHEAD < count && bases[i + PREFETCH_AHEAD])
                __builtin_prefetch(&bases[i + PREFETCH_AHEAD]->dirty_flags);
            // Only records with flags are written: the rest stay clean.
            if (bases[i] && bases[i]->dirty_flags) bases[i]->dirty_flags = 0;
        }
    } else {
        vxui_clear_all_dirty(state);
    }
    state->any_dirty = false;
    if (traces) {
        const int64_t now = realtime_ns();
        trace_line("[vxui_render_tree] END   t=%.6f s (%.3f ms)", double(now) / 1e9, double(now - start) / 1e6);
    }
}

// ---- The per-widget step ------------------------------------------------------------

void vxui_render_widget(VX_App* app, VXUI_State* state, int32_t index) {
    if (index < 0 || index >= state->widgets.handles.size()) return;
    VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, index);
    if (base == nullptr) return;
    if (base->lifecycle_state != Widget_Lifecycle_State::Ready || (base->flags & vxui_bit(Widget_Flag::Hidden))) return;
    if (!base->handlers_registered) {
        const Widget_Type_Info* info = widget_type_info(state->widgets.handles[index].kind);
        if (info->register_handlers) info->register_handlers(state, index, state);
        // Registration may add records; fetch the head again.
        base = vxui_tree_get_widget_base(state, index);
        base->handlers_registered = true;
    }
    if (app->scene) {
        app->scene->current_widget_id.clear();
        app->scene->current_widget_type.clear();
    }
}
