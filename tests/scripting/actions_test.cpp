// The available actions: what the walk lists and skips, and both text forms
// reading back exactly what the widgets hold.
#include "script_fixture.h"

#include "vxui_actions.h"
#include "vxui_editing_records.h"
#include "vxui_grid_record.h"

#include <nlohmann/json.hpp>

namespace {

// Checks the list of actions offered for a widget tree, comparing order as well as content. A test
// loads a tree or uses the one the fixture supplies, calls vxui_get_available_actions, and
// compares the result as exact JSON, as an S-expression, or through summary. That helper joins
// kind:widget items with single spaces and appends a row, direction or tab index where the kind
// has one, so selecting row 10 of g reads select:g/10. Some tests overwrite layout and scroll
// fields after loading, and the list must then reflect the values written by hand.
std::string summary(const std::vector<VXUI_Action>& actions) {
    std::string out;
    for (const VXUI_Action& a : actions) {
        if (!out.empty()) out += " ";
        out += vxui_action_kind_name(a.kind);
        out += ":" + std::string(a.widget_name);
        if (a.kind == VXUI_Action_Kind::Select) out += "/" + std::to_string(a.row);
        if (a.kind == VXUI_Action_Kind::Scroll) out += a.direction == VXUI_Scroll_Direction::Down ? "/down" : "/up";
        if (a.kind == VXUI_Action_Kind::Tab_Switch) out += "/" + std::to_string(a.tab_index);
    }
    return out;
}

}  // namespace

TEST_F(Script_Test, AFocusableButtonListsAClickAndAFocus) {
    load("widget root: VBox { widget b: Button { text: \"Go\" accepts_focus: true height: 40 width: 100 } }");
    // The rectangle is read back from layout, so the expected text holds wherever the root places
    // the button.
    VXUI_Rect r = base("b")->box_model.computed_rect;
    char bounds[128];
    // Bounds carry exactly one decimal, so a width of 100 is expected as 100.0.
    std::snprintf(bounds, sizeof bounds, "\"bounds\":{\"x\":%.1f,\"y\":%.1f,\"w\":%.1f,\"h\":%.1f}", r.x, r.y, r.w, r.h);
    std::string want = std::string("{\"actions\":[") + "{\"type\":\"click\",\"widget_name\":\"b\",\"widget_kind\":\"Button\"," +
                       bounds + ",\"salience\":1.00}," +
                       "{\"type\":\"focus\",\"widget_name\":\"b\",\"widget_kind\":\"Button\"," + bounds +
                       ",\"salience\":0.50}]}";
    // Through the foreign procedure; Scheme writes the string with the same escapes as JSON here.
    EXPECT_EQ(eval("(sys-get-actions-json)"), nlohmann::json(want).dump());
    EXPECT_EQ(vxui_actions_to_json(state, vxui_get_available_actions(state)), want);
    char sexpr[256];
    // The widget name is a quoted string while its kind is a bare symbol, and a newline separates
    // the two entries.
    std::snprintf(sexpr, sizeof sexpr, "((click \"b\" Button (%.1f %.1f %.1f %.1f) 1.00)\n (focus \"b\" Button (%.1f %.1f %.1f %.1f) 0.50))",
                  r.x, r.y, r.w, r.h, r.x, r.y, r.w, r.h);
    EXPECT_EQ(vxui_actions_to_sexpr(state, vxui_get_available_actions(state)), sexpr);
}

TEST_F(Script_Test, DefaultActionsPerKindAndSkippedSubtrees) {
    // TextInput and Checkbox offer focus without setting accepts_focus. The disabled and hidden
    // panels take their buttons with them, and the label offers nothing.
    load(R"(widget root: VBox {
  widget t: TextInput { height: 30 width: 100 }
  widget c: Checkbox { text: "c" height: 20 width: 100 }
  widget s: Slider { accepts_focus: true height: 20 width: 100 }
  widget off: Panel { disabled: true height: 50 width: 100 widget inner: Button { text: "x" } }
  widget gone: Panel { hidden: true height: 50 width: 100 widget inner2: Button { text: "y" } }
  widget l: Label { text: "plain" height: 20 width: 100 }
})");
    EXPECT_EQ(summary(vxui_get_available_actions(state)), "focus:t type:t toggle:c focus:c focus:s");
}

