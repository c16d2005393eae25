// Focus requests with their events and flags, Tab movement along the chain,
// and the chain following changes of the tree.
#include "vxui_focus.h"
#include "vxui_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using K = VXUI_WidgetKind;
using T = VXUI_EventType;

constexpr uint32_t FOCUSED = vxui_bit(Widget_Flag::Focused);
constexpr uint32_t ACCEPTS = vxui_bit(Widget_Flag::Accepts_Focus);

struct Seen {
    VXUI_State* state;
    std::vector<std::string> events;
};

bool watch(VXUI_Event* e, VXUI_WidgetBase* w, void* userdata) {
    auto* seen = static_cast<Seen*>(userdata);
    const auto* f = reinterpret_cast<VXUI_FocusEvent*>(e);
    const bool flagged = (w->flags & FOCUSED) != 0;
    seen->events.push_back(std::string(e->type == T::FocusLost ? "lost " : "gained ") + std::string(w->name) +
                           " related=" + std::to_string(f->related_widget) + (flagged ? " flagged" : ""));
    return false;
}

class FocusTest : public ::testing::Test {
protected:
    void SetUp() override {
        state = vxui_init();
        seen.state = state;
        root = add(K::Window, "root", -1, false);
        // Tree order a, b (under the panel), skipped, c; tab indices do not
        // reorder the chain.
        panel = add(K::Panel, "panel", root, false);
        a = add(K::Button, "a", panel, true, 5);
        b = add(K::Button, "b", panel, true, 1);
        skipped = add(K::Button, "skipped", root, true, -1);
        c = add(K::Button, "c", root, true, 0);
    }
    void TearDown() override { vxui_destroy(state); }

    VXUI_HandleId add(K kind, std::string_view name, VXUI_HandleId parent, bool accepts, int tab = 0) {
        VXUI_HandleId h = vxui_tree_add_widget(state, kind, vxui_state_store_string(state, name), parent);
        VXUI_WidgetBase* w = vxui_tree_get_widget_base(state, h);
        if (accepts) w->flags |= ACCEPTS;
        w->box_model.tab_index = tab;
        // Only on focusable widgets: the containers would see the events
        // bubble past.
        if (accepts) {
            for (T type : {T::FocusLost, T::FocusGained}) vxui_add_event_listener(w, {type, watch, &seen, false, true});
        }
        return h;
    }
    bool flagged(VXUI_UIIndex w) { return vxui_tree_get_widget_base(state, w)->flags & FOCUSED; }
    VXUI_UIIndex focused() { return state->focus_manager.focused_widget; }

    VXUI_State* state = nullptr;
    Seen seen{};
    VXUI_UIIndex root = -1, panel = -1, a = -1, b = -1, skipped = -1, c = -1;
};

TEST_F(FocusTest, RequestSendsLostThenGainedAndMovesTheFlag) {
    EXPECT_TRUE(vxui_request_focus(state, a, false));
    EXPECT_TRUE(vxui_request_focus(state, b, false));
    // Lost still sees its widget flagged; gained does not see the flag yet.
    EXPECT_EQ(seen.events, (std::vector<std::string>{
                               "gained a related=-1",
                               "lost a related=" + std::to_string(b) + " flagged",
                               "gained b related=" + std::to_string(a),
                           }));
    EXPECT_FALSE(flagged(a));
    EXPECT_TRUE(flagged(b));
    EXPECT_EQ(focused(), b);
}

TEST_F(FocusTest, RefusedRequestsChangeNothing) {
    vxui_request_focus(state, a, true);
    seen.events.clear();
    for (VXUI_UIIndex w : {panel, VXUI_UIIndex(-1), VXUI_UIIndex(77)}) {
        EXPECT_FALSE(vxui_request_focus(state, w, false)) << w;
    }
    EXPECT_EQ(focused(), a);
    EXPECT_TRUE(flagged(a));
    EXPECT_TRUE(state->focus_manager.focus_from_keyboard);  // not even this
    EXPECT_TRUE(seen.events.empty());

    // The focused widget again: true, no events, but the source is noted.
    EXPECT_TRUE(vxui_request_focus(state, a, false));
    EXPECT_FALSE(state->focus_manager.focus_from_keyboard);
    EXPECT_TRUE(seen.events.empty());

    // Outside the chain, yet a pointer press may still focus it.
    EXPECT_TRUE(vxui_request_focus(state, skipped, false));
}

TEST_F(FocusTest, TabWalksTheChainInTreeOrderAndWraps) {
    struct Step {
        bool forward;
        VXUI_UIIndex* expected;
    };
    const Step steps[] = {
        {true, &a},  {true, &b}, {true, &c}, {true, &a},  // wraps forward
        {false, &c}, {false, &b}, {false, &a},             // wraps backward
    };
    for (const Step& s : steps) {
        vxui_focus_move(state, s.forward);
        EXPECT_EQ(focused(), *s.expected);
        EXPECT_TRUE(state->focus_manager.focus_from_keyboard);
    }
    EXPECT_EQ(state->focus_manager.focus_chain, (std::vector<VXUI_UIIndex>{a, b, c}));

    // Without focus, Shift+Tab also starts at the first entry.
    state->focus_manager.focused_widget = -1;
    vxui_focus_move(state, false);
    EXPECT_EQ(focused(), a);
    // Focus outside the chain counts as none.
    vxui_request_focus(state, skipped, false);
    vxui_focus_move(state, false);
    EXPECT_EQ(focused(), a);
}

TEST_F(FocusTest, OneEntryChainRefocusesWithoutEvents) {
    for (VXUI_UIIndex w : {a, b}) vxui_tree_get_widget_base(state, w)->flags &= ~ACCEPTS;
    vxui_focus_move(state, true);
    ASSERT_EQ(focused(), c);
    seen.events.clear();
    vxui_request_focus(state, c, false);
    vxui_focus_move(state, true);
    vxui_focus_move(state, false);
    EXPECT_EQ(focused(), c);
    EXPECT_TRUE(seen.events.empty());
    EXPECT_TRUE(state->focus_manager.focus_from_keyboard);
}

TEST_F(FocusTest, ChainFollowsTreeChanges) {
    vxui_focus_move(state, true);
    EXPECT_EQ(state->focus_manager.focus_chain.size(), 3u);
    // A widget added after the first Tab is in the chain at the next Tab.
    const VXUI_HandleId d = add(K::Button, "d", panel, true);
    vxui_request_focus(state, c, false);
    vxui_focus_move(state, false);
    EXPECT_EQ(state->focus_manager.focus_chain, (std::vector<VXUI_UIIndex>{a, b, d, c}));
    EXPECT_EQ(focused(), d);

    // A cleared and rebuilt tree never sees the old chain's indices.
    vxui_clear_widgets(state);
    EXPECT_EQ(focused(), -1);
    const VXUI_HandleId only = add(K::Button, "only", -1, true);
    vxui_focus_move(state, true);
    EXPECT_EQ(state->focus_manager.focus_chain, (std::vector<VXUI_UIIndex>{only}));
    EXPECT_EQ(focused(), only);

    vxui_clear_widgets(state);
    vxui_focus_move(state, true);  // no handles: nothing happens
    EXPECT_EQ(focused(), -1);
}

}  // namespace
