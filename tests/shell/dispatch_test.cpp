// Dispatch order over a small tree: capture from the root down, the
// target's own listeners, bubbling up, and the ways a listener stops it.
#include "vxui_events.h"
#include "vxui_state.h"
#include "vxui_widget_registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using K = VXUI_WidgetKind;
using T = VXUI_EventType;

// What one listener does when it runs.
enum class Act { Pass, Handle, Stop };

// The listeners of one tree share it, so the order of the entries is the order in which they ran.
struct Log {
    std::vector<std::string> entries;
};

// Builds root, panel and target as a chain, with sibling beside the panel. Tests attach named
// listeners with listen, send a click from click, and compare the log as one string. The members
// are public because a struct local to a test reaches them through a DispatchTest pointer, which
// protected access would refuse.
class DispatchTest : public ::testing::Test {
public:
    void SetUp() override {
        state = vxui_init();
        // A parent of -1 makes this the root. Parents are added before their children because add
        // needs the parent's index.
        root = add(K::Window, "root", -1);
        panel = add(K::Panel, "panel", root);
        target = add(K::Button, "target", panel);
        sibling = add(K::Label, "sibling", root);
    }
    void TearDown() override {
        // The state goes first, as its listeners hold the tags as userdata; freeing the tags
        // earlier would leave those pointers dangling.
        vxui_destroy(state);
        for (Tag* t : tags) delete t;
    }
    // Lets one test run several cases, each on a tree without the listeners of the case before.
    void fresh_tree() {
        TearDown();
        // TearDown deletes the tags but leaves their pointers in the vector, so without this the
        // next TearDown would delete them again.
        tags.clear();
        log.entries.clear();
        SetUp();
    }
    VXUI_WidgetBase* base(VXUI_UIIndex w) { return vxui_tree_get_widget_base(state, w); }
    VXUI_HandleId add(K kind, std::string_view name, VXUI_HandleId parent) {
        return vxui_tree_add_widget(state, kind, vxui_state_store_string(state, name), parent);
    }

    struct Tag {
        Log* log;
        std::string name;
        Act act;
    };
    // Stop and Handle use separate channels: Stop sets the flag and returns false, Handle returns
    // true and leaves the flag alone. A test can therefore see whether the dispatcher itself sets
    // stop_propagation.
    static bool record(VXUI_Event* e, VXUI_WidgetBase*, void* userdata) {
        auto* tag = static_cast<Tag*>(userdata);
        tag->log->entries.push_back(tag->name);
        if (tag->act == Act::Stop) e->stop_propagation = true;
        return tag->act == Act::Handle;
    }
    void listen(VXUI_UIIndex widget, const char* name, bool capture, Act act, T type = T::Click) {
        // Allocated one by one because the listener keeps the address; tags stored by value would
        // move when the vector grows.
        tags.push_back(new Tag{&log, name, act});
        vxui_add_event_listener(vxui_tree_get_widget_base(state, widget), {type, record, tags.back(), capture, true});
    }

    // Builds a whole mouse event around the head, then returns a copy of the head so that the test
    // can read handled and stop_propagation after the walk.
    VXUI_Event click(VXUI_UIIndex on) {
        VXUI_MouseEvent e;
        e.head.type = T::Click;
        e.head.widget = on;
        vxui_dispatch_event(state, &e.head);
        return e.head;
    }

    VXUI_State* state = nullptr;
    VXUI_UIIndex root = -1, panel = -1, target = -1, sibling = -1;
    Log log;
    std::vector<Tag*> tags;
};

// Joins with single spaces, so "a" and "b" give "a b" and an empty log gives an empty string.
std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& e : v) s += (s.empty() ? "" : " ") + e;
    return s;
}

