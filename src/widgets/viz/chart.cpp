// The Chart widget kind: see the header.
#include "chart.h"

#include "vxui_kind_row.h"
#include "vxui_events.h"
#include "vxui_kind_common.h"
#include "vxui_state.h"

// Derives both 3x3 matrices from the screen rectangle and the world range; scale sits at 0 and 4,
// translation at 6 and 7. World x 0 to 10 over a rectangle at x 100, 200 wide, gives scale 20 and
// offset 100, so 5 lands at 200. The world range and the rectangle must both have a non-zero
// extent, since each is divided by.
void chart_viewport_rebuild_transforms(Chart_Viewport* v) {
    const VXUI_Rect s = v->screen_rect;
    const double sx = double(s.w) / (v->world_max[0] - v->world_min[0]);
    // Negative because world y grows upward and screen y downward. With y 0 to 10 over a height of
    // 100 at the top of the screen, world 0 maps to 100 and world 10 to 0.
    const double sy = -double(s.h) / (v->world_max[1] - v->world_min[1]);
    const double tx = double(s.x) - v->world_min[0] * sx;
    const double ty = double(s.y) + double(s.h) - v->world_min[1] * sy;
    double* a = v->world_to_screen;
    double* b = v->screen_to_world;
    for (int i = 0; i < 9; ++i) a[i] = b[i] = 0;
    a[0] = sx, a[4] = sy, a[6] = tx, a[7] = ty, a[8] = 1;
    // Solves s = w * scale + t for w, hence the offset -t / scale. In the example above, 200 / 20
    // - 100 / 20 gives 5 again.
    b[0] = 1 / sx, b[4] = 1 / sy, b[6] = -tx / sx, b[7] = -ty / sy, b[8] = 1;
}

// Copies the laid-out rectangle into the viewport and returns whether it differed. The mouse
// handlers and the declare step call it first, so they work with the current layout.
bool chart_sync_screen_rect(VXUI_Chart* chart) {
    const VXUI_Rect r = chart->parent.box_model.computed_rect;
    VXUI_Rect& s = chart->viewport.screen_rect;
    if (s.x == r.x && s.y == r.y && s.w == r.w && s.h == r.h) return false;
    s = r;
    // An empty rectangle would give a scale of 0, by which the inverse divides. The former
    // matrices stay until the chart has an area again.
    if (r.w > 0 && r.h > 0) chart_viewport_rebuild_transforms(&chart->viewport);
    chart->viewport_dirty = true;
    return true;
}

// Only scale and translation are read, because the rebuild leaves the other mixing terms at zero.
void chart_world_to_screen(const Chart_Viewport* v, double wx, double wy, double* sx, double* sy) {
    *sx = v->world_to_screen[0] * wx + v->world_to_screen[6];
    *sy = v->world_to_screen[4] * wy + v->world_to_screen[7];
}

// Undoes chart_world_to_screen up to rounding, as long as both matrices come from the same
// rebuild.
void chart_screen_to_world(const Chart_Viewport* v, double sx, double sy, double* wx, double* wy) {
    *wx = v->screen_to_world[0] * sx + v->screen_to_world[6];
    *wy = v->screen_to_world[4] * sy + v->screen_to_world[7];
}

const char* chart_type_name(Chart_Type type) {
    switch (type) {
    case Chart_Type::Line: return "Line";
    case Chart_Type::Scatter: return "Scatter";
    case Chart_Type::Bar: return "Bar";
    case Chart_Type::Histogram: return "Histogram";
    case Chart_Type::Area: return "Area";
    case Chart_Type::OHLC: return "OHLC";
    }
    // Reached only by a value outside the enumerators; it is named like a line chart.
    return "Line";
}

// ---- Listeners ----------------------------------------------------------------

