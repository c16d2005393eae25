// The tab view (its tab buttons' press listener and separator line) and the
// radio button (selection within a group named across the whole tree).
#include "editing_common.h"
#include "editing_rows.h"
#include "editing_widgets.h"
#include "log.h"
#include "vxui_kinds.h"
#include "vx_app_view.h"

#include <algorithm>
#include <cmath>

using namespace editing;

namespace {

using PV = VXUI_Property_Variant;

bool in_rect(const VXUI_WidgetBase& base, float x, float y) { return kind_rect_contains(base, x, y); }

// ---- TabView -------------------------------------------------------------------

VXUI_TabView& tab_record(VXUI_WidgetPool* pool, VXUI_UIIndex index) { return kind_record(pool->tabviews, index); }

VXUI_Size_Policies expanding_expanding() { return {VXUI_Size_Policy::Expanding, VXUI_Size_Policy::Expanding}; }

VXUI_Intrinsic_Size tab_intrinsic_size(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_State*) {
    // Looked up only for the index; the size comes from the theme, whatever tabs the view holds.
    tab_record(pool, index);
    const VXUI_Theme_Metrics& m = theme_get_current()->metrics;
    return {m.width_tab_view, m.height_tab_view};
}

void tab_register_handlers(VXUI_State* state, VXUI_UIIndex handle, void* userdata) {
    if (handle < 0 || handle >= state->widgets.handles.size()) return;
    const VXUI_Handle& h = state->widgets.handles[handle];
    // concrete_object_index is a position in the pool of the handle's own kind, so the kind must
    // be known before tab_record is called.
    if (h.kind != VXUI_WidgetKind::TabView) return;
    // The list is copied, so the loop does not depend on the pool record while listeners are being
    // added.
    const std::vector<VXUI_HandleId> buttons = tab_record(&state->widgets.pool, h.concrete_object_index).tab_button_indices;
    for (VXUI_HandleId b : buttons) {
        // The listeners go on the tab buttons, not on the view, so a button added to the list
        // later has none from this call.
        add_listeners(vxui_tree_get_widget_base(state, b), userdata,
                      {{VXUI_EventType::MouseDown, tabview_on_tab_button_down}});
    }
}

bool tab_hit_test(VXUI_WidgetPool* pool, VXUI_UIIndex index, float x, float y) {
    return in_rect(tab_record(pool, index).parent, x, y);
}

bool tab_set_property(VXUI_WidgetPool* pool, VXUI_UIIndex index, std::string_view name, const VXUI_PropertyValue* v) {
    VXUI_TabView& t = tab_record(pool, index);
    if (!v) return false;
    if (name == "active_tab") {
        // A float is accepted too, but only when finite and below 2^31 in size, because other
        // values cannot be converted to int32_t. 2.9 becomes tab 2 and NaN is refused. The index
        // is not compared with the number of tabs here; tab_geometry does that before drawing.
        // Only the index changes: contents are shown and hidden in tabview_on_tab_button_down.
        if (v->variant == PV::I32) t.active_tab_index = v->i32;
        else if (v->variant == PV::F32 && std::isfinite(v->f32) && std::abs(v->f32) < 2147483648.0f)
            t.active_tab_index = static_cast<int32_t>(v->f32);
        else return false;
    } else if (name == "closable" && v->variant == PV::Bool) {
        t.closable = v->boolean;
    } else if (name == "draggable" && v->variant == PV::Bool) {
        t.draggable = v->boolean;
    } else if (name == "tab_width" && v->variant == PV::F32) {
        t.tab_width = v->f32;
    } else {
        // A known name with a value of the wrong type ends here as well, leaving the record
        // unchanged.
        return false;
    }
    return true;
}

Geometry_Decl tab_geometry(const VXUI_TabView& tv, VXUI_Rect bounds, Geometry_Slot* slot, Widget_Geometry_Context* ctx,
                           uint32_t mode) {
    Geometry_Decl decl;
    const VXUI_Color_Palette& pal = theme_get_current()->palette;
    // A theme whose border colour is not visible still gets a separator line, in the muted text
    // colour.
    const VXUI_Color c = visible(pal.border) ? pal.border : pal.fg_muted;
    const VXUI_Point line[2] = {{0, 40}, {bounds.w, 40}};
    vxui_shape_polyline(&decl, slot, ctx, mode, c, line, 2, 1);
    // The active tab is marked by an accent bar along the foot of its
    // button: the tab bar lines its buttons up from the left, each as wide
    // as the tab width, with no space between them.
    const int64_t active = tv.active_tab_index;
    // The index can be set from outside to a value no button has, so an index out of range simply
    // draws no bar.
    if (active >= 0 && active < static_cast<int64_t>(tv.tab_button_indices.size())) {
        // A width of zero or less falls back to 200. With that width, tab 2 starts at 400; in a
        // view 500 wide its bar is cut to 100 so that it does not run past the right edge.
        const float tw = tv.tab_width > 0 ? tv.tab_width : 200.0f;
        const float x = static_cast<float>(active) * tw;
        // A tab that starts at or beyond the right edge gets no bar, which also keeps the width
        // below positive.
        if (x < bounds.w) {
            Kind_Draw d{&decl, slot, ctx, mode};
            // The bar covers 37 to 40, so its foot meets the separator line.
            kind_fill(d, pal.accent, x, 37, std::min(tw, bounds.w - x), 3, 0);
        }
    }
    return decl;
}

Geometry_Snapshot tab_declare(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_Rect bounds, const VXUI_Theme*,
                              Widget_Geometry_Context* ctx) {
    return kind_snapshot(bounds, tab_geometry(tab_record(pool, index), bounds, nullptr, ctx, VXUI_MODE_DECLARE));
}

void tab_write(VXUI_WidgetPool* pool, VXUI_UIIndex index, const Geometry_Snapshot* snapshot, Geometry_Slot* slot,
               Widget_Geometry_Context* ctx) {
    if (!slot || !slot->valid || !snapshot) return;
    // Uses the bounds saved when the geometry was declared, so the bar is cut at the same width in
    // both passes.
    tab_geometry(tab_record(pool, index), snapshot->bounds, slot, ctx, VXUI_MODE_WRITE);
}

// ---- RadioButton ---------------------------------------------------------------

VXUI_RadioButton& radio_record(VXUI_WidgetPool* pool, VXUI_UIIndex index) { return kind_record(pool->radiobuttons, index); }

VXUI_Size_Policies minimum_fixed() { return {VXUI_Size_Policy::Minimum, VXUI_Size_Policy::Fixed}; }

VXUI_Intrinsic_Size radio_intrinsic_size(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_State*) {
    const VXUI_RadioButton& r = radio_record(pool, index);
    const VXUI_Theme_Metrics& m = theme_get_current()->metrics;
    // An empty label is not measured, but the circle, gap and padding are still counted.
    const float label = r.text.empty() ? 0 : vxui_text_width(r.text, r.font);
    // With a label of 50.6, a circle of 16, a gap of 8 and a padding of 4, the sum 78.6 is cut to
    // 78.
    const float w = std::trunc(label + m.radio_circle_size + m.radio_gap + m.radio_padding_r);
    // The clamp keeps the cast to int16_t within range for very long labels.
    return {static_cast<int16_t>(std::clamp(w, 0.0f, 32767.0f)), m.height_radio_button};
}

void radio_register_handlers(VXUI_State* state, VXUI_UIIndex handle, void* userdata) {
    VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, handle);
    make_focusable(base);
    // Enter and leave change nothing here; they are only reported as handled.
    auto nothing = [](VXUI_Event*, VXUI_WidgetBase*, void*) { return true; };
    add_listeners(base, userdata,
                  {{VXUI_EventType::MouseDown, radiobutton_on_mouse_down},
                   {VXUI_EventType::MouseUp, radiobutton_on_mouse_up},
                   {VXUI_EventType::MouseEnter, nothing},
                   {VXUI_EventType::MouseLeave, nothing}});
}

