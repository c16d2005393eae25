// The layout pass against hand-computed rectangles.
#include "layout_fixture.h"
#include "log.h"

#include <vector>

namespace {

using K = VXUI_WidgetKind;

// One child of a horizontal box: P = Preferred leaf with that hint,
// E = Expanding leaf with hint 0, S = Expanding slider (hint 40),
// M = Minimum toggle (hint 200), F = explicit width, % = explicit percentage.
struct Child {
    // Picks the branch of the switch in the test body. 'P' has no branch of its own and falls to
    // default, so a mistyped letter silently becomes a Preferred leaf.
    char kind;
    // Read for P, F and % only. For E, S and M the widget kind brings its own hint, and the number
    // in the table just records it for the reader.
    float hint;
    // Copied into flex_grow for each child even when it is 0, so a default stretch belonging to
    // the widget kind cannot leak into a case.
    float stretch = 0;
    bool hidden = false;
};

// One row of the table below. When a child is hidden, expected has fewer entries than children,
// because hidden children are left out of it.
struct Box_Case {
    const char* name;
    int width;
    float spacing;
    std::vector<Child> children;
    std::vector<std::pair<float, float>> expected;  // (x, w) of each visible child
};

class Box_Distribution : public Layout_Test, public ::testing::WithParamInterface<Box_Case> {};

// Builds the box from the row, runs one layout pass and compares x and width exactly, without a
// tolerance, so the rounding direction is part of what is tested.
TEST_P(Box_Distribution, SpreadsTheMainAxisAsHandComputed) {
    const Box_Case& c = GetParam();
    theme->hbox.spacing = c.spacing;
    VXUI_HandleId box = add(K::HBox, "box");
    // Holds hidden children too, so ids[i] and c.children[i] stay the same child.
    std::vector<VXUI_HandleId> ids;
    for (const Child& ch : c.children) {
        VXUI_HandleId id;
        switch (ch.kind) {
            case 'E': id = add(K::Window, "e", box); break;
            case 'S': id = add(K::Slider, "s", box); break;
            case 'M': id = add(K::ToggleSwitch, "m", box); break;
            // The leaf's own hint of 1 matches no explicit width in the table, so a pass that used
            // the hint instead of the explicit value would fail the width check.
            case 'F': id = preferred(box, 1); explicit_width(id, ch.hint); break;
            case '%': id = preferred(box, 1); explicit_width(id, ch.hint, true); break;
            default: id = preferred(box, ch.hint); break;
        }
        base(id)->box_model.flex_grow = ch.stretch;
        // Hiding comes before the first layout because the flag is only read when the tree is
        // flattened; set later, it would have no effect without marking the cache dirty.
        if (ch.hidden) hide(id);
        ids.push_back(id);
    }
    layout(c.width, 50, box);
    // Separate index into expected; it advances for visible children only.
    size_t e = 0;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (c.children[i].hidden) {
            EXPECT_EQ(rect(ids[i]).w, 0) << "hidden child " << i;
            continue;
        }
        // Stops a row with too few expected pairs before the next two lines read past the end of
        // the vector.
        ASSERT_LT(e, c.expected.size());
        EXPECT_EQ(rect(ids[i]).x, c.expected[e].first) << "child " << i << " " << show(rect(ids[i]));
        EXPECT_EQ(rect(ids[i]).w, c.expected[e].second) << "child " << i << " " << show(rect(ids[i]));
        ++e;
    }
}

