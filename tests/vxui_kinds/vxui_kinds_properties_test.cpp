// Properties the simple kinds accept, their descriptions and the scroll
// view's release of a virtualised container.
#include "kinds_fixture.h"

#include "vxui_virtualization.h"

using K = VXUI_WidgetKind;
using PV = VXUI_Property_Variant;

namespace {

// Each of these builders sets the variant tag and the one field that goes with it, so that a
// refusal below comes from the name, the tag or the content.
VXUI_PropertyValue str(std::string_view s) {
    VXUI_PropertyValue v{};
    v.variant = PV::String;
    v.string = s;
    return v;
}
VXUI_PropertyValue f32(float f) {
    VXUI_PropertyValue v{};
    v.variant = PV::F32;
    v.f32 = f;
    return v;
}
VXUI_PropertyValue boolean(bool b) {
    VXUI_PropertyValue v{};
    v.variant = PV::Bool;
    v.boolean = b;
    return v;
}
VXUI_PropertyValue font(VXUI_Font_Type f) {
    VXUI_PropertyValue v{};
    v.variant = PV::Font;
    v.font = f;
    return v;
}

}  // namespace

// Both helpers turn a handle into what the library calls take: the widget's kind, which picks the
// handler, and its index in that kind's own pool. The handle is not that index and could address
// another record.
class Properties_Test : public Kinds_Test {
protected:
    bool set(VXUI_HandleId h, std::string_view name, const VXUI_PropertyValue& v) {
        return vxui_dispatch_set_property(pool(), base(h)->kind, pool_index(h), name, &v);
    }
    std::string describe(VXUI_HandleId h) {
        return widget_type_info(base(h)->kind)->describe(pool(), pool_index(h));
    }
};