bool radio_hit_test(VXUI_WidgetPool* pool, VXUI_UIIndex index, float x, float y) {
    return in_rect(radio_record(pool, index).parent, x, y);
}

bool radio_set_property(VXUI_WidgetPool* pool, VXUI_UIIndex index, std::string_view name, const VXUI_PropertyValue* v) {
    VXUI_RadioButton& r = radio_record(pool, index);
    if (!v) return false;
    // Setting the selected property changes this record alone. The other members of the group keep
    // their value, since one selection per group is kept by radiobutton_on_mouse_down.
    if (name == "text" && v->variant == PV::String) r.text = v->string;
    else if ((name == "group" || name == "group_name") && v->variant == PV::String) r.group_name = v->string;
    else if (name == "font" && v->variant == PV::Font) r.font = v->font;
    else if ((name == "selected" || name == "is_selected") && v->variant == PV::Bool) r.is_selected = v->boolean;
    else return false;
    return true;
}

std::string radio_describe(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    const VXUI_RadioButton& r = radio_record(pool, index);
    return kind_format("RadioButton[text='%s', selected=%s, group='%s']", r.text.c_str(),
                       kind_bool_name(r.is_selected), r.group_name.c_str());
}

Geometry_Snapshot radio_declare(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_Rect bounds, const VXUI_Theme* theme,
                                Widget_Geometry_Context* ctx) {
    return kind_snapshot(bounds, radiobutton_build_geometry(pool, index, theme, nullptr, ctx, bounds, VXUI_MODE_DECLARE));
}

