// The staging ring, persistent staging and asynchronous transfers on the
// software device with ReBAR ignored, and the start-up choice between the
// upload roads.
#include "gpu_context.h"
#include "log_capture.h"
#include "vulkan_utils.h"

#include <cstring>

using namespace ovk;

namespace {

// Each test brings up a context with chosen options and then drives the staging allocators by
// hand: allocate, write through the returned pointer, submit, and check offsets, timeline values
// and log lines. A persistent staging frame runs in a fixed order: begin_frame, allocations,
// end_frame, a queue submission signalling the value end_frame returned, then frame_submitted.
// Cursors and sizes are sometimes set directly to reach an edge at once. Many expected offsets
// rest on the 1 MiB that the ring and persistent staging have when no size is given.
constexpr uint64_t MIB = 1024 * 1024;

// Both helpers work on ctx, so bring_up must have run first. There is no SetUp here because the
// tests using this fixture directly each want different options.
class StagingTest : public Gpu_Test {
protected:
    // A frame's submission: an empty batch signalling what persistent
    // staging asks for.
    void submit_frame(const Timeline_Signal& signal) {
        auto ti = vk_struct<VkTimelineSemaphoreSubmitInfo>(VK_STRUCTURE_TYPE_TIMELINE_SEMAPHORE_SUBMIT_INFO);
        ti.signalSemaphoreValueCount = 1;
        // Only the address is stored, and callers may pass the result of
        // persistent_staging_end_frame directly. That temporary lives until submit_frame returns,
        // and Vulkan does not hold on to the pointers after vkQueueSubmit.
        ti.pSignalSemaphoreValues = &signal.value;
        auto submit = vk_struct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
        // VkSubmitInfo has no room for timeline values. Without this chained struct the semaphore
        // would be signalled with no value given for it.
        submit.pNext = &ti;
        submit.signalSemaphoreCount = 1;
        submit.pSignalSemaphores = &signal.semaphore;
        // A fatal failure here leaves this helper only; the calling test carries on.
        ASSERT_EQ(vkQueueSubmit(ctx.queues.graphics_queue, 1, &submit, VK_NULL_HANDLE), VK_SUCCESS);
    }

