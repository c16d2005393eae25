// The device table over the real device layer: buffer sets are created and
// destroyed through it, dirty geometry reaches the GPU mirrors byte for
// byte, and waiting for the other frames returns once their fences are
// signalled.
#include "batch_manager.h"
#include "geometry_upload.h"
#include "gpu_context.h"
#include "render_device_ovk.h"

#include <cstring>

namespace {

// Drives the device table as the renderer does, through its function pointers with dev.app as
// first argument. The table is built from the context, so bring_up has to come first.
class RenderDeviceGpuTest : public Gpu_Test {
protected:
    void SetUp() override {
        bring_up();
        dev = render_device_for_context(&ctx);
    }
    ovk::Buffer_Handle mirror(uint64_t bytes, const char* name) {
        Render_Buffer_Desc d;
        d.usage = uint8_t(Render_Buffer_Usage::Vertex) | uint8_t(Render_Buffer_Usage::Index);
        // Host-visible memory is mapped, which lets the test read the uploaded bytes back
        // directly.
        d.storage = Render_Storage_Type::Host_Visible;
        d.size = bytes;
        d.debug_name = name;
        ovk::Buffer_Handle h;
        // A fatal assertion returns without a value and so cannot be used in a function that
        // returns a handle.
        EXPECT_EQ(dev.create_buffer(dev.app, d, &h), ovk::Error::Ok);
        return h;
    }
    Render_Device dev;
};

TEST_F(RenderDeviceGpuTest, DirtyRangesReachTheMirrors) {
    Geometry_Store store;
    geometry_store_init(&store, 4);
    Geometry_Store_Gpu gpu;
    // Each mirror has room for the whole store buffer it copies, so an element sits at the same
    // index in both. Indices are 16-bit, hence the factor 2 below.
    gpu.fill_vbo = mirror(sizeof(Slug_Vertex4U) * STORE_FILL_VERTICES, "pool_fill_vbo");
    gpu.fill_ibo = mirror(2 * STORE_FILL_INDICES, "pool_fill_ibo");
    gpu.stroke_vbo = mirror(sizeof(Slug_Vertex4U) * STORE_STROKE_VERTICES, "pool_stroke_vbo");
    gpu.stroke_ibo = mirror(2 * STORE_STROKE_INDICES, "pool_stroke_ibo");
    gpu.text_vbo = mirror(sizeof(Slug_Vertex4U) * STORE_TEXT_VERTICES, "pool_text_vbo");
    gpu.text_ibo = mirror(2 * STORE_TEXT_INDICES, "pool_text_ibo");

    Geometry_Range_Alloc r;
    ASSERT_TRUE(geometry_buffer_alloc_range(&store.fill_vertices, 0, 0, 10, &r));
    ASSERT_TRUE(geometry_buffer_alloc_range(&store.text_indices, 0, 0, 300, &r));
    // The added half makes every written value nonzero, so a vertex that was not copied can be
    // told from vertex 0.
    for (uint32_t i = 0; i < 10; ++i) store.fill_vertices.data[i].position.x = float(i) + 0.5f;
    for (uint32_t i = 0; i < 300; ++i) store.text_indices.data[i] = static_cast<uint16_t>(i * 3);
    // The range is a start and a count: vertices 2 to 6. The checks below read both ends and then
    // vertex 7, which holds 7.5 in the store but must not arrive.
    geometry_buffer_mark_dirty_range(&store.fill_vertices, {2, 5});
    geometry_buffer_mark_full_dirty(&store.text_indices);
    EXPECT_TRUE(geometry_store_upload_dirty(&dev, gpu, &store));

    const auto* verts = static_cast<const Slug_Vertex4U*>(ovk::get_buffer(ctx.handle_pools, gpu.fill_vbo)->mapped_ptr);
    EXPECT_EQ(verts[2].position.x, 2.5f);
    EXPECT_EQ(verts[6].position.x, 6.5f);
    EXPECT_EQ(verts[7].position.x, 0.0f);  // not dirty, not copied
    const auto* idx = static_cast<const uint16_t*>(ovk::get_buffer(ctx.handle_pools, gpu.text_ibo)->mapped_ptr);
    // 300 indices of 2 bytes each.
    EXPECT_EQ(std::memcmp(idx, store.text_indices.data.data(), 600), 0);

    for (ovk::Buffer_Handle h :
         {gpu.fill_vbo, gpu.fill_ibo, gpu.stroke_vbo, gpu.stroke_ibo, gpu.text_vbo, gpu.text_ibo}) {
        // The test created the mirrors itself, so it has to release them; destroying the store
        // does not take their handles.
        dev.destroy_buffer_handle(dev.app, h);
    }
    EXPECT_FALSE(dev.get_buffer(dev.app, gpu.fill_vbo));
    geometry_store_destroy(&store);
}

TEST_F(RenderDeviceGpuTest, BufferSetsOverFramesInFlightLeaveNothingBehind) {
    // Three frames with signalled fences: the wait for the others returns.
    auto fence_info = VkFenceCreateInfo{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO, nullptr, VK_FENCE_CREATE_SIGNALED_BIT};
    ctx.frames.resize(3);
    for (ovk::Frame_Data& f : ctx.frames) {
        ASSERT_EQ(vkCreateFence(ctx.device, &fence_info, nullptr, &f.in_flight_fence), VK_SUCCESS);
    }
    // The others are frames 0 and 2. Nothing was submitted, so the wait can return only because
    // their fences were created signalled.
    ctx.current_frame = 1;
    dev.wait_other_frames(dev.app);

    Batch_Manager mgr;
    for (uint32_t frame = 0; frame < 9; ++frame) {
        // The request grows by one each frame, from 64 to 72, so a set from an earlier frame must
        // be checked against the new need before reuse.
        Buffer_Set* s = batch_manager_acquire(&mgr, &dev, frame % 3, 64 + frame, BATCH_CONFIG_TEXT);
        ASSERT_NE(s, nullptr);
        const ovk::Buffer* instances = ovk::get_buffer(ctx.handle_pools, s->instances);
        ASSERT_NE(instances, nullptr);
        // A text instance takes 96 bytes, so the last frame needs at least 96 * 72 = 6912.
        EXPECT_GE(instances->desc.size, uint64_t(96) * (64 + frame));
        EXPECT_NE(instances->mapped_ptr, nullptr);
        buffer_set_reclaim(&mgr, frame + 1, BATCH_CONFIG_TEXT);
    }
    destroy_batch_manager(&mgr, &dev, BATCH_CONFIG_TEXT);

    for (ovk::Frame_Data& f : ctx.frames) {
        if (f.in_flight_fence) vkDestroyFence(ctx.device, f.in_flight_fence, nullptr);
        // Cleared so that no later walk over the frames finds a destroyed fence.
        f.in_flight_fence = VK_NULL_HANDLE;
    }
    // The teardown fails the test for any buffer still alive.
}

}  // namespace