void radio_write(VXUI_WidgetPool* pool, VXUI_UIIndex index, const Geometry_Snapshot* snapshot, Geometry_Slot* slot,
                 Widget_Geometry_Context* ctx) {
    if (!slot || !slot->valid || !snapshot) return;
    // The builder gets a null theme here because the write pass receives none, while the declare
    // pass hands its own on.
    radiobutton_build_geometry(pool, index, nullptr, slot, ctx, snapshot->bounds, VXUI_MODE_WRITE);
}

template <class F>
void for_each_group_member(VXUI_State* state, const std::string& group, F&& f) {
    VXUI_Tree& tree = state->widgets;
    for (int64_t i = 0; i < tree.handles.size(); ++i) {
        const VXUI_Handle& h = tree.handles[i];
        // The kind test must come before radio_record, because the index of another kind would
        // point into the wrong pool.
        if (h.kind != VXUI_WidgetKind::RadioButton) continue;
        VXUI_RadioButton& r = radio_record(&tree.pool, h.concrete_object_index);
        if (r.group_name == group) f(r);
    }
}

}  // namespace

Widget_Type_Entry tabview_row() {
    Widget_Type_Entry row{};
    row.kind = VXUI_WidgetKind::TabView;
    // Fills the whole info block, so the entries below have to follow it.
    row.info = editing_row_info<VXUI_TabView>(offsetof(VXUI_WidgetPool, tabviews), "TabView", true);
    row.info.get_size_policy = expanding_expanding;
    row.info.get_intrinsic_size = tab_intrinsic_size;
    row.info.register_handlers = tab_register_handlers;
    row.info.hit_test = tab_hit_test;
    row.info.set_property = tab_set_property;
    row.info.describe = [](VXUI_WidgetPool*, VXUI_UIIndex) { return std::string("TabView"); };
    row.info.init = [](VXUI_WidgetPool*, VXUI_UIIndex) { return true; };
    row.protocol = {tab_declare, tab_write};
    return row;
}

Widget_Type_Entry radiobutton_row() {
    Widget_Type_Entry row{};
    row.kind = VXUI_WidgetKind::RadioButton;
    row.info = editing_row_info<VXUI_RadioButton>(offsetof(VXUI_WidgetPool, radiobuttons), "RadioButton", false);
    row.info.get_size_policy = minimum_fixed;
    row.info.get_intrinsic_size = radio_intrinsic_size;
    row.info.register_handlers = radio_register_handlers;
    row.info.hit_test = radio_hit_test;
    row.info.set_property = radio_set_property;
    row.info.describe = radio_describe;
    row.info.init = [](VXUI_WidgetPool*, VXUI_UIIndex) { return true; };
    row.protocol = {radio_declare, radio_write};
    return row;
}

bool tabview_on_tab_button_down(VXUI_Event*, VXUI_WidgetBase* w, void* userdata) {
    VXUI_State* state = as_state(userdata);
    if (!state || !w) return false;
    VXUI_Tree& tree = state->widgets;
    // The listener is given only the button, so the view is found by going up two levels: button,
    // tab bar, tab view. A negative parent means the chain ends early, and the press is then not
    // handled.
    const VXUI_HandleId bar = vxui_tree_get_handle_ptr(&tree, w->handle_id)->parent_index;
    if (bar < 0) return false;
    const VXUI_HandleId view = vxui_tree_get_handle_ptr(&tree, bar)->parent_index;
    if (view < 0) return false;
    const VXUI_Handle* vh = vxui_tree_get_handle_ptr(&tree, view);
    // Makes sure the grandparent really is a tab view before its index is used in the tab view
    // pool.
    if (vh->kind != VXUI_WidgetKind::TabView) return false;
    VXUI_TabView& tv = tab_record(&tree.pool, vh->concrete_object_index);
    // Each button carries its own tab number, which is also the position of its content in
    // tab_content_ranges.
    const int64_t t = w->box_model.tab_index;
    // For a number with no content the active tab and the callback are left alone, but the layout
    // and scene are still marked dirty below and the press counts as handled.
    if (t >= 0 && t < static_cast<int64_t>(tv.tab_content_ranges.size())) {
        tv.active_tab_index = t;
        bool changed = false;
        for (size_t i = 0; i < tv.tab_content_ranges.size(); ++i) {
            // Only the widget at the start of each range has its flag changed.
            VXUI_WidgetBase* c = vxui_tree_get_widget_base(state, tv.tab_content_ranges[i].start_index);
            if (!c) continue;
            const bool hide = static_cast<int64_t>(i) != t;
            // The old flag has to be compared before the next line overwrites it. Going from tab 0
            // to tab 2 of three changes tabs 0 and 2 but not 1; pressing the active tab again
            // normally changes none.
            changed |= kind_has_flag(*c, Widget_Flag::Hidden) != hide;
            kind_set_flag(*c, Widget_Flag::Hidden, hide);
        }
        if (changed && tv.app_state_ptr && tv.app_state_ptr->vxui_state) tv.app_state_ptr->vxui_state->layout_cache.dirty = true;
        // The bar that marks the active tab moves.
        set_dirty(tv.parent, {Dirty_Flag::Geometry});
        // Called after the contents have been switched, so it finds the new tab in place. It is
        // also called when the active tab is pressed again.
        if (tv.on_tab_change) tv.on_tab_change(t, tv.tab_callback_userdata);
    }
    state->layout_cache.dirty = true;
    // The callback takes precedence; the application's own flag is set only when no callback was
    // given.
    if (state->mark_scene_dirty) {
        state->mark_scene_dirty(state->scene_dirty_userdata);
    } else if (tv.app_state_ptr) {
        tv.app_state_ptr->scene_dirty = true;
    }
    return true;
}

