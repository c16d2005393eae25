/*
 * Runs the memory allocator against a fake Vulkan driver and checks where allocations land, how
 * memory types are chosen, and how mapping, flushing and failures behave. The allocator gets a
 * table of fake entry points, which reach the current test's device through one global pointer. A
 * test creates the allocator, makes buffers or images, then compares the returned offsets and
 * pointers with what the fake recorded, such as block sizes and freed or mapped state. The global
 * pointer must stay set until the allocator is destroyed, because destruction still calls the
 * fakes. The flush range test is pure arithmetic and needs no device.
 */
#include "log_capture.h"
#include "ovk.h"
#include "vma.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

using namespace ovk;

namespace {

constexpr VkDeviceSize KIB = 1024;
constexpr VkDeviceSize MIB = 1024 * 1024;

constexpr VkMemoryPropertyFlags DEVICE_LOCAL = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
constexpr VkMemoryPropertyFlags HOST_VISIBLE = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
constexpr VkMemoryPropertyFlags HOST_COHERENT = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
constexpr VkMemoryPropertyFlags HOST_CACHED = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;

// A device that exists only as bookkeeping: memory handles are counters and
// mapped pointers are made-up addresses that the allocator only offsets.
struct Fake_Device {
    VkPhysicalDeviceMemoryProperties props{};
    VkDeviceSize alignment = 256;
    // One bit per entry in props.memoryTypes. Clearing a bit bars that type for objects queried
    // from then on, and 0 leaves no usable type.
    uint32_t type_bits = 0xFFFFFFFFu;
    bool fail_allocate = false;
    bool fail_map = false;

    // Entries stay in the vector after a free, so indices and handles remain valid and a test can
    // still inspect released memory.
    struct Memory {
        VkDeviceSize size;
        uint32_t type;
        bool device_address;
        bool mapped;
        bool freed;
    };
    std::vector<Memory> memories;  // index + 1 is the handle value
    // Keyed by handle value. Buffers and images draw from the same counter, so one map serves both
    // without clashes.
    std::map<uint64_t, VkDeviceSize> object_sizes;
    uint64_t next_object = 1;
    int created_objects = 0;
    int destroyed_objects = 0;
    std::vector<VkMappedMemoryRange> flushed;

