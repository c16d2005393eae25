// The Markdown widget kind: see markdown_kind.h.
//
// Sections: scrolling state, listeners, kind procedures, the row.
#include "markdown_kind.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

#include "markdown_geometry.h"
#include "md_layout.h"
#include "vx_app.h"
#include "vxui_kinds.h"
#include "vxui_pool.h"
#include "vxui_state.h"
#include "vxui_theme.h"

namespace {

// SDL scancodes of the keys that scroll.
constexpr int32_t SCANCODE_HOME = 74, SCANCODE_PAGE_UP = 75, SCANCODE_END = 77, SCANCODE_PAGE_DOWN = 78,
                  SCANCODE_DOWN = 81, SCANCODE_UP = 82;
// SDL's number for the left button, the one button whose press can start a scrollbar drag.
constexpr uint8_t LEFT_BUTTON = 1;

// The cast holds only because the base is the record's first member, which the row also states as
// base_offset 0. Moving `parent` inside VXUI_Markdown would break every listener below.
VXUI_Markdown* record(VXUI_WidgetBase* base) { return reinterpret_cast<VXUI_Markdown*>(base); }
VXUI_State* as_state(void* userdata) { return static_cast<VXUI_State*>(userdata); }
// Valid only for events that really are mouse events, so a listener that calls this must be
// registered for mouse types alone.
const VXUI_MouseEvent* mouse(const VXUI_Event* event) { return reinterpret_cast<const VXUI_MouseEvent*>(event); }

// ---------------------------------------------------------- scrolling state

// The numbers every handler works with, from the current theme and the
// widget, and the scrollbar they give (the one the geometry pass draws).
struct Scroll_View {
    // All in pixels. max_scroll is how far the content runs past the viewport and is 0 when it
    // fits; line_step is the distance of one wheel unit or one arrow key.
    float vw, vh, content_h, max_scroll, line_step;
    MD_Scrollbar bar;
};

// Rebuilt for each event instead of being kept, so a resize, a theme change or a document that
// grew since the last event is already in the numbers.
Scroll_View scroll_view(const VXUI_Markdown* w) {
    const VXUI_Theme& theme = *theme_get_current();
    const VXUI_WidgetBoxModel& box = w->parent.box_model;
    Scroll_View v{};
    v.vw = box.computed_rect.w;
    v.vh = box.computed_rect.h;
    // The box's content height wins once it is set. Until then the document's total height stands
    // in, and with no document the height is 0, so nothing can scroll.
    v.content_h = box.content_height > 0 ? box.content_height : (w->document ? w->document->total_height : 0);
    v.max_scroll = std::max(v.content_h - v.vh, 0.0f);
    // The current theme's body size comes first, then the widget's own, then 16. Writing the last
    // test as !(size > 0) also catches a NaN.
    float size = theme.metrics.font_size_body > 0 ? theme.metrics.font_size_body : w->theme.font_size_body;
    if (!(size > 0)) size = 16;
    const float ratio = w->theme.line_height > 0 ? w->theme.line_height : 1.4f;
    // Three text lines per step: with size 16 and ratio 1.4 that is 3 * 1.4 * 16 = 67.2 pixels.
    v.line_step = 3 * ratio * size;
    v.bar = md_scrollbar_geometry(theme, v.vw, v.vh, v.content_h, box.scroll_y);
    return v;
}

void redraw(VXUI_Markdown* w, void* userdata) { vxui_request_redraw(&w->parent, as_state(userdata)); }

// The shared end of wheel and key scrolling. Callers may pass a target outside the range, since it
// is clamped here; the clamp needs max_scroll >= 0, which scroll_view ensures. auto_scroll is
// cleared even when the offset does not change.
void scroll_to(VXUI_Markdown* w, const Scroll_View& v, float target, void* userdata) {
    w->parent.box_model.scroll_y = std::clamp(target, 0.0f, v.max_scroll);
    // With nothing to scroll, a hover flag left from an earlier, longer content has to go.
    if (!(v.max_scroll > 0)) w->scrollbar_hovered = false;
    w->auto_scroll = false;
    redraw(w, userdata);
}

// Takes coordinates relative to the widget's top left corner, not the event's own. Both edges
// count as inside.
bool on_thumb(const Scroll_View& v, float px, float py) {
    return v.bar.present && px >= v.bar.x && px <= v.bar.x + v.bar.width && py >= v.bar.thumb_y &&
           py <= v.bar.thumb_y + v.bar.thumb_h;
}

// The scroll offset that puts the thumb's top at `thumb_top`.
float scroll_for_thumb(const Scroll_View& v, float thumb_top) {
    // A thumb with no room to move would mean a division by zero below, so the only offset is the
    // top.
    if (!(v.bar.travel > 0)) return 0;
    // The track starts 2 pixels below the widget's top, hence the subtraction. With travel 100 and
    // max_scroll 400, a thumb top of 27 gives 25 / 100 * 400 = 100.
    return (thumb_top - 2) / v.bar.travel * v.max_scroll;
}

}  // namespace

