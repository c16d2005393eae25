// Containers and boxes: Bare, Window, HBox, VBox and ScrollView draw a plain
// background; Panel and Card draw a themed box; Spacer draws nothing.
#include "vxui_kind_common.h"
#include "vxui_kinds.h"
#include "vxui_virtualization.h"

#include <algorithm>

namespace {

// Declare and write of the plain background: one rectangle in bg_color.
template <class T>
Geometry_Snapshot background_declare(VXUI_Array<T>& array, VXUI_UIIndex index, VXUI_Rect bounds,
                                     Widget_Geometry_Context* ctx) {
    // The record is fetched before anything is decided, so a bad index meets the bounds check even
    // when nothing will be drawn.
    const VXUI_WidgetBase& base = kind_record(array, index).parent;
    Geometry_Decl decl;
    // An empty rectangle or a transparent colour declares no shape, yet the snapshot still carries
    // the bounds.
    if (bounds.w > 0 && bounds.h > 0 && visible(base.bg_color)) {
        kind_fill({&decl, nullptr, ctx, VXUI_MODE_DECLARE}, base.bg_color, 0, 0, bounds.w, bounds.h, 0);
    }
    return kind_snapshot(bounds, decl);
}

// The size comes from the snapshot, so the rectangle matches the one that was declared. The colour
// is read from the record again, so a change made between the two calls shows up here.
template <class T>
void background_write(VXUI_Array<T>& array, VXUI_UIIndex index, const Geometry_Snapshot* snapshot,
                      Geometry_Slot* slot, Widget_Geometry_Context* ctx) {
    const VXUI_WidgetBase& base = kind_record(array, index).parent;
    if (!slot || !slot->valid || !snapshot) return;
    kind_fill({nullptr, slot, ctx, VXUI_MODE_WRITE}, base.bg_color, 0, 0, snapshot->bounds.w, snapshot->bounds.h, 0);
}

// For kinds without properties of their own. The lookup is made only for its bounds check, so a
// bad index is not mistaken for an unknown property.
template <class T>
bool refuse_all(VXUI_Array<T>& array, VXUI_UIIndex index) {
    kind_record(array, index);
    return false;
}

// As in refuse_all, the record is looked up only to check the index; the text is fixed for each
// kind.
template <class T>
std::string plain_description(VXUI_Array<T>& array, VXUI_UIIndex index, const char* text) {
    kind_record(array, index);
    return text;
}

}  // namespace

// Reports the event as not handled. It looks up no record, so neither the pool nor the index is
// checked here.
bool simple_kind_handle_event(VXUI_WidgetPool*, VXUI_UIIndex, VXUI_Event*) { return false; }
// There is nothing to prepare, so this cannot fail.
bool simple_kind_init(VXUI_WidgetPool*, VXUI_UIIndex) { return true; }

// Builds one hit test per kind: `kind` becomes the function's prefix and `array` the pool member,
// so (bare, bares) gives bare_hit_test reading pool->bares. The array must hold records with a
// `parent` base.
#define VXUI_HIT_TEST(kind, array)                                                          \
    bool kind##_hit_test(VXUI_WidgetPool* pool, VXUI_UIIndex index, float x, float y) {      \
        return kind_rect_contains(kind_record(pool->array, index).parent, x, y);             \
    }
// The controls use the plain rectangle as well, so their whole computed area is sensitive and not
// just the drawn knob or box.
VXUI_HIT_TEST(bare, bares)
VXUI_HIT_TEST(window, windows)
VXUI_HIT_TEST(hbox, hboxes)
VXUI_HIT_TEST(vbox, vboxes)
VXUI_HIT_TEST(scrollview, scrollviews)
VXUI_HIT_TEST(panel, panels)
VXUI_HIT_TEST(card, cards)
VXUI_HIT_TEST(label, labels)
VXUI_HIT_TEST(image, images)
VXUI_HIT_TEST(button, buttons)
VXUI_HIT_TEST(checkbox, checkboxes)
VXUI_HIT_TEST(toggleswitch, toggleswitches)
VXUI_HIT_TEST(slider, sliders)
VXUI_HIT_TEST(progressbar, progressbars)
#undef VXUI_HIT_TEST

#define VXUI_PLAIN_KIND(kind, array, text)                                                                       \
    bool kind##_set_property(VXUI_WidgetPool* pool, VXUI_UIIndex index, std::string_view,                       \
                             const VXUI_PropertyValue*) {                                                        \
        return refuse_all(pool->array, index);                                                                   \
    }                                                                                                            \
    std::string kind##_describe(VXUI_WidgetPool* pool, VXUI_UIIndex index) {                                     \
        return plain_description(pool->array, index, text);                                                     \
    }
VXUI_PLAIN_KIND(bare, bares, "Bare")
VXUI_PLAIN_KIND(window, windows, "Window")
VXUI_PLAIN_KIND(hbox, hboxes, "HBox")
VXUI_PLAIN_KIND(vbox, vboxes, "VBox")
VXUI_PLAIN_KIND(scrollview, scrollviews, "ScrollView")
VXUI_PLAIN_KIND(panel, panels, "Panel")
VXUI_PLAIN_KIND(card, cards, "Card")
#undef VXUI_PLAIN_KIND

std::string spacer_describe(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    // A spacer has no array of its own: its index refers to the panels, here and in its declare
    // and write.
    return plain_description(pool->panels, index, "Spacer");
}