// Worked rows. stretch_shares_extra: 300 - 20 spacing - 200 of hints leaves 80, split 1:2:1 into
// 20, 40 and 20. expanding_split_truncates: 50.5 becomes 50 twice and the last pixel stays unused.
// expanding_takes_extra_without_stretch: the slider gets 40 plus the spare 200.
// minimum_keeps_its_hint: only the Preferred leaf gives up the missing 100.
// fixed_with_stretch_takes_no_share: the spare 164 goes to the first leaf, 50 + 164 = 214.
// hidden_child_takes_no_room: one gap remains, so the second visible child starts at 60.
// percentage_of_content_width: 166.5 is cut to 166.
INSTANTIATE_TEST_SUITE_P(
    Layout, Box_Distribution,
    ::testing::Values(
        Box_Case{"spare_space_stays_unused", 300, 10, {{'P', 50}, {'P', 100}, {'P', 50}}, {{0, 50}, {60, 100}, {170, 50}}},
        Box_Case{"stretch_shares_extra", 300, 10, {{'P', 50, 1}, {'P', 100, 2}, {'P', 50, 1}},
                 {{0, 70}, {80, 140}, {230, 70}}},
        Box_Case{"expanding_split_truncates", 101, 0, {{'E', 0}, {'E', 0}}, {{0, 50}, {50, 50}}},
        Box_Case{"expanding_takes_extra_without_stretch", 300, 10, {{'S', 40}, {'P', 50}}, {{0, 240}, {250, 50}}},
        Box_Case{"preferred_shrink_proportionally", 300, 0, {{'P', 200}, {'P', 200}}, {{0, 150}, {150, 150}}},
        // Shares of 16 2/3 each, rounded down, would end 2 pixels past the
        // box: the shrinking entries give up one more pixel each, in order.
        Box_Case{"shrink_rounding_stays_inside", 100, 0, {{'P', 50}, {'P', 50}, {'P', 50}},
                 {{0, 33}, {33, 33}, {66, 34}}},
        Box_Case{"minimum_keeps_its_hint", 300, 0, {{'M', 200}, {'P', 200}}, {{0, 200}, {200, 100}}},
        Box_Case{"fixed_overflows", 300, 0, {{'F', 250}, {'P', 200}}, {{0, 250}, {250, 50}}},
        // A stretch on an explicit width (a Spacer keeps its default stretch
        // of 1) takes no share: the extra goes to the flexible entries and
        // nothing is pushed past the box.
        Box_Case{"fixed_with_stretch_takes_no_share", 300, 10, {{'P', 50, 1}, {'F', 16, 1}, {'P', 50}},
                 {{0, 214}, {224, 16}, {250, 50}}},
        Box_Case{"hidden_child_takes_no_room", 300, 10, {{'P', 50}, {'P', 100, 0, true}, {'P', 50}},
                 {{0, 50}, {60, 50}}},
        Box_Case{"percentage_of_content_width", 333, 0, {{'%', 50}}, {{0, 166}}}),
    [](const ::testing::TestParamInfo<Box_Case>& i) { return std::string(i.param.name); });

// Main axis by hand: a starts at 6 + margin 3 = 9 and ends at 29; margin 3 and spacing 4 put t at
// 36; t ends at 236, and spacing 4 plus margin 3 put b at 243. Margins and spacing add up, they do
// not collapse.
TEST_F(Layout_Test, BoxPaddingMarginsAndCrossAxisAlignment) {
    theme->hbox.padding = 5;
    theme->hbox.border_width = 1;  // borders count as padding
    theme->hbox.spacing = 4;
    theme->image.margin = 3;
    VXUI_HandleId box = add(K::HBox, "box");
    VXUI_HandleId a = preferred(box, 20, 10, "a");
    VXUI_HandleId t = add(K::ToggleSwitch, "t", box);  // Minimum / Fixed: keeps its 20 high
    VXUI_HandleId b = preferred(box, 30, 10, "b");
    // An explicit End makes b keep its 10 pixel hint and subtracts the margins (88 - 6 = 82),
    // unlike a, which is stretched over the full 88.
    base(b)->box_model.align_self = VXUI_AlignSelf::End;
    layout(500, 100, box);
    // Content box: x 6, y 6, 488 x 88. Margins 3 around each image.
    EXPECT_EQ(show(rect(a)), show({9, 9, 20, 88}));  // Preferred cross policy: full height, margins not subtracted
    EXPECT_EQ(show(rect(t)), show({36, 40, 200, 20}));  // centred: 6 + (88 - 20) / 2
    EXPECT_EQ(show(rect(b)), show({243, 9 + 82 - 10, 30, 10}));  // End: bottom of the 82 available
    // The box measured its children: 20+200+30 + 2*4 + 12 padding wide.
    EXPECT_EQ(base(box)->box_model.intrinsic_size.w, 270);
}