    // Spaces the mappings 4 GiB apart, so an address reveals both its memory and its offset:
    // handle 1 at offset 256 gives 0x100000100. This needs offsets below 4 GiB and a 64-bit
    // uintptr_t.
    static uintptr_t map_base(uint64_t memory) { return memory << 32; }
};

// The entry points are plain functions with no context argument, so they find their state here.
// Calling one before SetUp or after TearDown dereferences null.
Fake_Device* fake = nullptr;

uint64_t id(VkDeviceMemory m) { return reinterpret_cast<uint64_t>(m); }

void fake_get_props(VkPhysicalDevice, VkPhysicalDeviceMemoryProperties* out) { *out = fake->props; }

VkResult fake_allocate(VkDevice, const VkMemoryAllocateInfo* info, const VkAllocationCallbacks*, VkDeviceMemory* out) {
    // Failing before the push leaves memories unchanged, so a refused request uses up no handle.
    if (fake->fail_allocate) return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    bool device_address = false;
    // The device-address request is not a field of VkMemoryAllocateInfo but a flag in a structure
    // chained on pNext, so the chain is searched by sType.
    for (auto* next = static_cast<const VkBaseInStructure*>(info->pNext); next; next = next->pNext)
        if (next->sType == VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_FLAGS_INFO)
            device_address = reinterpret_cast<const VkMemoryAllocateFlagsInfo*>(next)->flags &
                             VK_MEMORY_ALLOCATE_DEVICE_ADDRESS_BIT;
    // The vector's size after the push becomes the handle. The first allocation gets 1, which
    // keeps 0 free for VK_NULL_HANDLE.
    fake->memories.push_back({info->allocationSize, info->memoryTypeIndex, device_address, false, false});
    *out = reinterpret_cast<VkDeviceMemory>(static_cast<uint64_t>(fake->memories.size()));
    return VK_SUCCESS;
}

// For a null handle the index wraps to the largest value and at() throws, so such a call does not
// pass unnoticed.
void fake_free(VkDevice, VkDeviceMemory m, const VkAllocationCallbacks*) { fake->memories.at(id(m) - 1).freed = true; }

// Ignores the offset and size arguments and returns the base of the whole memory, so the allocator
// has to add any suballocation offset itself.
VkResult fake_map(VkDevice, VkDeviceMemory m, VkDeviceSize, VkDeviceSize, VkMemoryMapFlags, void** out) {
    if (fake->fail_map) return VK_ERROR_MEMORY_MAP_FAILED;
    fake->memories.at(id(m) - 1).mapped = true;
    *out = reinterpret_cast<void*>(Fake_Device::map_base(id(m)));
    return VK_SUCCESS;
}

void fake_unmap(VkDevice, VkDeviceMemory m) { fake->memories.at(id(m) - 1).mapped = false; }

// Copies the ranges, because the caller's array need not outlive the call.
VkResult fake_flush(VkDevice, uint32_t count, const VkMappedMemoryRange* ranges) {
    fake->flushed.insert(fake->flushed.end(), ranges, ranges + count);
    return VK_SUCCESS;
}

// Stores the size under the new handle so that the later requirements query can return it.
// Counting from 1 keeps these handles distinct from VK_NULL_HANDLE.
template <typename Object>
Object new_object(VkDeviceSize size) {
    uint64_t handle = fake->next_object++;
    fake->object_sizes[handle] = size;
    fake->created_objects++;
    return reinterpret_cast<Object>(handle);
}

VkResult fake_create_buffer(VkDevice, const VkBufferCreateInfo* info, const VkAllocationCallbacks*, VkBuffer* out) {
    *out = new_object<VkBuffer>(info->size);
    return VK_SUCCESS;
}

// Takes four bytes per pixel for a single level and layer, whatever the format: 1024 by 768 gives
// 3145728 bytes. Starting with VkDeviceSize makes the product 64-bit.
VkResult fake_create_image(VkDevice, const VkImageCreateInfo* info, const VkAllocationCallbacks*, VkImage* out) {
    *out = new_object<VkImage>(VkDeviceSize{info->extent.width} * info->extent.height * 4);
    return VK_SUCCESS;
}

void fake_destroy_buffer(VkDevice, VkBuffer, const VkAllocationCallbacks*) { fake->destroyed_objects++; }
void fake_destroy_image(VkDevice, VkImage, const VkAllocationCallbacks*) { fake->destroyed_objects++; }

// Alignment and type bits are read at the time of the query, not at creation, so changing them in
// mid-test affects only later queries.
void requirements(uint64_t handle, VkMemoryRequirements* out) {
    out->size = fake->object_sizes.at(handle);
    out->alignment = fake->alignment;
    out->memoryTypeBits = fake->type_bits;
}
void fake_buffer_requirements(VkDevice, VkBuffer b, VkMemoryRequirements* out) {
    requirements(reinterpret_cast<uint64_t>(b), out);
}
void fake_image_requirements(VkDevice, VkImage i, VkMemoryRequirements* out) {
    requirements(reinterpret_cast<uint64_t>(i), out);
}
VkResult fake_bind_buffer(VkDevice, VkBuffer, VkDeviceMemory, VkDeviceSize) { return VK_SUCCESS; }
VkResult fake_bind_image(VkDevice, VkImage, VkDeviceMemory, VkDeviceSize) { return VK_SUCCESS; }

// Initialised by position, so the entries must stay in the field order of Vma_Vulkan_Functions.
const Vma_Vulkan_Functions FAKE_FUNCTIONS = {
    fake_get_props,     fake_allocate,      fake_free,         fake_map,
    fake_unmap,         fake_flush,         fake_create_buffer, fake_destroy_buffer,
    fake_buffer_requirements, fake_bind_buffer, fake_create_image, fake_destroy_image,
    fake_image_requirements,  fake_bind_image,
};

// The order of calls fixes the type indices that the tests expect. The second value puts the type
// on heap 0.
void add_type(VkPhysicalDeviceMemoryProperties& p, VkMemoryPropertyFlags flags) {
    p.memoryTypes[p.memoryTypeCount++] = {flags, 0};
}

// Cleanup runs in a fixed order: TearDown destroys the allocator, the destructor deletes the
// records left in made, and only then do members such as device go away. A test calls create()
// before it uses the allocator.
class VmaTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake = &device;
        // 0: device-local only; 1: host-visible coherent; 2: everything;
        // 3: host-visible but not coherent.
        add_type(device.props, DEVICE_LOCAL);
        add_type(device.props, HOST_VISIBLE | HOST_COHERENT);
        add_type(device.props, DEVICE_LOCAL | HOST_VISIBLE | HOST_COHERENT | HOST_CACHED);
        add_type(device.props, HOST_VISIBLE);
        device.props.memoryHeapCount = 1;
        device.props.memoryHeaps[0] = {8ull << 30, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT};
    }
    void TearDown() override {
        // Must come before fake is cleared, since releasing the blocks goes through fake_free.
        if (allocator) vma_destroy_allocator(allocator);
        fake = nullptr;
    }

    // A block size of 0 selects the allocator's default, which the tests observe as 2 MiB. The
    // ASSERT returns only from this helper, so the test body carries on even after a failure.
    void create(VkDeviceSize preferred_block_size = 0, uint32_t flags = ALLOCATOR_CREATE_BUFFER_DEVICE_ADDRESS_BIT) {
        Allocator_Create_Info info;
        info.flags = flags;
        info.preferred_block_size = preferred_block_size;
        info.vulkan_functions = &FAKE_FUNCTIONS;
        ASSERT_EQ(vma_create_allocator(&info, &allocator), VK_SUCCESS);
    }

    struct Made {
        VkResult result;
        VkBuffer buffer;
        Allocation allocation;
        Allocation_Info info;
    };
    // Creates one buffer and returns the result with its record. Only successes enter made, so a
    // failed call leaves nothing for the destructor to delete. A test that destroys a buffer must
    // also take its entry out of made, or the record would be deleted twice.
    Made buffer(VkDeviceSize size, Memory_Usage usage = Memory_Usage::Require_Device_Local, uint32_t flags = 0,
                VkBufferUsageFlags buffer_usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT) {
        VkBufferCreateInfo bi{};
        bi.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
        bi.size = size;
        bi.usage = buffer_usage;
        Allocation_Create_Info ai;
        ai.usage = usage;
        ai.flags = flags;
        Made m{};
        m.result = vma_create_buffer(allocator, &bi, &ai, &m.buffer, &m.allocation, &m.info);
        if (m.result == VK_SUCCESS) made.push_back(m);
        return m;
    }

    Fake_Device device;
    Allocator allocator = nullptr;
    std::vector<Made> made;

