/*
 * Checks the slot bookkeeping behind typed handles: which slot is issued next, how generations
 * turn away old handles, how storage grows and what is logged. Most tests use a pool of plain
 * records and compare addresses, since the pool stores pointers; the last two go through the
 * descriptor set functions.
 */
#include "handle_pool.h"
#include "log_capture.h"

#include <gtest/gtest.h>

using namespace ovk;

namespace {

struct Record {
    int value;
};
// Declared but not defined: it only makes Record_Handle a type of its own.
struct Record_Tag;
using Record_Handle = Handle<Record_Tag>;
using Record_Pool = Handle_Pool<Record, Record_Tag>;

TEST(HandlePool, IssuesSlotsInOrderAndReusesTheLastFreedFirst) {
    Record_Pool pool;
    init_handle_pool(pool, "Record", 8);
    Record r[6];
    Record_Handle h[6];
    for (int i = 0; i < 6; ++i) h[i] = allocate_handle(pool, &r[i]);
    EXPECT_EQ(h[0], (Record_Handle{0, 1}));
    EXPECT_EQ(h[1], (Record_Handle{1, 1}));

    // Slot 5 is freed last and so comes back first, then slot 3. Both return with generation 2
    // instead of 1, and the entry count stays at 6.
    free_handle(pool, h[3]);
    free_handle(pool, h[5]);
    Record a, b;
    Record_Handle first = allocate_handle(pool, &a);
    Record_Handle second = allocate_handle(pool, &b);
    EXPECT_EQ(first, (Record_Handle{5, 2}));
    EXPECT_EQ(second, (Record_Handle{3, 2}));
    EXPECT_EQ(lookup_handle(pool, first), &a);
    EXPECT_EQ(lookup_handle(pool, second), &b);
    EXPECT_EQ(lookup_handle(pool, h[0]), &r[0]);
    EXPECT_EQ(pool.entries.size(), 6u);
}

TEST(HandlePool, StaleAndInvalidHandlesAreRejectedWithTheirMessages) {
    Log_Capture log;
    Record_Pool pool;
    init_handle_pool(pool, "Record", 8);
    Record r[5];
    Record_Handle h[5];
    for (int i = 0; i < 5; ++i) h[i] = allocate_handle(pool, &r[i]);

    // Freed, not reused yet: rejected by in_use.
    free_handle(pool, h[2]);
    // Starts as true so that the check below proves the lookup wrote to it.
    bool found = true;
    EXPECT_EQ(lookup_handle(pool, h[2], &found), nullptr);
    EXPECT_FALSE(found);
    free_handle(pool, h[2]);
    EXPECT_EQ(log.lines, std::vector<std::string>{"ERROR Attempting to free already freed handle"});

    // Reused: rejected by generation, and the new owner is untouched.
    log.clear();
    Record newcomer;
    Record_Handle fresh = allocate_handle(pool, &newcomer);
    ASSERT_EQ(fresh.index, 2u);
    EXPECT_EQ(lookup_handle(pool, h[2]), nullptr);
    // The old handle has generation 1 and slot 2 now has 2, so this must not release the newcomer.
    free_handle(pool, h[2]);
    EXPECT_EQ(lookup_handle(pool, fresh), &newcomer);
    EXPECT_EQ(log.lines, std::vector<std::string>{"ERROR Handle generation mismatch - possible use-after-free"});

    // Out of range.
    log.clear();
    // Index 7 lies within the reserved capacity of 8 but beyond the 5 slots in use, so the range
    // check has to go by the latter.
    Record_Handle beyond{7, 1};
    EXPECT_EQ(lookup_handle(pool, beyond), nullptr);
    free_handle(pool, beyond);
    EXPECT_EQ(log.lines, std::vector<std::string>{"ERROR Invalid handle index: 7"});

    // Null: nothing at all.
    log.clear();
    EXPECT_EQ(lookup_handle(pool, Record_Handle{}), nullptr);
    free_handle(pool, Record_Handle{});
    // Generation 0 means null whatever the index; slot 3 is live and must stay so.
    free_handle(pool, Record_Handle{3, 0});
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(lookup_handle(pool, h[3]), &r[3]);
    // Slot 2 went on the free list once and was taken off once; a refused free that still added
    // its index would show here.
    EXPECT_TRUE(pool.free_indices.empty());
}

TEST(HandlePool, GrowsByDoublingPlusEightAndKeepsHandlesValid) {
    Record_Pool pool;
    init_handle_pool(pool, "Buffer", 256);
    EXPECT_EQ(pool.entries.capacity(), 256u);
    std::vector<Record> records(257);
    std::vector<Record_Handle> handles;
    for (int i = 0; i < 256; ++i) handles.push_back(allocate_handle(pool, &records[i]));
    EXPECT_EQ(pool.entries.capacity(), 256u);
    handles.push_back(allocate_handle(pool, &records[256]));
    // The 257th record does not fit, so the capacity becomes 256 * 2 + 8 = 520.
    EXPECT_EQ(pool.entries.capacity(), 520u);
    for (int i = 0; i < 257; ++i) ASSERT_EQ(lookup_handle(pool, handles[i]), &records[i]);
}

TEST(HandlePool, WrappedGenerationNeverYieldsTheNullHandle) {
    Record_Pool pool;
    init_handle_pool(pool, "Record", 1);
    Record r;
    Record_Handle h = allocate_handle(pool, &r);
    // Puts the slot at its last generation, so the next step would wrap to 0, the null handle's
    // value; the pool has to pass over it.
    pool.entries[0].generation = UINT32_MAX;
    free_handle(pool, Record_Handle{0, UINT32_MAX});
    Record_Handle again = allocate_handle(pool, &r);
    EXPECT_NE(again.gen, 0u);
    EXPECT_EQ(lookup_handle(pool, again), &r);
    (void)h;
}

TEST(HandlePool, DestroyReportsLiveSlots) {
    Log_Capture log;
    Handle_Pools pools;
    init_handle_pools(pools);
    EXPECT_EQ(pools.descriptor_sets.type_name, "DescriptorSet");
    EXPECT_EQ(pools.shader_modules.entries.capacity(), 128u);
    // Made-up values that merely fill the records; they are not passed to Vulkan.
    for (int i = 0; i < 4; ++i) allocate_descriptor_set_handle(pools, reinterpret_cast<VkDescriptorSet>(0x10 + i));
    // Frees one of four, leaving the 3 in the warning. The loop below visits this slot as well, so
    // it must not still point to a deleted record.
    free_descriptor_set_handle(pools, Descriptor_Set_Handle{0, 1});

    // Records of live slots belong to the sweep that runs before; free them
    // here so only the pool bookkeeping is under test.
    for (auto& e : pools.descriptor_sets.entries) delete e.data;
    destroy_handle_pools(pools);
    EXPECT_EQ(log.lines, std::vector<std::string>{"WARN Handle pool DescriptorSet destroyed with 3 active handles"});
    EXPECT_TRUE(pools.descriptor_sets.entries.empty());
}

TEST(HandlePool, DescriptorSetFreeOfAStaleHandleStillReports) {
    Log_Capture log;
    Handle_Pools pools;
    init_handle_pools(pools);
    Descriptor_Set_Handle h = allocate_descriptor_set_handle(pools, reinterpret_cast<VkDescriptorSet>(0x42));
    bool found = false;
    // The result points to the pool's record holding the Vulkan handle, hence the dereference
    // below.
    VkDescriptorSet* record = get_descriptor_set(pools, h, &found);
    ASSERT_TRUE(found);
    EXPECT_EQ(*record, reinterpret_cast<VkDescriptorSet>(0x42));
    free_descriptor_set_handle(pools, h);
    EXPECT_TRUE(log.lines.empty());
    free_descriptor_set_handle(pools, h);
    EXPECT_EQ(log.lines, std::vector<std::string>{"ERROR Attempting to free already freed handle"});
    destroy_handle_pools(pools);
}

}  // namespace