// A child with a percentage width and a maximum (the viewers' file-picker
// column: 30%, at most 375) is drawn at the maximum, and the widget after
// it starts right after that, not after the 30%.
TEST_F(Layout_Test, AMaximumWidthIsTheWidthTheNeighboursAreLaidOutAround) {
    // With padding, spacing and margin at zero, the neighbour's x must equal the column's width
    // exactly, so a leftover stripe shows up as a wrong x.
    theme->hbox.padding = 0;
    theme->hbox.spacing = 0;
    theme->image.margin = 0;
    VXUI_HandleId box = add(K::HBox, "box");
    VXUI_HandleId column = preferred(box, 10, 10, "column");
    explicit_width(column, 30, true);
    // 30 % of 1900 is 570, so the maximum applies in the first pass; 30 % of 1000 is 300, so it
    // does not in the second.
    base(column)->box_model.constraints.max_width = 375;
    VXUI_HandleId rest = preferred(box, 10, 10, "rest");
    // The stretch lets this widget take whatever the column leaves, which is why its position has
    // to follow the clamped width.
    base(rest)->box_model.flex_grow = 1;
    layout(1900, 100, box);
    EXPECT_EQ(rect(column).w, 375);
    EXPECT_EQ(rect(rest).x, 375) << "no stripe between the column and its neighbour";
    layout(1000, 100, box);  // below the maximum the percentage stands
    EXPECT_EQ(rect(column).w, 300);
    EXPECT_EQ(rect(rest).x, 300);
}

// Heights stay at the hint of 30, so the tops are multiples of 30 + 10: 0, 40 and 80. Only the
// width and x depend on align_self.
TEST_F(Layout_Test, VerticalBoxUsesFullWidthAndOnlyCentreCentres) {
    theme->vbox.spacing = 10;
    // A margin on one side only tells the two full-width rules apart: Auto ignores it in the width
    // (200, ending at 204), Stretch subtracts it (196, ending at 200).
    theme->image.margin_left = 4;
    VXUI_HandleId box = add(K::VBox, "box");
    VXUI_HandleId a = preferred(box, 20, 30, "a");
    VXUI_HandleId b = preferred(box, 20, 30, "b");
    base(b)->box_model.align_self = VXUI_AlignSelf::Center;
    VXUI_HandleId c = preferred(box, 20, 30, "c");
    base(c)->box_model.align_self = VXUI_AlignSelf::Stretch;
    layout(200, 300, box);
    EXPECT_EQ(show(rect(a)), show({4, 0, 200, 30}));   // Auto: full content width from left margin
    EXPECT_EQ(show(rect(b)), show({4 + 88, 40, 20, 30}));  // (196 - 20) / 2
    EXPECT_EQ(show(rect(c)), show({4, 80, 196, 30}));  // Stretch: available width
}

// Children of a panel do not push each other: a and b get the same rectangle although their hints
// differ. 200 - 2 * 10 padding - 2 * 2 margin is 176, and 100 - 24 is 76.
TEST_F(Layout_Test, PanelStacksChildrenOverItsContentBox) {
    theme->panel.padding = 10;
    theme->image.margin = 2;
    VXUI_HandleId panel = add(K::Panel, "panel");
    VXUI_HandleId a = preferred(panel, 20, 20, "a");
    VXUI_HandleId b = preferred(panel, 50, 50, "b");
    VXUI_HandleId c = preferred(panel, 50, 50, "c");
    // The percentage is taken from the content width before margins, 180 rather than 176, which
    // gives 90.
    explicit_width(c, 50, true);
    base(c)->box_model.constraints.max_height = 40;
    layout(200, 100, panel);
    EXPECT_EQ(show(rect(a)), show({12, 12, 176, 76}));
    EXPECT_EQ(show(rect(b)), show({12, 12, 176, 76}));
    EXPECT_EQ(show(rect(c)), show({12, 12, 90, 40}));  // 50 % of 180, limited height
}

