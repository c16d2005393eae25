// The text input: selection model, edits, callbacks, clicks, the keys it
// leaves to others, the caret overlay and its blink.
#include "editing_fixture.h"

namespace {

using K = VXUI_WidgetKind;
using ET = VXUI_EventType;

struct Calls {
    std::vector<std::string> changes, submits;
};

class Text_Input_Test : public Editing_Test {
protected:
    VXUI_HandleId input(std::string_view text, VXUI_Rect r = {0, 0, 200, 30}) {
        VXUI_HandleId h = widget(K::TextInput, "input", r);
        VXUI_TextInput* t = ti(h);
        t->text = std::string(text);
        t->cursor_position = t->selection_start = t->selection_end = static_cast<int64_t>(text.size());
        t->callback_userdata = &calls;
        t->on_change = [](std::string_view s, void* u) { static_cast<Calls*>(u)->changes.emplace_back(s); };
        t->on_submit = [](std::string_view s, void* u) { static_cast<Calls*>(u)->submits.emplace_back(s); };
        focus(h);
        return h;
    }
    VXUI_TextInput* ti(VXUI_HandleId h) { return record<VXUI_TextInput>(h); }
    Calls calls;
};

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
    EXPECT_EQ(calls.changes.size(), 1u);
    key(h, k_a.scancode, k_a.keycode, VXUI_Mod_Ctrl);
    key(h, k_delete.scancode, k_delete.keycode);
    EXPECT_EQ(ti(h)->text, "");
}

TEST_F(Text_Input_Test, UnboundKeysAndDisabledInputsAreLeftToOthers) {
    VXUI_HandleId h = input("ab");
    EXPECT_FALSE(key(h, k_tab.scancode, k_tab.keycode));
    EXPECT_FALSE(key(h, k_escape.scancode, k_escape.keycode));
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
    mouse(h, ET::MouseDown, 10 + 4 + (x[2] + x[3]) / 2 - 0.1f, 5);
    EXPECT_EQ(ti(h)->cursor_position, 2);
    EXPECT_EQ(ti(h)->selection_end, 2);
    mouse(h, ET::MouseDown, 5, 5);  // left of the text
    EXPECT_EQ(ti(h)->cursor_position, 0);
    ti(h)->text.clear();
    mouse(h, ET::MouseDown, 150, 5);  // an empty field
    EXPECT_EQ(ti(h)->cursor_position, 0);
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
    EXPECT_FLOAT_EQ(state->overlay_state.fills[1].x, 10 + 4);

    // Blink: half a second of frames flips the caret once.
    EXPECT_TRUE(ti(h)->show_cursor);
    EXPECT_FALSE(textinput_blink_update(state, 0.3f));
    EXPECT_TRUE(textinput_blink_update(state, 0.3f));
    EXPECT_FALSE(ti(h)->show_cursor);
    textinput_submit_caret_overlay(state, ti(h));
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