TEST_F(Script_Test, TextsAreEscapedSoTheyReadBackUnchanged) {
    // The space after \x01 is needed: a hex escape takes every hex digit that follows, and the c
    // of caf is one.
    const std::string typed = "say \"hi\" \\ back\nslash\t\x01 caf\xc3\xa9";
    // The cast is unchecked, so the fixture's widget named entry must be a text input.
    reinterpret_cast<VXUI_TextInput*>(base("entry"))->text = typed;
    std::string json = vxui_actions_to_json(state, vxui_get_available_actions(state));
    nlohmann::json doc = nlohmann::json::parse(json);  // throws on invalid JSON
    // Without this flag the test would pass when no type action is listed at all.
    bool found = false;
    for (const auto& a : doc["actions"]) {
        if (a["type"] == "type") {
            EXPECT_EQ(a["current"].get<std::string>(), typed);
            found = true;
        }
    }
    EXPECT_TRUE(found) << json;

    // The S-expression is read by Scheme's own reader.
    chez_eval("(define typed-back (let loop ([as (read (open-input-string (sys-get-actions)))])"
              "  (cond [(null? as) #f] [(eq? (caar as) 'type) (list-ref (car as) 4)] [else (loop (cdr as))])))");
    // These are the UTF-8 bytes of typed, from 115 97 121 for "say" to 195 169 for the accented e.
    // Bytes keep the expected value clear of string escapes; change both together.
    chez_eval("(define typed-want (utf8->string (bytevector 115 97 121 32 34 104 105 34 32 92 32 98 97 99 107 10 115 "
              "108 97 115 104 9 1 32 99 97 102 195 169)))");
    EXPECT_EQ(eval("(equal? typed-back typed-want)"), "#t");
}

TEST_F(Script_Test, AScrollViewListsItsScrollsAndOnlyChildrenInsideIt) {
    load(R"(widget root: VBox {
  widget sv: ScrollView { height: 100 width: 200
    widget inside: Button { text: "in" height: 40 width: 100 }
    widget touching: Button { text: "edge" height: 40 width: 100 }
    widget below: Button { text: "out" height: 40 width: 100 }
  }
})");
    VXUI_WidgetBase* sv = base("sv");
    VXUI_Rect clip = sv->box_model.computed_rect;
    base("inside")->box_model.computed_rect = {clip.x, clip.y, 100, 40};
    // This box starts exactly where the clip ends, so they share an edge but no area, and the
    // button must not be listed.
    base("touching")->box_model.computed_rect = {clip.x, clip.y + clip.h, 100, 40};
    base("below")->box_model.computed_rect = {clip.x, clip.y + clip.h + 50, 100, 40};
    // Content three views high leaves two views of travel: offset 0 allows only down, clip.h * 2
    // only up, and 10 both.
    sv->box_model.content_height = clip.h * 3;
    sv->box_model.scroll_y = 0;
    EXPECT_EQ(summary(vxui_get_available_actions(state)), "scroll:sv/down click:inside focus:inside");
    sv->box_model.scroll_y = clip.h * 2;
    EXPECT_EQ(summary(vxui_get_available_actions(state)), "scroll:sv/up click:inside focus:inside");
    sv->box_model.scroll_y = 10;
    EXPECT_EQ(summary(vxui_get_available_actions(state)), "scroll:sv/down scroll:sv/up click:inside focus:inside");
}

TEST_F(Script_Test, AGridListsItsVisibleRowsAndATabViewOnlyItsActiveTab) {
    load(R"(widget root: VBox {
  widget g: Grid { accepts_focus: true height: 100 width: 200 }
  widget tabs: TabView {
    widget first: Button { text: "First" }
    widget a1: Checkbox { text: "a" }
    widget second: Button { text: "Second" }
    widget b1: Checkbox { text: "b" }
    widget third: Button { text: "Third" }
  }
})");
    static Grid_Core core;
    core.row_count = [](Grid_Region, void*) -> int64_t { return 100; };
    static Grid_Interface iface;
    iface.core = &core;
    auto* g = reinterpret_cast<VXUI_Grid*>(base("g"));
    g->interface = &iface;
    g->hot.default_row_height = 24;
    // The visible range is half open: 10 to 13 gives rows 10, 11 and 12. With 100 rows in total
    // there is something to scroll to on both sides.
    g->hot.visible_row_start = 10;
    g->hot.visible_row_end = 13;
    std::vector<VXUI_Action> actions = vxui_get_available_actions(state);
    // The list is already built, so the grid is detached here and nothing later, teardown
    // included, reaches the static interface through it.
    g->interface = nullptr;
    EXPECT_EQ(summary(actions),
              "focus:g scroll:g/down scroll:g/up select:g/10 select:g/11 select:g/12 focus:g "
              "tab-switch:tabs/0 tab-switch:tabs/1 tab-switch:tabs/2 toggle:a1 focus:a1");
    for (const VXUI_Action& a : actions) {
        if (a.kind == VXUI_Action_Kind::Scroll) {
            // One scroll step equals the default row height set above.
            EXPECT_EQ(a.amount, 24.0f);
        }
        if (a.kind == VXUI_Action_Kind::Select) {
            EXPECT_EQ(a.col, -1);
        }
        if (a.kind == VXUI_Action_Kind::Tab_Switch && a.tab_index == 1) {
            // The tab is named after its header widget, second, and not after the button's text,
            // "Second".
            EXPECT_EQ(a.tab_name, "second");
        }
    }
}
