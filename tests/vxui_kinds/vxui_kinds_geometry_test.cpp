// Shapes the simple kinds emit: what declare counts equals what write emits,
// colour fallbacks, state darkening, the card's shadow bands, knob and handle
// placement, progress fill and the composite controls' helpers.
#include "kinds_fixture.h"

#include "vxui_text_measure.h"

#include <functional>

using K = VXUI_WidgetKind;
using SK = VXUI_Shape_Kind;

namespace {

// Opaque test colours. kBlue's small red and green parts also make the button's darkening run into
// zero, which checks that it clamps instead of wrapping round.
constexpr VXUI_Color kRed{200, 10, 10, 255};
constexpr VXUI_Color kBlue{10, 30, 200, 255};
constexpr VXUI_Color kGrey{90, 90, 90, 255};

}  // namespace

// Every kind, in a few states that switch shapes on and off, declares
// exactly the shapes it writes, and declares nothing when it writes nothing.
TEST_F(Kinds_Test, DeclareCountsMatchWhatWriteEmitsForEveryKind) {
    // These settings switch on optional shapes such as shadows, borders, gradients and grips. Left
    // at their defaults those shapes would be absent from both lists, and the comparison would
    // pass without having tested them.
    theme->panel.shadow_color = {0, 0, 0, 60};
    theme->panel.shadow_offset_y = 2;
    theme->panel.border_color = kGrey;
    theme->panel.border_width = 1;
    theme->card.shadow_color = {0, 0, 0, 90};
    theme->card.shadow_spread = 1;
    theme->card.bg_gradient_top = kRed;
    theme->button.base.bg_gradient_top = kRed;
    theme->button.base.bg_gradient_bottom = kBlue;
    theme->slider.handle_border = kGrey;
    theme->slider.handle_border_width = 1;
    theme->slider.handle_grip_color = kGrey;
    theme->slider.handle_grip_thickness = 1;
    theme->slider.fill_color = kBlue;
    theme->toggleswitch.knob_off_top = kRed;
    theme->toggleswitch.knob_on_bottom = kBlue;
    theme->toggleswitch.knob_border = kGrey;
    theme->toggleswitch.knob_shadow = kGrey;
    theme->toggleswitch.knob_shadow_offset = 1;

    // The setup function runs on the new widget before it is drawn. It gets the common base, and
    // cases that need the kind's own fields cast it to that kind's record, so the cast has to
    // agree with the kind named in the same row.
    struct Case {
        K kind;
        const char* what;
        std::function<void(VXUI_WidgetBase*)> setup;
    };
    // Builds a setup function for a given colour. The colour is captured by value, because the
    // returned function outlives the call that made it.
    auto bg = [](VXUI_Color c) { return [c](VXUI_WidgetBase* b) { b->bg_color = c; }; };
    const Case cases[] = {
        {K::Bare, "transparent", bg({})},
        {K::Window, "coloured", bg(kRed)},
        {K::HBox, "coloured", bg(kRed)},
        {K::VBox, "transparent", bg({})},
        {K::ScrollView, "coloured", bg(kBlue)},
        {K::Panel, "shadowed", [](VXUI_WidgetBase*) {}},
        {K::Spacer, "nothing", [](VXUI_WidgetBase*) {}},
        {K::Card, "soft shadow", [](VXUI_WidgetBase*) {}},
        {K::Label, "text on colour", bg(kBlue)},
        {K::Label, "section",
         [](VXUI_WidgetBase* b) { reinterpret_cast<VXUI_Label*>(b)->font = VXUI_Font_Type::Section; }},
        {K::Image, "nothing", [](VXUI_WidgetBase*) {}},
        {K::Button, "gradient", [](VXUI_WidgetBase*) {}},
        {K::Button, "hovered", [](VXUI_WidgetBase* b) { b->flags |= vxui_bit(Widget_Flag::Hovered); }},
        {K::Checkbox, "unchecked", [](VXUI_WidgetBase*) {}},
        {K::Checkbox, "checked", [](VXUI_WidgetBase* b) { reinterpret_cast<VXUI_Checkbox*>(b)->is_checked = true; }},
        {K::ToggleSwitch, "off", [](VXUI_WidgetBase*) {}},
        {K::ToggleSwitch, "on", [](VXUI_WidgetBase* b) { reinterpret_cast<VXUI_ToggleSwitch*>(b)->is_on = true; }},
        {K::Slider, "horizontal",
         [](VXUI_WidgetBase* b) { reinterpret_cast<VXUI_Slider*>(b)->value = 40; }},
        {K::Slider, "vertical",
         [](VXUI_WidgetBase* b) {
             auto* s = reinterpret_cast<VXUI_Slider*>(b);
             s->is_vertical = true;
             s->value = 70;
         }},
        {K::ProgressBar, "half with text",
         [](VXUI_WidgetBase* b) {
             auto* p = reinterpret_cast<VXUI_ProgressBar*>(b);
             p->value = 0.5f;
             p->text = "50%";
         }},
        {K::ProgressBar, "empty", [](VXUI_WidgetBase*) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(vxui_widget_kind_name(c.kind)) + " " + c.what);
        VXUI_HandleId h = add(c.kind, "w");
        c.setup(base(h));
        Geometry_Decl decl = draw(h, 120, 40);
        // Comparing the printed forms makes a failure show both lists of shapes. Equal counts
        // alone would not catch two lists of the same length with different content.
        EXPECT_EQ(shapes_text(rec.declared), shapes_text(rec.written));
        EXPECT_EQ(rec.declared.size(), rec.written.size());
        // Fill counts follow the filled shapes; the declaration is empty
        // exactly when nothing was written.
        size_t fills = 0, strokes = 0, glyphs = 0;
        // Sorts the written shapes into the three vertex groups of the declaration. Whatever is
        // neither filled nor text counts as a stroke, so a new filled shape kind has to be added
        // to the first condition.
        for (const auto& s : rec.written) {
            if (s.kind == SK::Filled_Rect || s.kind == SK::Gradient_Vertical || s.kind == SK::Gradient_Horizontal ||
                s.kind == SK::Circle) {
                ++fills;
            } else if (s.kind == SK::Text) {
                glyphs += s.text.size();  // ASCII names here
            } else {
                ++strokes;
            }
        }
        // Four vertices for each filled shape, circles included: two filled shapes must have
        // declared 8. Strokes and glyphs are counted the same way below, so the text "50%" needs
        // 12.
        EXPECT_EQ(decl.fill_verts, 4 * fills);
        EXPECT_EQ(decl.has_fill, fills > 0);
        EXPECT_EQ(decl.stroke_verts, 4 * strokes);
        EXPECT_EQ(decl.has_stroke, strokes > 0);
        uint32_t text_verts = 0;
        // Text vertices are kept separately for each font, so they are summed over the fonts in
        // use before being compared with the glyph count.
        for (int f = 0; f < decl.text_font_count; ++f) text_verts += decl.text_verts[f];
        EXPECT_EQ(text_verts, 4 * glyphs);
        EXPECT_EQ(decl.has_text, glyphs > 0);
        // Both directions matter: a declaration that is empty while shapes are written would
        // reserve no room for them, and a full one with nothing written would reserve room for
        // nothing.
        EXPECT_EQ(geometry_decl_is_empty(decl), rec.written.empty());
    }
}