// Covers four ways of placing a panel outside the normal flow of its parent: below a named anchor,
// below an anchor that cannot be found, centred in the window, and at given coordinates.
TEST_F(Layout_Test, PositionModesMoveTheWholeSubtree) {
    VXUI_HandleId root = add(K::Panel, "root");
    VXUI_HandleId anchor = preferred(root, 10, 10, "anchor");
    explicit_width(anchor, 100);
    explicit_height(anchor, 40);
    VXUI_HandleId pop = add(K::Panel, "pop", root);
    explicit_width(pop, 60);
    explicit_height(pop, 20);
    // Has no position mode of its own; its rectangle shows that moving pop carries its descendants
    // along instead of leaving them at the old origin.
    VXUI_HandleId inner = preferred(pop, 5, 5, "inner");
    base(pop)->position_mode = VXUI_Position_Mode::Below;
    base(pop)->anchor_widget = "anchor";
    VXUI_HandleId lost = add(K::Panel, "lost", root);
    explicit_width(lost, 10);
    explicit_height(lost, 10);
    base(lost)->position_mode = VXUI_Position_Mode::Below;
    // No widget has this name. The lookup then falls back to the area root fills, 400 x 300, so
    // the result is (400 - 10) / 2 = 195 and 300 + 8 = 308.
    base(lost)->anchor_widget = "nobody";
    VXUI_HandleId centred = add(K::Panel, "centred", root);
    explicit_width(centred, 100);
    explicit_height(centred, 50);
    base(centred)->position_mode = VXUI_Position_Mode::Window_Centered;
    VXUI_HandleId at = add(K::Panel, "at", root);
    base(at)->position_mode = VXUI_Position_Mode::Coord;
    // Only x and y are checked for this mode, as the panel is given no size here.
    base(at)->box_model.coord_x = 7;
    base(at)->box_model.coord_y = 9;
    layout(400, 300, root);
    EXPECT_EQ(show(rect(pop)), show({20, 48, 60, 20}));  // centred under the anchor, default padding 8 below
    EXPECT_EQ(show(rect(inner)), show({20, 48, 60, 20}));
    EXPECT_EQ(show(rect(lost)), show({195, 308, 10, 10}));  // below the viewport
    EXPECT_EQ(show(rect(centred)), show({150, 125, 100, 50}));
    EXPECT_EQ(rect(at).x, 7);
    EXPECT_EQ(rect(at).y, 9);
}

// Each side keeps the default gap of 8 and centres on the other axis. Above: x (400 - 60) / 2 =
// 170, y -8 - 20 = -28. Left: x -8 - 60 = -68, y (300 - 20) / 2 = 140. Right: x 400 + 8. Results
// outside the viewport are kept, not clamped.
TEST_F(Layout_Test, SidePositionsAroundTheParentWhenNoAnchorIsNamed) {
    theme->panel.padding = 50;  // the parent's slot is the anchor, padding included
    VXUI_HandleId root = add(K::Panel, "root");
    struct Case {
        VXUI_Position_Mode mode;
        VXUI_Rect expected;
    };
    const Case cases[] = {
        {VXUI_Position_Mode::Above, {170, -28, 60, 20}},
        {VXUI_Position_Mode::Left, {-68, 140, 60, 20}},
        {VXUI_Position_Mode::Right, {408, 140, 60, 20}},
    };
    std::vector<VXUI_HandleId> ids;
    for (const Case& c : cases) {
        VXUI_HandleId id = add(K::Panel, "side", root);
        explicit_width(id, 60);
        explicit_height(id, 20);
        base(id)->position_mode = c.mode;
        ids.push_back(id);
    }
    layout(400, 300, root);
    for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(show(rect(ids[i])), show(cases[i].expected)) << i;
}

// The pass works from cached slots. Hiding a leaves those slots as they are, so b stays at 50
// until the cache is marked dirty and rebuilt; then a takes no room and b moves to 0.
TEST_F(Layout_Test, HiddenFlagTakesEffectOnlyAfterTheNextFlattening) {
    theme->hbox.spacing = 0;
    VXUI_HandleId box = add(K::HBox, "box");
    VXUI_HandleId a = preferred(box, 50, 10, "a");
    VXUI_HandleId b = preferred(box, 50, 10, "b");
    layout(300, 50, box);
    EXPECT_EQ(rect(b).x, 50);
    hide(a);
    layout(300, 50, box);
    EXPECT_EQ(rect(b).x, 50);
    state->layout_cache.dirty = true;
    layout(300, 50, box);
    EXPECT_EQ(rect(b).x, 0);
}