    // Reads the value at this moment without waiting. A high enough result right after a staging
    // call therefore shows that the call itself did the waiting.
    uint64_t counter(VkSemaphore semaphore) {
        uint64_t value = 0;
        EXPECT_EQ(vkGetSemaphoreCounterValue(ctx.device, semaphore, &value), VK_SUCCESS);
        return value;
    }
};

TEST_F(StagingTest, RingSizeAndFramesComeFromOptionsAndSwapchain) {
    struct Case {
        int64_t ring_mb;
        uint32_t images;
        VkDeviceSize size;
        uint32_t frames;
        bool adaptive;
    };
    // Size 0 picks 1 MiB and leaves adaptive sizing on; a given size is taken as it is and turns
    // it off. The frame count follows the swapchain images up to 4, so 5 images give 4 frames.
    for (const Case& c : {Case{0, 2, MIB, 2, true}, Case{64, 5, 64 * MIB, 4, false}, Case{3, 3, 3 * MIB, 3, false}}) {
        SCOPED_TRACE(c.ring_mb);
        Gpu_Context_Options o;
        o.staging_road = true;
        o.staging_ring_mb = c.ring_mb;
        o.swapchain_images = c.images;
        bring_up(o);
        EXPECT_EQ(ctx.staging_ring.size, c.size);
        EXPECT_EQ(ctx.staging_ring.num_frames, c.frames);
        EXPECT_EQ(ctx.staging_ring.adaptive_enabled, c.adaptive);
        // Fences exist for the frames in use and no others: with 2 images, slots 0 and 1 are set
        // and slots 2 and 3 stay null.
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(ctx.staging_ring.frame_fences[i] != VK_NULL_HANDLE, i < c.frames);
        // The loop calls bring_up again on the same fixture, so the context of this row has to go
        // first.
        release_context();
    }
}

TEST_F(StagingTest, RingAlignsWrapsAndRefusesWhatNeverFits) {
    Gpu_Context_Options o;
    o.staging_road = true;
    bring_up(o);
    Staging_Ring& ring = ctx.staging_ring;
    VkDeviceSize offset = 0;
    void* ptr = nullptr;

    // Offset 5 is rounded up to 16, and 10 bytes from there leave the cursor at 26.
    ring.write_offset = 5;
    ASSERT_TRUE(staging_ring_allocate(ctx, 10, &offset, &ptr));
    EXPECT_EQ(offset, 16u);
    EXPECT_EQ(ptr, static_cast<char*>(ring.mapped_ptr) + 16);
    EXPECT_EQ(ring.write_offset, 26u);

    // 1'048'000 is already a multiple of 16, but only 576 bytes remain before 1'048'576. A request
    // for 1000 cannot be split, so it starts again at 0 and the tail goes unused.
    ring.write_offset = 1'048'000;
    ASSERT_TRUE(staging_ring_allocate(ctx, 1000, &offset, &ptr));
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(ptr, ring.mapped_ptr);
    EXPECT_EQ(ring.write_offset, 1000u);

    Log_Capture log;
    EXPECT_FALSE(staging_ring_allocate(ctx, 2 * MIB, &offset, &ptr));
    EXPECT_EQ(ptr, nullptr);
    // The reported offset is 0 although the last allocation left the cursor at 1000: the wrap is
    // tried before the request is refused.
    EXPECT_EQ(log.messages(Log_Level::Warning),
              std::vector<std::string>{
                  "Staging ring: allocation of 2097152 bytes failed (ring size: 1048576, current offset: 0)"});
}

// A wrap reuses the start of the ring only after the GPU has run every copy
// that may still read from it.
TEST_F(StagingTest, RingNeverWrapsOverUnexecutedCopies) {
    Gpu_Context_Options o;
    o.staging_road = true;
    bring_up(o);
    Buffer_Desc desc;
    desc.usage = Buffer_Usage_Storage;
    desc.size = 256 * 1024;
    Buffer_Handle target;
    ASSERT_EQ(create_buffer(ctx, desc, &target), Error::Ok);

    const std::vector<uint8_t> first = test_pattern(desc.size, 20);
    VkDeviceSize offset = 0;
    void* ptr = nullptr;
    // Starting at 0 puts the source of the copy exactly where the later wrap will land.
    ctx.staging_ring.write_offset = 0;
    ASSERT_TRUE(staging_ring_allocate(ctx, desc.size, &offset, &ptr));
    std::memcpy(ptr, first.data(), first.size());

    // A copy out of the ring submitted without waiting for it.
    auto ai = vk_struct<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
    // The command pool is borrowed from frame 0, so the buffer must be given back to that same
    // pool at the end.
    ai.commandPool = ctx.frames[0].command_pool;
    ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    ai.commandBufferCount = 1;
    VkCommandBuffer cb;
    ASSERT_EQ(vkAllocateCommandBuffers(ctx.device, &ai, &cb), VK_SUCCESS);
    auto bi = vk_struct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    ASSERT_EQ(vkBeginCommandBuffer(cb, &bi), VK_SUCCESS);
    VkBufferCopy copy{offset, 0, desc.size};
    vkCmdCopyBuffer(cb, ctx.staging_ring.buffer, get_buffer(ctx.handle_pools, target)->vk_buffer, 1, &copy);
    ASSERT_EQ(vkEndCommandBuffer(cb), VK_SUCCESS);
    auto fi = vk_struct<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
    VkFence fence;
    ASSERT_EQ(vkCreateFence(ctx.device, &fi, nullptr, &fence), VK_SUCCESS);
    auto submit = vk_struct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &cb;
    // The fence is there as a witness. Nothing in the test waits on it, so that only the allocator
    // can have caused a wait.
    ASSERT_EQ(vkQueueSubmit(ctx.queues.graphics_queue, 1, &submit, fence), VK_SUCCESS);

    // Wrap to the start and overwrite the bytes that copy reads.
    ctx.staging_ring.write_offset = ctx.staging_ring.size - 8;
    // With 8 bytes left at the end, 256 KiB can only come from the start, which the submitted copy
    // is reading.
    ASSERT_TRUE(staging_ring_allocate(ctx, desc.size, &offset, &ptr));
    ASSERT_EQ(offset, 0u);
    // vkGetFenceStatus does not block. VK_SUCCESS means the copy had finished by the time the
    // allocation returned.
    EXPECT_EQ(vkGetFenceStatus(ctx.device, fence), VK_SUCCESS);
    std::memset(ptr, 0xEE, desc.size);

    // Had the copy still been running, some of the 0xEE bytes would have reached the target
    // instead of the pattern.
    EXPECT_EQ(read_buffer(target, desc.size), first);
    vkDestroyFence(ctx.device, fence, nullptr);
    vkFreeCommandBuffers(ctx.device, ctx.frames[0].command_pool, 1, &cb);
    destroy_buffer_handle(ctx, target);
}

// Persistent staging and async transfer are not made for the small profile, so this fixture asks
// for the large one. Sizes and frame counts stay at their defaults: 1 MiB and 3 frames.
class PersistentStagingTest : public StagingTest {
protected:
    void SetUp() override {
        Gpu_Context_Options o;
        o.staging_road = true;
        o.profile = "large";
        bring_up(o);
        // A fatal failure in SetUp keeps the test body from running, which is why the tests
        // dereference both pointers without checking them.
        ASSERT_NE(ctx.persistent_staging, nullptr);
        ASSERT_NE(ctx.async_transfer, nullptr);
    }
};

TEST_F(PersistentStagingTest, RegionsWaitOnlyForWorkThatWasSubmitted) {
    Persistent_Staging& ps = *ctx.persistent_staging;
    EXPECT_EQ(ps.size, MIB);
    EXPECT_EQ(ps.frame_count, 3u);
    EXPECT_TRUE(ps.adaptive_enabled);
    VkDeviceSize offset;
    void* ptr;

    // A frame with data whose submission never happened (say it failed):
    // coming back to its slot must not wait for a value nothing signals.
    persistent_staging_begin_frame(ctx, ps);
    ASSERT_TRUE(persistent_staging_allocate(ctx, ps, 100, &offset, &ptr));
    Timeline_Signal lost = persistent_staging_end_frame(ps);
    // end_frame hands out the value before anything is submitted. Numbering starts at 1, as 0 is
    // what a fresh counter already shows.
    EXPECT_EQ(lost.value, 1u);
    EXPECT_FALSE(ps.frames[ps.current_frame].submitted);
    // With 3 slots, the third begin_frame comes back to the slot of the lost frame. If that slot
    // counted as submitted, the test would hang here.
    for (int i = 0; i < 3; ++i) {
        persistent_staging_begin_frame(ctx, ps);
        persistent_staging_end_frame(ps);  // empty frames take no value
    }
    // timeline_value is the next number to hand out: the lost frame took 1 and the empty ones took
    // none.
    EXPECT_EQ(ps.timeline_value, 2u);

    // A submitted frame is waited for before its slot is reused.
    persistent_staging_begin_frame(ctx, ps);
    ASSERT_TRUE(persistent_staging_allocate(ctx, ps, 200, &offset, &ptr));
    EXPECT_EQ(offset % 16, 0u);
    Timeline_Signal signal = persistent_staging_end_frame(ps);
    // Value 1 is never signalled. That is allowed, since a timeline semaphore may jump from 0 to 2
    // as long as it rises.
    ASSERT_EQ(signal.value, 2u);
    submit_frame(signal);
    persistent_staging_frame_submitted(ps);
    // Three rounds return to the slot that was submitted with value 2, and this time begin_frame
    // has to wait for it.
    for (int i = 0; i < 3; ++i) {
        persistent_staging_begin_frame(ctx, ps);
        persistent_staging_end_frame(ps);
    }
    EXPECT_GE(counter(ps.timeline_sem), 2u);
}

TEST_F(PersistentStagingTest, GrowsWhenAFrameUsesMostOfItAndKeepsData) {
    Persistent_Staging& ps = *ctx.persistent_staging;
    VkDeviceSize offset;
    void* ptr;
    persistent_staging_begin_frame(ctx, ps);
    // 900 of 1024 KiB is about 88 percent of the buffer, enough for end_frame to ask for growth.
    ASSERT_TRUE(persistent_staging_allocate(ctx, ps, 900 * 1024, &offset, &ptr));
    Timeline_Signal signal = persistent_staging_end_frame(ps);
    // end_frame only raises the flag. The buffer is replaced in the next begin_frame, so pointers
    // and offsets from before that call must not be used after it.
    EXPECT_TRUE(ps.grow_pending);
    submit_frame(signal);
    persistent_staging_frame_submitted(ps);

    Log_Capture log;
    persistent_staging_begin_frame(ctx, ps);
    EXPECT_FALSE(ps.grow_pending);
    EXPECT_EQ(ps.size, 2 * MIB);
    EXPECT_NE(ps.mapped_ptr, nullptr);
    EXPECT_EQ(log.messages(Log_Level::Info),
              (std::vector<std::string>{"persistent_staging: growing 1 MB -> 2 MB", "persistent_staging: growth complete"}));
    // The grown buffer is usable at once.
    ASSERT_TRUE(persistent_staging_allocate(ctx, ps, 1536 * 1024, &offset, &ptr));
    // 1536 KiB would not fit the old 1 MiB buffer; writing all of it checks that the new mapping
    // covers the range.
    std::memset(ptr, 1, 1536 * 1024);
    persistent_staging_end_frame(ps);

    // Past the ceiling nothing changes but a warning.
    ps.size = 100 * MIB;
    log.clear();
    EXPECT_FALSE(persistent_staging_grow(ctx, ps));
    EXPECT_EQ(ps.size, 100 * MIB);
    EXPECT_EQ(log.messages(Log_Level::Warning),
              std::vector<std::string>{"persistent_staging: already at max size (128 MB)"});
    ps.size = 2 * MIB;
}

TEST_F(PersistentStagingTest, AllocationContinuesAtTheStartOnlyOutsideItsOwnFrame) {
    Persistent_Staging& ps = *ctx.persistent_staging;
    // Growth would change the size and with it all the offsets below.
    ps.adaptive_enabled = false;
    VkDeviceSize offset;
    void* ptr;
    persistent_staging_begin_frame(ctx, ps);
    ASSERT_TRUE(persistent_staging_allocate(ctx, ps, 600 * 1024, &offset, &ptr));
    EXPECT_EQ(offset, 0u);
    // The same frame cannot wrap onto its own bytes.
    EXPECT_FALSE(persistent_staging_allocate(ctx, ps, 600 * 1024, &offset, &ptr));
    submit_frame(persistent_staging_end_frame(ps));
    persistent_staging_frame_submitted(ps);

    // The next frame starts at 600 KiB and wraps, after the GPU is done.
    persistent_staging_begin_frame(ctx, ps);
    ASSERT_TRUE(persistent_staging_allocate(ctx, ps, 300 * 1024, &offset, &ptr));
    EXPECT_EQ(offset, 600u * 1024);
    // The cursor is at 900 KiB with 124 KiB left, so 500 KiB goes to the start. The first frame
    // wrote there, hence the wait for value 1.
    ASSERT_TRUE(persistent_staging_allocate(ctx, ps, 500 * 1024, &offset, &ptr));
    EXPECT_EQ(offset, 0u);
    EXPECT_GE(counter(ps.timeline_sem), 1u);
    // Up to just below its own start, no further.
    EXPECT_FALSE(persistent_staging_allocate(ctx, ps, 100 * 1024 + 1, &offset, &ptr));
    submit_frame(persistent_staging_end_frame(ps));
    persistent_staging_frame_submitted(ps);
}

TEST_F(PersistentStagingTest, AsyncTransfersCopyStagedPixelsIntoImages) {
    Async_Transfer& at = *ctx.async_transfer;
    EXPECT_FALSE(at.has_dedicated);
    EXPECT_EQ(at.frame_count, 3u);

    // Nothing pending: nothing submitted.
    EXPECT_TRUE(async_transfer_submit(ctx, at));
    // An empty submit succeeds without using up a timeline value, so the first real one below gets
    // 1.
    EXPECT_EQ(at.submitted_value, 0u);

    Texture_Desc d;
    d.format = Format::RGBA_UN8;
    d.width = 64;
    d.height = 64;
    d.usage = Texture_Usage_Sampled;
    Texture_Handle handle;
    ASSERT_EQ(create_texture(ctx, d, &handle), Error::Ok);
    Texture& t = *get_texture(ctx.handle_pools, handle);

    Persistent_Staging& ps = *ctx.persistent_staging;
    const std::vector<uint8_t> pixels = test_pattern(64 * 64 * 4, 21);
    persistent_staging_begin_frame(ctx, ps);
    VkDeviceSize offset;
    void* ptr;
    ASSERT_TRUE(persistent_staging_allocate(ctx, ps, pixels.size(), &offset, &ptr));
    std::memcpy(ptr, pixels.data(), pixels.size());
    Transfer_Op op;
    op.src_buffer = ps.buffer;
    op.src_offset = offset;
    op.dst_image = t.vk_image;
    op.dst_extent = {64, 64, 1};
    op.subresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    // UNDEFINED lets the old contents be dropped, which is fine because the copy covers the whole
    // 64 x 64 image.
    op.old_layout = VK_IMAGE_LAYOUT_UNDEFINED;
    op.new_layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    ASSERT_TRUE(async_transfer_queue(at, op));
    ASSERT_TRUE(async_transfer_submit(ctx, at));
    EXPECT_EQ(at.submitted_value, 1u);
    EXPECT_TRUE(at.pending.empty());
    // The transfer goes first. Both use the graphics queue here, so the frame's signal also covers
    // the copy that reads the staging bytes.
    submit_frame(persistent_staging_end_frame(ps));
    persistent_staging_frame_submitted(ps);
    // The operation names the VkImage and not the texture record, so the layout in the record has
    // to be brought in line by hand before the read-back.
    t.vk_image_layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;

    auto wi = vk_struct<VkSemaphoreWaitInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_WAIT_INFO);
    wi.semaphoreCount = 1;
    wi.pSemaphores = &at.timeline_sem;
    wi.pValues = &at.submitted_value;
    ASSERT_EQ(vkWaitSemaphores(ctx.device, &wi, UINT64_MAX), VK_SUCCESS);
    // Polling after the wait makes the result certain; before it, completed_value could still be
    // 0.
    async_transfer_poll(ctx, at);
    EXPECT_EQ(at.completed_value, 1u);
    EXPECT_EQ(read_texture(t), pixels);