namespace {

// Goes from the widget's handle to the pool record, checking the range at each step. Nil means the
// widget is not a live chart of this state, and the listeners then leave the event unhandled.
VXUI_Chart* chart_of(VXUI_WidgetBase* widget, void* userdata) {
    auto* state = static_cast<VXUI_State*>(userdata);
    if (!state || !widget) return nullptr;
    const VXUI_HandleId h = widget->handle_id;
    if (h < 0 || h >= state->widgets.handles.size()) return nullptr;
    const VXUI_Handle& handle = state->widgets.handles[h];
    if (handle.kind != VXUI_WidgetKind::Chart) return nullptr;
    const VXUI_UIIndex i = handle.concrete_object_index;
    if (i < 0 || i >= state->widgets.pool.charts.size()) return nullptr;
    VXUI_Chart* chart = &state->widgets.pool.charts[i];
    // The handle may lead to a different record than the one passed in; comparing addresses makes
    // sure both are the same object.
    return &chart->parent == widget ? chart : nullptr;
}

// Valid only for mouse events, the only kinds register_handlers connects to these listeners.
const VXUI_MouseEvent* mouse_of(VXUI_Event* event) { return reinterpret_cast<const VXUI_MouseEvent*>(event); }

// Common last step of panning and zooming. It must follow the change to the world range, because
// the matrices are computed from it.
void moved(VXUI_Chart* chart, void* userdata) {
    chart_viewport_rebuild_transforms(&chart->viewport);
    chart->viewport_dirty = true;
    vxui_request_redraw(&chart->parent, static_cast<VXUI_State*>(userdata));
}

}  // namespace

bool chart_on_mouse_down(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata) {
    VXUI_Chart* chart = chart_of(widget, userdata);
    if (!chart || !event) return false;
    const VXUI_MouseEvent* m = mouse_of(event);
    // Only button 1 starts a pan; other buttons are left unhandled.
    if (m->button != 1) return false;
    chart_sync_screen_rect(chart);
    chart->interaction.mode = Chart_Interaction_Mode::Panning;
    chart->interaction.drag_start = Chart_Point2{m->x, m->y};
    chart->interaction.drag_current = Chart_Point2{m->x, m->y};
    return true;
}

bool chart_on_mouse_move(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata) {
    VXUI_Chart* chart = chart_of(widget, userdata);
    // Moves count only between a press and a release, so plain hovering passes through unhandled.
    if (!chart || !event || chart->interaction.mode != Chart_Interaction_Mode::Panning) return false;
    const VXUI_MouseEvent* m = mouse_of(event);
    chart_sync_screen_rect(chart);
    Chart_Viewport& v = chart->viewport;
    const VXUI_Rect s = v.screen_rect;
    // The shift divides by the rectangle's size, so a collapsed chart skips it and only records
    // the pointer's position.
    if (chart->interaction.drag_start && s.w > 0 && s.h > 0) {
        const double dx = double(m->x) - double(chart->interaction.drag_start->x);
        const double dy = double(m->y) - double(chart->interaction.drag_start->y);
        // The range moves against the pointer so that the content follows it. With 0 to 10 over
        // 200 pixels, a drag of 20 to the right shifts x by -1, to -1 to 9. The y shift has the
        // opposite sign because the screen's y axis points down.
        const double shift_x = -dx * ((v.world_max[0] - v.world_min[0]) / double(s.w));
        const double shift_y = dy * ((v.world_max[1] - v.world_min[1]) / double(s.h));
        v.world_min[0] += shift_x, v.world_max[0] += shift_x;
        v.world_min[1] += shift_y, v.world_max[1] += shift_y;
        moved(chart, userdata);
        // Each move applies only the distance since the last one. Keeping the first press as the
        // start would add the earlier distance again on every move.
        chart->interaction.drag_start = Chart_Point2{m->x, m->y};
    }
    chart->interaction.drag_current = Chart_Point2{m->x, m->y};
    return true;
}

bool chart_on_mouse_up(VXUI_Event*, VXUI_WidgetBase* widget, void* userdata) {
    VXUI_Chart* chart = chart_of(widget, userdata);
    if (!chart || chart->interaction.mode != Chart_Interaction_Mode::Panning) return false;
    // Replaces the whole record, so neither the mode nor a drag point is carried into the next
    // press.
    chart->interaction = Chart_Interaction_State{};
    return true;
}

bool chart_on_mouse_wheel(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata) {
    VXUI_Chart* chart = chart_of(widget, userdata);
    if (!chart || !event) return false;
    chart_sync_screen_rect(chart);
    // The two factors are inverses, so one step in and one step out restore the range up to
    // rounding.
    const double factor = mouse_of(event)->y > 0 ? 1 / 1.1 : 1.1;
    Chart_Viewport& v = chart->viewport;
    // Each axis keeps its centre and scales its half width. Zooming in on 0 to 11 gives centre 5.5
    // and half width 5, so 0.5 to 10.5; the pointer's position plays no part.
    for (int axis = 0; axis < 2; ++axis) {
        const double c = (v.world_min[axis] + v.world_max[axis]) / 2;
        const double half = factor * (v.world_max[axis] - v.world_min[axis]) / 2;
        v.world_min[axis] = c - half;
        v.world_max[axis] = c + half;
    }
    moved(chart, userdata);
    return true;
}

