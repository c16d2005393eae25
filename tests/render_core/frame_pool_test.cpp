// The frame geometry pool's rotation and layout, buffer retirement and the
// render-array growth step.
#include "frame_pool.h"

#include <gtest/gtest.h>

namespace {

class FramePoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        geometry_pool_init(&pool);
        geometry_store_init(&store, 8);
    }
    // Passes the same 0 for every producer, so tests that look at alloc_index see a number given
    // out later, not one taken from here.
    void add(const Geometry_Decl& d) {
        Geometry_Snapshot s;
        s.decl = d;
        geometry_store_add_producer(&store, 0, s, Producer_Type::Unknown);
    }
    Geometry_Pool pool;
    Geometry_Store store;
};

TEST_F(FramePoolTest, InitialLengthsAndRotation) {
    for (const Frame_Geometry_Buffer& b : pool.buffers) {
        EXPECT_EQ(b.fill_vertices.size(), 1024u);
        EXPECT_EQ(b.fill_indices.size(), 2048u);
        EXPECT_EQ(b.stroke_vertices.size(), 512u);
        EXPECT_EQ(b.stroke_indices.size(), 1024u);
        EXPECT_EQ(b.text_vertices.size(), 2048u);
        EXPECT_EQ(b.text_indices.size(), 4096u);
        EXPECT_EQ(b.simple_rect_instances.size(), 1024u);
        EXPECT_EQ(b.simple_line_instances.size(), 1024u);
    }
    EXPECT_EQ(pool.current_index, 0);
    // Set by hand on the buffer that the next rotation enters, to tell what entering it resets
    // (the cursor) from what it keeps (the peak).
    pool.buffers[1].fill_v_cursor = 9;
    pool.buffers[1].fill_v_peak = 4;
    geometry_pool_rotate(&pool);
    EXPECT_EQ(pool.current_index, 1);
    EXPECT_EQ(pool.buffers[1].fill_v_cursor, 0u);
    EXPECT_EQ(pool.buffers[1].fill_v_peak, 4u);  // peaks stay
    // Two more steps wrap the index back to 0, while total_frames goes on counting rotations.
    geometry_pool_rotate(&pool);
    geometry_pool_rotate(&pool);
    EXPECT_EQ(pool.current_index, 0);
    EXPECT_EQ(pool.total_frames, 3u);
}

TEST_F(FramePoolTest, LayoutGrowsOnceAndPointsSlotsIntoTheBuffer) {
    geometry_store_begin_declaration(&store);
    Geometry_Decl text;
    text.has_text = true;
    text.text_font_count = 2;
    // Together 3000 vertices, more than the initial 2048, so one doubling to 4096 is enough. The
    // 5000 fill indices below need two: 2048, 4096, 8192.
    text.text_verts[0] = 2000, text.text_verts[1] = 1000;
    text.text_indices[0] = 30;
    text.fill_indices = 5000;  // a second array grows in the same layout
    add(text);
    Geometry_Decl rects;
    rects.simple_rect_count = 3;
    add(rects);
    geometry_store_end_declaration(&store);

    pool_grow_buffer(&store, &pool);
    const Frame_Geometry_Buffer& b = pool.buffers[0];
    EXPECT_EQ(b.text_vertices.size(), 4096u);
    EXPECT_EQ(b.fill_indices.size(), 8192u);
    // Two arrays grew, yet the count is 1: it counts layouts that grew something, not arrays or
    // doublings.
    EXPECT_EQ(b.grow_count, 1u);
    EXPECT_EQ(pool.total_grows, 1u);
    EXPECT_EQ(b.text_v_cursor, 3000u);

    const Geometry_Slot& s = store.producers[0].slot;
    EXPECT_TRUE(s.valid);
    // The second font's slice starts where the first font's 2000 vertices end. The pointer is
    // compared with the array after growth, so a slice into the old storage would fail here.
    EXPECT_EQ(s.text_verts[1].data(), b.text_vertices.data() + 2000);
    EXPECT_EQ(s.text_verts[1].size(), 1000u);
    EXPECT_EQ(store.producers[1].slot.simple_rect_instances.size(), 3u);
    EXPECT_EQ(store.producers[1].alloc_index, 1);

    geometry_pool_update_peaks(&pool);
    EXPECT_EQ(pool.buffers[0].text_v_peak, 3000u);
}

TEST_F(FramePoolTest, BufferInUseIsNeverGrown) {
    // A nonzero cursor marks the buffer as in use. Growing it could move the array away from
    // slices already handed out, so the layout has to give up: a failure is counted, the length
    // stays and the slot remains invalid.
    pool.buffers[0].fill_v_cursor = 1;
    geometry_store_begin_declaration(&store);
    Geometry_Decl big;
    big.fill_verts = 5000;
    add(big);
    geometry_store_end_declaration(&store);
    pool_grow_buffer(&store, &pool);
    EXPECT_EQ(pool.ensure_failures, 1u);
    EXPECT_EQ(pool.buffers[0].fill_vertices.size(), 1024u);
    EXPECT_FALSE(store.producers[0].slot.valid);
    EXPECT_FALSE(store.offsets_computed);
}

TEST_F(FramePoolTest, EmptyArrayGrowsFrom64) {
    // Doubling a length of 0 would never reach 10, so growth needs a starting length of its own.
    pool.buffers[0].simple_line_instances.clear();
    geometry_store_begin_declaration(&store);
    Geometry_Decl lines;
    lines.simple_line_count = 10;
    add(lines);
    geometry_store_end_declaration(&store);
    pool_grow_buffer(&store, &pool);
    EXPECT_EQ(pool.buffers[0].simple_line_instances.size(), 64u);
}

TEST(PoolDestroyQueue, RetiresInTheFrameThatReachesTheRetireCount) {
    Pool_Buffer_Destroy_Queue q;
    pool_destroy_queue_init(&q);
    pool_destroy_queue_push(&q, {1, 1}, 103);
    pool_destroy_queue_push(&q, {2, 1}, 105);
    pool_destroy_queue_push(&q, {3, 1}, 104);
    EXPECT_TRUE(pool_destroy_queue_collect_ready(&q, 102).empty());
    // An entry is ready once the count equals its own, so 103 and 104 leave in the order they were
    // pushed and 105 stays queued.
    std::vector<ovk::Buffer_Handle> ready = pool_destroy_queue_collect_ready(&q, 104);
    ASSERT_EQ(ready.size(), 2u);
    EXPECT_EQ(ready[0].index, 1u);
    EXPECT_EQ(ready[1].index, 3u);
    ASSERT_EQ(q.entries.size(), 1u);
    EXPECT_EQ(q.entries[0].handle.index, 2u);
    pool_destroy_queue_deinit(&q);
}

TEST(ResizeSlice, KeepsThePrefixAndFreesTheOld) {
    // The last argument is how many old elements hold data worth keeping; an empty slice has none.
    std::span<int32_t> s = resize_slice<int32_t>({}, 5, 0);
    ASSERT_EQ(s.size(), 5u);
    for (int i = 0; i < 5; ++i) s[i] = i + 1;
    s = resize_slice(s, 3, 5);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[2], 3);
    // Only two of the three old elements are declared as kept, so s[2], which held 3, must read 0
    // like the newly added tail.
    s = resize_slice(s, 6, 2);
    EXPECT_EQ(s[1], 2);
    EXPECT_EQ(s[2], 0);
    s = resize_slice(s, 0, 6);  // frees; the sanitizer checks nothing leaks
    EXPECT_TRUE(s.empty());
}

}  // namespace
