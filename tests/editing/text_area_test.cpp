// The text area: line layout, caret movement by keys and clicks, edits by
// code point, and the incremental re-layout after an edit.
#include "editing_fixture.h"

#include <cmath>
#include <random>

namespace {

using K = VXUI_WidgetKind;
using ET = VXUI_EventType;

class Text_Area_Test : public Editing_Test {
protected:
    VXUI_HandleId area(std::string_view text, VXUI_Rect r = {0, 0, 400, 200}) {
        VXUI_HandleId h = widget(K::TextArea, "area", r);
        ta(h)->text = std::string(text);
        focus(h);
        return h;
    }
    VXUI_TextArea* ta(VXUI_HandleId h) { return record<VXUI_TextArea>(h); }
    void layout(VXUI_HandleId h) { textarea_update_layout_cache(ta(h), theme->metrics, base(h)->box_model.computed_rect); }
    std::vector<int64_t> starts(VXUI_HandleId h) {
        layout(h);
        std::vector<int64_t> out;
        for (const TextArea_Line& l : ta(h)->layout_lines) out.push_back(l.start);
        return out;
    }
};

TEST_F(Text_Area_Test, ThreeLinesHomeEndUpDownAndClicks) {
    VXUI_HandleId h = area("a\nbb\nccc");
    EXPECT_EQ(starts(h), (std::vector<int64_t>{0, 2, 5}));
    ta(h)->cursor_position = 6;
    EXPECT_TRUE(key(h, k_end.scancode, k_end.keycode));
    EXPECT_EQ(ta(h)->cursor_position, 8);
    EXPECT_TRUE(key(h, k_home.scancode, k_home.keycode));
    EXPECT_EQ(ta(h)->cursor_position, 5);
    // Down on the last line and Up on the first are handled but move nothing.
    EXPECT_TRUE(key(h, k_down.scancode, k_down.keycode));
    EXPECT_EQ(ta(h)->cursor_position, 5);
    ta(h)->cursor_position = 1;
    EXPECT_TRUE(key(h, k_up.scancode, k_up.keycode));
    EXPECT_EQ(ta(h)->cursor_position, 1);
    // Down from the end of "a" lands at the nearest caret of "bb".
    EXPECT_TRUE(key(h, k_down.scancode, k_down.keycode));
    EXPECT_EQ(ta(h)->cursor_position, 3);

    // A click right of the second line's text puts the caret at its end (4);
    // a click in the top padding belongs to line 0.
    layout(h);
    const float lh = ta(h)->line_height;
    EXPECT_TRUE(mouse(h, ET::MouseDown, 390, 2 + lh * 1.5f));
    EXPECT_EQ(ta(h)->cursor_position, 4);
    EXPECT_EQ(ta(h)->selection_start, 4);
    EXPECT_TRUE(mouse(h, ET::MouseDown, 0, 0));
    EXPECT_EQ(ta(h)->cursor_position, 0);
    EXPECT_EQ(vxui_dispatch_pool_get(pool(), K::TextArea, pool_index(h)) != nullptr, true);
}

TEST_F(Text_Area_Test, EmptyTextIsOneLineAndKeysKeepTheCaretAtZero) {
    VXUI_HandleId h = area("");
    EXPECT_EQ(starts(h), (std::vector<int64_t>{0}));
    for (Key k : {k_up, k_down, k_home, k_end, k_left}) {
        EXPECT_TRUE(key(h, k.scancode, k.keycode));
        EXPECT_EQ(ta(h)->cursor_position, 0);
    }
    // The placeholder is drawn in the placeholder colour.
    ta(h)->placeholder = "type here";
    theme->textarea.placeholder_color = {1, 2, 3, 255};
    draw(h, 400, 200);
    auto texts = of_kind(VXUI_Shape_Kind::Text);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "type here");
    EXPECT_EQ(texts[0].color.red, 1);
    EXPECT_EQ(texts[0].color.blue, 3);
}