TEST_F(Kinds_Test, BackgroundTakesTheSimpleRectanglePathWhenTheRendererHasIt) {
    // With this switched on, a plain background is counted as a simple rectangle instead of as
    // fill vertices, so has_fill stays false.
    rec.simple_rects = true;
    VXUI_HandleId h = add(K::Window, "w");
    base(h)->bg_color = kRed;
    Geometry_Decl decl = draw(h, 10, 10);
    EXPECT_EQ(decl.simple_rect_count, 1u);
    EXPECT_TRUE(decl.has_simple_rect);
    EXPECT_FALSE(decl.has_fill);
    // A zero width declares and writes nothing.
    decl = draw(h, 0, 10);
    EXPECT_EQ(decl.simple_rect_count, 0u);
    EXPECT_TRUE(shapes().empty());
}

TEST_F(Kinds_Test, NothingIsWrittenIntoAMissingOrInvalidSlot) {
    VXUI_HandleId h = add(K::Button, "b");
    // Declaring needs no slot. The check after it shows that this button does have shapes, so the
    // empty written list at the end comes from the slots and not from an empty widget.
    Geometry_Snapshot snap = widget_protocol_declare(pool(), K::Button, pool_index(h), nullptr, nullptr, {0, 0, 50, 20});
    EXPECT_FALSE(rec.declared.empty());
    // A default-constructed slot is not a valid one. It is tried beside the null pointer because
    // the write has to turn both away.
    Geometry_Slot invalid;
    widget_protocol_write(pool(), K::Button, pool_index(h), &snap, &invalid, nullptr);
    widget_protocol_write(pool(), K::Button, pool_index(h), &snap, nullptr, nullptr);
    EXPECT_TRUE(rec.written.empty());
}