public:
    ~VmaTest() override {
        // Allocation records are the caller's; dedicated memory too.
        for (Made& m : made) delete m.allocation;
    }
};

// 600 KiB is 614400 bytes, a multiple of 256, so b and c start exactly where the buffer before
// them ends. The four together stay below 2 MiB and need one block.
TEST_F(VmaTest, SmallBuffersShareABlockAtAlignedOffsets) {
    create();
    Made a = buffer(600 * KIB);
    Made b = buffer(600 * KIB);
    Made c = buffer(100);
    // Affects d alone, as the other three buffers are already placed.
    device.alignment = 4096;
    Made d = buffer(100);
    ASSERT_EQ(a.result, VK_SUCCESS);
    EXPECT_EQ(a.info.offset, 0u);
    EXPECT_EQ(b.info.offset, 614400u);
    EXPECT_EQ(c.info.offset, 1228800u);
    EXPECT_EQ(d.info.offset, 1232896u);  // 1228900 raised to a multiple of 4096
    EXPECT_EQ(a.info.device_memory, b.info.device_memory);
    EXPECT_EQ(a.info.memory_type, 0u);
    ASSERT_EQ(device.memories.size(), 1u);
    EXPECT_EQ(device.memories[0].size, 2 * MIB);
    EXPECT_TRUE(device.memories[0].device_address);
    EXPECT_EQ(allocator->block_count, 1u);
    EXPECT_EQ(allocator->allocation_count, 4u);
}