// Hints are cached separately from the tree structure. Changing a's width to 80 alone leaves b at
// 50; the Preferred_Size bit on a is what makes the next pass measure again and move b to 80.
TEST_F(Layout_Test, PreferredSizeFlagRemeasuresWithoutFlattening) {
    theme->hbox.spacing = 0;
    VXUI_HandleId box = add(K::HBox, "box");
    VXUI_HandleId a = preferred(box, 50, 10, "a");
    VXUI_HandleId b = preferred(box, 50, 10, "b");
    layout(300, 50, box);
    base(a)->box_model.constraints.width = 80;
    layout(300, 50, box);
    EXPECT_EQ(rect(b).x, 50) << "a stale hint is kept until the widget asks";
    base(a)->dirty_flags |= vxui_bit(Dirty_Flag::Preferred_Size);
    layout(300, 50, box);
    EXPECT_EQ(rect(b).x, 80);
    // Remeasuring must not leave a request for a rebuild of the slots behind.
    EXPECT_FALSE(state->layout_cache.dirty);
}

TEST_F(Layout_Test, OnlyReadyWidgetsAndReachableWidgetsReceiveRectangles) {
    VXUI_HandleId root = add(K::Panel, "root");
    VXUI_HandleId fresh = preferred(root, 10, 10, "fresh");
    // A widget in this state is skipped by the pass even though its parent is laid out, so its
    // rectangle keeps a width of 0.
    base(fresh)->lifecycle_state = Widget_Lifecycle_State::Uninitialized;
    VXUI_HandleId other_root = add(K::Panel, "other");
    // Recognisable numbers rather than zeros, so that a rectangle left alone can be told from one
    // overwritten with an empty result.
    base(other_root)->box_model.computed_rect = {1, 2, 3, 4};
    layout(100, 100, root);
    EXPECT_EQ(rect(fresh).w, 0);
    EXPECT_EQ(show(rect(other_root)), show({1, 2, 3, 4}));
    EXPECT_EQ(show(rect(root)), show({0, 0, 100, 100}));
}

TEST_F(Layout_Test, InvalidRootOrEmptyTreeWritesNothing) {
    // Handles are indices starting at 0, so with no widget added even 0 is out of range. The
    // second call uses 5 while only handle 0 exists.
    layout(100, 100, 0);
    EXPECT_TRUE(state->layout_cache.slots.empty());
    VXUI_HandleId a = add(K::Panel, "a");
    layout(100, 100, 5);
    EXPECT_TRUE(state->layout_cache.slots.empty());
    EXPECT_EQ(rect(a).w, 0);
}

// The two axes are resolved separately: the slider makes inner Expanding across, while its height
// policy stays Preferred. A container whose only child is hidden has nothing to take a policy from
// and ends up Fixed on both axes.
TEST_F(Layout_Test, ContainersTakeTheHighestPolicyOfTheirVisibleChildren) {
    VXUI_HandleId box = add(K::HBox, "box");
    VXUI_HandleId inner = add(K::VBox, "inner", box);
    preferred(inner, 10, 10);
    add(K::Slider, "s", inner);
    VXUI_HandleId empty_inner = add(K::VBox, "empty", box);
    hide(preferred(empty_inner, 10, 10));
    layout(300, 50, box);
    const VXUI_Layout_Cache& c = state->layout_cache;
    // Slots are found through the mapping, as a slot's index need not equal the widget's handle.
    const VXUI_Layout_Slot& si = c.slots[c.mapping.widget_to_slot[inner]];
    const VXUI_Layout_Slot& se = c.slots[c.mapping.widget_to_slot[empty_inner]];
    EXPECT_EQ(si.h_policy, VXUI_Size_Policy::Expanding);
    EXPECT_EQ(si.v_policy, VXUI_Size_Policy::Preferred);
    EXPECT_EQ(se.h_policy, VXUI_Size_Policy::Fixed);
    EXPECT_EQ(se.v_policy, VXUI_Size_Policy::Fixed);
}

TEST(Layout_Policy_Table, CombinationsPastSixtyFourShareIndexZero) {
    // Only the stretch argument changes, which makes a hundred distinct combinations, enough to
    // fill the table whatever was registered before.
    for (int s = 0; s < 100; ++s) {
        vxui_layout_policy_index(VXUI_Size_Policy::Fixed, VXUI_Size_Policy::Minimum, 0xFF, static_cast<uint8_t>(s), 4);
    }
    EXPECT_EQ(vxui_layout_policy_table_count(), VXUI_LAYOUT_POLICY_TABLE_SIZE);
    // 250 lies outside the loop's 0 to 99, so this combination is new to a full table and gets the
    // shared index.
    EXPECT_EQ(vxui_layout_policy_index(VXUI_Size_Policy::Fixed, VXUI_Size_Policy::Minimum, 0xFF, 250, 4), 0);
}