// ---------------------------------------------------------------- listeners

bool markdown_on_wheel(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata) {
    VXUI_Markdown* w = record(widget);
    const Scroll_View v = scroll_view(w);
    const VXUI_MouseEvent* m = mouse(event);
    // A sideways amount, or Shift with the wheel, moves the tables and code
    // blocks that run past the column (a positive amount to the right); with
    // no such block Shift leaves the wheel as it is.
    const MD_Theme typography = md_derive_theme(w->theme, *theme_get_current());
    // Floored at 0 so that the upper bound of the scroll_x clamp cannot fall below its lower one.
    const float widest = std::max(md_widest_overflow(w, &typography), 0.0f);
    float sideways = m->x, down = m->y;
    // Shift is looked at only when the event has no sideways amount of its own. The sign flips: a
    // wheel amount of -1, which scrolls down, becomes +1 and moves one line_step to the right.
    if (sideways == 0 && (m->modifiers & VXUI_Mod_Shift) && widest > 0) {
        sideways = -down;
        down = 0;
    }
    if (sideways != 0) {
        float& scroll_x = w->parent.box_model.scroll_x;
        scroll_x = std::clamp(scroll_x + sideways * v.line_step, 0.0f, widest);
        // A purely sideways event ends here, before scroll_to, and so leaves the vertical offset
        // and auto_scroll alone. With both amounts present, scroll_to does the redraw for the two.
        if (down == 0) {
            redraw(w, userdata);
            return true;
        }
    }
    // A positive vertical amount scrolls towards the top.
    scroll_to(w, v, w->parent.box_model.scroll_y - down * v.line_step, userdata);
    return true;
}

// Works out a raw target and leaves the limits to scroll_to, so no case has to check the ends of
// the document.
bool markdown_on_key_down(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata) {
    VXUI_Markdown* w = record(widget);
    const Scroll_View v = scroll_view(w);
    const float scroll = w->parent.box_model.scroll_y;
    float target = 0;
    switch (reinterpret_cast<const VXUI_KeyEvent*>(event)->scancode) {
    case SCANCODE_HOME: target = 0; break;
    // Past the last valid offset on purpose: with content 1000 and viewport 400 the clamp turns
    // 1000 into 600.
    case SCANCODE_END: target = v.content_h; break;
    // A page is nine tenths of the viewport, so some context stays visible: at a height of 400 it
    // moves 360 and keeps 40.
    case SCANCODE_PAGE_UP: target = scroll - 0.9f * v.vh; break;
    case SCANCODE_PAGE_DOWN: target = scroll + 0.9f * v.vh; break;
    case SCANCODE_UP: target = scroll - v.line_step; break;
    case SCANCODE_DOWN: target = scroll + v.line_step; break;
    // Returns before anything is changed, so other keys leave auto_scroll as it was.
    default: return false;
    }
    scroll_to(w, v, target, userdata);
    return true;
}

// Starts a drag that markdown_on_mouse_move follows and markdown_on_mouse_up ends. A press that
// misses the scrollbar returns false and changes no state.
bool markdown_on_mouse_down(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata) {
    const VXUI_MouseEvent* m = mouse(event);
    if (m->button != LEFT_BUTTON) return false;
    VXUI_Markdown* w = record(widget);
    const Scroll_View v = scroll_view(w);
    if (!v.bar.present) return false;
    const VXUI_Rect& r = w->parent.box_model.computed_rect;
    // The scrollbar's geometry is relative to the widget, so the pointer is brought into the same
    // space first.
    const float px = m->x - r.x, py = m->y - r.y;
    if (px < v.bar.x || px > v.bar.x + v.bar.width) return false;
    if (on_thumb(v, px, py)) {
        // Remembers where on the thumb the pointer took hold, so the thumb does not jump at the
        // first move. Taken at 58 with the thumb at 50, the offset is 8; a move to 78 then puts
        // the top at 70.
        w->scrollbar_drag_offset = py - v.bar.thumb_y;
    } else if (py >= 2 && py <= v.bar.track_h + 2) {
        // A press on the track brings the thumb's centre under the pointer
        // and drags from there.
        const float thumb_top = std::clamp(py - v.bar.thumb_h / 2, 2.0f, 2 + v.bar.travel);
        w->parent.box_model.scroll_y = std::clamp(scroll_for_thumb(v, thumb_top), 0.0f, v.max_scroll);
        // Measured from the clamped top, so near the ends it is not half the thumb. With a thumb
        // of 40 pressed at 10, the top is clamped from -10 to 2 and the offset is 8.
        w->scrollbar_drag_offset = py - thumb_top;
    } else {
        return false;
    }
    w->scrollbar_dragging = true;
    w->scrollbar_hovered = true;
    w->auto_scroll = false;
    w->parent.dirty_flags |= uint8_t(vxui_bit(Dirty_Flag::Transform));
    redraw(w, userdata);
    return true;
}