TEST_F(DispatchTest, PhasesRunInOrder) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, Act>> acts;  // listener name -> act, others pass
        const char* ran;
        bool handled, stopped;
    };
    // Handling in the capture phase also sets stop_propagation, while handling at the target or in
    // the bubble phase sets handled alone. A plain stop during capture still lets the target's own
    // listeners run; it cuts off the bubbling.
    const Case cases[] = {
        {"nothing handles: capture down, target, bubble up",
         {},
         "root.cap panel.cap target.cap target.a target.b panel.bub root.bub",
         false,
         false},
        {"capture on the root handles: nothing else runs", {{"root.cap", Act::Handle}}, "root.cap", true, true},
        {"capture on the target runs before the target's own listeners",
         {{"target.cap", Act::Handle}},
         "root.cap panel.cap target.cap",
         true,
         true},
        {"both target listeners run when the first handles; no bubbling",
         {{"target.a", Act::Handle}},
         "root.cap panel.cap target.cap target.a target.b",
         true,
         false},
        {"stop from a capture listener without handling: target still runs, no bubbling",
         {{"panel.cap", Act::Stop}},
         "root.cap panel.cap target.cap target.a target.b",
         false,
         true},
        {"a bubble listener that handles ends the walk",
         {{"panel.bub", Act::Handle}},
         "root.cap panel.cap target.cap target.a target.b panel.bub",
         true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_tree();
        auto act = [&](const std::string& name) {
            for (const auto& [n, a] : c.acts) {
                if (n == name) return a;
            }
            return Act::Pass;
        };
        listen(root, "root.cap", true, act("root.cap"));
        listen(root, "root.bub", false, act("root.bub"));
        // Registered before the panel's capture listener, so the expected order must come from the
        // phases and not from registration.
        listen(panel, "panel.bub", false, act("panel.bub"));
        listen(panel, "panel.cap", true, act("panel.cap"));
        listen(target, "target.cap", true, act("target.cap"));
        listen(target, "target.a", false, act("target.a"));
        listen(target, "target.b", false, act("target.b"));
        // This listener and the one for another event type would both handle the click, so running
        // either would show in the log and in the result.
        listen(sibling, "sibling", false, Act::Handle);
        listen(target, "wrong.type", false, Act::Handle, T::MouseDown);
        VXUI_Event e = click(target);
        EXPECT_EQ(joined(log.entries), c.ran);
        EXPECT_EQ(e.handled, c.handled);
        EXPECT_EQ(e.stop_propagation, c.stopped);
    }
}

TEST_F(DispatchTest, SkipsDisabledAndEmptyListenersAndNegativeTargets) {
    listen(target, "off", false, Act::Handle);
    // Must directly follow listen, since back() is the listener just added.
    vxui_tree_get_widget_base(state, target)->event_listeners.back().enabled = false;
    // An enabled listener with a null callback. It and the disabled one stand before "on", so the
    // dispatcher has to step over both and carry on.
    vxui_tree_get_widget_base(state, target)->event_listeners.push_back({T::Click, nullptr, nullptr, false, true});
    listen(target, "on", false, Act::Pass);
    VXUI_Event e = click(target);
    EXPECT_EQ(joined(log.entries), "on");
    EXPECT_FALSE(e.handled);

    log.entries.clear();
    listen(root, "root", true, Act::Handle);
    // A negative target starts no walk, so even a capture listener on the root is not called.
    click(-1);
    EXPECT_TRUE(log.entries.empty());
}

// A listener that adds widgets and listeners while it runs must not leave
// the dispatcher reading moved memory (the sanitizer watches this).
TEST_F(DispatchTest, ListenerMayGrowTheTreeWhileRunning) {
    struct Grow {
        DispatchTest* test;
        int runs = 0;
    } grow{this};
    auto grower = [](VXUI_Event*, VXUI_WidgetBase*, void* userdata) {
        auto* g = static_cast<Grow*>(userdata);
        g->runs += 1;
        // Forty rounds grow both the tree and the listener list being walked. The added listeners
        // have null callbacks, so they leave no entries in the log.
        for (int i = 0; i < 40; ++i) {
            VXUI_HandleId h = g->test->add(K::Button, "more", g->test->panel);
            vxui_add_event_listener(vxui_tree_get_widget_base(g->test->state, g->test->target),
                                    {T::Click, nullptr, nullptr, false, true});
            (void)h;
        }
        return false;
    };
    // Registered first, so the growth happens before "after" and the panel's listener are reached.
    vxui_add_event_listener(base(target), {T::Click, grower, &grow, false, true});
    listen(target, "after", false, Act::Pass);
    listen(panel, "panel", false, Act::Pass);
    click(target);
    EXPECT_EQ(grow.runs, 1);
    EXPECT_EQ(joined(log.entries), "after panel");
}

