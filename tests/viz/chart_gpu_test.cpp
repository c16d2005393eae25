// The chart renderer's clean-up on a real device: whatever it holds goes
// back (the fixture's tear-down fails on any live handle), its arrays are
// freed, and a renderer that was never made, or is cleaned up twice, is
// left alone.
#include "chart_gpu.h"
#include "gpu_context.h"
#include "handle_pool.h"

#include <gtest/gtest.h>

namespace {

class ChartGpuTest : public Gpu_Test {};

TEST_F(ChartGpuTest, CleanUpReleasesBuffersAndArraysOnlyWhenCreated) {
    bring_up();
    Chart_GPU_Renderer* r = chart_gpu_renderer();
    ovk::Buffer_Desc desc;
    desc.usage = ovk::Buffer_Usage_Storage;
    desc.size = 4096;
    for (ovk::Buffer_Handle& b : r->buffers) ASSERT_EQ(ovk::create_buffer(ctx, desc, &b), ovk::Error::Ok);
    r->line_instances.resize(64);
    r->label_instances.resize(16);

    // Not marked as created: nothing is touched.
    chart_gpu_destroy(ctx);
    EXPECT_EQ(ovk::handle_pool_active_count(ctx.handle_pools.buffers), size_t(CHART_GPU_BUFFER_COUNT));
    EXPECT_EQ(r->line_instances.size(), 64u);

    r->created = true;
    chart_gpu_destroy(ctx);
    EXPECT_EQ(ovk::handle_pool_active_count(ctx.handle_pools.buffers), 0u);
    EXPECT_FALSE(r->created);
    EXPECT_EQ(r->line_instances.capacity(), 0u);
    EXPECT_EQ(r->label_instances.capacity(), 0u);
    for (const ovk::Buffer_Handle& b : r->buffers) EXPECT_EQ(b.gen, 0u);

    chart_gpu_destroy(ctx);  // a second shut-down finds nothing to do
    EXPECT_FALSE(r->created);
}

}  // namespace