// ---- sizes that do not fit 16 bits -------------------------------------------

TEST_F(Layout_Test, TallColumnSaturatesInsteadOfWrapping) {
    // Without spacing, child i belongs at exactly 100 * i, and the column needs 400 * 100 = 40000,
    // more than a signed 16-bit value can hold.
    theme->vbox.spacing = 0;
    VXUI_HandleId box = add(K::VBox, "box");
    std::vector<VXUI_HandleId> kids;
    for (int i = 0; i < 400; ++i) {
        kids.push_back(preferred(box, 10, 1));
        // An explicit height keeps the children from shrinking into the 100 pixel box, so the
        // positions really run past the limit.
        explicit_height(kids.back(), 100);
    }
    layout(100, 100, box);
    EXPECT_EQ(base(box)->box_model.intrinsic_size.h, 32767);
    for (VXUI_HandleId k : kids) {
        // A wrapped 16-bit coordinate would show up as a negative number.
        ASSERT_GE(rect(k).y, 0);
        ASSERT_GE(rect(k).h, 0);
    }
    // 30000 still fits and must be exact; child 399 belongs at 39900 and is held at 32767.
    EXPECT_EQ(rect(kids[300]).y, 30000);
    EXPECT_EQ(rect(kids[399]).y, 32767);
}

// Collects error lines for as long as it lives. The sink receives this object's address, so the
// object must stay where it was constructed until its destructor removes the sink.
struct Log_Capture {
    static void sink(Log_Level level, std::string_view line, void* user) {
        // emplace_back builds a string of its own, because the view need not outlive the call.
        // Lines below Error are dropped so that they cannot upset the count.
        if (level >= Log_Level::Error) static_cast<Log_Capture*>(user)->errors.emplace_back(line);
    }
    Log_Capture() { log_set_sink(sink, this); }
    // Clears the sink instead of restoring an earlier one, so two captures must not be nested.
    ~Log_Capture() { log_set_sink(nullptr, nullptr); }
    std::vector<std::string> errors;
};

TEST_F(Layout_Test, MoreWidgetsThanLinksCanAddressAreRefusedWithOneError) {
    Log_Capture log;
    VXUI_HandleId root = add(K::Panel, "root");
    // Together with root this makes 70001 widgets, more than there are slots.
    for (int i = 0; i < 70000; ++i) add(K::Spacer, "s", root);
    layout(100, 100, root);
    // The second pass meets the same overflow again; the single error expected below shows that it
    // is reported once and not per pass.
    layout(100, 100, root);
    const VXUI_Layout_Cache& c = state->layout_cache;
    EXPECT_EQ(static_cast<int>(c.slots.size()), VXUI_LAYOUT_MAX_SLOTS);
    ASSERT_EQ(log.errors.size(), 1u);
    // Laid out widgets keep their links intact; the rest have no slot.
    EXPECT_EQ(c.mapping.slot_to_widget[65534], 65534);
    // Two ways of having no slot are accepted: the mapping was never grown that far, or the entry
    // says so. The size is tested first so that the entry is not read out of range.
    EXPECT_TRUE(c.mapping.widget_to_slot.size() <= 69000 || c.mapping.widget_to_slot[69000] == VXUI_SLOT_NONE);
    EXPECT_EQ(rect(65534).w, 100);
    EXPECT_EQ(rect(69000).w, 0);
}

TEST_F(Layout_Test, DeepTreeFlattensWithoutRecursion) {
    // Each widget is the only child of the one before. A pass that called itself per level would
    // need 60000 nested calls.
    VXUI_HandleId parent = add(K::Bare, "b");
    for (int i = 0; i < 60000; ++i) parent = add(K::Bare, "b", parent);
    layout(100, 100, 0);
    // Depth counts from 0 at the root, so 60001 widgets give 60000. The deepest one still receives
    // the full width.
    EXPECT_EQ(state->layout_cache.max_depth, 60000);
    EXPECT_EQ(rect(parent).w, 100);
}

}  // namespace