// Which colour a shape gets when the widget, then the theme, then the kind's
// constant are tried in turn, and what Disabled does to it.
TEST_F(Kinds_Test, ColourFallbackChainsAndDisabledAlpha) {
    // Each case changes theme and widget, draws, and looks at the first shape of the given kind.
    struct Case {
        const char* what;
        K kind;
        std::function<void(VXUI_Theme*, VXUI_WidgetBase*)> setup;
        SK shape;
        VXUI_Color expected;
    };
    // Halves the alpha of what is drawn: 255 becomes 127, while red, green and blue stay as they
    // are.
    auto disable = [](VXUI_WidgetBase* b) { b->flags |= vxui_bit(Widget_Flag::Disabled); };
    const Case cases[] = {
        {"button own colour", K::Button, [](VXUI_Theme* t, VXUI_WidgetBase* b) { t->button.base.bg_color = kBlue; b->bg_color = kRed; },
         SK::Filled_Rect, kRed},
        {"button theme colour", K::Button, [](VXUI_Theme* t, VXUI_WidgetBase* b) { t->button.base.bg_color = kBlue; b->bg_color = {}; },
         SK::Filled_Rect, kBlue},
        {"button constant", K::Button, [](VXUI_Theme*, VXUI_WidgetBase* b) { b->bg_color = {}; }, SK::Filled_Rect,
         VXUI_Color{200, 200, 200, 255}},
        {"button disabled", K::Button, [&](VXUI_Theme*, VXUI_WidgetBase* b) { b->bg_color = kRed; disable(b); },
         SK::Filled_Rect, VXUI_Color{200, 10, 10, 127}},
        {"button text from style", K::Button,
         [](VXUI_Theme* t, VXUI_WidgetBase* b) { b->fg_color = {}; t->button.base.fg_color = kBlue; }, SK::Text, kBlue},
        {"progress track constant", K::ProgressBar, [](VXUI_Theme*, VXUI_WidgetBase*) {}, SK::Filled_Rect,
         VXUI_Color{200, 200, 200, 255}},
        {"checkbox box constant", K::Checkbox, [](VXUI_Theme*, VXUI_WidgetBase*) {}, SK::Filled_Rect,
         VXUI_Color{242, 229, 188, 255}},
        {"checkbox checked_bg", K::Checkbox,
         [](VXUI_Theme* t, VXUI_WidgetBase* b) {
             // The widget has a colour of its own here, and the style's checked colour still wins
             // once the box is checked.
             t->checkbox.checked_bg = kBlue;
             b->bg_color = kRed;
             reinterpret_cast<VXUI_Checkbox*>(b)->is_checked = true;
         },
         SK::Filled_Rect, kBlue},
        {"checkbox outline constant", K::Checkbox, [](VXUI_Theme*, VXUI_WidgetBase*) {}, SK::Rect_Stroke,
         VXUI_Color{100, 92, 84, 255}},
        {"label default black", K::Label, [](VXUI_Theme*, VXUI_WidgetBase* b) { b->fg_color = {}; }, SK::Text,
         VXUI_Color{0, 0, 0, 255}},
        {"label disabled", K::Label, [&](VXUI_Theme*, VXUI_WidgetBase* b) { b->fg_color = kRed; disable(b); }, SK::Text,
         VXUI_Color{200, 10, 10, 127}},
        {"caption ignores own colour", K::Label,
         [](VXUI_Theme*, VXUI_WidgetBase* b) {
             b->fg_color = kRed;
             reinterpret_cast<VXUI_Label*>(b)->font = VXUI_Font_Type::Caption;
         },
         SK::Text, VXUI_Color{}},  // palette fg_subtle, checked below
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases edit the shared theme, so it is saved here and put back at the end of each
        // round. Otherwise the blue button background of one case would leak into the next.
        VXUI_Theme keep = *theme;
        VXUI_HandleId h = add(c.kind, "w");
        c.setup(theme, base(h));
        draw(h, 100, 20);
        auto found = of_kind(c.shape);
        // Must be an ASSERT, since the first element is read right after it.
        ASSERT_FALSE(found.empty()) << shapes_text(shapes());
        // The palette colour is known only at run time, so the caption case is recognised by its
        // description and its expected value in the table is ignored. Changing that description
        // means changing it here too.
        VXUI_Color want = std::string(c.what) == "caption ignores own colour" ? theme->palette.fg_subtle : c.expected;
        EXPECT_EQ(vxui_color_pack(found[0].color), vxui_color_pack(want)) << shapes_text(shapes());
        *theme = keep;
    }
}

// Tells a transparent background that was asked for from one that was never set. The first draw
// shows shadow and fill, the second must show neither.
TEST_F(Kinds_Test, PanelWithExplicitTransparentBackgroundDrawsNoShadowAndNoFill) {
    theme->panel.shadow_color = {0, 0, 0, 80};
    theme->panel.shadow_spread = 2;
    theme->panel.bg_color = kBlue;
    VXUI_HandleId h = add(K::Panel, "p");
    draw(h, 50, 30);
    // The shadow is written before the fill, so that the panel covers it; index 0 is therefore the
    // shadow.
    ASSERT_EQ(of_kind(SK::Filled_Rect).size(), 2u) << shapes_text(shapes());
    VXUI_Recorded_Shape shadow = of_kind(SK::Filled_Rect)[0];
    EXPECT_EQ(shadow.rect.x, -2);
    // The spread widens the box on both sides: 50 + 2 x 2 = 54, starting at -2.
    EXPECT_EQ(shadow.rect.w, 54);
    EXPECT_EQ(shadow.radius, 6);  // radius_small 4 + spread
    base(h)->bg_color = {};
    // Without this flag an empty colour would mean "not set", and the theme's blue would be used.
    // The flag makes the transparency count, and the shadow goes with the fill.
    base(h)->box_model.explicit_flags |= vxui_bit(Explicit_Property::Bg_Color);
    draw(h, 50, 30);
    EXPECT_TRUE(shapes().empty()) << shapes_text(shapes());
}

TEST_F(Kinds_Test, HoverAndPressDarkenTheButtonUnlessTheStyleNamesAColour) {
    struct Case {
        const char* what;
        uint8_t flags;
        VXUI_Color hover_bg, active_bg;
        VXUI_Color expected;
    };
    // The flags are combined into one byte per case, so the table can also give a widget several
    // states at once and check which one takes precedence.
    const uint8_t hovered = vxui_bit(Widget_Flag::Hovered), active = vxui_bit(Widget_Flag::Active);
    const uint8_t disabled = vxui_bit(Widget_Flag::Disabled);
    // Hovering takes 20 off each colour channel and pressing takes 40, stopping at zero: (10, 30,
    // 200) becomes (0, 10, 180) and then (0, 0, 160). Alpha is left alone. A colour named by the
    // style is used as it is, and a disabled button is not darkened at all but drawn at half
    // alpha.
    const Case cases[] = {
        {"hovered", hovered, {}, {}, {0, 10, 180, 255}},
        {"pressed", static_cast<uint8_t>(hovered | active), {}, {}, {0, 0, 160, 255}},
        {"hover colour", hovered, kGrey, {}, kGrey},
        {"press colour", active, {}, kRed, kRed},
        {"disabled wins", static_cast<uint8_t>(disabled | hovered | active), {}, {}, {10, 30, 200, 127}},
        {"idle", 0, kGrey, kRed, kBlue},
    };
    theme->button.base.bg_gradient_top = kRed;  // a gradient only when idle
    theme->button.base.bg_gradient_bottom = kGrey;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        theme->button.hover_bg = c.hover_bg;
        theme->button.active_bg = c.active_bg;
        VXUI_HandleId h = add(K::Button, "b");
        base(h)->bg_color = kBlue;
        // Only the idle case marks its colour as explicit. Without the mark an idle button would
        // take the style's gradient, and there would be no plain filled rectangle to look at.
        base(h)->box_model.explicit_flags |= c.flags == 0 ? vxui_bit(Explicit_Property::Bg_Color) : 0;
        // Assigned rather than added, so the button has exactly the flags of its case.
        base(h)->flags = c.flags;
        draw(h, 80, 24);
        auto fills = of_kind(SK::Filled_Rect);
        ASSERT_EQ(fills.size(), 1u) << shapes_text(shapes());
        EXPECT_EQ(vxui_color_pack(fills[0].color), vxui_color_pack(c.expected));
    }
    // Idle without an explicit colour takes the style's gradient.
    VXUI_HandleId g = add(K::Button, "g");
    draw(g, 80, 24);
    EXPECT_EQ(of_kind(SK::Gradient_Vertical).size(), 1u) << shapes_text(shapes());
}