TEST_F(VmaTest, FullBlockOpensANewOneAndBigRequestsGetTheirOwnSize) {
    create();
    for (int i = 0; i < 3; ++i) buffer(1 * MIB);  // the third does not fit in 2 MiB
    ASSERT_EQ(device.memories.size(), 2u);
    EXPECT_EQ(made[2].info.offset, 0u);
    EXPECT_NE(made[2].info.device_memory, made[0].info.device_memory);

    // Calling the pool directly bypasses the size rule that would give 3 MiB dedicated memory. The
    // newest block has 1 MiB left and a default block is too small, so a block of exactly 3 MiB is
    // opened. No allocation record is involved, so nothing goes into made.
    VkDeviceMemory memory;
    VkDeviceSize offset;
    void* mapped;
    ASSERT_TRUE(vma_allocate_from_pool(allocator, 0, 3 * MIB, 256, &memory, &offset, &mapped));
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(device.memories.back().size, 3 * MIB);
    EXPECT_EQ(allocator->block_count, 3u);
}

TEST_F(VmaTest, PreferredBlockSizeIsUsed) {
    create(8 * MIB);
    buffer(64);
    ASSERT_EQ(device.memories.size(), 1u);
    EXPECT_EQ(device.memories[0].size, 8 * MIB);
}

// The limit is exclusive: 1 MiB plus one byte gets dedicated memory, while exactly 1 MiB goes into
// a pool block. Indices into memories follow creation order: big, the block for edge, asked.
TEST_F(VmaTest, DedicatedAboveOneMebibyteOrOnRequest) {
    create();
    Made big = buffer(1 * MIB + 1, Memory_Usage::Require_Device_Local, 0,
                      VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT);
    Made edge = buffer(1 * MIB);
    Made asked = buffer(16, Memory_Usage::Require_Device_Local, ALLOCATION_CREATE_DEDICATED_MEMORY_BIT);
    ASSERT_EQ(big.result, VK_SUCCESS);
    EXPECT_TRUE(big.allocation->dedicated);
    EXPECT_EQ(big.info.offset, 0u);
    EXPECT_FALSE(edge.allocation->dedicated);
    EXPECT_TRUE(asked.allocation->dedicated);
    ASSERT_EQ(device.memories.size(), 3u);
    EXPECT_EQ(device.memories[0].size, 1 * MIB + 1);
    // Dedicated memory takes this flag from the buffer's usage. The allocator was created with the
    // device-address flag, yet asked does not get it below.
    EXPECT_TRUE(device.memories[0].device_address);
    EXPECT_EQ(device.memories[1].size, 2 * MIB);  // the block for `edge`
    EXPECT_EQ(device.memories[2].size, 16u);
    EXPECT_FALSE(device.memories[2].device_address);  // no device-address usage

    vma_destroy_buffer(allocator, big.buffer, big.allocation);
    // big was made first. Its entry has to go because the destroy call has already disposed of the
    // record.
    made.erase(made.begin());
    EXPECT_TRUE(device.memories[0].freed);
    EXPECT_EQ(device.destroyed_objects, 1);
}

TEST_F(VmaTest, ImagesGoDedicatedOnlyBySize) {
    create();
    VkImageCreateInfo ii{};
    ii.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    ii.extent = {1024, 768, 1};  // 3 MiB
    Allocation_Create_Info ai;
    ai.usage = Memory_Usage::Require_Device_Local;
    VkImage image;
    Allocation big = nullptr;
    ASSERT_EQ(vma_create_image(allocator, &ii, &ai, &image, &big, nullptr), VK_SUCCESS);
    EXPECT_TRUE(big->dedicated);
    // Images are not tracked in made, so the test destroys them itself.
    vma_destroy_image(allocator, image, big);

    // A small image in a mapped block records the block pointer unasked.
    ii.extent = {16, 16, 1};
    ai.usage = Memory_Usage::Require_Host_Coherent;
    Allocation small = nullptr;
    Allocation_Info info;
    ASSERT_EQ(vma_create_image(allocator, &ii, &ai, &image, &small, &info), VK_SUCCESS);
    EXPECT_FALSE(small->dedicated);
    EXPECT_EQ(info.memory_type, 1u);
    // 16 by 16 pixels take 1024 bytes. As the first allocation of type 1 the image sits at offset
    // 0, so the expected pointer is the bare block base.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(info.mapped_data), Fake_Device::map_base(id(info.device_memory)));
    vma_destroy_image(allocator, image, small);
}

