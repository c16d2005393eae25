// What the renderer's start-up derives without a device: the text set's
// font slots from the font scheme's roles, and the shader sanity check.
#include "draw_phase.h"
#include "draw_pipelines.h"
#include "font_registry.h"
#include "vx_app.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// Runs the map builder once per scheme and checks both directions: slot to asset against the
// table, then asset back to slot. Slots count up from 0 without gaps, so Full ends at 9 and Light
// has slot 0 alone.
TEST(Startup_Maps, EachSchemeMapsTheFacesItsRolesUseInRoleOrder) {
    using A = Font_Asset;
    const struct {
        Font_Scheme_Mode mode;
        std::map<uint32_t, A> slots;
    } cases[] = {
        {Font_Scheme_Mode::Full,
         {{0, A::Inter_Regular}, {1, A::Inter_Medium}, {2, A::Inter_SemiBold}, {3, A::Inter_Bold},
          {4, A::Inter_Variable}, {5, A::Inter_Italic_Variable}, {6, A::JetBrainsMono_Regular},
          {7, A::JetBrainsMono_Bold}, {8, A::JetBrainsMono_Italic}, {9, A::JetBrainsMono_Light}}},
        {Font_Scheme_Mode::Light, {{0, A::RobotoMono_Regular}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        // The registry is process-wide, not part of the app record, so it is torn down before the
        // next mode is installed.
        font_system_destroy(nullptr);
        font_system_init_registry(c.mode);
        auto app = std::make_unique<VX_App>();
        // Whatever an earlier start left is replaced.
        app->font_index_map[A::RobotoMono_Regular] = 40;
        // Slot 40 is in neither table, so a builder that only added entries would leave an extra
        // one and fail the comparisons below.
        app->font_index_to_asset[40] = A::RobotoMono_Regular;
        ASSERT_TRUE(font_descriptor_map_init(app.get()));
        EXPECT_EQ(app->font_index_to_asset, c.slots);
        // With equal sizes, finding every listed asset at its slot means the reverse map holds
        // nothing else.
        ASSERT_EQ(app->font_index_map.size(), c.slots.size());
        for (const auto& [slot, asset] : c.slots) EXPECT_EQ(app->font_index_map.at(asset), slot);
    }
    font_system_destroy(nullptr);
}

TEST(Startup_Maps, TheFillAndTextShadersDeclareTheirTexturesInSetZero) {
    const Shader_Reflection_Check check = vx_app_check_reflection();
    EXPECT_TRUE(check.reflected);
    EXPECT_GE(check.fill_set0_textures, 2u) << "curve and band textures";
    EXPECT_GE(check.text_set0_textures, 2u);
}

}  // namespace
