// Buffer sets: sizes and names, the free pool, reclaiming, teardown, the
// per-frame-slot hand-out over frames in flight, and the slot descriptors.
#include "batch_manager.h"

#include "fake_device.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Runs a manager against a fake device that records its buffers. Teardown expects none left, so
// every set a test creates must end up where the manager can find it, in all_sets or in the free
// pool.
class BatchManagerTest : public ::testing::Test {
protected:
    void TearDown() override {
        destroy_batch_manager(&mgr, &dev, BATCH_CONFIG_FILL);
        EXPECT_TRUE(fake.buffers.empty()) << "buffers left after teardown";
    }
    // As the draw phase hands a set out.
    Buffer_Set* hand_out(uint32_t capacity) {
        Buffer_Set* s = buffer_set_allocate(&mgr, &dev, capacity, 80, BATCH_CONFIG_FILL);
        if (!s) return nullptr;
        // Allocation alone does not register a set. It gets its generation here, and that number
        // is the key under which all_sets and the frame slots refer to it.
        s->generation = mgr.generation_counter++;
        mgr.all_sets[s->generation] = s;
        mgr.active_set = s;
        return s;
    }
    // Must be declared before dev, whose initializer calls it.
    Fake_Device fake;
    Render_Device dev = fake.table();
    Batch_Manager mgr;
};

TEST_F(BatchManagerTest, NewSetsHoldExactlyWhatWasAskedFor) {
    Buffer_Set* a = hand_out(100);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->generation, 1u);  // generations start at 1
    const Fake_Buffer& inst = fake.buffers.at(a->instances.index);
    const Fake_Buffer& ind = fake.buffers.at(a->indirect_buf.index);
    const Fake_Buffer& glob = fake.buffers.at(a->globals_ubo.index);
    // 100 instances of 80 bytes make 8000, and the indirect buffer takes 20 bytes for each of the
    // 100, so 2000. Nothing is rounded up.
    EXPECT_EQ(inst.desc.size, 8000u);
    EXPECT_EQ(ind.desc.size, 2000u);
    EXPECT_EQ(glob.desc.size, 8u);
    EXPECT_EQ(inst.name, "fill_instances");
    EXPECT_EQ(ind.name, "fill_indirect_buf");
    EXPECT_EQ(glob.name, "fill_globals_ubo");
    EXPECT_EQ(inst.desc.usage, uint8_t(Render_Buffer_Usage::Vertex));
    EXPECT_EQ(ind.desc.usage, uint8_t(Render_Buffer_Usage::Storage) | uint8_t(Render_Buffer_Usage::Indirect));
    EXPECT_EQ(glob.desc.usage, uint8_t(Render_Buffer_Usage::Uniform));
    EXPECT_EQ(inst.desc.storage, Render_Storage_Type::Host_Visible);

    Buffer_Set* b = hand_out(150);
    EXPECT_EQ(b->generation, 2u);
    // Handing out a second set changes the active one but keeps the first registered, since a
    // frame may still read it.
    EXPECT_EQ(mgr.all_sets.count(1), 1u);
    EXPECT_EQ(mgr.pool_misses, 2u);
}

TEST_F(BatchManagerTest, FailedCreationLeavesNothingBehind) {
    // Two creations succeed and the third fails, so the two finished buffers must be destroyed
    // before null is returned.
    fake.fail_create_after = 2;  // the globals buffer fails
    EXPECT_EQ(buffer_set_allocate(&mgr, &dev, 10, 80, BATCH_CONFIG_FILL), nullptr);
    EXPECT_TRUE(fake.buffers.empty());
    EXPECT_EQ(fake.destroyed.size(), 2u);
}

TEST_F(BatchManagerTest, FreePoolServesTheLatestFittingSetAndKeepsOrder) {
    std::vector<Buffer_Set*> made;
    for (uint32_t c : {200u, 50u, 120u}) made.push_back(buffer_set_allocate(&mgr, &dev, c, 80, BATCH_CONFIG_FILL));
    mgr.free_pool = made;
    // Both 200 and 120 can hold 100; the 120 set, pushed last, is taken. The remaining two keep
    // their order.
    Buffer_Set* got = buffer_set_allocate(&mgr, &dev, 100, 80, BATCH_CONFIG_FILL);
    EXPECT_EQ(got->capacity, 120u);
    ASSERT_EQ(mgr.free_pool.size(), 2u);
    EXPECT_EQ(mgr.free_pool[0]->capacity, 200u);
    EXPECT_EQ(mgr.free_pool[1]->capacity, 50u);
    EXPECT_EQ(mgr.pool_hits, 1u);
    // The set is in neither all_sets nor the pool at this point, so without this teardown would
    // miss its buffers.
    mgr.free_pool.push_back(got);
}

TEST_F(BatchManagerTest, ReclaimKeepsTheActiveSetAndPoolsTheRest) {
    Buffer_Set* old = hand_out(10);
    // One bit per frame slot: 0b001 is slot 0 and 0b010 is slot 1. frame_generations records the
    // other direction, from slot to set.
    old->in_use_by = 0b001;
    mgr.frame_generations[0] = old->generation;
    Buffer_Set* active = hand_out(10);
    active->in_use_by = 0b010;
    mgr.frame_generations[1] = active->generation;

    // The slot is the frame number modulo three, so 4 gives slot 1. The set loses its user bit but
    // stays registered because it is still the active one.
    buffer_set_reclaim(&mgr, 4, BATCH_CONFIG_FILL);  // slot 1: the active set
    EXPECT_EQ(active->in_use_by, 0);
    EXPECT_EQ(mgr.all_sets.count(active->generation), 1u);
    EXPECT_EQ(mgr.frame_generations[1], 0u);

    // This set has no users left and is not active, so it moves to the pool, leaves all_sets and
    // has its generation reset to 0.
    buffer_set_reclaim(&mgr, 3, BATCH_CONFIG_FILL);  // slot 0
    ASSERT_EQ(mgr.free_pool.size(), 1u);
    EXPECT_EQ(mgr.free_pool[0], old);
    EXPECT_EQ(old->generation, 0u);
    EXPECT_EQ(mgr.all_sets.size(), 1u);

    mgr.frame_generations[2] = 99;  // unknown: nothing changes
    buffer_set_reclaim(&mgr, 2, BATCH_CONFIG_FILL);
    EXPECT_EQ(mgr.frame_generations[2], 99u);
}