// Offsets within a block only rise: 1000 bytes aligned to 256 give 0, 1024, 2048 and 3072, even
// though the previous buffer is gone each time. The single memory at the end shows that the block
// also outlives its buffers.
TEST_F(VmaTest, FreedSpaceIsNeverReused) {
    create();
    VkDeviceSize last = 0;
    for (int i = 0; i < 4; ++i) {
        Made m = buffer(1000);
        if (i > 0) {
            EXPECT_GT(m.info.offset, last);
        }
        last = m.info.offset;
        vma_destroy_buffer(allocator, m.buffer, m.allocation);
        made.pop_back();
    }
    EXPECT_EQ(device.memories.size(), 1u);
}

// Both 100-byte buffers share one mapped block, at offsets 0 and 256, but only the one that asked
// for mapping is given a pointer.
TEST_F(VmaTest, MappedPointersFollowTheBlock) {
    create();
    Made plain = buffer(100, Memory_Usage::Require_Host_Coherent);
    Made mapped = buffer(100, Memory_Usage::Require_Host_Coherent, ALLOCATION_CREATE_MAPPED_BIT);
    EXPECT_EQ(plain.info.mapped_data, nullptr);
    ASSERT_NE(mapped.info.mapped_data, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(mapped.info.mapped_data),
              Fake_Device::map_base(id(mapped.info.device_memory)) + 256);
    EXPECT_TRUE(device.memories[0].mapped);

    // 2 MiB is above the dedicated limit, so this buffer has a mapping of its own and no offset to
    // add.
    Made dedicated = buffer(2 * MIB, Memory_Usage::Require_Host_Coherent, ALLOCATION_CREATE_MAPPED_BIT);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(dedicated.info.mapped_data),
              Fake_Device::map_base(id(dedicated.info.device_memory)));
    vma_destroy_buffer(allocator, dedicated.buffer, dedicated.allocation);
    made.pop_back();
    // Dedicated memory is unmapped and freed together with its buffer, while a pool block lasts
    // until the allocator is destroyed.
    EXPECT_FALSE(device.memories.back().mapped);
    EXPECT_TRUE(device.memories.back().freed);

    vma_destroy_allocator(allocator);
    // Keeps TearDown from destroying the allocator a second time.
    allocator = nullptr;
    EXPECT_FALSE(device.memories[0].mapped);
    EXPECT_TRUE(device.memories[0].freed);
}