TEST_F(Text_Area_Test, StepsAndDeletionsNeverSplitACodePoint) {
    VXUI_HandleId h = area("a\xC3\xA9z");  // a, e-acute (two bytes), z
    ta(h)->cursor_position = 3;
    key(h, k_left.scancode, k_left.keycode);
    EXPECT_EQ(ta(h)->cursor_position, 1);
    key(h, k_right.scancode, k_right.keycode);
    EXPECT_EQ(ta(h)->cursor_position, 3);
    key(h, k_backspace.scancode, k_backspace.keycode);
    EXPECT_EQ(ta(h)->text, "az");
    EXPECT_EQ(ta(h)->cursor_position, 1);
    // Typed bytes that are not UTF-8 are stored as U+FFFD.
    type(h, "\xFF");
    EXPECT_EQ(ta(h)->text, "a\xEF\xBF\xBDz");
    // The length limit cuts before a code point that does not fit whole.
    ta(h)->max_length = 7;
    type(h, "\xC3\xA9\xC3\xA9");
    EXPECT_EQ(ta(h)->text, "a\xEF\xBF\xBD\xC3\xA9z");
    ta(h)->max_length = 0;
    // A deletion range inside a sequence grows to whole code points.
    text_area_delete_range(ta(h), 5, 5 + 1);
    EXPECT_EQ(ta(h)->text, "a\xEF\xBF\xBDz");
}

// Ctrl+A selects the whole text; Delete or Backspace then removes it and
// typing replaces it, across lines.
TEST_F(Text_Area_Test, CtrlASelectsEverythingForDeleteBackspaceAndTyping) {
    for (const Key& erase : {k_delete, k_backspace}) {
        VXUI_HandleId h = area("first\nsecond");
        ta(h)->cursor_position = 3;
        EXPECT_TRUE(key(h, k_a.scancode, k_a.keycode, VXUI_Mod_Ctrl));
        EXPECT_EQ(ta(h)->cursor_position, 12);
        key(h, erase.scancode, erase.keycode);
        EXPECT_EQ(ta(h)->text, "") << erase.keycode;
        EXPECT_EQ(ta(h)->cursor_position, 0);
    }
    VXUI_HandleId h = area("ab\ncd");
    key(h, k_a.scancode, k_a.keycode, VXUI_Mod_Ctrl);
    type(h, "Qz");
    EXPECT_EQ(ta(h)->text, "Qz");
    // A plain A is text, not a key binding; a caret move drops the selection.
    EXPECT_FALSE(key(h, k_a.scancode, k_a.keycode));
    key(h, k_a.scancode, k_a.keycode, VXUI_Mod_Ctrl);
    key(h, k_left.scancode, k_left.keycode);
    key(h, k_delete.scancode, k_delete.keycode);
    EXPECT_EQ(ta(h)->text, "Q");
}

TEST_F(Text_Area_Test, EnterSubmitPageKeysAndIgnoredInput) {
    VXUI_HandleId h = area("ab");
    struct Calls {
        std::vector<std::string> changes, submits;
    } calls;
    ta(h)->callback_userdata = &calls;
    ta(h)->on_change = [](std::string_view t, void* u) { static_cast<Calls*>(u)->changes.emplace_back(t); };
    ta(h)->on_submit = [](std::string_view t, void* u) { static_cast<Calls*>(u)->submits.emplace_back(t); };
    ta(h)->cursor_position = 1;
    key(h, k_enter.scancode, k_enter.keycode);
    EXPECT_EQ(ta(h)->text, "a\nb");
    EXPECT_EQ(ta(h)->cursor_position, 2);
    key(h, k_enter.scancode, k_enter.keycode, VXUI_Mod_Ctrl);
    EXPECT_EQ(ta(h)->text, "a\nb");
    EXPECT_EQ(calls.changes, (std::vector<std::string>{"a\nb"}));
    EXPECT_EQ(calls.submits, (std::vector<std::string>{"a\nb"}));

    ta(h)->scroll_offset_y = 10;
    ta(h)->visible_lines = 3;
    ta(h)->line_height = 20;
    key(h, k_pageup.scancode, k_pageup.keycode);
    EXPECT_EQ(ta(h)->scroll_offset_y, 0);

    // Read-only or unfocused: typing changes nothing and is not handled.
    ta(h)->read_only = true;
    EXPECT_FALSE(type(h, "x"));
    EXPECT_FALSE(key(h, k_backspace.scancode, k_backspace.keycode));
    ta(h)->read_only = false;
    kind_set_flag(*base(h), Widget_Flag::Focused, false);
    EXPECT_FALSE(type(h, "x"));
    EXPECT_EQ(ta(h)->text, "a\nb");
}

