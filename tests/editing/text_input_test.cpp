// The text input: selection model, edits, callbacks, clicks, the keys it
// leaves to others, the caret overlay and its blink.
#include "editing_fixture.h"

namespace {

using K = VXUI_WidgetKind;
using ET = VXUI_EventType;

// Log of what the two callbacks report, in call order. The callbacks receive a string_view, and
// emplace_back copies it into an owned string, so entries stay valid after the field's text
// changes.
struct Calls {
    std::vector<std::string> changes, submits;
};

class Text_Input_Test : public Editing_Test {
protected:
    // Builds a focused field with the caret behind the text and both callbacks logging into the
    // fixture. Focus is part of the setup because keys and typed text are meant for the focused
    // field.
    VXUI_HandleId input(std::string_view text, VXUI_Rect r = {0, 0, 200, 30}) {
        VXUI_HandleId h = widget(K::TextInput, "input", r);
        VXUI_TextInput* t = ti(h);
        t->text = std::string(text);
        // Positions are byte offsets, so "a" followed by a two-byte code point puts the caret at
        // 3. Both selection ends equal to the caret mean that nothing is selected.
        t->cursor_position = t->selection_start = t->selection_end = static_cast<int64_t>(text.size());
        // The callbacks capture nothing and reach the log through this pointer. It aims at the
        // fixture's member, so assigning a fresh value to calls, as KeyTable does, leaves it
        // valid.
        t->callback_userdata = &calls;
        t->on_change = [](std::string_view s, void* u) { static_cast<Calls*>(u)->changes.emplace_back(s); };
        t->on_submit = [](std::string_view s, void* u) { static_cast<Calls*>(u)->submits.emplace_back(s); };
        focus(h);
        return h;
    }
    VXUI_TextInput* ti(VXUI_HandleId h) { return record<VXUI_TextInput>(h); }
    Calls calls;
};

// The selection is directed: selection_start is the anchor and stays at 3, while selection_end
// follows the caret to 1, so start may be greater than end. Typing "x" then replaces bytes 1 to 3,
// "bc", which gives "ax" with the caret at 2, and the replacement is reported as one change, not
// as a deletion plus an insertion.
TEST_F(Text_Input_Test, ShiftSelectionThenTypingReplacesIt) {
    VXUI_HandleId h = input("abc");
    key(h, k_left.scancode, k_left.keycode, VXUI_Mod_Shift);
    key(h, k_left.scancode, k_left.keycode, VXUI_Mod_Shift);
    EXPECT_EQ(ti(h)->selection_start, 3);
    EXPECT_EQ(ti(h)->selection_end, 1);
    EXPECT_EQ(ti(h)->cursor_position, 1);
    EXPECT_TRUE(type(h, "x"));
    EXPECT_EQ(ti(h)->text, "ax");
    EXPECT_EQ(ti(h)->cursor_position, 2);
    EXPECT_EQ(calls.changes, (std::vector<std::string>{"ax"}));
}

// One key press per row, starting with nothing selected. The anchor is compared with
// selection_start: it moves along with the caret on a plain key and stays behind when Shift is
// held, as in the row that ends with caret 0 and anchor 5.
TEST_F(Text_Input_Test, KeyTable) {
    struct Case {
        const char* name;
        std::string text;
        int64_t caret;
        Key key;
        uint8_t mods;
        std::string want_text;
        int64_t want_caret, want_anchor;
    };
    const Case cases[] = {
        {"backspace at 0", "ab", 0, k_backspace, 0, "ab", 0, 0},
        {"delete", "ab", 0, k_delete, 0, "b", 0, 0},
        {"shift+home keeps the anchor", "hello", 5, k_home, VXUI_Mod_Shift, "hello", 0, 5},
        {"end", "hello", 1, k_end, 0, "hello", 5, 5},
        {"left stops before a two-byte code point", "a\xC3\xA9", 3, k_left, 0, "a\xC3\xA9", 1, 1},
        {"backspace removes the whole code point", "a\xC3\xA9", 3, k_backspace, 0, "a", 1, 1},
        {"right over a code point", "\xC3\xA9z", 0, k_right, 0, "\xC3\xA9z", 2, 2},
    };
    for (const Case& c : cases) {
        calls = {};
        VXUI_HandleId h = input(c.text);
        // The helper left all three positions at the end of the text. They have to move together,
        // since moving the caret alone would leave the selection ends behind at the old place.
        ti(h)->cursor_position = ti(h)->selection_start = ti(h)->selection_end = c.caret;
        EXPECT_TRUE(key(h, c.key.scancode, c.key.keycode, c.mods)) << c.name;
        EXPECT_EQ(ti(h)->text, c.want_text) << c.name;
        EXPECT_EQ(ti(h)->cursor_position, c.want_caret) << c.name;
        EXPECT_EQ(ti(h)->selection_start, c.want_anchor) << c.name;
    }
}

TEST_F(Text_Input_Test, CallbacksOfBackspaceEnterAndCtrlADelete) {
    VXUI_HandleId h = input("ab");
    ti(h)->cursor_position = ti(h)->selection_start = ti(h)->selection_end = 0;
    key(h, k_backspace.scancode, k_backspace.keycode);  // removes nothing, still reports
    EXPECT_EQ(calls.changes, (std::vector<std::string>{"ab"}));
    key(h, k_enter.scancode, k_enter.keycode);
    EXPECT_EQ(calls.submits, (std::vector<std::string>{"ab"}));
    // Still the one entry from Backspace: Enter submits the text without reporting a change.
    EXPECT_EQ(calls.changes.size(), 1u);
    key(h, k_a.scancode, k_a.keycode, VXUI_Mod_Ctrl);
    key(h, k_delete.scancode, k_delete.keycode);
    EXPECT_EQ(ti(h)->text, "");
}

TEST_F(Text_Input_Test, UnboundKeysAndDisabledInputsAreLeftToOthers) {
    VXUI_HandleId h = input("ab");
    EXPECT_FALSE(key(h, k_tab.scancode, k_tab.keycode));
    EXPECT_FALSE(key(h, k_escape.scancode, k_escape.keycode));
    // The field keeps the focus it got from the helper, so the refusals below come from the
    // disabled state and not from missing focus.
    kind_set_flag(*base(h), Widget_Flag::Disabled, true);
    EXPECT_FALSE(type(h, "x"));
    EXPECT_FALSE(key(h, k_backspace.scancode, k_backspace.keycode));
    EXPECT_FALSE(mouse(h, ET::MouseDown, 5, 5));
    EXPECT_EQ(ti(h)->text, "ab");
    EXPECT_TRUE(calls.changes.empty());
}

TEST_F(Text_Input_Test, ClicksPlaceTheCaretAtTheNearestBoundary) {
    VXUI_HandleId h = input("hello", {10, 0, 200, 30});
    const std::vector<float> x = carets("hello");
    // Field left edge 10 plus padding 4, then just short of the midpoint between carets 2 and 3. A
    // tenth of a pixel left of the middle makes 2 the nearer boundary.
    mouse(h, ET::MouseDown, 10 + 4 + (x[2] + x[3]) / 2 - 0.1f, 5);
    EXPECT_EQ(ti(h)->cursor_position, 2);
    EXPECT_EQ(ti(h)->selection_end, 2);
    mouse(h, ET::MouseDown, 5, 5);  // left of the text
    EXPECT_EQ(ti(h)->cursor_position, 0);
    ti(h)->text.clear();
    mouse(h, ET::MouseDown, 150, 5);  // an empty field
    EXPECT_EQ(ti(h)->cursor_position, 0);
}

// The debug overlays: a 1-pixel marker at every caret position inside the
// field (the one at the left edge falls outside it) and a 6 x 2 marker at
// the line's end, in translucent red, drawn also while the caret is hidden.
TEST_F(Text_Input_Test, DebugMarkersShowCaretPositionsAndTheLineEnd) {
    const float p = vxui_font_size_for(VXUI_Font_Type::Body);
    // The field is 30 high with 2 of padding above and below, leaving 26. A marker is the font
    // size plus 2, capped at that, and starts at the field's y of 5 plus the padding plus half of
    // what the font size leaves over. A font size of 16 would give height 18 and top 12.
    const float height = std::min(p + 2, 26.0f), top = 5 + 2 + (26 - p) / 2;
    const std::vector<float> x = carets("abc");
    ASSERT_EQ(x.size(), 4u);
    struct Case {
        const char* what;
        VXUI_Text_Debug debug;
        // The colour and the last member are placeholders here: the loop compares the rectangle
        // with these values and the colour with one fixed red.
        std::vector<Overlay_Fill_Item> want;
    } cases[] = {
        {"switches off", {}, {}},
        {"caret markers",
         {true, false},
         {{14 + x[1] - 0.5f, top, 1, height, {}, 0}, {14 + x[2] - 0.5f, top, 1, height, {}, 0},
          {14 + x[3] - 0.5f, top, 1, height, {}, 0}}},
        {"line end", {false, true}, {{14 + x[3] - 3, top + height - 2, 6, 2, {}, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        state->overlay_state.fills.clear();
        VXUI_HandleId h = input("abc", {10, 5, 100, 30});
        // With the caret hidden it adds no fill of its own, so the count is that of the markers.
        ti(h)->show_cursor = false;
        textinput_submit_caret_overlay(state, ti(h), c.debug);
        const auto& got = state->overlay_state.fills;
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_FLOAT_EQ(got[i].x, c.want[i].x) << i;
            EXPECT_FLOAT_EQ(got[i].y, c.want[i].y) << i;
            EXPECT_FLOAT_EQ(got[i].w, c.want[i].w) << i;
            EXPECT_FLOAT_EQ(got[i].h, c.want[i].h) << i;
            EXPECT_EQ(vxui_color_pack(got[i].color), vxui_color_pack({255, 0, 0, 200})) << i;
        }
    }

    // A text wider than the field: markers stop at its right edge, and the
    // line end, far outside, is left out.
    state->overlay_state.fills.clear();
    VXUI_HandleId wide = input(std::string(200, 'w'), {10, 5, 100, 30});
    ti(wide)->show_cursor = false;
    textinput_submit_caret_overlay(state, ti(wide), {true, true});
    ASSERT_FALSE(state->overlay_state.fills.empty());
    for (const Overlay_Fill_Item& f : state->overlay_state.fills) {
        // The line end marker is 6 wide, so a width of 1 throughout shows that it was left out.
        EXPECT_EQ(f.w, 1);
        EXPECT_LE(f.x, 10 + 100 - 4 - 1);
        EXPECT_GE(f.x, 14);
    }
    // Disabled or unfocused fields show none.
    state->overlay_state.fills.clear();
    base(wide)->flags |= vxui_bit(Widget_Flag::Disabled);
    textinput_submit_caret_overlay(state, ti(wide), {true, true});
    // This field is created without going through the helper and never gets the focus, so it
    // covers the unfocused case while the wide one covers the disabled case.
    VXUI_HandleId other = widget(K::TextInput, "other", {0, 50, 100, 30});
    ti(other)->text = "abc";
    textinput_submit_caret_overlay(state, ti(other), {true, true});
    EXPECT_TRUE(state->overlay_state.fills.empty());
}

TEST_F(Text_Input_Test, CaretOverlayIsClampedToTheFieldAndBlinks) {
    theme->textinput.cursor_color = {0, 0, 0, 0};  // falls back to the accent
    VXUI_HandleId h = input(std::string(200, 'w'), {10, 5, 100, 30});
    textinput_submit_caret_overlay(state, ti(h));
    ASSERT_EQ(state->overlay_state.fills.size(), 1u);
    Overlay_Fill_Item f = state->overlay_state.fills[0];
    EXPECT_FLOAT_EQ(f.x, 10 + 100 - 4 - 2);  // right edge less padding and caret width
    EXPECT_EQ(f.color.red, theme->palette.accent.red);
    ti(h)->cursor_position = 0;
    textinput_submit_caret_overlay(state, ti(h));
    // Submitting appends to the fills, so the second caret is at index 1. At position 0 it sits at
    // the left edge plus padding, 14.
    EXPECT_FLOAT_EQ(state->overlay_state.fills[1].x, 10 + 4);

    // Blink: half a second of frames flips the caret once.
    EXPECT_TRUE(ti(h)->show_cursor);
    // The timer adds up across calls: 0.3 is below the half second and reports no flip, 0.6 passes
    // it and reports one.
    EXPECT_FALSE(textinput_blink_update(state, 0.3f));
    EXPECT_TRUE(textinput_blink_update(state, 0.3f));
    EXPECT_FALSE(ti(h)->show_cursor);
    textinput_submit_caret_overlay(state, ti(h));
    // A hidden caret submits nothing, so the two earlier fills remain the total.
    EXPECT_EQ(state->overlay_state.fills.size(), 2u);
    // A key resets the blink and shows the caret again.
    key(h, k_end.scancode, k_end.keycode);
    EXPECT_TRUE(ti(h)->show_cursor);
    EXPECT_EQ(ti(h)->blink_timer, 0);
    // Losing the focus hides the caret and collapses the selection.
    ti(h)->selection_start = 0;
    VXUI_HandleId other = widget(K::TextInput, "other", {0, 50, 100, 30});
    focus(other);
    EXPECT_FALSE(ti(h)->show_cursor);
    EXPECT_EQ(ti(h)->selection_start, ti(h)->cursor_position);
    EXPECT_FALSE(textinput_blink_update(state, 0.0f));
}

}  // namespace
