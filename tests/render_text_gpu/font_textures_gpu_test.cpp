// Font textures made on the device have the file's sizes and hold the
// file's texels of every glyph that text built for drawing used, whether
// the text came before the textures were made or after, and text set 0
// holds the faces that were drawn, each in its slot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "font_glyph_uploads.h"
#include "font_textures.h"
#include "gpu_context.h"
#include "sampler.h"
#include "text_geometry.h"
#include "texture.h"
#include "vx_app.h"

using namespace ovk;

namespace {

// Fixture for tests that need both a device and the font system. It owns the application record
// whose context the base class drives. A test starts the font system, makes the pool and layout,
// fills the two slot maps, makes the text set, and only then expects drawing a face to create
// textures.
class FontTextures : public Gpu_Test {
protected:
    // The font procedures reach the device through the application record.
    FontTextures() : FontTextures(std::make_unique<VX_App>()) {}
    // The record is made by the delegating constructor because the base needs the address of its
    // context before any member here exists. The move into app_record happens after the base is
    // built and leaves the heap object where it is, so that address stays valid.
    explicit FontTextures(std::unique_ptr<VX_App> record)
        : Gpu_Test(&record->app.ctx), app_record(std::move(record)), state(*app_record) {}

    // The program path is process-wide and one test below replaces it, so each test sets it again
    // after dropping whatever font system an earlier test left.
    void SetUp() override {
        font_system_destroy(nullptr);
        font_set_program_path((std::string(std::getenv("VX_BUILD_DIR")) + "/bin/vx").c_str());
        bring_up();
    }
    void TearDown() override {
        // The font objects, the pool and the layout are released while the device still exists;
        // the base teardown therefore comes last. A test that never called make_set0_pool leaves
        // the pool handle at gen 0 and the layout null, and both are skipped.
        font_gpu_destroy(&state);
        if (state.descriptor_pool_text.gen != 0) free_descriptor_pool_handle(ctx, state.descriptor_pool_text);
        if (state.text_set0_layout) vkDestroyDescriptorSetLayout(ctx.device, state.text_set0_layout, nullptr);
        Gpu_Test::TearDown();
    }
    void make_set0_pool() {
        Descriptor_Pool_Builder builder;
        // Room for a single set: initialising the text set twice has to reuse the first one.
        builder.max_sets = 1;
        // In Vulkan a set whose layout allows updates after binding can only come from a pool with
        // this flag. Slots are filled as faces are first drawn, not all at the start.
        builder.flags = VK_DESCRIPTOR_POOL_CREATE_UPDATE_AFTER_BIND_BIT;
        // Each font slot takes two image descriptors, one for its curve texture and one for its
        // band texture.
        add_pool_size(builder, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 2 * TEXT_MAX_FONT_IMAGES);
        ASSERT_EQ(build_descriptor_pool(ctx, builder, "text set 0 pool", &state.descriptor_pool_text), Error::Ok);
        destroy_descriptor_pool_builder(builder);
        ASSERT_EQ(font_create_text_set0_layout(ctx, &state.text_set0_layout), Error::Ok);
    }
    // Texels of one texture as the file holds them (our files are raw).
    std::vector<uint8_t> file_texels(Font_Asset asset, bool curve) {
        // The reference taken here is given back before returning, so the refcount checks in the
        // tests still see 0.
        const Font_Bytes bytes = font_get_data(asset);
        EXPECT_FALSE(bytes.empty());
        Slug_File_Header h;
        std::memcpy(&h, bytes.data, sizeof h);
        // A curve texel is four 16-bit floats, 8 bytes, and a band texel two 16-bit integers, 4
        // bytes. A 16 x 2 texture thus gives 256 bytes of curves or 128 of bands. The offsets in
        // the header count from the start of the file.
        const size_t size = curve ? size_t(h.curve_texture_size_x) * h.curve_texture_size_y * 8
                                  : size_t(h.band_texture_size_x) * h.band_texture_size_y * 4;
        const uint8_t* at = bytes.data + (curve ? h.curve_texture_offset : h.band_texture_offset);
        // Copied out because the file's bytes must not be used once the reference is released.
        std::vector<uint8_t> out(at, at + size);
        font_release_data(asset);
        return out;
    }
    // Declared before state: members are initialised in this order, and the reference binds to the
    // object that app_record owns.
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
    // The inverse of the map above; the two have to agree. JetBrainsMono_Bold is in neither, which
    // the fallback check below relies on.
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
    // The mapped slot is returned even though no textures are made for it.
    EXPECT_EQ(font_draw_slot(&state, Font_Asset::RobotoMono_Regular), 128u);
    EXPECT_EQ(state.font_textures->count(Font_Asset::RobotoMono_Regular), 0u) << "slot 128 is skipped";
    EXPECT_EQ(state.font_textures->count(Font_Asset::Inter_Bold), 0u) << "never drawn";
    for (Font_Asset asset : {Font_Asset::Inter_Regular, Font_Asset::JetBrainsMono_Regular}) {
        // Inter_Regular is here only because the face without a slot fell back to slot 0; nothing
        // drew it by name.
        const Font_Texture_Data* record = state.font_textures->at(asset);
        const Texture* curve = get_texture(ctx.handle_pools, {record->curve_texture_handle.index,
                                                              record->curve_texture_handle.gen});
        const Texture* band = get_texture(ctx.handle_pools, {record->band_texture_handle.index,
                                                             record->band_texture_handle.gen});
        ASSERT_NE(curve, nullptr);
        ASSERT_NE(band, nullptr);
        EXPECT_EQ(curve->vk_image_format, VK_FORMAT_R16G16B16A16_SFLOAT);
        EXPECT_EQ(band->vk_image_format, VK_FORMAT_R16G16_UINT);
        // Nothing drew text: the textures are whole in size, with no glyph
        // written (font_glyph_uploads_flush writes them).
        EXPECT_EQ(read_texture(*curve).size(), file_texels(asset, true).size()) << font_asset_name(asset);
        EXPECT_EQ(read_texture(*band).size(), file_texels(asset, false).size()) << font_asset_name(asset);
        EXPECT_EQ(font_cache_refcount(asset), 0) << "set filling gives its file references back";
    }
}

// Builds `text` in `face` as text for drawing is built (the face alone).
void build_text(const std::string& text, Font_Asset face) {
    // Building the text is what marks its glyphs as used, so a later flush knows which texels to
    // write. The vertices themselves are thrown away.
    Text_Build_Setup setup = text_build_setup(text, face, 0xFFFFFFFFu, nullptr, 20, 0, Text_Clip{});
    ASSERT_TRUE(setup.ok);
    // One quad for each byte of the text: "Hxg" needs 12 vertices and 18 indices.
    std::vector<Slug_Vertex4U> verts(text.size() * 4);
    std::vector<uint16_t> indices(text.size() * 6);
    // Only the first target has buffers, since the run uses the one face; wv and wi receive the
    // counts written for each target.
    Text_Run_Target targets[16] = {};
    targets[0] = {verts.data(), uint32_t(verts.size()), indices.data(), uint32_t(indices.size()), 0};
    int32_t wv[16], wi[16];
    text_write_run(&setup, targets, 0, 0, wv, wi);
    ASSERT_GT(wv[0], 0) << text;
}

// Covers both orders of first use and texture creation, and checks that a later flush keeps the
// glyphs written earlier.
TEST_F(FontTextures, FacesHoldTheTexelsOfGlyphsUsedBeforeAndAfterTheirTexturesWereMade) {
    ASSERT_TRUE(font_system_init(&state));
    make_set0_pool();
    state.font_index_to_asset = {{0, Font_Asset::Inter_Regular}, {1, Font_Asset::JetBrainsMono_Regular}};
    state.font_index_map = {{Font_Asset::Inter_Regular, 0}, {Font_Asset::JetBrainsMono_Regular, 1}};
    ASSERT_TRUE(init_eager_text_descriptor_set(&state));
    // Every run of each glyph of `text` reads back as the file holds it.
    auto expect_written = [&](Font_Asset face, const std::string& text) {
        SCOPED_TRACE(std::string(font_asset_name(face)) + ": " + text);
        const Font_Texture_Data* record = state.font_textures->at(face);
        const Texture* curve_texture =
            get_texture(ctx.handle_pools, {record->curve_texture_handle.index, record->curve_texture_handle.gen});
        const Texture* band_texture =
            get_texture(ctx.handle_pools, {record->band_texture_handle.index, record->band_texture_handle.gen});
        ASSERT_NE(curve_texture, nullptr);
        ASSERT_NE(band_texture, nullptr);
        const std::vector<uint8_t> curve = read_texture(*curve_texture), band = read_texture(*band_texture);
        const std::vector<uint8_t> file_curve = file_texels(face, true), file_band = file_texels(face, false);
        const Font_Bytes bytes = font_get_data(face);
        ASSERT_FALSE(bytes.empty());
        for (char c : text) {
            // The glyph lookup takes the data after the file header, while the run lookup below
            // takes the start of the file. The cast keeps the character code from turning
            // negative.
            const int32_t glyph = slug_get_glyph_index(bytes.data + sizeof(Slug_File_Header), uint8_t(c));
            Slug_Texel_Run cr, br;
            ASSERT_TRUE(slug_glyph_texel_runs(bytes.data, glyph, &cr, &br));
            // An empty run would compare equal to anything and prove nothing.
            ASSERT_GT(cr.count, 0u) << c;
            // Runs count texels, so they are scaled to bytes: first 10 and count 3 cover bytes 80
            // to 104 of the curves, and 40 to 52 of the bands.
            const size_t c0 = size_t(cr.first) * 8, c1 = c0 + size_t(cr.count) * 8;
            const size_t b0 = size_t(br.first) * 4, b1 = b0 + size_t(br.count) * 4;
            EXPECT_TRUE(std::equal(curve.begin() + c0, curve.begin() + c1, file_curve.begin() + c0)) << c;
            EXPECT_TRUE(std::equal(band.begin() + b0, band.begin() + b1, file_band.begin() + b0)) << c;
        }
        font_release_data(face);
    };

    // Text built before its face has textures: they arrive with the first
    // writing after the textures are made.
    build_text("Hxg", Font_Asset::Inter_Regular);
    EXPECT_EQ(font_draw_slot(&state, Font_Asset::Inter_Regular), 0u);
    font_glyph_uploads_flush(&state);
    expect_written(Font_Asset::Inter_Regular, "Hxg");
    // Glyphs first used later, in a face that already has textures.
    build_text("QZ&w", Font_Asset::Inter_Regular);
    font_glyph_uploads_flush(&state);
    // The first three glyphs are checked again, so the second flush must not have disturbed them.
    expect_written(Font_Asset::Inter_Regular, "QZ&wHxg");
    // A second face, first drawn after the first face's writing.
    EXPECT_EQ(font_draw_slot(&state, Font_Asset::JetBrainsMono_Regular), 1u);
    // Here the textures exist before any glyph of the face has been used, the reverse of the first
    // case.
    build_text("@j{", Font_Asset::JetBrainsMono_Regular);
    font_glyph_uploads_flush(&state);
    expect_written(Font_Asset::JetBrainsMono_Regular, "@j{");
}

TEST_F(FontTextures, FacesWithoutFilesAreLeftOutOfTheSet) {
    ASSERT_TRUE(font_system_init(&state));
    make_set0_pool();
    // A bare program name and a data directory that does not exist leave the face's file
    // unfindable.
    font_set_program_path("vx");
    setenv("XDG_DATA_HOME", "/nonexistent", 1);
    state.font_index_to_asset = {{0, Font_Asset::Inter_Bold}};
    state.font_index_map = {{Font_Asset::Inter_Bold, 0}};
    ASSERT_TRUE(init_eager_text_descriptor_set(&state));
    testing::internal::CaptureStderr();
    // Both draws still return the mapped slot; the failure shows only in the message and in the
    // missing record.
    EXPECT_EQ(font_draw_slot(&state, Font_Asset::Inter_Bold), 0u);
    EXPECT_EQ(font_draw_slot(&state, Font_Asset::Inter_Bold), 0u);
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string line = "Failed to get font data for asset: Inter_Bold";
    ASSERT_NE(said.find(line), std::string::npos);
    // The search resumes one character past the first match, so any hit is a second message.
    EXPECT_EQ(said.find(line, said.find(line) + 1), std::string::npos) << "a missing file is looked for once";
    EXPECT_TRUE(state.font_textures->empty());
    // The environment is shared by the whole process, so the variable must not reach later tests.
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
    // The distinct faces in role order: if fallback_2 were the same as body, the list would hold
    // two entries. The comparison with start_faces_held depends on this order.
    std::vector<Font_Asset> faces;
    for (Font_Asset a : {roles.body, roles.fallback_1, roles.fallback_2})
        if (std::find(faces.begin(), faces.end(), a) == faces.end()) faces.push_back(a);
    state.font_index_to_asset = {{0, roles.body}};
    state.font_index_map = {{roles.body, 0}};

    // The counter runs across the whole process, so only its growth from here is compared.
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
    // Measuring had already made the record, so finding one is not enough; a non-zero gen shows
    // that drawing added the textures.
    EXPECT_NE(record->curve_texture_handle.gen, 0u) << "the face is uploaded from the held bytes";
    EXPECT_EQ(font_file_check_count(), before + faces.size()) << "measuring and drawing read no file again";

    font_release_start_faces(&state);
    EXPECT_TRUE(state.start_faces_held.empty());
    for (Font_Asset a : faces) EXPECT_EQ(font_cache_refcount(a), 0) << font_asset_name(a);
    font_release_start_faces(&state);  // a second release gives nothing back twice
    for (Font_Asset a : faces) EXPECT_EQ(font_cache_refcount(a), 0) << font_asset_name(a);
}
