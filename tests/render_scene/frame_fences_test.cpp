// Gathering the fences of the frames in flight: order, batching, null
// fences, and leaving out the frame being recorded.
#include "frame_fences.h"

#include "ovk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

VkFence fake(uint64_t n) { return reinterpret_cast<VkFence>(static_cast<uintptr_t>(n)); }

struct Waits {
    std::vector<std::vector<uint64_t>> batches;
};

void record(void* user, const VkFence* fences, uint32_t count) {
    std::vector<uint64_t> batch;
    for (uint32_t i = 0; i < count; ++i) batch.push_back(reinterpret_cast<uintptr_t>(fences[i]));
    static_cast<Waits*>(user)->batches.push_back(batch);
}

// Frame, image and staging-ring fences as given (0 is a null fence).
void fill(ovk::Context& ctx, std::vector<uint64_t> frames, std::vector<uint64_t> images, std::vector<uint64_t> ring) {
    for (uint64_t f : frames) {
        ovk::Frame_Data d;
        d.in_flight_fence = fake(f);
        ctx.frames.push_back(d);
    }
    for (uint64_t f : images) ctx.images_in_flight.push_back(fake(f));
    for (size_t i = 0; i < ring.size(); ++i) ctx.staging_ring.frame_fences[i] = fake(ring[i]);
}

TEST(FrameFences, FramesImagesAndRingInOneWaitWithoutNulls) {
    // Images reuse frame fences: waiting twice on one fence is harmless.
    ovk::Context ctx;
    fill(ctx, {1, 2, 3}, {1, 0, 3}, {10, 0, 12, 0});
    Waits w;
    frame_fences_wait_in_batches(ctx, -1, record, &w);
    ASSERT_EQ(w.batches.size(), 1u);
    EXPECT_EQ(w.batches[0], (std::vector<uint64_t>{1, 2, 3, 1, 3, 10, 12}));
}

TEST(FrameFences, SeventyFencesWaitAsSixtyFourThenSix) {
    std::vector<uint64_t> images;
    for (uint64_t i = 0; i < 67; ++i) images.push_back(100 + i);
    ovk::Context ctx;
    fill(ctx, {1, 2, 3}, images, {});
    Waits w;
    frame_fences_wait_in_batches(ctx, -1, record, &w);
    ASSERT_EQ(w.batches.size(), 2u);
    EXPECT_EQ(w.batches[0].size(), 64u);
    EXPECT_EQ(w.batches[1].size(), 6u);
}

// The recording frame's fence was reset at the frame's start and signals
// only after its submit: waiting on it would never return.
TEST(FrameFences, TheRecordingFrameIsLeftOutEverywhere) {
    ovk::Context ctx;
    fill(ctx, {1, 2, 3}, {2, 3, 1}, {});
    Waits w;
    frame_fences_wait_in_batches(ctx, 1, record, &w);
    ASSERT_EQ(w.batches.size(), 1u);
    EXPECT_EQ(w.batches[0], (std::vector<uint64_t>{1, 3, 3, 1}));
}

TEST(FrameFences, NothingToWaitForMakesNoWait) {
    ovk::Context ctx;
    fill(ctx, {}, {0, 0}, {});
    Waits w;
    frame_fences_wait_in_batches(ctx, -1, record, &w);
    EXPECT_TRUE(w.batches.empty());
    vx_wait_all_frame_fences(ctx, -1);  // no device: returns at once
}

}  // namespace