TEST_F(Kinds_Test, ButtonTextIsCentredButKeepsItsPadding) {
    theme->metrics.button_padding_h = 12;
    VXUI_HandleId h = add(K::Button, "OK");  // 2 characters x 5 = 10 wide
    draw(h, 100, 20);
    // (100 - 10) / 2 = 45, which is more than the padding of 12, so the text is centred.
    EXPECT_EQ(of_kind(SK::Text).at(0).rect.x, 45);
    draw(h, 20, 20);
    // Centring would give (20 - 10) / 2 = 5 here. The padding of 12 is the lower limit and wins.
    EXPECT_EQ(of_kind(SK::Text).at(0).rect.x, 12);
}

// The card's soft shadow: two passes of four bands around the box, each
// reaching no further than the shadow's offset or spread (4 here), the
// upper and lower ones as wide as the card.
TEST_F(Kinds_Test, CardShadowBands) {
    theme->card.shadow_color = {0, 0, 0, 100};
    theme->card.shadow_offset_y = 4;
    VXUI_HandleId h = add(K::Card, "c");
    // Without a colour of its own the card adds no fill in this set-up, which is what allows the
    // count of exactly one shape at the end.
    base(h)->bg_color = {};
    draw(h, 100, 50);
    auto v = of_kind(SK::Gradient_Vertical);
    auto hz = of_kind(SK::Gradient_Horizontal);
    // The bands come in passes: indices 0 and 1 belong to the first pass and 2 and 3 to the
    // second, with the lower band before the upper one and the left before the right.
    ASSERT_EQ(v.size(), 4u) << shapes_text(shapes());
    ASSERT_EQ(hz.size(), 4u);
    // First pass: alpha 60, band min(12.8 (1.6 x 8), 4), radius 2.
    const float e = 4;
    EXPECT_FLOAT_EQ(v[0].rect.x, 0);
    EXPECT_FLOAT_EQ(v[0].rect.y, 54);  // below: h + oy
    EXPECT_FLOAT_EQ(v[0].rect.w, 100);
    EXPECT_FLOAT_EQ(v[0].rect.h, e);
    EXPECT_FLOAT_EQ(v[0].radius, 2);
    // 60 is 0.6 of the shadow's alpha of 100. Below the card the band starts at that strength next
    // to the box and fades to nothing further down.
    EXPECT_EQ(v[0].color.alpha, 60);
    EXPECT_EQ(v[0].color2.alpha, 0);
    EXPECT_FLOAT_EQ(v[1].rect.y, 4 - e);  // above
    // Above the card the fade runs the other way: nothing at the outer edge and the stronger end
    // at the card.
    EXPECT_EQ(v[1].color.alpha, 0);
    EXPECT_EQ(v[1].color2.alpha, 4);  // truncate(60 x 0.08)
    EXPECT_FLOAT_EQ(hz[0].rect.x, -e);  // left
    EXPECT_FLOAT_EQ(hz[0].rect.h, 50);
    // For the left band the second colour is the end that touches the card; for the right band it
    // is the first. That is why the two checks read different fields.
    EXPECT_EQ(hz[0].color2.alpha, 15);  // truncate(60 x 0.25)
    EXPECT_FLOAT_EQ(hz[1].rect.x, 100);  // right
    EXPECT_EQ(hz[1].color.alpha, 15);
    // Second pass: full alpha, band min(8, 4).
    EXPECT_EQ(v[2].color.alpha, 100);
    EXPECT_FLOAT_EQ(v[2].rect.h, 4);
    EXPECT_FLOAT_EQ(v[2].radius, 2);
    // 100 x 0.25: the side bands keep the same share of the alpha in both passes.
    EXPECT_EQ(hz[2].color2.alpha, 25);

    // Shadow alpha 1: the first pass vanishes (truncate(0.6) = 0) and of the
    // second only the lower band has any alpha.
    theme->card.shadow_color.alpha = 1;
    // The upper band's 0.08 and the sides' 0.25 also truncate to 0, and a band with no alpha at
    // either end is not emitted. The count can be exact because draw starts with an empty
    // recording.
    draw(h, 100, 50);
    ASSERT_EQ(shapes().size(), 1u) << shapes_text(shapes());
    EXPECT_EQ(shapes()[0].kind, SK::Gradient_Vertical);
    EXPECT_EQ(shapes()[0].color.alpha, 1);
}