// During a drag the pointer's height alone sets the offset, so it may wander sideways off the bar.
// Otherwise this only keeps the hover flag up to date.
bool markdown_on_mouse_move(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata) {
    VXUI_Markdown* w = record(widget);
    const Scroll_View v = scroll_view(w);
    const VXUI_Rect& r = w->parent.box_model.computed_rect;
    const float px = mouse(event)->x - r.x, py = mouse(event)->y - r.y;
    if (w->scrollbar_dragging) {
        const float thumb_top = std::clamp(py - w->scrollbar_drag_offset, 2.0f, v.bar.travel + 2);
        w->parent.box_model.scroll_y = std::clamp(scroll_for_thumb(v, thumb_top), 0.0f, v.max_scroll);
        // The content can shrink to fit during a drag; the drag then ends here without waiting for
        // the button.
        if (!(v.max_scroll > 0)) w->scrollbar_hovered = w->scrollbar_dragging = false;
        w->auto_scroll = false;
        redraw(w, userdata);
        return true;
    }
    const bool hovered = v.bar.present && on_thumb(v, px, py);
    // Redraws only when the flag flips, so moving over the text costs no frames.
    if (hovered != w->scrollbar_hovered) {
        w->scrollbar_hovered = hovered;
        redraw(w, userdata);
    }
    return hovered;
}

bool markdown_on_mouse_up(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata) {
    VXUI_Markdown* w = record(widget);
    if (!w->scrollbar_dragging) return false;
    const Scroll_View v = scroll_view(w);
    const VXUI_Rect& r = w->parent.box_model.computed_rect;
    w->scrollbar_dragging = false;
    w->scrollbar_drag_offset = 0;
    // The drag kept the flag set wherever the pointer went, so it is tested afresh at the point of
    // release.
    w->scrollbar_hovered = on_thumb(v, mouse(event)->x - r.x, mouse(event)->y - r.y);
    redraw(w, userdata);
    return true;
}

// A drag keeps its highlight when the pointer leaves; the release settles it. The result is false
// in each case.
bool markdown_on_mouse_leave(VXUI_Event*, VXUI_WidgetBase* widget, void* userdata) {
    VXUI_Markdown* w = record(widget);
    if (!w->scrollbar_dragging && w->scrollbar_hovered && scroll_view(w).bar.present) {
        w->scrollbar_hovered = false;
        redraw(w, userdata);
    }
    return false;
}

// ------------------------------------------------------------ kind procedures

namespace {

// Guards the procedures that get a pool and an index: a null pool, a negative index and one past
// the end all fail. Both sides are widened to signed 64 bits, so the comparison does not mix
// signed and unsigned.
bool in_pool(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    return pool && index >= 0 && int64_t(index) < int64_t(pool->markdowns.size());
}

VXUI_Size_Policies size_policy() { return {VXUI_Size_Policy::Expanding, VXUI_Size_Policy::Expanding}; }

// The height is that of the last layout. A record without one yet asks for 100 by 100, and an
// invalid index for nothing.
VXUI_Intrinsic_Size intrinsic_size(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_State*) {
    if (!in_pool(pool, index)) return {0, 0};
    const float h = pool->markdowns[index].parent.box_model.content_height;
    // The record's fields are 16-bit: a long document's height saturates.
    const float clamped = h > 0 ? std::min(h, 32767.0f) : 100.0f;
    return {100, int16_t(clamped)};
}

// `userdata` reaches each listener unchanged and is cast there to VXUI_State without a check, so
// it must be that state or null.
void register_handlers(VXUI_State* state, VXUI_UIIndex handle, void* userdata) {
    VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, handle);
    if (!base) return;
    base->flags = uint8_t(base->flags | vxui_bit(Widget_Flag::Accepts_Focus));
    base->box_model.tab_index = 0;
    const std::pair<VXUI_EventType, VXUI_EventHandler> listeners[] = {
        {VXUI_EventType::MouseWheel, markdown_on_wheel},      {VXUI_EventType::MouseDown, markdown_on_mouse_down},
        {VXUI_EventType::MouseUp, markdown_on_mouse_up},      {VXUI_EventType::MouseMove, markdown_on_mouse_move},
        {VXUI_EventType::MouseLeave, markdown_on_mouse_leave}, {VXUI_EventType::KeyDown, markdown_on_key_down},
    };
    for (const auto& [type, handler] : listeners)
        vxui_add_event_listener(base, VXUI_EventListener{type, handler, userdata, false, true});
}

