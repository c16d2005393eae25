// The measuring procedures handed to the inspector and the Markdown layout.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "text_measure.h"
#include "text_measure_procs.h"
#include "vxui_theme.h"

namespace {

// Compares two measuring helpers with measure_text_with_asset, given the same face, map, size and
// tracking. The inspector's helper works from a map registered for an owner, the Markdown one from
// a published font table and map. Teardown withdraws the published pointers before the map is
// destroyed, because the table is a local of the test that has just ended.
class MeasureProcs : public ::testing::Test {
protected:
    void SetUp() override {
        font_system_destroy(nullptr);
        font_set_program_path((std::string(std::getenv("VX_BUILD_DIR")) + "/bin/vx").c_str());
        font_system_init_registry(Font_Scheme_Mode::Full);
    }
    void TearDown() override {
        markdown_measure_publish(nullptr, nullptr);
        font_system_destroy(&map);
    }
    float width(std::string_view text, Font_Asset face, float size, float tracking = 0.0f) {
        return measure_text_with_asset(text, face, &map, size, tracking).width;
    }
    Font_Texture_Map map;
};

TEST_F(MeasureProcs, InspectorMeasuresBodyTextOnlyWhileAnApplicationRuns) {
    EXPECT_EQ(inspector_text_width(nullptr, "Inspector"), 0) << "no application";
    // The address of this int plays the application: the map is registered and later measured
    // under the same pointer.
    int owner = 0;
    font_system_use_map(Font_Scheme_Mode::Full, &map, &owner);
    const float body = theme_get_current()->metrics.font_size_body;
    const float expected = width("Inspector", font_roles().body, body);
    // An expected width below 1 would truncate to 0, and a helper that found no application would
    // pass too.
    ASSERT_GT(expected, 1.0f);
    EXPECT_EQ(inspector_text_width(&owner, "Inspector"), int32_t(expected)) << "truncated toward zero";
    EXPECT_EQ(inspector_text_width(nullptr, ""), 0);
}

TEST_F(MeasureProcs, MarkdownStylesPickTheirFacesAndOthersTheDefault) {
    Markdown_Font_Table table;
    // Styles count from 1 and entries from 0, so style 11 reads entry 10, while 0 and 12 fall
    // outside and take default_face.
    for (int i = 0; i < 11; ++i) table.styles[i] = Font_Asset::Inter_Regular;
    table.styles[3] = Font_Asset::JetBrainsMono_Regular;  // style 4
    table.default_face = Font_Asset::Inter_Bold;
    markdown_measure_publish(&table, &map);
    const char* text = "Wide iii";
    struct Case {
        int32_t style;
        Font_Asset face;
    } cases[] = {{1, Font_Asset::Inter_Regular}, {4, Font_Asset::JetBrainsMono_Regular},
                 {11, Font_Asset::Inter_Regular}, {0, Font_Asset::Inter_Bold}, {12, Font_Asset::Inter_Bold}};
    for (const Case& c : cases) {
        // No measured width is negative, so a helper that leaves the output untouched fails the
        // comparison.
        float w = -1.0f;
        const float h = markdown_measure_text(text, c.style, 16.0f, 0.05f, &w);
        const Text_Size expected = measure_text_with_asset(text, c.face, &map, 16.0f, 0.05f);
        EXPECT_EQ(w, expected.width) << c.style;
        EXPECT_EQ(h, expected.height) << c.style;
    }
    float mono = 0, inter = 0;
    markdown_measure_text(text, 4, 16.0f, 0.0f, &mono);
    markdown_measure_text(text, 1, 16.0f, 0.0f, &inter);
    // Guards the cases above: if both faces gave this text one width, a wrong choice of face could
    // go unnoticed.
    EXPECT_NE(mono, inter);
}

}  // namespace