TEST_F(Kinds_Test, ToggleKnobSitsInsetOnTheSideOfItsState) {
    // A gradient colour for each state turns the knob into a vertical gradient, so it can be told
    // from the track, and its colour shows which state was drawn.
    theme->toggleswitch.knob_off_top = kRed;
    theme->toggleswitch.knob_on_top = kBlue;
    VXUI_HandleId h = add(K::ToggleSwitch, "t");
    draw(h, 44, 20);
    auto knob = of_kind(SK::Gradient_Vertical);
    ASSERT_EQ(knob.size(), 1u) << shapes_text(shapes());
    // With no inset or size in the style, the inset is 2 and the knob fills what is left of the
    // height: min(44 - 4, 20 - 4) = 16. The radius is half of that, which makes it round.
    EXPECT_EQ(knob[0].rect.x, 2);
    EXPECT_EQ(knob[0].rect.y, 2);
    EXPECT_EQ(knob[0].rect.w, 16);
    EXPECT_EQ(knob[0].radius, 8);
    EXPECT_EQ(knob[0].color, kRed);
    record<VXUI_ToggleSwitch>(h)->is_on = true;
    draw(h, 44, 20);
    knob = of_kind(SK::Gradient_Vertical);
    ASSERT_EQ(knob.size(), 1u);
    EXPECT_EQ(knob[0].rect.x, 44 - 2 - 16);
    EXPECT_EQ(knob[0].color, kBlue);
    // Style inset and size: K = min(w - 2i, h - 2i, knob_size).
    theme->toggleswitch.knob_inset = 3;
    theme->toggleswitch.knob_size = 10;
    theme->toggleswitch.knob_radius = 2;
    draw(h, 44, 20);
    knob = of_kind(SK::Gradient_Vertical);
    // min(44 - 6, 20 - 6, 10) = 10, so the style's size is the limit now. The right edge keeps the
    // inset of 3, putting the knob at 31.
    EXPECT_EQ(knob[0].rect.x, 44 - 3 - 10);
    // The knob is centred vertically, (20 - 10) / 2 = 5, and does not sit at the inset of 3.
    EXPECT_EQ(knob[0].rect.y, 5);
    EXPECT_EQ(knob[0].radius, 2);
}

// The handle is centred on the value's point and then pushed back inside. At 50 on a 200 wide
// slider that is 100 - 6 = 94; at 100 it would be 194 and is held at 200 - 12 = 188. Vertical
// sliders grow from the bottom: 25 lies at y 150, so the handle starts at 144 and the fill covers
// the 50 units below. Across the slider, (20 - 16) / 2 = 2 places the handle and (20 - 6) / 2 = 7
// the track.
TEST_F(Kinds_Test, SliderHandleFollowsTheValueAndStaysInside) {
    // Track 6, handle 16 long and 12 thick (2 x track), radius_small 4.
    struct Case {
        bool vertical;
        float value;
        VXUI_Rect handle;
        VXUI_Rect fill;
    };
    const Case cases[] = {
        {false, 50, {94, 2, 12, 16}, {0, 7, 100, 6}},
        {false, 0, {0, 2, 12, 16}, {0, 0, 0, 0}},
        {false, 100, {188, 2, 12, 16}, {0, 7, 200, 6}},
        {true, 25, {2, 144, 16, 12}, {7, 150, 6, 50}},
        {true, 100, {2, 0, 16, 12}, {7, 0, 6, 200}},
    };
    theme->slider.fill_color = kBlue;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + (c.vertical ? " vertical" : " horizontal"));
        VXUI_HandleId h = add(K::Slider, "s");
        record<VXUI_Slider>(h)->value = c.value;
        record<VXUI_Slider>(h)->is_vertical = c.vertical;
        if (c.vertical) {
            draw(h, 20, 200);
        } else {
            draw(h, 200, 20);
        }
        auto fills = of_kind(SK::Filled_Rect);
        ASSERT_GE(fills.size(), 2u) << shapes_text(shapes());
        // The track comes first, then the fill if there is one, and the handle last so that it
        // lies on top. Its index therefore depends on the fill, and the back of the list does not.
        const VXUI_Recorded_Shape& handle = fills.back();
        EXPECT_EQ(handle.rect.x, c.handle.x) << shapes_text(shapes());
        EXPECT_EQ(handle.rect.y, c.handle.y);
        EXPECT_EQ(handle.rect.w, c.handle.w);
        EXPECT_EQ(handle.rect.h, c.handle.h);
        // A zero width in the table stands for no fill at all: at the minimum, the track and the
        // handle are the only filled shapes.
        if (c.fill.w > 0) {
            ASSERT_EQ(fills.size(), 3u);
            EXPECT_EQ(fills[1].rect.x, c.fill.x);
            EXPECT_EQ(fills[1].rect.y, c.fill.y);
            EXPECT_EQ(fills[1].rect.w, c.fill.w);
            EXPECT_EQ(fills[1].rect.h, c.fill.h);
        } else {
            EXPECT_EQ(fills.size(), 2u);
        }
    }
}

TEST_F(Kinds_Test, SliderWithEqualLimitsUsesADivisorOfOne) {
    VXUI_HandleId h = add(K::Slider, "s");
    auto* s = record<VXUI_Slider>(h);
    // The range is 0, so dividing by it would not give a usable ratio. With 1 in its place the
    // ratio is (5.5 - 5) / 1 = 0.5, and the fill takes half of the 100 units.
    s->minimum = s->maximum = 5;
    s->value = 5.5f;
    theme->slider.fill_color = kBlue;
    draw(h, 100, 20);
    auto fills = of_kind(SK::Filled_Rect);
    ASSERT_EQ(fills.size(), 3u);
    EXPECT_EQ(fills[1].rect.w, 50);
}

