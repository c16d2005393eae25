// The JaggedTreeView widget kind: see the header.
#include "jaggedtreeview.h"

#include "vxui_kind_row.h"
#include "filesystem_tree.h"
#include "jagged_tree.h"
#include "vxui_events.h"
#include "vxui_kind_common.h"
#include "vxui_state.h"

#include <cstdio>

namespace {

// Caps the rows drawn in one pass, however tall the widget is.
constexpr int kMaxRows = 200;

// Top-left corner of the content box inside the widget, and its height.
struct Content_Box {
    // The bottom is a y coordinate in the widget, not a height. With height 200 and a border of 1
    // and padding of 4 on every side, top is 5 and bottom is 195.
    float left, top, bottom;
};

Content_Box content_box(float height) {
    const VXUI_Sides border = theme_border_widths_for_kind(VXUI_WidgetKind::JaggedTreeView);
    const VXUI_Sides pad = theme_padding_for_kind(VXUI_WidgetKind::JaggedTreeView);
    const float top = border.top + pad.top;
    return {border.left + pad.left, top, height - border.top - border.bottom - pad.top - pad.bottom + top};
}

}  // namespace

// Must run after any change to the tree, the open set or the row height, because the click handler
// rejects positions at or below total_height.
void jaggedtreeview_update_content_height(VXUI_JaggedTreeView* view) {
    view->total_height = float(jagged_tree_visible_count(&view->fs_tree.tree, view->expanded)) * view->row_height;
}

// Serves both the declare and the write pass, so the same view state has to lead to the same text
// runs in both. It also does the one-time work: row measures, reading the folder and measuring the
// expander.
Geometry_Decl jaggedtreeview_geometry_emit(VXUI_JaggedTreeView* view, const VXUI_Theme* theme, Geometry_Slot* slot,
                                           Widget_Geometry_Context* ctx, float width, float height, uint32_t mode) {
    Geometry_Decl decl;
    const Kind_Draw d{&decl, slot, ctx, mode};
    const VXUI_Theme& th = kind_theme(theme);
    const float fs = th.metrics.font_size_body;
    // A row height of 0 means the measures are not set yet. A body font of 10 gives rows of 18, an
    // indent of 14 and a gap of 8; the expander width is left at 0 to be measured below. Later
    // passes keep these values.
    if (view->row_height == 0) {
        view->row_height = 1.8f * fs;
        view->indent = 1.4f * fs;
        view->expander_width = 0;
        view->icon_gap = 0.8f * fs;
    }
    if (!view->is_loaded && !view->path.empty()) {
        FS_Tree built;
        int error = 0;
        // The copy supplies the terminated string that the tree builder takes.
        const std::string path(view->path);
        if (vxui_build_fs_tree_parallel(path.c_str(), &built, &error)) {
            view->fs_tree = std::move(built);
            // The open set is keyed by node index, so entries from an earlier tree would open
            // unrelated folders in this one.
            view->expanded.clear();
            view->expanded[0] = true;  // the root starts open
            view->is_loaded = true;
            jaggedtreeview_update_content_height(view);
        }
    }
    const VXUI_WidgetBase& base = view->parent;
    if (visible(base.bg_color)) kind_fill(d, base.bg_color, 0, 0, width, height, 0);
    const Jagged_Tree& tree = view->fs_tree.tree;
    // The background is already in the declaration, so a view without a tree still shows its box.
    if (!view->is_loaded || tree.nodes.empty()) return decl;

    if (view->expander_width == 0) {
        // The gap is part of this width, and names are shifted by it even on rows without an
        // expander, so names at one depth line up.
        view->expander_width = vxui_measure_text("[-]", VXUI_Font_Type::Body, fs, 0).width + view->icon_gap;
    }
    const Content_Box box = content_box(height);
    // The widget's foreground colour affects the expander alone; names take the folder or file
    // colour.
    const VXUI_Color expander = visible(base.fg_color) ? base.fg_color : VXUI_Color{230, 230, 230, 255};
    const VXUI_Color folder{128, 153, 204, 255}, file{230, 204, 153, 255};
    auto text = [&](std::string_view s, float x, float baseline, VXUI_Color c) {
        VXUI_Text_Run run;
        run.text = s;
        run.font = VXUI_Font_Type::Body;
        run.font_size = fs;
        run.x = x;
        run.baseline = baseline;
        run.color = vxui_color_pack(c);
        vxui_shape_text(d.decl, d.slot, d.ctx, d.mode, run);
    };

    // Scrolling down moves the first row above the box: with top 5 and a scroll of 18 it starts at
    // -13.
    float row_top = box.top - base.box_model.scroll_y;
    int drawn = 0;
    for (int64_t k = 0; k >= 0; k = jagged_tree_next_visible(&tree, view->expanded, k)) {
        if (row_top >= box.bottom || drawn >= kMaxRows) break;
        const float row_bottom = row_top + view->row_height;
        // Rows wholly above the box are stepped over without drawing and do not count towards the
        // row cap, so a deep scroll still shows a full page. A row cut by the top edge is drawn.
        if (row_bottom >= box.top) {
            const Jagged_Node& node = tree.nodes[size_t(k)];
            // With a font of 10 and rows of 18 the baseline lies 9 + 7.5 = 16.5 below the row's
            // top.
            const float baseline = row_top + 0.5f * view->row_height + 0.75f * fs;
            const float x = box.left + float(node.depth) * view->indent;
            if (node.first_child >= 0) {
                // A folder absent from the map counts as closed, the same reading that
                // jagged_tree_next_visible uses, so the sign agrees with the rows that follow.
                const auto it = view->expanded.find(k);
                text(it != view->expanded.end() && it->second ? "[-]" : "[+]", x, baseline, expander);
            }
            // Types and names live in arrays beside the tree, so the index is checked against each
            // one's own length.
            const bool is_dir = size_t(k) < view->fs_tree.types.size() &&
                                view->fs_tree.types[size_t(k)] == FS_Node_Type::Directory;
            if (size_t(k) < view->fs_tree.names.size()) {
                text(view->fs_tree.names[size_t(k)], x + view->expander_width, baseline, is_dir ? folder : file);
            }
            ++drawn;
            // This row already crosses the lower edge, so nothing after it can be seen.
            if (row_bottom > box.bottom) break;
        }
        row_top = row_bottom;
    }
    return decl;
}