// The right and bottom edges are outside: a widget at x 0 with width 100 takes 99 but not 100, so
// two neighbours never both claim their shared edge.
bool hit_test(VXUI_WidgetPool* pool, VXUI_UIIndex index, float x, float y) {
    if (!in_pool(pool, index)) return false;
    const VXUI_Rect& r = pool->markdowns[index].parent.box_model.computed_rect;
    return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
}

// Focusable from the start, not only once its first frame registered the
// listeners: a program may give it the keys before anything is drawn.
bool init(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    if (!in_pool(pool, index)) return false;
    VXUI_WidgetBase& base = pool->markdowns[index].parent;
    base.flags = uint8_t(base.flags | vxui_bit(Widget_Flag::Accepts_Focus));
    return true;
}

// Runs the geometry pass without a slot, since there is nothing to fill yet, and keeps the bounds
// in the snapshot for write.
Geometry_Snapshot declare(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_Rect bounds, const VXUI_Theme*,
                          Widget_Geometry_Context* ctx) {
    Geometry_Snapshot snap{};
    snap.bounds = bounds;
    snap.decl = markdown_geometry_pass(pool, index, nullptr, ctx, VXUI_MODE_DECLARE, bounds);
    return snap;
}

// Uses the snapshot's bounds, so both passes place the content in the same rectangle. Without a
// valid slot or a snapshot nothing is written.
void write(VXUI_WidgetPool* pool, VXUI_UIIndex index, const Geometry_Snapshot* snapshot, Geometry_Slot* slot,
           Widget_Geometry_Context* ctx) {
    if (!slot || !slot->valid || !snapshot) return;
    markdown_geometry_pass(pool, index, slot, ctx, VXUI_MODE_WRITE, snapshot->bounds);
}

}  // namespace

std::string markdown_describe(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    if (!in_pool(pool, index)) return "Markdown{invalid}";
    const VXUI_Markdown& w = pool->markdowns[index];
    char text[256];
    // The name is cut at 160 bytes so that the line fits: 160 for the name, 45 for the fixed text
    // and "false", and at most 20 for the number make 225 of the 256 bytes.
    std::snprintf(text, sizeof text, "Markdown{name=%.*s, source_len=%lld, streaming=%s}",
                  int(std::min<size_t>(w.parent.name.size(), 160)), w.parent.name.data(),
                  static_cast<long long>(w.source.size()), w.is_streaming ? "true" : "false");
    return text;
}

void markdown_lifecycle_destroy(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    if (!in_pool(pool, index)) return;
    VXUI_Markdown* w = &pool->markdowns[index];
    // The images go first, while the record still holds what is needed to find them. The record
    // itself stays in the pool.
    md_embedded_images_release(w, vx_app_full_current());
    vxui_markdown_release_owned(w);
}

// ------------------------------------------------------------------ the row

Widget_Type_Entry markdown_widget_type_entry() {
    Widget_Type_Entry row{};
    row.kind = VXUI_WidgetKind::Markdown;
    Widget_Type_Info& t = row.info;
    t.pool_offset = int(offsetof(VXUI_WidgetPool, markdowns));
    t.element_size = int(sizeof(VXUI_Markdown));
    t.element_align = int(alignof(VXUI_Markdown));
    t.base_offset = 0;
    t.get_size_policy = size_policy;
    t.get_intrinsic_size = intrinsic_size;
    // Events come through the listeners that register_handlers adds, so there is no single event
    // procedure.
    t.handle_event = nullptr;
    t.register_handlers = register_handlers;
    t.hit_test = hit_test;
    t.set_property = nullptr;
    t.describe = markdown_describe;
    t.enumerate_actions = nullptr;
    t.init = init;
    t.destroy = markdown_lifecycle_destroy;
    t.type_name = "Markdown";
    t.is_container = false;
    row.protocol = {declare, write};
    return row;
}

void markdown_register_widget_kinds() { widget_registry_set_kind(markdown_widget_type_entry()); }
