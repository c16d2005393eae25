// Direct writes into mapped buffers without a device: the flush widened to
// the atom size on non-coherent memory, none on coherent memory, and writes
// outside the buffer stopped.
#include "buffer.h"
#include "ovk.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ovk;

namespace {

// A Vulkan entry point carries no user pointer, so capture_flush has to record into a variable at
// namespace scope. It outlives each test, which is why SetUp empties it.
std::vector<VkMappedMemoryRange> flushed;

VkResult capture_flush(VkDevice, uint32_t count, const VkMappedMemoryRange* ranges) {
    flushed.insert(flushed.end(), ranges, ranges + count);
    return VK_SUCCESS;
}

// Memory type 0 is host-visible only and type 1 is also coherent. The atom size of 64 and the
// block offset of 1024 are the numbers the expected flush ranges are built from.
class BufferWriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        flushed.clear();
        allocator.memory_properties.memoryTypeCount = 2;
        allocator.memory_properties.memoryTypes[0].propertyFlags = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
        allocator.memory_properties.memoryTypes[1].propertyFlags =
            VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
        allocator.vk.flush_mapped_memory_ranges = capture_flush;
        ctx.vma_allocator = &allocator;
        ctx.physical_device.properties.limits.nonCoherentAtomSize = 64;
        allocation.offset = 1024;  // the buffer's place in its block
        buffer.vma_allocation = &allocation;
        buffer.mapped_ptr = memory;
        buffer.buffer_size = sizeof memory;
        std::memset(memory, 0xAB, sizeof memory);
    }

    // Moves the allocation to type 1 and sets the buffer's own flag with it, so that the two
    // agree.
    void use_coherent_memory() {
        allocation.memory_type_index = 1;
        buffer.is_coherent_memory = true;
    }

    Context ctx;
    Block_Allocator allocator;
    Allocation_Record allocation;
    Buffer buffer;
    uint8_t memory[300];
};

// Bytes 100 to 140 widen to 64 to 192, so 128 bytes are flushed from 1024 + 64. In the last case
// 256 to 300 would round up to 320, but the range ends with the 300-byte buffer and stays at 44.
TEST_F(BufferWriteTest, NonCoherentWritesFlushWholeAtoms) {
    struct Case {
        uint64_t offset, size;
        VkDeviceSize flush_offset, flush_size;
    };
    // Ranges are relative to the memory object: the allocation starts at 1024.
    for (const Case& c : {Case{100, 40, 1024 + 64, 128}, Case{0, 100, 1024, 128}, Case{256, 44, 1024 + 256, 44}}) {
        flushed.clear();
        std::vector<uint8_t> data(c.size, 0x11);
        buffer_sub_data(buffer, ctx, c.offset, c.size, data.data());
        ASSERT_EQ(flushed.size(), 1u) << c.offset;
        EXPECT_EQ(flushed[0].offset, c.flush_offset) << c.offset;
        EXPECT_EQ(flushed[0].size, c.flush_size) << c.offset;
        EXPECT_EQ(memory[c.offset], 0x11);
        EXPECT_EQ(memory[c.offset + c.size - 1], 0x11);
    }
    // A write of size 0 on non-coherent memory must not produce an empty flush range.
    flushed.clear();
    buffer_sub_data(buffer, ctx, 10, 0, nullptr);
    EXPECT_TRUE(flushed.empty());
}

TEST_F(BufferWriteTest, CoherentWritesNeedNoFlushAndNullDataClears) {
    use_coherent_memory();
    buffer_sub_data(buffer, ctx, 20, 30, nullptr);
    EXPECT_TRUE(flushed.empty());
    // Bytes 19 and 50 border the cleared range of 20 to 49 and must keep the fill from SetUp.
    EXPECT_EQ(memory[19], 0xAB);
    for (int i = 20; i < 50; ++i) ASSERT_EQ(memory[i], 0) << i;
    EXPECT_EQ(memory[50], 0xAB);
}

TEST_F(BufferWriteTest, WritesOutsideTheBufferStopTheProgram) {
    use_coherent_memory();
    uint8_t data[16] = {};
    EXPECT_DEATH(buffer_sub_data(buffer, ctx, 290, 16, data), "offset \\+ size <= uint\\(buffer.buffer_size\\)");
    // The sum wraps round to 11, which is less than 300, so comparing the plain 64-bit sum with
    // the buffer size would let this write through.
    EXPECT_DEATH(buffer_sub_data(buffer, ctx, UINT64_MAX - 4, 16, data), "offset \\+ size");
    // Each death statement runs in a child process, so the fixture's buffer is still intact here
    // and can be unmapped for the last check.
    buffer.mapped_ptr = nullptr;
    EXPECT_DEATH(buffer_sub_data(buffer, ctx, 0, 16, data), "Buffer must be mapped for buffer_sub_data");
}

}  // namespace
