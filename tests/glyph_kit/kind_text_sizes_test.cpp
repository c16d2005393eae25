// The widget kinds size their text with the fonts' own metrics, and a
// measuring procedure installed for tests answers in their place.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "text_measure.h"
#include "vxui_kind_sizes.h"
#include "vxui_state.h"
#include "vxui_theme.h"

namespace {

// Checks that a label's intrinsic size is measured text plus the theme's padding. Setup clears the
// font system, points it at the build named by VX_BUILD_DIR and then creates the UI state, to
// which the helper adds a label for each size it is asked for. The installed measuring procedure
// does not belong to that state, so teardown clears it first; otherwise a later test would still
// measure with it.
class KindTextSizes : public ::testing::Test {
protected:
    void SetUp() override {
        font_system_destroy(nullptr);
        font_set_program_path((std::string(std::getenv("VX_BUILD_DIR")) + "/bin/vx").c_str());
        state = vxui_init();
    }
    void TearDown() override {
        text_measure_set_procedure(nullptr);
        vxui_destroy(state);
        font_system_destroy(nullptr);
    }
    VXUI_Intrinsic_Size label(std::string_view text, VXUI_Font_Type font) {
        const VXUI_HandleId h = vxui_tree_add_widget(state, VXUI_WidgetKind::Label, "l", -1);
        // The handle leads to the label's slot in the label pool, and the sizing call takes that
        // slot rather than the handle.
        const VXUI_UIIndex index = vxui_tree_get_handle_ptr(&state->widgets, h)->concrete_object_index;
        VXUI_Label& l = state->widgets.pool.labels[index];
        l.text = vxui_state_store_string(state, text);
        l.font = font;
        return label_get_intrinsic_size(&state->widgets.pool, index, state);
    }
    VXUI_State* state = nullptr;
};

TEST_F(KindTextSizes, LabelsTakeTheirWidthAndHeightFromTheFonts) {
    const VXUI_Theme_Metrics& m = theme_get_current()->metrics;
    const float body = vxui_get_font_size(VXUI_Font_Type::Body);
    const Text_Size hello = measure_text_with_asset("Hello", font_asset_for_type(VXUI_Font_Type::Body), nullptr, body, 0);
    // The expected height is taken from "Ag" although the label says "Hello": the height does not
    // follow the label's own letters.
    const Text_Size ag = measure_text_with_asset("Ag", font_asset_for_type(VXUI_Font_Type::Body), nullptr, body, 0);
    ASSERT_GT(hello.width, 0.0f);
    const VXUI_Intrinsic_Size size = label("Hello", VXUI_Font_Type::Body);
    // The horizontal padding is added once, the vertical padding twice, and the fraction is cut
    // only after the sum.
    EXPECT_EQ(size.width, int16_t(hello.width + m.label_padding_h));
    EXPECT_EQ(size.height, int16_t(ag.height + 2 * m.label_padding_v));
    // Proportional body text: narrow letters take less room; the code face is monospaced.
    EXPECT_LT(label("iiiiiiii", VXUI_Font_Type::Body).width, label("MMMMMMMM", VXUI_Font_Type::Body).width);
    EXPECT_EQ(label("iiiiiiii", VXUI_Font_Type::Code).width, label("MMMMMMMM", VXUI_Font_Type::Code).width);
}

TEST_F(KindTextSizes, AnInstalledProcedureAnswersInPlaceOfTheFonts) {
    // Fixed advances: half the size per character.
    text_measure_set_procedure([](std::string_view text, Font_Asset, float size, float tracking) {
        // At size 14 without tracking, four characters give 4 * 7 = 28, whichever letters they
        // are.
        return Text_Size{float(text.size()) * (size * 0.5f + tracking), text.empty() ? 0.0f : size};
    });
    const float body = vxui_get_font_size(VXUI_Font_Type::Body);
    EXPECT_EQ(label("iiii", VXUI_Font_Type::Body).width,
              int16_t(4 * body * 0.5f + theme_get_current()->metrics.label_padding_h));
    text_measure_set_procedure(nullptr);
    // Fixed advances would make both widths equal, so a difference shows that the fonts answer
    // again.
    EXPECT_NE(label("iiii", VXUI_Font_Type::Body).width, label("MMMM", VXUI_Font_Type::Body).width);
}

}  // namespace
