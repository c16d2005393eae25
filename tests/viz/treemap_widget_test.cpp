// The Treemap kind through the kind table: fills, borders and labels, the
// label rules (merged names, the corner shift, the 24-byte cut), the
// relayout on resize and the per-frame upkeep.
#include "../vxui_kinds/kinds_fixture.h"
#include "psp_context.h"
#include "treemap_models.h"
#include "treemap_widget.h"
#include "viz_register.h"
#include "vxui_text_measure.h"

#include <cmath>
#include <set>

namespace {

class Treemap_Test : public Kinds_Test {
protected:
    void SetUp() override {
        Kinds_Test::SetUp();
        viz_register_widget_kinds();
        theme->metrics.font_size_code = 10;
        h = add(VXUI_WidgetKind::Treemap, "map");
    }
    VXUI_Treemap* tm() { return record<VXUI_Treemap>(h); }
    void install(std::vector<std::string> users, std::vector<std::string> procs, std::vector<double> sizes) {
        ASSERT_TRUE(treemap_model_build_psp(tm(), &users, &procs, &sizes));
    }
    std::vector<std::string> labels() {
        std::vector<std::string> out;
        for (const auto& s : of_kind(VXUI_Shape_Kind::Text)) out.push_back(s.text);
        return out;
    }
    const VXUI_Recorded_Shape* label(const std::string& text) {
        for (const auto& s : rec.written)
            if (s.kind == VXUI_Shape_Kind::Text && s.text == text) return &s;
        return nullptr;
    }
    VXUI_HandleId h = -1;
};

TEST_F(Treemap_Test, NothingUntilDataArrives) {
    EXPECT_TRUE(geometry_decl_is_empty(draw(h, 300, 200)));
    EXPECT_TRUE(shapes().empty());
    EXPECT_EQ(vxui_widget_type_name(VXUI_WidgetKind::Treemap), "Treemap");
    EXPECT_EQ(widget_type_info(VXUI_WidgetKind::Treemap)->describe(pool(), pool_index(h)), "Treemap[uses_context=false]");
}

TEST_F(Treemap_Test, OneRectanglePerGroupWithBordersByDepthAndLabels) {
    install({"alice", "bob", "bob"}, {"editor", "make", "cc"}, {50, 30, 20});
    const Geometry_Decl decl = draw(h, 400, 300);
    EXPECT_FALSE(geometry_decl_is_empty(decl));
    EXPECT_EQ(shapes_text(rec.declared), shapes_text(rec.written)) << "declare and write make the same shapes";
    // Root, two users, three processes: one fill and four border lines each.
    EXPECT_EQ(of_kind(VXUI_Shape_Kind::Filled_Rect).size(), 6u);
    const auto lines = of_kind(VXUI_Shape_Kind::Polyline);
    ASSERT_EQ(lines.size(), 24u);
    std::multiset<float> widths;
    for (const auto& l : lines) widths.insert(l.line_width);
    EXPECT_EQ(widths.count(4.0f), 12u);  // root and users
    EXPECT_EQ(widths.count(3.0f), 12u);  // processes
    // alice has one process filling her rectangle: one merged label. bob's
    // label stands alone; his processes are labelled by name.
    const auto texts = labels();
    EXPECT_EQ(std::multiset<std::string>(texts.begin(), texts.end()),
              (std::multiset<std::string>{"alice editor", "bob", "make", "cc"}));
    // The process in bob's top-left corner moves one line down, below his name.
    const VXUI_Recorded_Shape* bob = label("bob");
    const VXUI_Recorded_Shape* make = label("make");
    ASSERT_TRUE(bob && make);
    EXPECT_FLOAT_EQ(bob->rect.y, make->rect.y - 10.5f);
    EXPECT_FLOAT_EQ(bob->rect.x, make->rect.x);
    EXPECT_EQ(bob->font, VXUI_Font_Type::Code);
    EXPECT_EQ(bob->font_size, 10);
}

TEST_F(Treemap_Test, LabelsAreCutAtTwentyFourBytesOnACharacterBoundary) {
    struct Case {
        std::string text, want;
    };
    const Case cases[] = {
        {"short", "short"},
        {"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrstuvwx"},
        {std::string(23, 'a') + "\xC3\xA9z", std::string(23, 'a')},           // é would be split
        {std::string(22, 'a') + "\xE2\x82\xAC", std::string(22, 'a')},        // € would be split
        {std::string(21, 'a') + "\xE2\x82\xAC" + "b", std::string(21, 'a') + "\xE2\x82\xAC"},
    };
    for (const Case& c : cases) EXPECT_EQ(treemap_label_cut(c.text, 24), c.want) << c.text;

    install({"u"}, {std::string(20, 'p') + "\xE2\x82\xAC\xE2\x82\xAC"}, {1});
    draw(h, 400, 300);
    const auto texts = labels();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "u " + std::string(20, 'p'));
}