TEST_F(VmaTest, MemoryTypeChoice) {
    create();
    struct Choice {
        const char* what;
        uint32_t bits;
        Memory_Usage usage;
        uint32_t flags;
        VkMemoryPropertyFlags required, preferred;
        bool found;
        uint32_t index;
    };
    // Bit n of bits admits type n. Required flags rule types out, while preferred flags only rank
    // the rest: HOST_CACHED picks type 2 under ~0u, but 0b0011 bars that type and type 0 wins.
    // Mapping demands host-visible memory, and type 2 is the one that is device-local as well.
    // 0xFFFFFF00 has bits 0 to 3 clear, so none of the four types qualifies.
    const Choice table[] = {
        {"device-local", ~0u, Memory_Usage::Require_Device_Local, 0, 0, 0, true, 0},
        {"preferred cached", ~0u, Memory_Usage::Require_Device_Local, 0, 0, HOST_CACHED, true, 2},
        {"preferred missing from allowed types falls back", 0b0011, Memory_Usage::Require_Device_Local, 0, 0,
         HOST_CACHED, true, 0},
        {"host coherent", ~0u, Memory_Usage::Require_Host_Coherent, 0, 0, 0, true, 1},
        {"mapped adds host-visible", ~0u, Memory_Usage::Prefer_Device_Local, ALLOCATION_CREATE_MAPPED_BIT, 0, 0,
         true, 2},
        {"prefer device-local without it allowed", 0b0010, Memory_Usage::Prefer_Device_Local, 0, 0, 0, true, 1},
        {"nothing matches", ~0u, Memory_Usage::Unknown, 0, VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT, 0, false, 0},
        {"type bits beyond the count are ignored", 0xFFFFFF00u, Memory_Usage::Unknown, 0, 0, 0, false, 0},
    };
    for (const Choice& c : table) {
        SCOPED_TRACE(c.what);
        Allocation_Create_Info info;
        info.usage = c.usage;
        info.flags = c.flags;
        info.required_flags = c.required;
        info.preferred_flags = c.preferred;
        // No case expects 99, so the check also proves that index is written when no type is
        // found: it becomes 0.
        uint32_t index = 99;
        EXPECT_EQ(vma_find_memory_type_index(allocator, c.bits, &info, &index), c.found);
        EXPECT_EQ(index, c.index);
    }
}

TEST_F(VmaTest, FailuresCreateNothing) {
    Log_Capture log(Log_Level::Debug);
    create();
    VkBufferCreateInfo bi{};
    bi.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    bi.size = 64;
    VkBuffer b;
    Allocation a;
    // The missing create info is rejected before a buffer is created, hence the count of 0.
    EXPECT_EQ(vma_create_buffer(allocator, &bi, nullptr, &b, &a, nullptr), VK_ERROR_INITIALIZATION_FAILED);
    EXPECT_EQ(device.created_objects, 0);

    device.fail_allocate = true;
    EXPECT_EQ(buffer(64).result, VK_ERROR_OUT_OF_DEVICE_MEMORY);
    // A buffer must exist before its requirements can be queried, so this failure comes after
    // creation. Equal counts show that the buffer was destroyed again.
    EXPECT_EQ(device.created_objects, device.destroyed_objects);
    EXPECT_TRUE(log.contains(
        "ERROR VMA: Failed to allocate 2 MB block for memory type 0: VK_ERROR_OUT_OF_DEVICE_MEMORY"));

    // With all bits clear no type qualifies, and the caller sees the same code as for exhausted
    // device memory.
    device.type_bits = 0;
    EXPECT_EQ(buffer(64).result, VK_ERROR_OUT_OF_DEVICE_MEMORY);
    EXPECT_EQ(device.created_objects, device.destroyed_objects);

    // A block that cannot be mapped stays, unmapped.
    device.fail_allocate = false;
    device.fail_map = true;
    device.type_bits = ~0u;
    // A mapping failure costs only the pointer and the call still succeeds, so code that asks for
    // mapping must check mapped_data for null.
    Made m = buffer(64, Memory_Usage::Require_Host_Coherent, ALLOCATION_CREATE_MAPPED_BIT);
    EXPECT_EQ(m.result, VK_SUCCESS);
    EXPECT_EQ(m.info.mapped_data, nullptr);
    EXPECT_TRUE(log.contains("WARN VMA: Failed to map block: VK_ERROR_MEMORY_MAP_FAILED"));
}

// The record holds an optional name, so having no name differs from having an empty one. Passing
// null resets it.
TEST_F(VmaTest, AllocationNames) {
    create();
    Made m = buffer(64);
    EXPECT_EQ(m.info.name, nullptr);
    vma_set_allocation_name(allocator, m.allocation, "Geometry");
    EXPECT_EQ(m.allocation->name, "Geometry");
    vma_set_allocation_name(allocator, m.allocation, nullptr);
    EXPECT_FALSE(m.allocation->name.has_value());
}