// Typed text past the width scrolls the view right by as much as keeps the
// caret in it, and Home brings it back; line feeds past the height scroll
// by whole lines. A page key moves the view alone: it stays there until the
// caret moves or the text changes.
TEST_F(Text_Area_Test, TheViewFollowsTheCaretButThePageKeysMoveItAlone) {
    VXUI_HandleId h = area("", {0, 0, 200, 100});
    const VXUI_Theme_Metrics& m = theme->metrics;
    const float view_w = 200 - 2 * m.text_input_padding_h;
    type(h, "a line of text far wider than the area it is typed into");
    layout(h);
    ASSERT_GT(ta(h)->layout_caret_x, view_w);
    EXPECT_FLOAT_EQ(ta(h)->scroll_offset_x, ta(h)->layout_caret_x + m.text_cursor_width - view_w);
    key(h, k_home.scancode, k_home.keycode);
    layout(h);
    EXPECT_EQ(ta(h)->scroll_offset_x, 0);
    EXPECT_EQ(ta(h)->scroll_offset_y, 0);

    for (int i = 0; i < 6; ++i) {
        key(h, k_end.scancode, k_end.keycode);
        key(h, k_enter.scancode, k_enter.keycode);
        type(h, "x");
    }
    layout(h);
    const float lh = ta(h)->line_height;
    const float shown = std::floor((100 - 2 * m.text_input_padding_v) / lh);
    ASSERT_LT(shown, 7);
    EXPECT_EQ(ta(h)->layout_caret_line, 6);
    EXPECT_FLOAT_EQ(ta(h)->scroll_offset_y, (7 - shown) * lh);
    EXPECT_EQ(ta(h)->scroll_offset_x, 0);

    key(h, k_pageup.scancode, k_pageup.keycode);
    layout(h);
    EXPECT_EQ(ta(h)->scroll_offset_y, 0);
    key(h, k_left.scancode, k_left.keycode);
    layout(h);
    EXPECT_FLOAT_EQ(ta(h)->scroll_offset_y, (7 - shown) * lh);
}

TEST_F(Text_Area_Test, WordWrapBreaksAtSpacesOnlyWhenOn) {
    const std::string text = "alpha beta-gamma delta";
    VXUI_HandleId h = area(text, {0, 0, 8 + carets("alpha beta-")[11] + 1, 200});
    EXPECT_EQ(starts(h), (std::vector<int64_t>{0}));
    ta(h)->word_wrap = true;
    // "alpha beta-" fits; the rest wraps after the hyphen and the space.
    const std::vector<int64_t> s = starts(h);
    ASSERT_GE(s.size(), 2u);
    EXPECT_EQ(s[1], 11);
    for (const TextArea_Line& l : ta(h)->layout_lines) {
        EXPECT_NE(text[static_cast<size_t>(l.trim_end) - 1], ' ');
    }
}

// After every edit the patched line cache must equal a fresh layout of the
// new text, across line-break kinds (LF, CR, CR LF), wrap on and off, and
// edits that make or break line breaks.
TEST_F(Text_Area_Test, IncrementalLayoutMatchesAFullLayoutAfterEveryEdit) {
    for (bool wrap : {false, true}) {
        VXUI_HandleId h = area("one two\nthree\r\nfour five six\rseven\n\neight", {0, 0, 120, 400});
        ta(h)->word_wrap = wrap;
        VXUI_HandleId fresh = widget(K::TextArea, "fresh", {0, 0, 120, 400});
        ta(fresh)->word_wrap = wrap;
        std::mt19937 rng(7);
        const char* pieces[] = {"x", "\n", "\r", " ", "\r\n", "word ", "\xC3\xA9"};
        layout(h);
        const uint64_t rebuilds = ta(h)->layout_rebuilds;
        for (int step = 0; step < 300; ++step) {
            const auto n = static_cast<int64_t>(ta(h)->text.size());
            ta(h)->cursor_position = static_cast<int64_t>(rng() % static_cast<uint32_t>(n + 1));
            if (rng() % 3 == 0 && n > 0) {
                text_area_delete_range(ta(h), ta(h)->cursor_position, ta(h)->cursor_position + 1 + rng() % 3);
            } else {
                text_area_insert_text(ta(h), pieces[rng() % std::size(pieces)]);
            }
            layout(h);
            ta(fresh)->text = ta(h)->text;
            ta(fresh)->layout_valid = false;
            ta(fresh)->text_version += 1;
            layout(fresh);
            const auto& a = ta(h)->layout_lines;
            const auto& b = ta(fresh)->layout_lines;
            ASSERT_EQ(a.size(), b.size()) << "step " << step << " wrap " << wrap;
            for (size_t i = 0; i < a.size(); ++i) {
                ASSERT_EQ(a[i].start, b[i].start) << "step " << step << " line " << i;
                ASSERT_EQ(a[i].trim_end, b[i].trim_end) << "step " << step << " line " << i;
                ASSERT_EQ(a[i].full_end, b[i].full_end) << "step " << step << " line " << i;
                ASSERT_EQ(a[i].hard_break, b[i].hard_break) << "step " << step << " line " << i;
            }
        }
        // Edits were patched in, never laid out from scratch.
        EXPECT_EQ(ta(h)->layout_rebuilds, rebuilds);
    }
}

