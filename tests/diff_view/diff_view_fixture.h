// The kinds fixture with the diff kinds registered, a diff style of distinct
// colours, documents made from diff texts, and events fired at a widget's
// listeners the way dispatch runs them.
#pragma once

#include "../vxui_kinds/kinds_fixture.h"

#include "diff_view.h"
#include "vxui_events.h"

#include <memory>
#include <string>
#include <vector>

// The parsed document, destroyed with the holder.
struct Doc {
    Diff_Document doc;
    explicit Doc(std::string_view text) {
        Diff_Parse_Result r = diff_parse_unified(text);
        EXPECT_TRUE(r.ok) << text;
        doc = std::move(r.doc);
    }
    ~Doc() { diff_document_destroy(&doc); }
};

// One hunk of `context_before` context lines, `deleted` deletions, `added`
// additions and `context_after` context lines, numbered from `start`.
inline std::string hunk_text(int start, int context_before, int deleted, int added, int context_after) {
    const int old_count = context_before + deleted + context_after, new_count = context_before + added + context_after;
    std::string t = "@@ -" + std::to_string(start) + "," + std::to_string(old_count) + " +" + std::to_string(start) +
                    "," + std::to_string(new_count) + " @@\n";
    int n = start;
    for (int i = 0; i < context_before; ++i) t += " ctx " + std::to_string(n++) + "\n";
    for (int i = 0; i < deleted; ++i) t += "-old " + std::to_string(i) + "\n";
    for (int i = 0; i < added; ++i) t += "+new " + std::to_string(i) + "\n";
    for (int i = 0; i < context_after; ++i) t += " tail " + std::to_string(i) + "\n";
    return t;
}

inline std::string file_text(const std::string& hunks) { return "--- a/f.txt\n+++ b/f.txt\n" + hunks; }

class Diff_View_Test : public Kinds_Test {
protected:
    void SetUp() override {
        Kinds_Test::SetUp();
        diff_view_register_widget_kinds();
        theme->metrics.font_size_code = 10;  // rows 14 high, characters 5 wide
        VXUI_Diff_Style& s = theme->diff;
        s.addition_bg = {0, 200, 0, 40};
        s.addition_fg = {0, 150, 0, 255};
        s.deletion_bg = {200, 0, 0, 40};
        s.deletion_fg = {150, 0, 0, 255};
        s.context_fg = {20, 20, 20, 255};
        s.selection_bg = {0, 0, 200, 100};
        s.hover_bg = {0, 0, 200, 60};
        s.line_number_fg = {120, 120, 120, 255};
        s.gutter_bg = {230, 230, 230, 255};
    }

    VXUI_HandleId widget(VXUI_WidgetKind kind, VXUI_Rect rect) {
        VXUI_HandleId h = add(kind, kind == VXUI_WidgetKind::Diff ? "diff" : "split");
        base(h)->box_model.computed_rect = rect;
        widget_type_info(kind)->register_handlers(state, h, state);
        return h;
    }
    VXUI_Diff* diff(VXUI_HandleId h) { return record<VXUI_Diff>(h); }
    VXUI_DiffSplit* split(VXUI_HandleId h) { return record<VXUI_DiffSplit>(h); }

    // Declares and writes at the widget's computed size; the declared and
    // written shapes must agree.
    void redraw(VXUI_HandleId h) {
        const VXUI_Rect r = base(h)->box_model.computed_rect;
        draw(h, r.w, r.h);
        base(h)->box_model.computed_rect = r;  // draw() puts the widget at 0, 0
        EXPECT_EQ(shapes_text(rec.declared), shapes_text(rec.written));
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& s : rec.written)
            if (s.kind == VXUI_Shape_Kind::Text) out.push_back(s.text);
        return out;
    }
    const VXUI_Recorded_Shape* text_shape(std::string_view text) const {
        for (const auto& s : rec.written)
            if (s.kind == VXUI_Shape_Kind::Text && s.text == text) return &s;
        return nullptr;
    }

    bool fire_mouse(VXUI_HandleId h, VXUI_EventType type, float x, float y, uint8_t button = 1) {
        VXUI_MouseEvent e{};
        e.head.type = type;
        e.head.widget = h;
        e.x = x;
        e.y = y;
        e.button = button;
        return run(h, &e.head);
    }
    bool key(VXUI_HandleId h, int32_t scancode, uint8_t modifiers = 0) {
        VXUI_KeyEvent e{};
        e.head.type = VXUI_EventType::KeyDown;
        e.head.widget = h;
        e.scancode = scancode;
        e.modifiers = modifiers;
        return run(h, &e.head);
    }
    bool run(VXUI_HandleId h, VXUI_Event* e) {
        bool handled = false;
        std::vector<VXUI_EventListener> listeners = base(h)->event_listeners;
        for (const VXUI_EventListener& l : listeners)
            if (l.event_type == e->type && l.enabled) handled |= l.handler(e, base(h), l.userdata);
        return handled;
    }
};

// SDL scancodes the views handle.
enum : int32_t {
    SC_F = 9, SC_M = 16, SC_N = 17, SC_P = 19, SC_Z = 29, SC_ESCAPE = 41, SC_HOME = 74, SC_PAGE_UP = 75,
    SC_END = 77, SC_PAGE_DOWN = 78, SC_RIGHT = 79, SC_LEFT = 80, SC_DOWN = 81, SC_UP = 82,
};