// A new widget for each row keeps one row's value from affecting the next. Names are matched by
// case, so "Text" is refused where "text" passes, and a known name with the wrong variant is
// refused too.
TEST_F(Properties_Test, AcceptedNamesAndVariants) {
    struct Case {
        K kind;
        const char* name;
        VXUI_PropertyValue value;
        bool accepted;
    };
    const Case cases[] = {
        {K::Label, "text", str("hi"), true},
        {K::Label, "Text", str("hi"), false},
        {K::Label, "text", f32(1), false},
        {K::Label, "font", font(VXUI_Font_Type::H2), true},
        {K::Panel, "text", str("x"), false},
        {K::Button, "font", str("h1"), false},
        {K::Checkbox, "is_checked", boolean(true), true},
        {K::ToggleSwitch, "checked", boolean(true), true},
        {K::ToggleSwitch, "on", f32(1), false},
        {K::Slider, "min", f32(-5), true},
        {K::Slider, "orientation", str("vertical"), true},
        {K::Slider, "orientation", str("diagonal"), false},
        {K::ProgressBar, "fill_color", f32(1), false},
        {K::Image, "scale_mode", str("zoom"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(vxui_widget_kind_name(c.kind)) + "." + c.name);
        VXUI_HandleId h = add(c.kind, "w");
        EXPECT_EQ(set(h, c.name, c.value), c.accepted);
    }
}

TEST_F(Properties_Test, SliderAndProgressValues) {
    VXUI_HandleId s = add(K::Slider, "s");
    EXPECT_TRUE(set(s, "maximum", f32(50)));
    EXPECT_TRUE(set(s, "value", f32(80)));  // stored without checks
    EXPECT_TRUE(set(s, "vertical", boolean(true)));
    // The bool and the word write the same flag and the later one wins, so is_vertical ends false
    // although vertical was set just before.
    EXPECT_TRUE(set(s, "orientation", str("horizontal")));
    EXPECT_EQ(describe(s), "Slider[value=80.00, min=0.00, max=50.00]");
    EXPECT_FALSE(record<VXUI_Slider>(s)->is_vertical);

    VXUI_HandleId p = add(K::ProgressBar, "p");
    // Only the first pair is spelled out; it fixes the type that the bare braces convert to. The
    // value is clamped to 0..1, and the last one, 0.3, is what the description below prints as
    // 0.30.
    for (auto [in, out] : {std::pair{1.5f, 1.0f}, {-0.5f, 0.0f}, {0.3f, 0.3f}}) {
        EXPECT_TRUE(set(p, "value", f32(in)));
        EXPECT_FLOAT_EQ(record<VXUI_ProgressBar>(p)->value, out);
    }
    EXPECT_TRUE(set(p, "text", str("30%")));
    EXPECT_EQ(describe(p), "ProgressBar[value=0.30, text='30%']");
}

TEST_F(Properties_Test, ImagePathScaleModeAndOpacity) {
    VXUI_HandleId h = add(K::Image, "i");
    auto* image = record<VXUI_Image>(h);
    // All three names write image_path. Storing each name as its own value shows that this call
    // made the change and not the one before.
    for (const char* name : {"image_path", "src", "path"}) {
        EXPECT_TRUE(set(h, name, str(name)));
        EXPECT_EQ(image->image_path, name);
    }
    EXPECT_TRUE(set(h, "path", str("pic.png")));
    // A path with a NUL in it is refused: the file layer would see less.
    EXPECT_FALSE(set(h, "src", str(std::string_view("ok.png\0../../secret", 19))));
    // The refused path leaves the earlier one in place. The length 19 is 6 for ok.png, 1 for the
    // NUL and 12 after it; without it the view would end at the NUL and hold only ok.png.
    EXPECT_EQ(image->image_path, "pic.png");

    EXPECT_TRUE(set(h, "scale_mode", str("tile")));
    EXPECT_EQ(image->scale_mode, ImageScaleMode::Tile);
    EXPECT_TRUE(set(h, "scale_mode", str("Fill")));  // unknown: accepted, mode kept
    EXPECT_EQ(image->scale_mode, ImageScaleMode::Tile);
    EXPECT_TRUE(set(h, "opacity", f32(1.5f)));
    EXPECT_FLOAT_EQ(image->opacity, 1.0f);
    EXPECT_TRUE(set(h, "opacity", f32(-1)));
    EXPECT_FLOAT_EQ(image->opacity, 0.0f);
    EXPECT_EQ(describe(h), "Image[path='pic.png', loaded=false, size=0x0]");
}

// No property is set here, so the text 'w' in the expected strings comes from the name passed to
// add.
TEST_F(Properties_Test, Descriptions) {
    struct Case {
        K kind;
        const char* expected;
    };
    const Case cases[] = {
        {K::Bare, "Bare"},     {K::Window, "Window"},
        {K::HBox, "HBox"},     {K::VBox, "VBox"},
        {K::Panel, "Panel"},   {K::Spacer, "Spacer"},
        {K::Card, "Card"},     {K::ScrollView, "ScrollView"},
        {K::Label, "Label[text='w', font=Body]"},
        {K::Button, "Button[text='w', font=Body]"},
        {K::Checkbox, "Checkbox[text='w', checked=false]"},
        {K::ToggleSwitch, "ToggleSwitch[on=false]"},
    };
    for (const Case& c : cases) {
        VXUI_HandleId h = add(c.kind, "w");
        EXPECT_EQ(describe(h), c.expected);
    }
}

// The rectangle spans x from 10 to 40 and y from 20 to 60. Its left and top edges belong to it,
// but x = 10 + 30 and y = 20 + 40 are already outside.
TEST_F(Properties_Test, HitTestIsHalfOpen) {
    VXUI_HandleId h = add(K::Label, "l");
    base(h)->box_model.computed_rect = {10, 20, 30, 40};
    auto hit = widget_type_info(K::Label)->hit_test;
    EXPECT_TRUE(hit(pool(), pool_index(h), 10, 20));
    EXPECT_TRUE(hit(pool(), pool_index(h), 39.9f, 59.9f));
    EXPECT_FALSE(hit(pool(), pool_index(h), 40, 30));
    EXPECT_FALSE(hit(pool(), pool_index(h), 20, 60));
}

// The test frees nothing itself: once the pointer is stored in the record, clearing the widgets
// has to release the container together with the properties allocated for its row.
TEST_F(Properties_Test, ScrollViewReleasesItsVirtualisedContainerOnClear) {
    VXUI_HandleId h = add(K::ScrollView, "sv");
    auto* container = new Virtualized_Container;
    Widget_Spec spec;
    spec.name = "row";
    spec.properties = new Spec_Properties;
    spec.properties->text = "hello";
    spec.properties->extra["note"] = std::string("kept until destroy");
    container->specs.push_back(spec);
    container->tile_to_specs[{0, 0}].push_back(0);
    record<VXUI_ScrollView>(h)->virtualized = container;
    // A second scroll view is given no container, so the clear has to cope with that case as well.
    VXUI_HandleId plain = add(K::ScrollView, "plain");
    vxui_clear_widgets(state);  // LeakSanitizer reports anything left
    (void)plain;
}