TEST_F(BatchManagerTest, TeardownOfAnUnusedManager) {
    // The fixture tears the same manager down again afterwards, so a second teardown must be
    // harmless too.
    destroy_batch_manager(&mgr, &dev, BATCH_CONFIG_FILL);
    EXPECT_EQ(mgr.active_set, nullptr);
    EXPECT_TRUE(fake.destroyed.empty());
}

// Three frames in flight: the set a frame writes is never one that either of
// the two earlier frames, possibly still on the GPU, reads. Sets come back
// through reclaiming, so a steady frame count needs only three sets, and the
// teardown releases the pooled ones too.
TEST_F(BatchManagerTest, FramesInFlightNeverShareASet) {
    std::vector<Buffer_Set*> used_by_frame;
    std::set<Buffer_Set*> distinct;
    uint32_t capacity = 40;
    for (uint32_t frame = 0; frame < 60; ++frame) {
        const uint32_t slot = frame % RENDER_FRAMES_IN_FLIGHT;
        if (frame == 30) capacity = 90;  // a larger frame replaces the sets
        Buffer_Set* s = batch_manager_acquire(&mgr, &dev, slot, capacity, BATCH_CONFIG_FILL);
        ASSERT_NE(s, nullptr);
        ASSERT_GE(s->capacity, capacity);
        // The second condition keeps the index from going below zero: frame 0 compares with
        // nothing and frame 1 only with frame 0.
        for (size_t back = 1; back <= 2 && back <= frame; ++back) {
            ASSERT_NE(s, used_by_frame[frame - back]) << "frame " << frame << " rewrites a set of frame "
                                                      << frame - back;
        }
        EXPECT_EQ(mgr.active_set, s);
        EXPECT_EQ(mgr.frame_generations[slot], s->generation);
        EXPECT_NE(s->generation, 0u);
        used_by_frame.push_back(s);
        distinct.insert(s);
        // Frees the slot the next frame will write, last used two frames ago. After frame 5 this
        // is 6 % 3 = slot 0, used by frame 3.
        buffer_set_reclaim(&mgr, frame + 1, BATCH_CONFIG_FILL);  // after present
    }
    // Sets for 40 cannot serve the 90 asked for from frame 30 on, so each size may need its own
    // three.
    EXPECT_LE(mgr.pool_misses, 6u);  // three small, three large
    EXPECT_GT(mgr.pool_hits, 40u);
    EXPECT_FALSE(mgr.free_pool.empty());
}

TEST_F(BatchManagerTest, SlotDescriptorIsWrittenOnlyWhenTheSetChanges) {
    Batch_Set1_Slots slots;
    const ovk::Descriptor_Pool_Handle pool{1, 1};
    const ovk::Pipeline_Handle pipe{1, 1};
    ensure_frame_descriptor_set(&dev, pool, pipe, 1, 5, {7, 1}, &slots);
    EXPECT_TRUE(slots.ready[1]);
    EXPECT_EQ(slots.epoch[1], 5u);
    // Same slot and same epoch, so the descriptor is left alone and the write count stays at one.
    ensure_frame_descriptor_set(&dev, pool, pipe, 1, 5, {7, 1}, &slots);
    EXPECT_EQ(fake.set1_writes.size(), 1u);
    ensure_frame_descriptor_set(&dev, pool, pipe, 1, 6, {9, 1}, &slots);
    ASSERT_EQ(fake.set1_writes.size(), 2u);
    EXPECT_EQ(fake.set1_writes[1].second, 9u);
    // The changed set was written into the descriptor set slot 1 already had, without allocating
    // another.
    EXPECT_EQ(fake.set_allocs, 1);

    // No second set layout, or a failed allocation: not ready, retried later.
    fake.pipeline_layouts = 1;
    ensure_frame_descriptor_set(&dev, pool, pipe, 0, 5, {7, 1}, &slots);
    EXPECT_FALSE(slots.ready[0]);
    fake.pipeline_layouts = 2;
    fake.fail_set_alloc = true;
    ensure_frame_descriptor_set(&dev, pool, pipe, 0, 5, {7, 1}, &slots);
    EXPECT_FALSE(slots.ready[0]);
    fake.fail_set_alloc = false;
    ensure_frame_descriptor_set(&dev, pool, pipe, 0, 5, {7, 1}, &slots);
    EXPECT_TRUE(slots.ready[0]);
    // Two writes for slot 1 and one for slot 0: the failed attempts wrote nothing.
    EXPECT_EQ(fake.set1_writes.size(), 3u);
    // Valid slots are 0 to 2. The death test runs the call in a child process, so the abort does
    // not end this one.
    EXPECT_DEATH(ensure_frame_descriptor_set(&dev, pool, pipe, 3, 5, {7, 1}, &slots), "out of range");
}

}  // namespace
