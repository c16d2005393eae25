// Font textures made on the device read back equal to the file's texels,
// and text set 0 holds the faces that were drawn, each in its slot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "font_textures.h"
#include "gpu_context.h"
#include "sampler.h"
#include "texture.h"
#include "vx_app.h"

using namespace ovk;

namespace {

class FontTextures : public Gpu_Test {
protected:
    // The font procedures reach the device through the application record.
    FontTextures() : FontTextures(std::make_unique<VX_App>()) {}
    explicit FontTextures(std::unique_ptr<VX_App> record)
        : Gpu_Test(&record->app.ctx), app_record(std::move(record)), state(*app_record) {}

    void SetUp() override {
        font_system_destroy(nullptr);
        font_set_program_path((std::string(std::getenv("VX_BUILD_DIR")) + "/bin/vx").c_str());
        bring_up();
    }
    void TearDown() override {
        font_gpu_destroy(&state);
        if (state.descriptor_pool_text.gen != 0) free_descriptor_pool_handle(ctx, state.descriptor_pool_text);
        if (state.text_set0_layout) vkDestroyDescriptorSetLayout(ctx.device, state.text_set0_layout, nullptr);
        Gpu_Test::TearDown();
    }
    void make_set0_pool() {
        Descriptor_Pool_Builder builder;
        builder.max_sets = 1;
        builder.flags = VK_DESCRIPTOR_POOL_CREATE_UPDATE_AFTER_BIND_BIT;
        add_pool_size(builder, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 2 * TEXT_MAX_FONT_IMAGES);
        ASSERT_EQ(build_descriptor_pool(ctx, builder, "text set 0 pool", &state.descriptor_pool_text), Error::Ok);
        destroy_descriptor_pool_builder(builder);
        ASSERT_EQ(font_create_text_set0_layout(ctx, &state.text_set0_layout), Error::Ok);
    }
    // Texels of one texture as the file holds them (our files are raw).
    std::vector<uint8_t> file_texels(Font_Asset asset, bool curve) {
        const Font_Bytes bytes = font_get_data(asset);
        EXPECT_FALSE(bytes.empty());
        Slug_File_Header h;
        std::memcpy(&h, bytes.data, sizeof h);
        const size_t size = curve ? size_t(h.curve_texture_size_x) * h.curve_texture_size_y * 8
                                  : size_t(h.band_texture_size_x) * h.band_texture_size_y * 4;
        const uint8_t* at = bytes.data + (curve ? h.curve_texture_offset : h.band_texture_offset);
        std::vector<uint8_t> out(at, at + size);
        font_release_data(asset);
        return out;
    }
    std::unique_ptr<VX_App> app_record;
    VX_App& state;
};

TEST_F(FontTextures, SetZeroHoldsEachDrawnFaceWithTexturesEqualToTheFile) {
    ASSERT_TRUE(font_system_init(&state));
    EXPECT_EQ(font_current_map_source(), Font_Map_Source::App_State_Mirror);
    ASSERT_NE(get_sampler(ctx.handle_pools, state.font_samplers[0]), nullptr);
    ASSERT_NE(get_sampler(ctx.handle_pools, state.font_samplers[1]), nullptr);

    EXPECT_FALSE(init_eager_text_descriptor_set(&state)) << "no layout and no faces yet";
    make_set0_pool();
    state.font_index_to_asset = {{0, Font_Asset::Inter_Regular},
                                 {1, Font_Asset::JetBrainsMono_Regular},
                                 {2, Font_Asset::Inter_Bold},
                                 {128, Font_Asset::RobotoMono_Regular}};
    state.font_index_map = {{Font_Asset::Inter_Regular, 0},
                            {Font_Asset::JetBrainsMono_Regular, 1},
                            {Font_Asset::Inter_Bold, 2},
                            {Font_Asset::RobotoMono_Regular, 128}};
    // A draw before the set exists is remembered and filled with the set.
    EXPECT_EQ(font_draw_slot(&state, Font_Asset::JetBrainsMono_Regular), 1u);
    EXPECT_TRUE(state.font_textures->empty()) << "nothing is made before the set exists";
    ASSERT_TRUE(init_eager_text_descriptor_set(&state));
    ASSERT_TRUE(state.text_set0_ready);
    const Descriptor_Set_Handle set = state.text_set0;
    ASSERT_TRUE(init_eager_text_descriptor_set(&state));
    EXPECT_EQ(state.text_set0, set) << "the second call allocates nothing";
    EXPECT_EQ(state.font_textures->count(Font_Asset::JetBrainsMono_Regular), 1u);
    EXPECT_EQ(state.font_textures->count(Font_Asset::Inter_Regular), 0u) << "a face is made on its first draw";

    // A face without a slot draws with slot 0, which is filled then.
    EXPECT_EQ(font_draw_slot(&state, Font_Asset::JetBrainsMono_Bold), 0u);
    EXPECT_EQ(font_draw_slot(&state, Font_Asset::RobotoMono_Regular), 128u);
    EXPECT_EQ(state.font_textures->count(Font_Asset::RobotoMono_Regular), 0u) << "slot 128 is skipped";
    EXPECT_EQ(state.font_textures->count(Font_Asset::Inter_Bold), 0u) << "never drawn";
    for (Font_Asset asset : {Font_Asset::Inter_Regular, Font_Asset::JetBrainsMono_Regular}) {
        const Font_Texture_Data* record = state.font_textures->at(asset);
        const Texture* curve = get_texture(ctx.handle_pools, {record->curve_texture_handle.index,
                                                              record->curve_texture_handle.gen});
        const Texture* band = get_texture(ctx.handle_pools, {record->band_texture_handle.index,
                                                             record->band_texture_handle.gen});
        ASSERT_NE(curve, nullptr);
        ASSERT_NE(band, nullptr);
        EXPECT_EQ(curve->vk_image_format, VK_FORMAT_R16G16B16A16_SFLOAT);
        EXPECT_EQ(band->vk_image_format, VK_FORMAT_R16G16_UINT);
        EXPECT_EQ(read_texture(*curve), file_texels(asset, true)) << font_asset_name(asset);
        EXPECT_EQ(read_texture(*band), file_texels(asset, false)) << font_asset_name(asset);
        EXPECT_EQ(font_cache_refcount(asset), 0) << "set filling gives its file references back";
    }
}

TEST_F(FontTextures, FacesWithoutFilesAreLeftOutOfTheSet) {
    ASSERT_TRUE(font_system_init(&state));
    make_set0_pool();
    font_set_program_path("vx");
    setenv("XDG_DATA_HOME", "/nonexistent", 1);
    state.font_index_to_asset = {{0, Font_Asset::Inter_Bold}};
    state.font_index_map = {{Font_Asset::Inter_Bold, 0}};
    ASSERT_TRUE(init_eager_text_descriptor_set(&state));
    testing::internal::CaptureStderr();
    EXPECT_EQ(font_draw_slot(&state, Font_Asset::Inter_Bold), 0u);
    EXPECT_EQ(font_draw_slot(&state, Font_Asset::Inter_Bold), 0u);
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string line = "Failed to get font data for asset: Inter_Bold";
    ASSERT_NE(said.find(line), std::string::npos);
    EXPECT_EQ(said.find(line, said.find(line) + 1), std::string::npos) << "a missing file is looked for once";
    EXPECT_TRUE(state.font_textures->empty());
    unsetenv("XDG_DATA_HOME");
}

}  // namespace