// Turns the pointer position into a row number, then repeats the drawing walk to find the node on
// that row. Returns true only when a row was toggled.
bool vxui_jaggedtreeview_toggle_expand(VXUI_Event* event, VXUI_WidgetBase*, void* userdata) {
    auto* state = static_cast<VXUI_State*>(userdata);
    if (!state || !event) return false;
    const int64_t len = state->widgets.handles.size();
    // An event naming a widget outside the handle table stops the program, while a widget of
    // another kind is merely declined.
    if (event->widget < 0 || event->widget >= len) {
        std::printf("FATAL ERROR: Handle index %d out of bounds (len=%d)\n", int(event->widget), int(len));
        std::fflush(stdout);
        vxui_panic("Handle index out of bounds");
    }
    const VXUI_Handle& handle = state->widgets.handles[event->widget];
    if (handle.kind != VXUI_WidgetKind::JaggedTreeView) return false;
    VXUI_JaggedTreeView& view = kind_record(state->widgets.pool.jaggedtreeviews, handle.concrete_object_index);
    // The height is 0 until the first geometry pass, and the division below needs a positive one;
    // the negated test also turns away NaN.
    if (!(view.row_height > 0)) return false;
    // The cast holds because this listener is registered for MouseDown; registering it for an
    // event without mouse data would break it.
    const auto* mouse = reinterpret_cast<const VXUI_MouseEvent*>(event);
    const VXUI_WidgetBase& base = view.parent;
    // Rows are drawn from the top of the content box, below the border and
    // padding, so clicks count from there too.
    const float content_top = content_box(base.box_model.computed_rect.h).top;
    // Undoes the drawing offsets. A pointer at 70 on a widget at 20, with content top 5 and scroll
    // 18, gives 63; at 18 per row that is row 3, counting from 0.
    const float y = mouse->y - base.box_model.computed_rect.y - content_top + base.box_model.scroll_y;
    if (y < 0 || y >= view.total_height) return false;
    const int64_t row = int64_t(y / view.row_height);
    int64_t at = 0;
    for (int64_t k = 0; k >= 0; k = jagged_tree_next_visible(&view.fs_tree.tree, view.expanded, k), ++at) {
        if (at != row) continue;
        auto it = view.expanded.find(k);
        // No entry means closed, so the first click opens. A row without subfolders gets an entry
        // too, which changes nothing on screen because the walk and the sign both look for a first
        // child first.
        if (it == view.expanded.end()) {
            view.expanded[k] = true;
        } else {
            it->second = !it->second;
        }
        // Opening or closing changes the number of visible rows, and the next click is checked
        // against this height.
        jaggedtreeview_update_content_height(&view);
        vxui_request_redraw(&view.parent, state);
        return true;
    }
    return false;
}