    // The pending list is bounded.
    for (uint32_t i = 0; i < at.max_pending; ++i) ASSERT_TRUE(async_transfer_queue(at, op));
    EXPECT_FALSE(async_transfer_queue(at, op));
    // These operations name the image destroyed on the next line, so they are dropped rather than
    // left for a later submit.
    at.pending.clear();
    destroy_texture_handle(ctx, handle);
}

TEST_F(StagingTest, StartUpTakesOneRoadAndTheSmallProfileStopsAtTheRing) {
    // The capture has to exist before bring_up, because the messages checked are written during
    // start-up.
    Log_Capture log;
    Gpu_Context_Options o;
    o.staging_road = true;
    // The capital letter is deliberate input: the name still counts as the small profile.
    o.profile = "Small";
    bring_up(o);
    EXPECT_NE(ctx.staging_ring.buffer, VK_NULL_HANDLE);
    EXPECT_EQ(ctx.rebar_upload.buffer, VK_NULL_HANDLE);
    EXPECT_EQ(ctx.persistent_staging, nullptr);
    EXPECT_EQ(ctx.async_transfer, nullptr);
    EXPECT_TRUE(log.contains("Staging ring buffer initialized: 1 MB"));
    EXPECT_TRUE(log.contains("Persistent staging disabled for small profile"));
}