TEST_F(Kinds_Test, SliderHandleIsRoundOnlyWhenSquareAndFullyRounded) {
    VXUI_Slider_Style style{};
    VXUI_Slider_Colors colors{};
    colors.handle = kRed;
    Geometry_Slot* s = &slot;
    // Called directly, with the fifth number of the box as the corner radius. 10 is half of 20 on
    // both sides, so the handle is a circle; with 9 in the next call it must stay a rounded
    // rectangle.
    slider_write_handle(nullptr, s, nullptr, &style, &colors, {0, 0, 20, 20, 10}, VXUI_MODE_WRITE);
    ASSERT_EQ(shapes().size(), 1u);
    EXPECT_EQ(shapes()[0].kind, SK::Circle);
    EXPECT_EQ(shapes()[0].radius, 10);
    // Direct calls to a builder add to the recording, so it has to be emptied between them for the
    // counts and indices to hold.
    vxui_recording_emitter_clear(&rec);
    slider_write_handle(nullptr, s, nullptr, &style, &colors, {0, 0, 20, 20, 9}, VXUI_MODE_WRITE);
    ASSERT_EQ(shapes().size(), 1u);
    EXPECT_EQ(shapes()[0].kind, SK::Filled_Rect);
    // Grip: three bars centred in the box.
    vxui_recording_emitter_clear(&rec);
    colors.grip = kGrey;
    style.handle_grip_thickness = 2;
    style.handle_grip_gap = 1;
    slider_write_handle(nullptr, s, nullptr, &style, &colors, {10, 0, 12, 20, 3}, VXUI_MODE_WRITE);
    // The handle itself comes first, followed by the three grip bars.
    ASSERT_EQ(shapes().size(), 4u);
    EXPECT_EQ(shapes()[1].rect.x, 13);  // length 6 = 12 x 0.5
    EXPECT_EQ(shapes()[1].rect.y, 6);   // (20 - (2 + 6)) / 2
    // Each bar is 2 thick with a gap of 1 after it, so the third starts at 6 + 2 x 3 = 12.
    EXPECT_EQ(shapes()[3].rect.y, 12);
}

TEST_F(Kinds_Test, ProgressFillIsClampedToTheBar) {
    struct Case {
        float value;
        float fill_width;  // 0: no fill
    };
    // Values below 0 and above 1 are cut when the bar is drawn: -0.5 gives no fill, 0.25 gives
    // 0.25 x 200 = 50, and 2.0 gives the full 200 and not 400.
    for (Case c : {Case{-0.5f, 0}, Case{0.25f, 50}, Case{2.0f, 200}}) {
        SCOPED_TRACE(c.value);
        VXUI_HandleId h = add(K::ProgressBar, "p");
        record<VXUI_ProgressBar>(h)->value = c.value;  // set by code, past the setter's clamp
        draw(h, 200, 10);
        auto fills = of_kind(SK::Filled_Rect);
        // The one rectangle that remains is the track.
        if (c.fill_width == 0) {
            EXPECT_EQ(fills.size(), 1u) << shapes_text(shapes());
        } else {
            ASSERT_EQ(fills.size(), 2u);
            EXPECT_EQ(fills[1].rect.w, c.fill_width);
            EXPECT_EQ(fills[1].color, theme->palette.accent);
        }
    }
}

TEST_F(Kinds_Test, ProgressTextStartsRightOfTheBar) {
    theme->metrics.text_input_padding_h = 6;
    VXUI_HandleId h = add(K::ProgressBar, "p");
    record<VXUI_ProgressBar>(h)->text = "42%";
    draw(h, 200, 10);
    ASSERT_EQ(of_kind(SK::Text).size(), 1u);
    // 200 for the bar plus 6 of padding. The text lies outside the rectangle the bar was given, so
    // whoever lays it out has to leave room for it.
    EXPECT_EQ(of_kind(SK::Text)[0].rect.x, 206);
}

TEST_F(Kinds_Test, SectionLabelIsUpperCasedWithSpacingWhileItsTextIsKept) {
    VXUI_HandleId h = add(K::Label, "straße über");
    record<VXUI_Label>(h)->font = VXUI_Font_Type::Section;
    draw(h, 300, 20);
    auto text = of_kind(SK::Text);
    ASSERT_EQ(text.size(), 1u);
    // The sharp s stays as it is, because its upper-case form would be two letters; the u with its
    // dots, a two-byte character, is converted.
    EXPECT_EQ(text[0].text, "STRAßE ÜBER");
    EXPECT_FLOAT_EQ(text[0].letter_spacing, 0.25f);
    EXPECT_TRUE(text[0].clip.enabled);
    // The clip ends at the label's own width, so upper-cased and spaced text that has grown too
    // wide is cut there.
    EXPECT_EQ(text[0].clip.x1, 300);
    // The upper-casing works on a copy for drawing. Code that reads the label afterwards still
    // gets what was set.
    EXPECT_EQ(record<VXUI_Label>(h)->text, "straße über");
}

// Every script with case, as Unicode's upper-case mapping of each letter
// gives it (Python's str.upper agrees on these): accented Greek, Vietnamese,
// Armenian, full-width Latin, Deseret; a letter with no single upper-case
// form and bytes that are not UTF-8 stay as they are.
TEST_F(Kinds_Test, SectionLabelUpperCasesEveryScript) {
    // Text and its expected drawn form. The last row splits its literals because a b right after
    // the hex escape would be read as another hex digit.
    struct Case {
        const char* text;
        const char* upper;
    } cases[] = {
        {"\u03ac\u03ad\u03ce", "\u0386\u0388\u038f"},
        {"vi\u1ec7t \u1ea1", "VI\u1ec6T \u1ea0"},
        {"\u0561\u0562", "\u0531\u0532"},
        {"\uff41\uff5a", "\uff21\uff3a"},
        {"\U00010428", "\U00010400"},
        {"\u0149n", "\u0149N"},
        {"a\xff" "b", "A\xff" "B"},
    };
    for (const Case& c : cases) {
        vxui_recording_emitter_clear(&rec);
        VXUI_HandleId h = add(K::Label, c.text);
        record<VXUI_Label>(h)->font = VXUI_Font_Type::Section;
        draw(h, 300, 20);
        auto text = of_kind(SK::Text);
        ASSERT_EQ(text.size(), 1u) << c.text;
        EXPECT_EQ(text[0].text, c.upper) << c.text;
    }
}