namespace {

VXUI_Size_Policies expanding() { return {VXUI_Size_Policy::Expanding, VXUI_Size_Policy::Expanding}; }

VXUI_Intrinsic_Size intrinsic(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_State*) {
    kind_record(pool->jaggedtreeviews, index);
    const VXUI_Theme_Metrics& m = theme_get_current()->metrics;
    return {m.width_jagged_tree_view, m.height_jagged_tree_view};
}

// Clicks reach the view through its listener; answering here too would
// toggle a row twice when a dispatcher calls both.
bool handle_event(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_Event*) {
    kind_record(pool->jaggedtreeviews, index);
    return false;
}

void register_handlers(VXUI_State* state, VXUI_UIIndex handle, void* userdata) {
    VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, handle);
    if (!base) return;
    VXUI_EventListener l;
    l.event_type = VXUI_EventType::MouseDown;
    l.handler = vxui_jaggedtreeview_toggle_expand;
    // The handler casts this pointer to VXUI_State, so user data passed in must be the UI state
    // itself.
    l.userdata = userdata ? userdata : state;
    vxui_add_event_listener(base, l);
}

bool hit_test(VXUI_WidgetPool* pool, VXUI_UIIndex index, float x, float y) {
    return kind_rect_contains(kind_record(pool->jaggedtreeviews, index).parent, x, y);
}

// The kind takes no properties by name, so each one is reported as not handled.
bool set_property(VXUI_WidgetPool* pool, VXUI_UIIndex index, std::string_view, const VXUI_PropertyValue*) {
    kind_record(pool->jaggedtreeviews, index);
    return false;
}

std::string describe(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    const VXUI_JaggedTreeView& v = kind_record(pool->jaggedtreeviews, index);
    return kind_format("JaggedTreeView[path='%.*s']", int(v.path.size()), v.path.data());
}

bool init(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    kind_record(pool->jaggedtreeviews, index);
    return true;
}

// Clearing is_loaded along with the tree makes a later geometry pass read the folder again if the
// record still has a path. The swap releases the map's storage as well as its entries.
void destroy(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    VXUI_JaggedTreeView& v = kind_record(pool->jaggedtreeviews, index);
    v.fs_tree = FS_Tree{};
    std::unordered_map<int64_t, bool>().swap(v.expanded);
    v.is_loaded = false;
}

// This pass has no slot to write into, yet it may read the folder from disk, since loading happens
// inside the emit call.
Geometry_Snapshot declare(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_Rect bounds, const VXUI_Theme* theme,
                          Widget_Geometry_Context* ctx) {
    VXUI_JaggedTreeView& v = kind_record(pool->jaggedtreeviews, index);
    return kind_snapshot(bounds, jaggedtreeview_geometry_emit(&v, theme, nullptr, ctx, bounds.w, bounds.h,
                                                              VXUI_MODE_DECLARE));
}

void write(VXUI_WidgetPool* pool, VXUI_UIIndex index, const Geometry_Snapshot* snapshot, Geometry_Slot* slot,
           Widget_Geometry_Context* ctx) {
    VXUI_JaggedTreeView& v = kind_record(pool->jaggedtreeviews, index);
    if (!slot || !slot->valid || !snapshot) return;
    // The size comes from the snapshot taken when declaring, so both passes lay out rows for the
    // same box.
    jaggedtreeview_geometry_emit(&v, nullptr, slot, ctx, snapshot->bounds.w, snapshot->bounds.h, VXUI_MODE_WRITE);
}

}  // namespace

// The offset tells the registry where this kind's records sit in the widget pool, so it must name
// the same member the functions above read.
Widget_Type_Entry jaggedtreeview_kind_row() {
    return kind_row<VXUI_JaggedTreeView>(VXUI_WidgetKind::JaggedTreeView, int(offsetof(VXUI_WidgetPool, jaggedtreeviews)),
                                         "JaggedTreeView",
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