TEST_F(DispatchTest, PathRunsFromTargetToRoot) {
    std::vector<VXUI_UIIndex> path = vxui_get_widget_path(state, target);
    EXPECT_EQ(path, (std::vector<VXUI_UIIndex>{target, panel, root}));
    // SetUp adds four widgets, so 50 is out of range. The death test runs the call in a child
    // process, and this test goes on.
    EXPECT_DEATH(vxui_get_widget_path(state, 50), "Handle index out of bounds");
}

TEST_F(DispatchTest, ScrollAtWidgetHoversItsCentreThenSendsTheWheel) {
    // No layout runs in this fixture, so the rectangles are set by hand. The target's centre is
    // (20 + 40/2, 20 + 20/2) = (40, 30), which also lies inside the panel and the root.
    vxui_tree_get_widget_base(state, root)->box_model.computed_rect = {0, 0, 400, 300};
    vxui_tree_get_widget_base(state, panel)->box_model.computed_rect = {10, 10, 200, 100};
    vxui_tree_get_widget_base(state, target)->box_model.computed_rect = {20, 20, 40, 20};
    struct Seen {
        std::vector<T> types;
        float x = 0, y = 0;
    } seen;
    auto watch = [](VXUI_Event* e, VXUI_WidgetBase*, void* userdata) {
        auto* s = static_cast<Seen*>(userdata);
        s->types.push_back(e->type);
        // For a wheel event x and y carry the scroll amounts, so the -3 passed below comes back as
        // y. The move that comes first is recorded by type alone.
        if (e->type == T::MouseWheel) {
            s->x = reinterpret_cast<VXUI_MouseEvent*>(e)->x;
            s->y = reinterpret_cast<VXUI_MouseEvent*>(e)->y;
        }
        return false;
    };
    for (T type : {T::MouseMove, T::MouseWheel})
        vxui_add_event_listener(base(target), {type, watch, &seen, false, true});
    int dirty_calls = 0;
    state->mark_scene_dirty = [](void* userdata) { *static_cast<int*>(userdata) += 1; };
    state->scene_dirty_userdata = &dirty_calls;

    // The listeners return false for both events, so true here does not mean that the wheel was
    // handled.
    EXPECT_TRUE(vxui_scroll_at_widget(state, target, 0, -3));
    EXPECT_EQ(state->hovered_widget, target);
    EXPECT_EQ(seen.types, (std::vector<T>{T::MouseMove, T::MouseWheel}));
    EXPECT_FLOAT_EQ(seen.y, -3);
    EXPECT_TRUE(state->any_dirty);
    EXPECT_EQ(dirty_calls, 1);

    // The size is the first index past the end. It and -1 are refused before the scene is marked
    // dirty, so the count stays at 1.
    const auto handles = static_cast<VXUI_UIIndex>(state->widgets.handles.size());
    EXPECT_FALSE(vxui_scroll_at_widget(state, handles, 0, 1));
    EXPECT_FALSE(vxui_scroll_at_widget(state, -1, 0, 1));
    EXPECT_EQ(dirty_calls, 1);
}

TEST_F(DispatchTest, SetPropertyWithoutAProcedureIsFalse) {
    VXUI_PropertyValue v{};
    for (int k = 0; k < VXUI_WIDGET_KIND_COUNT; ++k) {
        auto kind = static_cast<K>(k);
        if (widget_type_info(kind)->set_property) continue;
        // SetUp adds windows, panels, buttons and labels, so for other kinds index 0 need not name
        // a widget; the missing procedure alone has to give false.
        EXPECT_FALSE(vxui_dispatch_set_property(&state->widgets.pool, kind, 0, "text", &v)) << k;
    }
}

}  // namespace