bool radiobutton_on_mouse_down(VXUI_Event*, VXUI_WidgetBase* w, void* userdata) {
    if (!w || kind_has_flag(*w, Widget_Flag::Disabled)) return false;
    // The cast relies on the widget base being at the start of VXUI_RadioButton, and on this
    // listener being attached to radio buttons only, as radio_register_handlers does.
    auto* r = reinterpret_cast<VXUI_RadioButton*>(w);
    // Pressing the selected button is handled but calls no handler, so a press cannot switch a
    // radio button off.
    if (r->is_selected) return true;
    VXUI_State* state = as_state(userdata);
    const bool has_group = !r->group_name.empty();
    // The group is read once: clearing the others must not change it.
    const std::string group = r->group_name;
    // This clears the pressed button as well, so it must run before is_selected is set; the other
    // way round would leave the group with nothing selected. Without a group or a state, no other
    // button is touched.
    if (has_group && state) for_each_group_member(state, group, [](VXUI_RadioButton& m) { m.is_selected = false; });
    r->is_selected = true;
    VX_TRACE("vxui", "[RADIO TRACE] About to invalidate geometry for radio '%.*s' (has_group=%s)",
             static_cast<int>(w->name.size()), w->name.data(), kind_bool_name(has_group));
    set_dirty(*w, {Dirty_Flag::Geometry});
    request_redraw();
    if (has_group && state) {
        // A second pass marks the siblings for redrawing. The first pass did not record which one
        // was selected, so all of them are marked, except the pressed button, which was marked
        // above.
        for_each_group_member(state, group, [&](VXUI_RadioButton& m) {
            if (&m == r) return;
            VX_TRACE("vxui", "[RADIO TRACE] Invalidating sibling radio '%.*s'", static_cast<int>(m.parent.name.size()),
                     m.parent.name.data());
            set_dirty(m.parent, {Dirty_Flag::Geometry});
            request_redraw();
        });
    }
    VX_TRACE("vxui", "[RADIO TRACE] Done invalidating geometry, about to mark scene dirty");
    if (state && state->mark_scene_dirty) {
        VX_TRACE("vxui", "[RADIO TRACE] Calling mark_scene_dirty callback");
        state->mark_scene_dirty(state->scene_dirty_userdata);
    }
    const std::string_view name = w->name;
    // The button's own callback wins and the handler registered by name is used only without it,
    // so at most one of them runs. By then the group is already settled. Buttons that lost the
    // selection are not reported.
    if (r->on_change) {
        r->on_change(name, true, r->on_change_userdata);
    } else if (state) {
        auto h = state->radiobutton_handlers.find(std::string(name));
        if (h != state->radiobutton_handlers.end() && h->second) {
            auto u = state->radiobutton_handler_userdata.find(std::string(name));
            // A handler registered without user data is called with null.
            h->second(name, true, u == state->radiobutton_handler_userdata.end() ? nullptr : u->second);
        }
    }
    return true;
}

// The selection was made on the press, so the release only has to be reported as handled.
bool radiobutton_on_mouse_up(VXUI_Event*, VXUI_WidgetBase*, void*) { return true; }
