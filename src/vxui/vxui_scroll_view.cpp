// What a ScrollView does beyond its background: the wheel moves its
// content, and the layout keeps the content inside its rectangle. The
// renderer has no clip per widget, so a widget the scroll view's edge would
// cut is left out of the frame instead of drawn over what lies beyond.
#include "vxui_scroll_view.h"

#include "vxui_events.h"
#include "vxui_kind_common.h"
#include "vxui_kinds.h"
#include "vxui_state.h"

#include <algorithm>
#include <vector>

namespace {

// A wheel notch moves the content by about two lines of body text.
constexpr float WHEEL_STEP = 40.0f;

bool scrollview_on_wheel(VXUI_Event* event, VXUI_WidgetBase* widget, void* userdata) {
    auto* state = static_cast<VXUI_State*>(userdata);
    if (!event || !widget || !state) return false;
    const auto* wheel = reinterpret_cast<const VXUI_MouseEvent*>(event);
    auto* view = reinterpret_cast<VXUI_ScrollView*>(widget);
    // Turned away from the user (positive) shows what lies above.
    const float next = std::max(0.0f, view->scroll_offset_y - wheel->y * WHEEL_STEP);
    if (next == view->scroll_offset_y) return false;
    view->scroll_offset_y = next;
    state->layout_cache.dirty = true;
    vxui_request_redraw(widget, state);
    return true;
}

bool inside(const VXUI_Rect& r, const VXUI_Rect& view) {
    return r.x >= view.x && r.y >= view.y && r.x + r.w <= view.x + view.w && r.y + r.h <= view.y + view.h;
}

bool apart(const VXUI_Rect& r, const VXUI_Rect& view) {
    return r.x + r.w <= view.x || view.x + view.w <= r.x || r.y + r.h <= view.y || view.y + view.h <= r.y;
}

// The slots below `slot`, parents before their children.
void subtree(const VXUI_Layout_Cache* cache, uint16_t slot, std::vector<uint16_t>* out) {
    out->clear();
    for (uint16_t c = cache->slots[slot].first_child; c != VXUI_SLOT_NONE; c = cache->slots[c].next_sibling)
        out->push_back(c);
    for (size_t i = 0; i < out->size(); ++i)
        for (uint16_t c = cache->slots[(*out)[i]].first_child; c != VXUI_SLOT_NONE; c = cache->slots[c].next_sibling)
            out->push_back(c);
}

}  // namespace

void scrollview_register_handlers(VXUI_State* state, VXUI_UIIndex handle, void* userdata) {
    VXUI_WidgetBase* base = vxui_tree_get_widget_base(state, handle);
    if (!base) return;
    vxui_add_event_listener(base, VXUI_EventListener{VXUI_EventType::MouseWheel, scrollview_on_wheel, userdata,
                                                     false, true});
}

void vxui_layout_apply_scroll_views(VXUI_Tree* tree, VXUI_Layout_Cache* cache) {
    std::vector<uint16_t> below;
    // Outer scroll views first: moving one moves the views inside it.
    for (uint16_t s : cache->level_order) {
        VXUI_WidgetBase* base = cache->slot_bases[s];
        if (!base || base->kind != VXUI_WidgetKind::ScrollView) continue;
        auto* view = reinterpret_cast<VXUI_ScrollView*>(base);
        const VXUI_Rect r = base->box_model.computed_rect;
        subtree(cache, s, &below);
        float content_bottom = r.y + r.h;
        for (uint16_t c : below)
            if (const VXUI_WidgetBase* b = cache->slot_bases[c])
                content_bottom = std::max(content_bottom, b->box_model.computed_rect.y + b->box_model.computed_rect.h);
        view->scroll_offset_y = std::clamp(view->scroll_offset_y, 0.0f, content_bottom - (r.y + r.h));
        if (view->scroll_offset_y != 0) vxui_layout_offset_subtree(tree, cache, s, 0, -view->scroll_offset_y);
        // A box that reaches past the edge still shows what lies inside it;
        // a widget that draws itself is shown only when it fits whole.
        for (uint16_t c : below) {
            VXUI_WidgetBase* b = cache->slot_bases[c];
            if (!b) continue;
            const VXUI_Rect& cr = b->box_model.computed_rect;
            const bool leaf = cache->slots[c].first_child == VXUI_SLOT_NONE;
            b->box_model.hidden = leaf ? !inside(cr, r) : apart(cr, r);
        }
    }
}