// ---- Geometry -----------------------------------------------------------------

Geometry_Decl chart_geometry_build(VXUI_Chart* chart, const VXUI_Theme* theme, Geometry_Slot* slot,
                                   Widget_Geometry_Context* ctx, float width, float height, uint32_t mode) {
    // Both geometry steps run this same code, without a slot to declare and with one to write. The
    // shapes issued must therefore depend only on things that stay the same between the two steps.
    Geometry_Decl decl;
    const Kind_Draw d{&decl, slot, ctx, mode};
    const VXUI_Theme& th = kind_theme(theme);
    kind_fill(d, first_visible(th.palette.bg_subtle, VXUI_Color{30, 35, 45, 255}), 0, 0, width, height, 0);
    kind_stroke(d, first_visible(th.palette.border, VXUI_Color{60, 70, 85, 255}), 0, 0, width, height, 1, 0);
    const Chart_Render_Buffer* rb = chart->render_buffer;
    // Without a render buffer the chart is just its background and border.
    if (!rb) return decl;
    // The buffer is in screen coordinates; the widget draws in its own.
    const float ox = chart->parent.box_model.computed_rect.x, oy = chart->parent.box_model.computed_rect.y;
    // For a chart at x 100, a buffer rectangle at 130 is drawn at 30. Lines and points are shifted
    // the same way.
    for (const Chart_Rect& r : rb->rects) kind_fill(d, r.color, r.x - ox, r.y - oy, r.w, r.h, r.corner_radius);
    for (const Chart_Line_Segment& l : rb->lines) {
        const VXUI_Point pts[2] = {{l.x1 - ox, l.y1 - oy}, {l.x2 - ox, l.y2 - oy}};
        vxui_shape_polyline(d.decl, d.slot, d.ctx, d.mode, l.color, pts, 2, l.width);
    }
    for (const Chart_Render_Point& p : rb->points) {
        vxui_shape_circle(d.decl, d.slot, d.ctx, d.mode, p.color, p.x - ox, p.y - oy, p.radius);
    }
    return decl;
}

void chart_lifecycle_destroy(VXUI_Chart* chart) {
    // Swapping with an empty vector returns the memory now, which clear() would not.
    std::vector<int32_t>().swap(chart->selection.selected_indices);
    chart_arena_destroy(&chart->arena);
    // Leaves a fresh arena behind, so init's ready test does not look at the destroyed one.
    chart->arena = Chart_Arena{};
}

// ---- Kind row -----------------------------------------------------------------

namespace {

VXUI_Size_Policies expanding() { return {VXUI_Size_Policy::Expanding, VXUI_Size_Policy::Expanding}; }

VXUI_Intrinsic_Size intrinsic(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_State*) {
    kind_record(pool->charts, index);
    return {200, 150};
}

bool handle_event(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_Event*) {
    kind_record(pool->charts, index);
    // Input is handled by the listeners from register_handlers, not here.
    return false;
}

void register_handlers(VXUI_State* state, VXUI_UIIndex handle, void* userdata) {
    VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, handle);
    if (!base) return;
    const struct {
        VXUI_EventType type;
        VXUI_EventHandler handler;
    } entries[] = {{VXUI_EventType::MouseDown, chart_on_mouse_down},
                   {VXUI_EventType::MouseMove, chart_on_mouse_move},
                   {VXUI_EventType::MouseUp, chart_on_mouse_up},
                   {VXUI_EventType::MouseWheel, chart_on_mouse_wheel}};
    for (const auto& e : entries) {
        VXUI_EventListener l;
        l.event_type = e.type;
        l.handler = e.handler;
        // chart_of reads this pointer as the widget state and finds no chart when it is nil, so
        // the state itself stands in when the caller passes nothing.
        l.userdata = userdata ? userdata : state;
        vxui_add_event_listener(base, l);
    }
}

bool hit_test(VXUI_WidgetPool* pool, VXUI_UIIndex index, float x, float y) {
    return kind_rect_contains(kind_record(pool->charts, index).parent, x, y);
}