// A label wider than its rectangle ends in an ellipsis inside it, so it
// never runs into its neighbour's ("ctl?" + "sle" read as "ctl?sle").
TEST_F(Treemap_Test, ALabelWiderThanItsRectangleEndsInAnEllipsisInsideIt) {
    install({"u"}, {"a_very_long_process_name"}, {1});
    draw(h, 100, 60);
    const auto texts = labels();
    ASSERT_EQ(texts.size(), 1u);
    const VXUI_Recorded_Shape* shown = label(texts[0]);
    ASSERT_NE(shown, nullptr);
    EXPECT_GT(texts[0].size(), 3u);
    EXPECT_EQ(texts[0].substr(texts[0].size() - 3), "\xE2\x80\xA6") << texts[0];
    EXPECT_EQ(texts[0].rfind("u a_very", 0), 0u) << texts[0];
    EXPECT_LE(shown->rect.x + vxui_measure_text(texts[0], VXUI_Font_Type::Code, 10, 0).width, 100.0f);
    // A label that fits is left whole.
    install({"u"}, {"cc"}, {1});
    draw(h, 100, 60);
    EXPECT_EQ(labels(), std::vector<std::string>{"u cc"});
}

// A name from /proc may hold a newline or an escape: each control
// character shows as "?", as ps shows it, and the label stays one line.
TEST_F(Treemap_Test, ControlCharactersInLabelsShowAsQuestionMarks) {
    install({"u\tv", "u\tv"}, {"a\nb\x1b[31mc", "d\x7f" "e\xc2\x85" "f"}, {3, 2});
    draw(h, 400, 300);
    const auto texts = labels();
    EXPECT_EQ(std::multiset<std::string>(texts.begin(), texts.end()),
              (std::multiset<std::string>{"u?v", "a?b?[31mc", "d?e?f"}));
}