// The faces read ahead at start-up are measured and uploaded from the one
// read, and freed once the hold is given back; a face read for no screen is
// not kept.
TEST_F(FontTextures, HeldStartFacesAreReadOnceForMeasuringAndDrawing) {
    ASSERT_TRUE(font_system_init(&state));
    make_set0_pool();
    const Font_Role& roles = font_roles();
    std::vector<Font_Asset> faces;
    for (Font_Asset a : {roles.body, roles.fallback_1, roles.fallback_2})
        if (std::find(faces.begin(), faces.end(), a) == faces.end()) faces.push_back(a);
    state.font_index_to_asset = {{0, roles.body}};
    state.font_index_map = {{roles.body, 0}};

    const uint64_t before = font_file_check_count();
    font_hold_start_faces(&state);
    EXPECT_EQ(state.start_faces_held, faces);
    EXPECT_EQ(font_file_check_count(), before + faces.size()) << "each face is read and checked once";
    Slug_Font_Desc desc;
    ASSERT_TRUE(font_get_desc(state.font_textures, roles.body, &desc)) << "measuring makes the face's record";
    ASSERT_TRUE(init_eager_text_descriptor_set(&state));
    EXPECT_EQ(font_draw_slot(&state, roles.body), 0u);
    const Font_Texture_Data* record = state.font_textures->at(roles.body);
    ASSERT_NE(record, nullptr);
    EXPECT_NE(record->curve_texture_handle.gen, 0u) << "the face is uploaded from the held bytes";
    EXPECT_EQ(font_file_check_count(), before + faces.size()) << "measuring and drawing read no file again";

    font_release_start_faces(&state);
    EXPECT_TRUE(state.start_faces_held.empty());
    for (Font_Asset a : faces) EXPECT_EQ(font_cache_refcount(a), 0) << font_asset_name(a);
    font_release_start_faces(&state);  // a second release gives nothing back twice
    for (Font_Asset a : faces) EXPECT_EQ(font_cache_refcount(a), 0) << font_asset_name(a);
}