// The theme argument is ignored, because a plain background uses nothing but the widget's own
// bg_color. Both functions are thin wrappers that pick the pool array for the templates above.
#define VXUI_BACKGROUND_KIND(kind, array)                                                                      \
    Geometry_Snapshot kind##_declare(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_Rect bounds,             \
                                     const VXUI_Theme*, Widget_Geometry_Context* ctx) {                       \
        return background_declare(pool->array, index, bounds, ctx);                                            \
    }                                                                                                          \
    void kind##_write(VXUI_WidgetPool* pool, VXUI_UIIndex index, const Geometry_Snapshot* snapshot,           \
                      Geometry_Slot* slot, Widget_Geometry_Context* ctx) {                                     \
        background_write(pool->array, index, snapshot, slot, ctx);                                             \
    }
VXUI_BACKGROUND_KIND(bare, bares)
VXUI_BACKGROUND_KIND(window, windows)
VXUI_BACKGROUND_KIND(hbox, hboxes)
VXUI_BACKGROUND_KIND(vbox, vboxes)
VXUI_BACKGROUND_KIND(scrollview, scrollviews)
#undef VXUI_BACKGROUND_KIND

void scrollview_lifecycle_destroy(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    VXUI_ScrollView& sv = kind_record(pool->scrollviews, index);
    // The scroll view owns its virtualized container. Clearing the pointer after the destroy makes
    // a second call do nothing instead of freeing the container twice.
    if (sv.virtualized) {
        virtualized_container_destroy(sv.virtualized);
        sv.virtualized = nullptr;
    }
}

// ---- Panel, Card, Spacer ----------------------------------------------------------

Geometry_Decl panel_build_geometry(VXUI_WidgetPool* pool, VXUI_UIIndex index, const VXUI_Theme* theme,
                                   Geometry_Slot* slot, Widget_Geometry_Context* ctx, VXUI_Rect bounds,
                                   uint32_t mode) {
    // Serves both modes: declare calls it with a null slot and keeps the returned declaration,
    // write calls it with the slot and drops the result. Both runs should take the same branches,
    // so that the shapes written are the ones declared.
    const VXUI_WidgetBase& base = kind_record(pool->panels, index).parent;
    const VXUI_Theme& t = kind_theme(theme);
    const VXUI_Widget_Style& s = t.panel;
    Geometry_Decl decl;
    // The draw target points at the local declaration, so every shape must be added before the
    // copy is returned.
    const Kind_Draw d{&decl, slot, ctx, mode};
    // A style radius of 0 counts as not set and falls back to the theme's small radius.
    const float r = positive_or(s.border_radius, t.metrics.radius_small);
    // The shadow goes first because it reaches under the box, which has to cover it.
    if (kind_box_wants_shadow(base, s)) kind_box_shadow(d, s, bounds.w, bounds.h, r);
    kind_box_body(d, base, s, bounds.w, bounds.h, r);
    return decl;
}

// Works like the panel's builder, but takes the medium radius as fallback and draws the soft
// banded shadow in place of the single rectangle.
Geometry_Decl card_build_geometry(VXUI_WidgetPool* pool, VXUI_UIIndex index, const VXUI_Theme* theme,
                                  Geometry_Slot* slot, Widget_Geometry_Context* ctx, VXUI_Rect bounds,
                                  uint32_t mode) {
    const VXUI_WidgetBase& base = kind_record(pool->cards, index).parent;
    const VXUI_Theme& t = kind_theme(theme);
    const VXUI_Widget_Style& s = t.card;
    Geometry_Decl decl;
    const Kind_Draw d{&decl, slot, ctx, mode};
    const float r = positive_or(s.border_radius, t.metrics.radius_medium);
    if (kind_box_wants_shadow(base, s)) kind_card_shadow(d, s, bounds.w, bounds.h, r);
    kind_box_body(d, base, s, bounds.w, bounds.h, r);
    return decl;
}

// Joins a kind's single builder to the declare and write calls. Write takes its bounds from the
// snapshot and passes no theme, so it draws with the current one; a theme handed to declare should
// therefore be the current theme too, or radii and shadows may differ between the two.
#define VXUI_BUILT_KIND(kind)                                                                                    \
    Geometry_Snapshot kind##_declare(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_Rect bounds,               \
                                     const VXUI_Theme* theme, Widget_Geometry_Context* ctx) {                   \
        return kind_snapshot(bounds,                                                                             \
                             kind##_build_geometry(pool, index, theme, nullptr, ctx, bounds, VXUI_MODE_DECLARE)); \
    }                                                                                                            \
    void kind##_write(VXUI_WidgetPool* pool, VXUI_UIIndex index, const Geometry_Snapshot* snapshot,             \
                      Geometry_Slot* slot, Widget_Geometry_Context* ctx) {                                       \
        if (!slot || !slot->valid || !snapshot) return;                                                          \
        kind##_build_geometry(pool, index, nullptr, slot, ctx, snapshot->bounds, VXUI_MODE_WRITE);               \
    }
// Each kind listed needs a <kind>_build_geometry with the signature the panel and card builders
// have.
VXUI_BUILT_KIND(panel)
VXUI_BUILT_KIND(card)
VXUI_BUILT_KIND(label)
VXUI_BUILT_KIND(button)
VXUI_BUILT_KIND(checkbox)
VXUI_BUILT_KIND(toggleswitch)
VXUI_BUILT_KIND(slider)
VXUI_BUILT_KIND(progressbar)
#undef VXUI_BUILT_KIND

Geometry_Snapshot spacer_declare(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_Rect bounds, const VXUI_Theme*,
                                 Widget_Geometry_Context*) {
    // The bounds are kept in the snapshot although there is nothing to draw, so the spacer still
    // reports the room it takes.
    kind_record(pool->panels, index);
    return kind_snapshot(bounds, Geometry_Decl{});
}

void spacer_write(VXUI_WidgetPool* pool, VXUI_UIIndex index, const Geometry_Snapshot*, Geometry_Slot*,
                  Widget_Geometry_Context*) {
    // Only the index check is left to do, as the declaration was empty.
    kind_record(pool->panels, index);
}