TEST_F(Kinds_Test, LabelBaselineUsesTheFontDescriptionWhenTheMeasurerHasOne) {
    VXUI_HandleId h = add(K::Label, "x");
    draw(h, 100, 30);
    // s = 10: 10 x 0.75 + (30 - 10) x 0.5
    EXPECT_FLOAT_EQ(of_kind(SK::Text).at(0).rect.y, 17.5f);
    static int fake_ctx;
    // A copy of the current measurer with one function replaced, so widths are still measured as
    // before and a changed baseline can come only from the new function.
    VXUI_Text_Measurer m = *vxui_text_measurer_current();
    m.baseline_center_offset = [](void*, Widget_Geometry_Context*, VXUI_Font_Type, float, float* out) {
        *out = 3;
        return true;
    };
    vxui_text_measurer_set(&m);
    vxui_recording_emitter_clear(&rec);
    // A made-up pointer that only needs to be non-null. The replaced function ignores it, and
    // nothing may read through it.
    auto* ctx = reinterpret_cast<Widget_Geometry_Context*>(&fake_ctx);
    label_build_geometry(pool(), pool_index(h), nullptr, &slot, ctx, {0, 0, 100, 30}, VXUI_MODE_WRITE);
    // Taken out again before the test ends, since the replacement is a local object and later
    // tests must not measure with it.
    vxui_text_measurer_set(nullptr);
    // Half the height plus the reported offset: 30 / 2 + 3 = 18, in place of the 17.5 from the
    // general formula.
    EXPECT_FLOAT_EQ(of_kind(SK::Text).at(0).rect.y, 18);
}

// A narrow combo box cuts its text with an ellipsis before the arrow
// instead of letting it run under the arrow; a text that fits stays whole.
TEST_F(Kinds_Test, ComboBoxTextEndsBeforeItsArrow) {
    VXUI_HandleId c = add(K::ComboBox, "c");
    VXUI_ComboBox* combo = record<VXUI_ComboBox>(c);
    combo->selected_text = "1920 x 1080 at 60 Hz";
    combobox_build_geometry(pool(), pool_index(c), nullptr, &slot, nullptr, {0, 0, 100, 30}, VXUI_MODE_WRITE);
    const auto texts = of_kind(SK::Text);
    ASSERT_EQ(texts.size(), 1u);
    const std::string& shown = texts[0].text;
    // The ellipsis takes three bytes in UTF-8, so a longer string proves that some of the real
    // text was kept in front of it.
    ASSERT_GT(shown.size(), 3u);
    EXPECT_EQ(shown.substr(shown.size() - 3), "\xE2\x80\xA6") << shown;
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // a prefix.
    EXPECT_EQ(shown.rfind("19", 0), 0u) << shown;
    // The arrow starts 20 units from the right edge.
    EXPECT_LE(texts[0].rect.x + vxui_measure_text(shown, combo->font, vxui_font_size_for(combo->font), 0).width, 80);

    vxui_recording_emitter_clear(&rec);
    // Three letters fit in front of the arrow, so no ellipsis may be added.
    combo->selected_text = "Red";
    combobox_build_geometry(pool(), pool_index(c), nullptr, &slot, nullptr, {0, 0, 100, 30}, VXUI_MODE_WRITE);
    EXPECT_EQ(of_kind(SK::Text).at(0).text, "Red");
}

TEST_F(Kinds_Test, ComboBoxArrowAndRadioCircles) {
    VXUI_HandleId c = add(K::ComboBox, "c");
    combobox_build_geometry(pool(), pool_index(c), nullptr, &slot, nullptr, {0, 0, 100, 30}, VXUI_MODE_WRITE);
    auto bars = of_kind(SK::Filled_Rect);
    // The first rectangle is the box's background, and the arrow is made of the three bars after
    // it.
    ASSERT_EQ(bars.size(), 4u) << shapes_text(shapes());
    EXPECT_EQ(bars[1].rect.x, 80);
    EXPECT_EQ(bars[1].rect.y, 13);
    // The last bar starts 3.5 units further right than the first.
    EXPECT_EQ(bars[3].rect.x, 83.5f);

    vxui_recording_emitter_clear(&rec);
    theme->metrics.radio_circle_size = 16;
    theme->metrics.radio_gap = 5;
    VXUI_HandleId r = add(K::RadioButton, "r");
    // Selection adds the second, inner disc.
    record<VXUI_RadioButton>(r)->is_selected = true;
    radiobutton_build_geometry(pool(), pool_index(r), nullptr, &slot, nullptr, {0, 0, 200, 20}, VXUI_MODE_WRITE);
    auto discs = of_kind(SK::Circle);
    ASSERT_EQ(discs.size(), 2u) << shapes_text(shapes());
    EXPECT_EQ(discs[0].rect.x, 0);
    EXPECT_EQ(discs[0].radius, 8);
    EXPECT_EQ(discs[1].radius, 4);
    EXPECT_EQ(discs[1].rect.x, 4);  // centred at (8, 8)
    // The circle's 16 plus the gap of 5.
    EXPECT_EQ(of_kind(SK::Text).at(0).rect.x, 21);
}