// Vulkan wants flushes of non-coherent memory to start on a multiple of the atom size and to end
// on one or at the end of the memory. The start is therefore rounded down and the end up: offset
// 70 with size 100 covers 70 to 170, which widens to 64 to 192, a size of 128.
TEST(FlushRange, WidenedToTheAtomAndCappedAtTheEnd) {
    struct Range_Case {
        VkDeviceSize offset, size, resource, atom;
        bool flushed;
        VkDeviceSize out_offset, out_size;
    };
    // From 900 to the end, the start drops to 896 and the end is capped at 1000 instead of 1024,
    // leaving 104. An atom of 0 turns rounding off. An offset at the end or a size of 0 yields no
    // range. In the last row, rounding the huge end up to 64 would wrap past 64 bits, so the end
    // has to be limited to the resource first.
    const Range_Case table[] = {
        {10, 20, 1000, 64, true, 0, 64},
        {70, 100, 1000, 64, true, 64, 128},
        {900, VK_WHOLE_SIZE, 1000, 64, true, 896, 104},
        {990, 100, 1000, 64, true, 960, 40},
        {128, 64, 1000, 64, true, 128, 64},
        {10, 20, 1000, 0, true, 10, 20},
        {1000, 5, 1000, 64, false, 0, 0},
        {5, 0, 1000, 64, false, 0, 0},
        {0, VK_WHOLE_SIZE - 1, 1000, 64, true, 0, 1000},
    };
    for (const Range_Case& c : table) {
        SCOPED_TRACE(testing::Message() << c.offset << "+" << c.size);
        std::optional<Flush_Range> r = flush_range_for_atom(c.offset, c.size, c.resource, c.atom);
        ASSERT_EQ(r.has_value(), c.flushed);
        if (!r) continue;
        EXPECT_EQ(r->offset, c.out_offset);
        EXPECT_EQ(r->size, c.out_size);
    }
}

TEST_F(VmaTest, FlushOnlyNonCoherentMemory) {
    Log_Capture log;
    create();
    Context ctx;
    ctx.vma_allocator = allocator;
    Made coherent = buffer(64, Memory_Usage::Require_Host_Coherent, ALLOCATION_CREATE_MAPPED_BIT);
    // This buffer is in type 1, which is coherent, so the driver's flush must not be called.
    flush_mapped_memory(ctx, coherent.allocation, 0, 64);
    EXPECT_TRUE(device.flushed.empty());

    Allocation_Create_Info ai;
    ai.required_flags = HOST_VISIBLE;
    ai.preferred_flags = 0;
    uint32_t type = 0;
    // Only bit 3 is set, which leaves the host-visible type without coherence as the sole
    // candidate.
    ASSERT_TRUE(vma_find_memory_type_index(allocator, 0b1000, &ai, &type));
    VkDeviceMemory memory;
    VkDeviceSize offset;
    void* mapped;
    ASSERT_TRUE(vma_allocate_from_pool(allocator, type, 64, 256, &memory, &offset, &mapped));
    // Overwrites the outputs of the first call, so memory and offset now describe the
    // suballocation at 256. At offset 0 the test could not tell whether the flush adds the offset.
    ASSERT_TRUE(vma_allocate_from_pool(allocator, type, 64, 256, &memory, &offset, &mapped));
    // Lives on the stack, so it must stay out of made, whose entries are deleted.
    Allocation_Record record;
    record.memory = memory;
    record.offset = offset;
    record.memory_type_index = type;
    flush_mapped_memory(ctx, &record, 64, 64);
    ASSERT_EQ(device.flushed.size(), 1u);
    // The driver expects offsets relative to the memory, so the allocation's 256 is added to the
    // 64 passed in.
    EXPECT_EQ(device.flushed[0].offset, 256u + 64u);
    EXPECT_EQ(device.flushed[0].size, 64u);

    // A null allocation is reported through the log. Comparing the whole list also shows that the
    // flushes before it logged nothing.
    flush_mapped_memory(ctx, nullptr, 0, 64);
    EXPECT_EQ(log.lines, std::vector<std::string>{"ERROR Failed to flush mapped memory: VK_ERROR_INITIALIZATION_FAILED"});
}

}  // namespace
