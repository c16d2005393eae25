// The immediate-mode UI: rows place items, long labels are cut at their
// cell, a checkbox toggles once per press, and the title bar moves the
// window while the button is held.
#include "imui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

int width8(const void*, std::string_view s) { return int(s.size()) * 8; }
int height10(const void*) { return 10; }

struct Frame {
    imui::Context ctx;
    Frame() {
        ctx.text_width = width8;
        ctx.text_height = height10;
    }
    // One frame of a window with a label row and a checkbox row.
    bool build(bool* value, std::string_view long_label = "label") {
        imui::begin(&ctx);
        imui::begin_window(&ctx, "W", {10, 20, 300, 200});
        imui::layout_row(&ctx, {100, -1});
        imui::label(&ctx, long_label);
        imui::label(&ctx, "value");
        imui::layout_row(&ctx, {120});
        const bool changed = imui::checkbox(&ctx, "Box", value);
        imui::end_window(&ctx);
        imui::end(&ctx);
        return changed;
    }
    std::vector<const imui::Command*> texts() const {
        std::vector<const imui::Command*> out;
        for (const auto& c : ctx.commands)
            if (c.kind == imui::Command_Kind::Text) out.push_back(&c);
        return out;
    }
    // The clip in force for the text `s`.
    imui::Rect clip_of(std::string_view s) const {
        imui::Rect clip;
        for (const auto& c : ctx.commands) {
            if (c.kind == imui::Command_Kind::Clip) clip = c.rect;
            if (c.kind == imui::Command_Kind::Text && c.text == s) return clip;
        }
        return {};
    }
};

TEST(Imui, RowsPlaceItemsAndCutLabelsAtTheirCell) {
    Frame f;
    bool v = false;
    f.build(&v, "a label much wider than its column");
    const auto t = f.texts();
    ASSERT_EQ(t.size(), 4u);  // title, two labels, the checkbox's text
    EXPECT_EQ(t[0]->text, "W");
    const imui::Rect first = f.clip_of("a label much wider than its column");
    EXPECT_EQ(first.x, 15);   // window x + padding
    EXPECT_EQ(first.w, 100);  // the column, not the text
    EXPECT_EQ(t[2]->rect.x, 15 + 100 + 4);  // the second column after the spacing
    EXPECT_EQ(t[1]->rect.y, t[2]->rect.y);  // one row
    EXPECT_GT(t[3]->rect.y, t[2]->rect.y);  // the next row below
}

TEST(Imui, ACheckboxTogglesOncePerPress) {
    Frame f;
    bool v = false;
    f.build(&v);
    // The checkbox row: below the title bar (24) and one row (10 + 5 + 4).
    const int x = 20, y = 20 + 24 + 5 + 15 + 4 + 5;
    imui::input_mousedown(&f.ctx, x, y);
    EXPECT_TRUE(f.build(&v));
    EXPECT_TRUE(v);
    // Held on the next frames: no further toggles.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(f.build(&v));
    EXPECT_TRUE(v);
    imui::input_mouseup(&f.ctx, x, y);
    f.build(&v);
    imui::input_mousedown(&f.ctx, x, y);
    EXPECT_TRUE(f.build(&v));
    EXPECT_FALSE(v);
    // A press outside changes nothing.
    imui::input_mouseup(&f.ctx, x, y);
    f.build(&v);
    imui::input_mousedown(&f.ctx, 5, 5);
    EXPECT_FALSE(f.build(&v));
}

TEST(Imui, TheTitleBarMovesTheWindowWhileHeldAndTheFirstPlacementSticks) {
    Frame f;
    bool v = false;
    f.build(&v);
    imui::input_mousedown(&f.ctx, 50, 25);
    f.build(&v);
    imui::input_mousemove(&f.ctx, 80, 45);
    f.build(&v);
    imui::Rect r = imui::window_rect(&f.ctx, "W");
    EXPECT_EQ(r.x, 40);
    EXPECT_EQ(r.y, 40);
    imui::input_mouseup(&f.ctx, 80, 45);
    imui::input_mousemove(&f.ctx, 200, 200);
    f.build(&v);
    r = imui::window_rect(&f.ctx, "W");
    EXPECT_EQ(r.x, 40);  // released: the window stays; the initial rectangle no longer applies
    EXPECT_EQ(r.w, 300);
}

}  // namespace