bool set_property(VXUI_WidgetPool* pool, VXUI_UIIndex index, std::string_view name, const VXUI_PropertyValue* v) {
    VXUI_Chart& c = kind_record(pool->charts, index);
    if (!v) return false;
    if (name == "show_grid") {
        // show_grid is the one property that takes a Bool; the names after it need a String, and
        // the check below applies to them all.
        if (v->variant != VXUI_Property_Variant::Bool) return false;
        c.show_grid = v->boolean;
        return true;
    }
    if (v->variant != VXUI_Property_Variant::String) return false;
    const std::string_view s = v->string;
    if (name == "chart_type") {
        static const struct {
            std::string_view word;
            Chart_Type type;
        } types[] = {{"line", Chart_Type::Line}, {"scatter", Chart_Type::Scatter},     {"bar", Chart_Type::Bar},
                     {"histogram", Chart_Type::Histogram}, {"area", Chart_Type::Area}, {"ohlc", Chart_Type::OHLC}};
        for (const auto& t : types) {
            // A word that is not in the table leaves the type as it was. The call still returns
            // true, which here means the property name is known.
            if (s == t.word) c.chart_type = t.type;
        }
        return true;
    }
    if (name == "x_axis") {
        if (s == "linear") c.x_axis.kind = Axis_Kind::Linear;
        else if (s == "log") c.x_axis.kind = Axis_Kind::Log;
        else if (s == "time") c.x_axis.kind = Axis_Kind::Time;
        return true;
    }
    // Has no "time" choice, unlike the x axis: that word leaves the y axis unchanged.
    if (name == "y_axis") {
        if (s == "linear") c.y_axis.kind = Axis_Kind::Linear;
        else if (s == "log") c.y_axis.kind = Axis_Kind::Log;
        return true;
    }
    return false;
}

std::string describe(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    const VXUI_Chart& c = kind_record(pool->charts, index);
    const Chart_Viewport& v = c.viewport;
    // Prints the lower corner, then the upper one, for example [0.00,0.00]-[10.00,5.00].
    return kind_format("Chart{type=%s, world=[%.2f,%.2f]-[%.2f,%.2f]}", chart_type_name(c.chart_type), v.world_min[0],
                       v.world_min[1], v.world_max[0], v.world_max[1]);
}

bool init(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    VXUI_Chart& c = kind_record(pool->charts, index);
    // An arena that is already set up is kept, so a repeated init does not set it up a second
    // time.
    if (!c.arena.ready) chart_arena_init(&c.arena);
    return true;
}

void destroy(VXUI_WidgetPool* pool, VXUI_UIIndex index) { chart_lifecycle_destroy(&kind_record(pool->charts, index)); }

Geometry_Snapshot declare(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_Rect bounds, const VXUI_Theme* theme,
                          Widget_Geometry_Context* ctx) {
    VXUI_Chart& c = kind_record(pool->charts, index);
    // Comes before the build so that the viewport and its matrices match the rectangle just laid
    // out.
    chart_sync_screen_rect(&c);
    return kind_snapshot(bounds, chart_geometry_build(&c, theme, nullptr, ctx, bounds.w, bounds.h, VXUI_MODE_DECLARE));
}

void write(VXUI_WidgetPool* pool, VXUI_UIIndex index, const Geometry_Snapshot* snapshot, Geometry_Slot* slot,
           Widget_Geometry_Context* ctx) {
    VXUI_Chart& c = kind_record(pool->charts, index);
    if (!slot || !slot->valid || !snapshot) return;
    // Uses the size kept in the snapshot, so the background and border are written with the size
    // they were declared with. No theme is passed to this step; kind_theme is handed nil and
    // supplies one.
    chart_geometry_build(&c, nullptr, slot, ctx, snapshot->bounds.w, snapshot->bounds.h, VXUI_MODE_WRITE);
}

}  // namespace

// Returns a new row on each call. The designated initializers must follow the order in which the
// fields are declared.
Widget_Type_Entry chart_kind_row() {
    return kind_row<VXUI_Chart>(VXUI_WidgetKind::Chart, int(offsetof(VXUI_WidgetPool, charts)), "Chart",
                                {.size_policy = expanding,
                                 .intrinsic_size = intrinsic,
                                 .handle_event = handle_event,
                                 .register_handlers = register_handlers,
                                 .hit_test = hit_test,
                                 .set_property = set_property,
                                 .describe = describe,
                                 .init = init,
                                 .destroy = destroy,
                                 .geometry = {declare, write}});
}