TEST_F(Kinds_Test, TextInputShowsThePlaceholderAtHalfTextAlphaWhenItHasNoColour) {
    VXUI_HandleId h = add(K::TextInput, "t");
    auto* input = record<VXUI_TextInput>(h);
    // The placeholder is shown only while the text is empty, so the text is cleared explicitly.
    input->text = "";
    input->placeholder = "search";
    base(h)->fg_color = {0, 0, 0, 255};
    textinput_build_geometry(pool(), pool_index(h), nullptr, &slot, nullptr, {0, 0, 100, 24}, VXUI_MODE_WRITE);
    auto text = of_kind(SK::Text);
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0].text, "search");
    // With no placeholder colour in the theme, the text colour is used at half its alpha: 255 / 2,
    // cut to 127.
    EXPECT_EQ(text[0].color.alpha, 127);
}

TEST_F(Kinds_Test, GradientWithoutAreaOrColourDrawsNothing) {
    Geometry_Decl decl;
    // Both modes have to skip the same shapes, or the declared counts would no longer match what
    // is written. The first call has colours but no height, the second an area but two empty
    // colours.
    for (uint32_t mode : {VXUI_MODE_DECLARE, VXUI_MODE_WRITE}) {
        slot_write_gradient_rect_vertical(&decl, &slot, nullptr, kRed, kBlue, 0, 0, 10, 0, 0, mode);
        slot_write_gradient_rect_horizontal(&decl, &slot, nullptr, {}, {}, 0, 0, 10, 10, 0, mode);
    }
    EXPECT_TRUE(rec.declared.empty());
    EXPECT_TRUE(rec.written.empty());
    EXPECT_FALSE(decl.has_fill);
    EXPECT_EQ(slot_count_filled_rect(nullptr, 0, 0, 0, 5, 1).vertices, 0u);
    // A rectangle is two triangles over its four corners, hence 6 indices.
    EXPECT_EQ(slot_count_filled_rect(nullptr, 0, 0, 5, 5, 1).indices, 6u);
}

TEST_F(Kinds_Test, MenuIsAtLeast120WideAndItemsTall) {
    VXUI_HandleId m = add(K::Menu, "m");
    auto* menu = record<VXUI_Menu>(m);
    menu->item_height = 20;
    // An empty menu still has the minimum width of 120 and 8 units of vertical padding.
    VXUI_Menu_Size empty = menu_measure(pool(), menu);
    EXPECT_EQ(empty.width, 120);
    EXPECT_EQ(empty.height, 8);
    add(K::MenuItem, std::string(8, 'x'), m);  // 8 x 6.5 = 52 -> 76, below the minimum
    // The record is fetched again after adding an item instead of reusing the earlier pointer, so
    // the test does not rely on records staying in place when the pool grows.
    VXUI_Menu_Size small = menu_measure(pool(), record<VXUI_Menu>(m));
    EXPECT_EQ(small.width, 120);
    // One item of 20 plus the padding of 8.
    EXPECT_EQ(small.height, 28);
    add(K::MenuItem, std::string(20, 'x'), m);  // 130 + 24
    VXUI_Menu_Size wide = menu_measure(pool(), record<VXUI_Menu>(m));
    // The widest item sets the width: 20 x 6.5 = 130, plus 24 of horizontal padding, is 154 and
    // exceeds the minimum.
    EXPECT_EQ(wide.width, 154);
    EXPECT_EQ(wide.item_count, 2);
}

// The editing controls' builders follow the same two-mode rule.
TEST_F(Kinds_Test, CompositeBuildersDeclareWhatTheyWrite) {
    // Gives the combo box a gradient, and the input below gets a placeholder colour and an empty
    // text, so that these optional paths are compared as well.
    theme->combobox.base.bg_gradient_top = kRed;
    theme->textinput.placeholder_color = kGrey;
    VXUI_HandleId c = add(K::ComboBox, "c");
    VXUI_HandleId r = add(K::RadioButton, "r");
    record<VXUI_RadioButton>(r)->is_selected = true;
    VXUI_HandleId t = add(K::TextInput, "t");
    record<VXUI_TextInput>(t)->text = "";
    record<VXUI_TextInput>(t)->placeholder = "type here";
    using Builder = Geometry_Decl (*)(VXUI_WidgetPool*, VXUI_UIIndex, const VXUI_Theme*, Geometry_Slot*,
                                      Widget_Geometry_Context*, VXUI_Rect, uint32_t);
    const std::pair<VXUI_HandleId, Builder> builders[] = {
        {c, combobox_build_geometry}, {r, radiobutton_build_geometry}, {t, textinput_build_geometry}};
    for (auto [h, build] : builders) {
        SCOPED_TRACE(vxui_widget_kind_name(base(h)->kind));
        // The enabled round has to come first, because the flag is set on the widget and not taken
        // off again.
        for (bool disabled : {false, true}) {
            if (disabled) base(h)->flags |= vxui_bit(Widget_Flag::Disabled);
            vxui_recording_emitter_clear(&rec);
            // Declaring takes no slot and returns the counts. The write that follows uses the same
            // rectangle, since another size could change which shapes appear.
            Geometry_Decl decl = build(pool(), pool_index(h), nullptr, nullptr, nullptr, {0, 0, 120, 24}, VXUI_MODE_DECLARE);
            Geometry_Decl none = build(pool(), pool_index(h), nullptr, &slot, nullptr, {0, 0, 120, 24}, VXUI_MODE_WRITE);
            EXPECT_FALSE(rec.written.empty());
            EXPECT_EQ(shapes_text(rec.declared), shapes_text(rec.written));
            EXPECT_TRUE(decl.has_fill);
            // In write mode the builder returns an empty declaration, so the counts can be taken
            // only from the declare call.
            EXPECT_FALSE(none.has_fill);
        }
    }
}