TEST_F(StagingTest, StartUpWithLargeProfileAddsPersistentStagingAndTransfers) {
    Log_Capture log;
    Gpu_Context_Options o;
    o.staging_road = true;
    o.profile = "large";
    o.persistent_staging_mb = 4;
    o.persistent_frames = 2;
    bring_up(o);
    ASSERT_NE(ctx.persistent_staging, nullptr);
    EXPECT_EQ(ctx.persistent_staging->size, 4 * MIB);
    EXPECT_EQ(ctx.persistent_staging->frame_count, 2u);
    // As with the ring, giving a size turns adaptive growth off.
    EXPECT_FALSE(ctx.persistent_staging->adaptive_enabled);
    EXPECT_NE(ctx.async_transfer, nullptr);
    EXPECT_TRUE(log.contains("Created persistent staging buffer: 4 MB, 2 frames"));
    EXPECT_TRUE(log.contains("Async transfer using graphics queue (no dedicated transfer)"));
    // persistent_frames does not reach the transfer side, which still makes 3 pools while
    // persistent staging has 2 frames.
    EXPECT_TRUE(log.contains("Created async transfer: 3 pools, dedicated=false"));
}

TEST_F(StagingTest, ReBARRoadMakesOnlyTheScratchBuffer) {
    Log_Capture log;
    // With default options the context takes the ReBAR road, so the ring and everything built
    // beside it stay null.
    bring_up();
    EXPECT_NE(ctx.rebar_upload.buffer, VK_NULL_HANDLE);
    EXPECT_NE(ctx.rebar_upload.mapped_ptr, nullptr);
    EXPECT_EQ(ctx.staging_ring.buffer, VK_NULL_HANDLE);
    EXPECT_EQ(ctx.persistent_staging, nullptr);
    EXPECT_EQ(ctx.async_transfer, nullptr);
    EXPECT_EQ(ctx.rebar_upload.size, REBAR_UPLOAD_SCRATCH_SIZE);
    EXPECT_TRUE(log.contains("ReBAR upload scratch initialized: 256 KiB"));
    // Running it again changes nothing.
    VkBuffer before = ctx.rebar_upload.buffer;
    EXPECT_EQ(rebar_upload_scratch_init(ctx), Error::Ok);
    EXPECT_EQ(ctx.rebar_upload.buffer, before);
}

}  // namespace