double to_linear(uint8_t c) {
    const double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// WCAG's contrast ratio of two opaque colours given in linear light.
double contrast(const double a[3], const double b[3]) {
    const double la = 0.2126 * a[0] + 0.7152 * a[1] + 0.0722 * a[2];
    const double lb = 0.2126 * b[0] + 0.7152 * b[1] + 0.0722 * b[2];
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Every label reads on what is drawn under it, in every built-in theme: the
// fills that cover the label's first letter, composited in the order they
// were drawn and in linear light as the frame blends, give a colour the
// label's colour has at least 4.5:1 against.
TEST_F(Treemap_Test, LabelsReachFourAndAHalfToOneOnTheirDrawnFillInEveryTheme) {
    install({"a", "a", "a", "a", "a", "b", "b", "b", "c", "c", "c"},
            {"p1", "p2", "p3", "p5", "p8", "p13", "p21", "p34", "p55", "p89", "p144"},
            {1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144});
    for (std::string_view name : VXUI_THEME_LIST) {
        SCOPED_TRACE(std::string(name));
        theme->palette = theme_builtin_by_name(name)->palette;
        draw(h, 800, 600);
        const auto fills = of_kind(VXUI_Shape_Kind::Filled_Rect);
        const auto texts = of_kind(VXUI_Shape_Kind::Text);
        EXPECT_GE(texts.size(), 10u);
        for (const VXUI_Recorded_Shape& t : texts) {
            SCOPED_TRACE(t.text);
            const float x = t.rect.x + 1, y = t.rect.y - 2;
            double under[3] = {to_linear(theme->palette.bg.red), to_linear(theme->palette.bg.green),
                               to_linear(theme->palette.bg.blue)};
            for (const VXUI_Recorded_Shape& f : fills) {
                const VXUI_Rect& r = f.rect;
                if (x < r.x || x >= r.x + r.w || y < r.y || y >= r.y + r.h) continue;
                const double a = f.color.alpha / 255.0;
                const uint8_t c[3] = {f.color.red, f.color.green, f.color.blue};
                for (int k = 0; k < 3; k++) under[k] = a * to_linear(c[k]) + (1 - a) * under[k];
            }
            const double ink[3] = {to_linear(t.color.red), to_linear(t.color.green), to_linear(t.color.blue)};
            EXPECT_EQ(t.color.alpha, 255);
            EXPECT_GE(contrast(ink, under), 4.5);
        }
    }
}

TEST_F(Treemap_Test, ValueColours) {
    const VXUI_Color low{0, 0, 0, 255}, mid{100, 100, 100, 255}, high{200, 0, 0, 255};
    struct Case {
        double value, min, range;
        VXUI_Color want;
    };
    const Case cases[] = {
        {5, 5, 1.0, {0, 0, 0, 217}},       // all equal: range 1 from the caller, low colour
        {0, 0, 0, {100, 100, 100, 217}},   // no range at all: mid
        {0.25, 0, 1, {50, 50, 50, 217}},
        {0.5, 0, 1, {100, 100, 100, 217}},
        {0.75, 0, 1, {150, 50, 50, 217}},
        {9, 0, 1, {200, 0, 0, 217}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vxui_color_pack(treemap_value_color(low, mid, high, c.value, c.min, c.range)), vxui_color_pack(c.want))
            << c.value;
    }
}

TEST_F(Treemap_Test, ResizeAndNewDataRelayout) {
    install({"a", "b"}, {"x", "y"}, {3, 1});
    draw(h, 400, 300);
    EXPECT_EQ(tm()->last_width, 400);
    const Treemap_Rect before = tm()->layout.rects[1];
    draw(h, 401, 300);
    EXPECT_EQ(tm()->last_width, 401);
    EXPECT_NE(tm()->layout.rects[1].w, before.w);
    const uint64_t version = tm()->data_version;
    install({"a"}, {"x"}, {3});
    EXPECT_EQ(tm()->data_version, version + 1);
    draw(h, 401, 300);
    EXPECT_EQ(tm()->layout.rect_count, 3);
}

TEST_F(Treemap_Test, UpkeepReloadsOnTheTimerAndDropsStaleLayouts) {
    tm()->model_name = "ram_processes";
    tm()->refresh_seconds = 60;
    base(h)->dirty_flags = 0;
    EXPECT_TRUE(treemap_widgets_upkeep(state));
    ASSERT_NE(tm()->psp_ctx, nullptr);
    EXPECT_EQ(tm()->last_psp_ctx, tm()->psp_ctx);
    EXPECT_TRUE(base(h)->dirty_flags & vxui_bit(Dirty_Flag::Geometry));
    draw(h, 400, 300);
    EXPECT_TRUE(tm()->is_loaded);
    // Not yet due: nothing happens.
    const PSP_Context* ctx = tm()->psp_ctx;
    EXPECT_FALSE(treemap_widgets_upkeep(state));
    EXPECT_EQ(tm()->psp_ctx, ctx);
    EXPECT_TRUE(tm()->is_loaded);
    // Due again: a new context, and the old layout goes.
    tm()->next_refresh_ns = 1;
    EXPECT_TRUE(treemap_widgets_upkeep(state));
    EXPECT_FALSE(tm()->is_loaded);
    EXPECT_EQ(tm()->data_version, 2u);

    // A model that keeps failing is retried one interval later.
    tm()->model_name = "nothing";
    tm()->next_refresh_ns = 0;
    const int64_t before = treemap_wall_clock_ns();
    EXPECT_FALSE(treemap_widgets_upkeep(state));
    EXPECT_GE(tm()->next_refresh_ns, before + 60 * 1000000000LL);
    // With no interval the timer never reloads.
    tm()->model_name = "ram_processes";
    tm()->refresh_seconds = 0;
    tm()->next_refresh_ns = 0;
    EXPECT_FALSE(treemap_widgets_upkeep(state));
    EXPECT_EQ(tm()->data_version, 2u);
}

TEST_F(Treemap_Test, DestroyReleasesTheModelAndTheMarkupLoadsOnce) {
    install({"a"}, {"x"}, {3});
    draw(h, 100, 100);
    widget_type_info(VXUI_WidgetKind::Treemap)->destroy(pool(), pool_index(h));
    EXPECT_EQ(tm()->psp_ctx, nullptr);
    EXPECT_FALSE(tm()->is_loaded);
    EXPECT_TRUE(tm()->model_name.empty());

    tm()->model_name = "ram_processes";
    EXPECT_TRUE(vxui_treemap_model_load(tm()));
    EXPECT_NE(tm()->psp_ctx, nullptr);  // released with the state by its destroy slot
}

}  // namespace
