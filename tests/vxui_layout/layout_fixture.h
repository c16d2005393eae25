// A fresh UI state per test with a theme whose paddings, margins and borders
// are zero, so that hand-computed rectangles depend only on what each test
// sets; the current theme is restored afterwards.
#pragma once

#include "vxui_layout.h"
#include "vxui_state.h"
#include "vxui_theme.h"

#include <gtest/gtest.h>

#include <string>

class Layout_Test : public ::testing::Test {
protected:
    void SetUp() override {
        // The current theme is edited in place through the cast, so code that asks for it during a
        // test sees these values. The copy in saved is what TearDown writes back.
        theme = const_cast<VXUI_Theme*>(theme_get_current());
        saved = *theme;
        for (VXUI_Widget_Style* s : {&theme->window, &theme->panel, &theme->card, &theme->hbox, &theme->vbox,
                                     &theme->image, &theme->toggleswitch.base, &theme->slider.base,
                                     &theme->scrollview.base, &theme->tabview, &theme->menu}) {
            // The background colour is the one style field that survives the reset.
            VXUI_Color bg = s->bg_color;
            *s = VXUI_Widget_Style{};
            s->bg_color = bg;
        }
        theme->metrics.width_toggle_switch = 200;
        theme->metrics.height_toggle_switch = 20;
        theme->metrics.width_slider = 40;
        theme->metrics.height_slider = 10;
        theme->metrics.default_padding = 8;
        // The state comes after the theme edits, so whatever it reads at creation is already the
        // test theme. TearDown goes the other way round.
        state = vxui_init();
    }
    void TearDown() override {
        vxui_destroy(state);
        *theme = saved;
    }

    // The name goes into the state's own string store, so the caller's buffer need not outlive the
    // widget. A parent of -1 means none.
    VXUI_HandleId add(VXUI_WidgetKind kind, std::string_view name, VXUI_HandleId parent = -1) {
        VXUI_HandleId h = vxui_tree_add_widget(state, kind, vxui_state_store_string(state, name), parent);
        base(h)->lifecycle_state = Widget_Lifecycle_State::Ready;
        return h;
    }
    // A Preferred leaf whose preferred size is w x h.
    VXUI_HandleId preferred(VXUI_HandleId parent, float w, float h = 10, const char* name = "p") {
        // The size is written without an explicit flag, which is what keeps it a preference;
        // explicit_width and explicit_height write the same fields and set the flag.
        VXUI_HandleId id = add(VXUI_WidgetKind::Image, name, parent);
        base(id)->box_model.constraints.width = w;
        base(id)->box_model.constraints.height = h;
        return id;
    }
    void explicit_width(VXUI_HandleId h, float w, bool pct = false) {
        base(h)->box_model.constraints.width = w;
        base(h)->box_model.explicit_flags |= vxui_bit(Explicit_Property::Width);
        // The percent bit is added to the Width bit and does not replace it.
        if (pct) base(h)->box_model.explicit_flags |= vxui_bit(Explicit_Property::Width_Pct);
    }
    void explicit_height(VXUI_HandleId h, float v, bool pct = false) {
        base(h)->box_model.constraints.height = v;
        base(h)->box_model.explicit_flags |= vxui_bit(Explicit_Property::Height);
        if (pct) base(h)->box_model.explicit_flags |= vxui_bit(Explicit_Property::Height_Pct);
    }
    void hide(VXUI_HandleId h) { base(h)->flags |= vxui_bit(Widget_Flag::Hidden); }

    // The cache is kept between calls, so a test that changes the tree after a layout sets
    // layout_cache.dirty before the next one.
    void layout(int w, int h, VXUI_UIIndex root = 0) {
        vxui_compute_layout(&state->widgets, root, w, h, &state->layout_cache);
    }
    VXUI_WidgetBase* base(VXUI_HandleId h) { return vxui_tree_get_widget_base(state, h); }
    VXUI_Rect rect(VXUI_HandleId h) { return base(h)->box_model.computed_rect; }
    static std::string show(VXUI_Rect r) {
        char buf[96];
        // %g drops trailing zeros, so a rectangle reads as (10,20 30x40).
        std::snprintf(buf, sizeof buf, "(%g,%g %gx%g)", r.x, r.y, r.w, r.h);
        return buf;
    }

    VXUI_Theme* theme = nullptr;
    VXUI_Theme saved;
    VXUI_State* state = nullptr;
};