TEST_F(Text_Area_Test, CaretOverlayFollowsTheCaretLineAndHidesOutsideTheWidget) {
    VXUI_HandleId h = area("a\nbb\nccc", {10, 20, 300, 100});
    theme->textarea.cursor_color = {9, 9, 9, 255};
    ta(h)->cursor_position = 4;
    textarea_submit_caret_overlay(state, ta(h));
    ASSERT_EQ(state->overlay_state.fills.size(), 1u);
    const Overlay_Fill_Item f = state->overlay_state.fills[0];
    const float p = vxui_font_size_for(VXUI_Font_Type::Body);
    EXPECT_FLOAT_EQ(f.y, 20 + 2 + 0.75f * p + ta(h)->line_height - 0.75f * p);
    EXPECT_FLOAT_EQ(f.x, 10 + 4 + carets("bb")[2] - 1);
    EXPECT_EQ(f.color.red, 9);
    // Scrolled so that the caret line is above the top: nothing drawn.
    ta(h)->scroll_offset_y = 200;
    textarea_submit_caret_overlay(state, ta(h));
    EXPECT_EQ(state->overlay_state.fills.size(), 1u);
}

// The debug overlays per visible line: caret markers measured on the line's
// own text, and the end marker after its last character, also on lines laid
// out without wrapping (whose widths the layout does not measure); lines
// scrolled out of the widget get none.
TEST_F(Text_Area_Test, DebugMarkersFollowEachVisibleLine) {
    VXUI_HandleId h = area("a\nbb\nccc", {10, 20, 300, 100});
    ta(h)->show_cursor = false;
    ta(h)->cursor_position = 8;  // on the last line, which stays in view below
    const float p = vxui_font_size_for(VXUI_Font_Type::Body);
    textarea_submit_caret_overlay(state, ta(h), {false, true});
    const float lh = ta(h)->line_height;
    const char* lines[] = {"a", "bb", "ccc"};
    ASSERT_EQ(state->overlay_state.fills.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        const Overlay_Fill_Item& f = state->overlay_state.fills[k];
        EXPECT_FLOAT_EQ(f.x, 14 + carets(lines[k]).back() - 3) << k;
        EXPECT_FLOAT_EQ(f.y, 20 + 2 + float(k) * lh + p - 2) << k;
        EXPECT_EQ(f.w, 6);
        EXPECT_EQ(f.h, 2);
    }
    state->overlay_state.fills.clear();
    textarea_submit_caret_overlay(state, ta(h), {true, false});
    ASSERT_EQ(state->overlay_state.fills.size(), 1u + 2u + 3u);  // the left-edge position of each line falls outside
    const Overlay_Fill_Item& second = state->overlay_state.fills[1];
    EXPECT_FLOAT_EQ(second.x, 14 + carets("bb")[1] - 0.5f);
    EXPECT_FLOAT_EQ(second.y, 20 + 2 + lh);
    EXPECT_EQ(second.h, p);

    // Scrolled down two lines: the first line is above the widget.
    state->overlay_state.fills.clear();
    ta(h)->scroll_offset_y = 2 * lh;
    ASSERT_GT(2 * lh, p);
    textarea_submit_caret_overlay(state, ta(h), {false, true});
    ASSERT_FALSE(state->overlay_state.fills.empty());
    for (const Overlay_Fill_Item& f : state->overlay_state.fills) EXPECT_GE(f.y + 2, 20.0f - p);
    EXPECT_FLOAT_EQ(state->overlay_state.fills.back().y, 20 + 2 + p - 2);
    EXPECT_FLOAT_EQ(state->overlay_state.fills.back().x, 14 + carets("ccc").back() - 3);
    EXPECT_LE(state->overlay_state.fills.size(), 2u);
}

}  // namespace
