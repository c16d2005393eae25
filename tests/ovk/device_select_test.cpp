/*
 * Checks the choices made around device creation on hand-filled Vulkan structs, so no instance,
 * driver or window is needed. The functions under test take plain descriptions of devices, queue
 * families, extensions, features, cache bytes or memory types and return a decision, which is
 * compared with a table or a few fixed values. Small helpers build those inputs. Where a Context
 * appears, it only carries the properties or features that a function reads. The tests share
 * nothing but constants and can run in any order.
 */
#include "log_capture.h"
#include "ovk.h"
#include "rebar_memory.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ovk;

namespace {

constexpr auto DISCRETE = VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU;
constexpr auto INTEGRATED = VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU;
constexpr auto CPU = VK_PHYSICAL_DEVICE_TYPE_CPU;
constexpr auto VIRTUAL = VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU;
constexpr auto OTHER = VK_PHYSICAL_DEVICE_TYPE_OTHER;

// The preferred type scores 1000, and the other named types follow in steps of ten. Virtual and
// other devices score 0 under the hardware preferences but 1 under the software one, where
// everything except a CPU is equal.
TEST(DeviceChoice, ScoresByPreference) {
    struct Row {
        GPU_Preference preference;
        int discrete, integrated, cpu, virtual_gpu, other;
    };
    const Row table[] = {
        {GPU_Preference::Discrete, 1000, 100, 10, 0, 0},
        {GPU_Preference::Integrated, 100, 1000, 10, 0, 0},
        {GPU_Preference::Software, 1, 1, 1000, 1, 1},
    };
    for (const Row& r : table) {
        EXPECT_EQ(device_score(r.preference, DISCRETE), r.discrete);
        EXPECT_EQ(device_score(r.preference, INTEGRATED), r.integrated);
        EXPECT_EQ(device_score(r.preference, CPU), r.cpu);
        EXPECT_EQ(device_score(r.preference, VIRTUAL), r.virtual_gpu);
        EXPECT_EQ(device_score(r.preference, OTHER), r.other);
    }
}

// The result is an index into the list, or -1 when no device is suitable. With the integrated
// preference a discrete device scores 100 and an integrated one 1000, so index 1 wins. Equal
// scores keep the earlier device. Because a score of 0 can still win, 0 must not be taken to mean
// that nothing was found.
TEST(DeviceChoice, PicksTheFirstBestSuitableDevice) {
    struct Choice_Case {
        const char* what;
        // Each description pairs a device type with whether the device is suitable. An unsuitable
        // discrete device would score 1000, yet it loses to a suitable CPU with 10.
        std::vector<Device_Description> devices;
        GPU_Preference preference;
        int expected;
    };
    const Choice_Case table[] = {
        {"two discrete: the first", {{DISCRETE, true}, {DISCRETE, true}}, GPU_Preference::Discrete, 0},
        {"only a CPU", {{CPU, true}}, GPU_Preference::Discrete, 0},
        {"software preference picks the CPU", {{DISCRETE, true}, {CPU, true}}, GPU_Preference::Software, 1},
        {"integrated preference", {{DISCRETE, true}, {INTEGRATED, true}}, GPU_Preference::Integrated, 1},
        {"a virtual GPU alone scores 0 and is still chosen", {{VIRTUAL, true}}, GPU_Preference::Integrated, 0},
        {"unsuitable devices are skipped", {{DISCRETE, false}, {CPU, true}}, GPU_Preference::Discrete, 1},
        {"nothing suitable", {{DISCRETE, false}}, GPU_Preference::Discrete, -1},
        {"no devices", {}, GPU_Preference::Discrete, -1},
    };
    for (const Choice_Case& c : table) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(choose_device(c.devices, c.preference), c.expected);
    }
}

VkQueueFamilyProperties family(VkQueueFlags flags) {
    VkQueueFamilyProperties p{};
    p.queueFlags = flags;
    p.queueCount = 1;
    return p;
}

// Graphics takes the first family that offers it, while compute and transfer take the last family
// dedicated to them. In the five-family row compute could be 2 or 4 and becomes 4, and transfer
// could be 1 or 3 and becomes 3. Without a dedicated family both fall back to the graphics family,
// as transfer does in the third row.
TEST(DeviceChoice, QueueFamilies) {
    constexpr VkQueueFlags G = VK_QUEUE_GRAPHICS_BIT, C = VK_QUEUE_COMPUTE_BIT, T = VK_QUEUE_TRANSFER_BIT;
    struct Family_Case {
        const char* what;
        std::vector<VkQueueFamilyProperties> families;
        // Present support by family index. The first family marked true is taken, which is 3 in
        // the second row, even though graphics is in family 0.
        std::vector<bool> present;
        uint32_t graphics, compute, transfer, present_family;
    };
    const uint32_t NONE = NO_QUEUE_FAMILY;
    const Family_Case table[] = {
        {"one family for everything", {family(G | C | T)}, {true}, 0, 0, 0, 0},
        {"later of two transfer-only and two compute-only families",
         {family(G | C | T), family(T), family(C | T), family(T), family(C)},
         {false, false, false, true, true},
         0, 4, 3, 3},
        {"first graphics family; no present support", {family(C), family(G), family(G | C)}, {}, 1, 0, 1, NONE},
        {"no families", {}, {}, NONE, NONE, NONE, NONE},
    };
    for (const Family_Case& c : table) {
        SCOPED_TRACE(c.what);
        // A vector of bool packs its elements into bits and has no bool array to point at, so the
        // flags are copied into a real one. The extra element keeps the allocation from being
        // empty. The length passed on is still the original one.
        std::unique_ptr<bool[]> present(new bool[c.present.size() + 1]);
        for (size_t i = 0; i < c.present.size(); ++i) present[i] = c.present[i];
        // In the third row the present list is empty while there are three families. Entries that
        // are not there count as no support, so the present family stays NONE.
        Queue_Family_Indices q = choose_queue_families(c.families, {present.get(), c.present.size()});
        EXPECT_EQ(q.graphics, c.graphics);
        EXPECT_EQ(q.compute, c.compute);
        EXPECT_EQ(q.transfer, c.transfer);
        EXPECT_EQ(q.present, c.present_family);
    }
}

// The list opens with an extension nobody requires, which must neither help nor hurt.
TEST(DeviceChoice, RequiredExtensionsAllPresent) {
    std::vector<VkExtensionProperties> available;
    for (const char* name : {"VK_EXT_other", VK_KHR_SWAPCHAIN_EXTENSION_NAME, VK_KHR_MAINTENANCE1_EXTENSION_NAME,
                             VK_KHR_MAINTENANCE2_EXTENSION_NAME, VK_KHR_MAINTENANCE3_EXTENSION_NAME,
                             VK_KHR_SYNCHRONIZATION_2_EXTENSION_NAME, VK_KHR_DYNAMIC_RENDERING_EXTENSION_NAME,
                             VK_KHR_SHADER_NON_SEMANTIC_INFO_EXTENSION_NAME}) {
        VkExtensionProperties e{};
        // The struct is zeroed and the copy stops one byte short of the array, so the name always
        // ends in a null.
        std::strncpy(e.extensionName, name, sizeof e.extensionName - 1);
        available.push_back(e);
    }
    EXPECT_TRUE(has_required_device_extensions(available));
    // Relies on the non-semantic info extension being last in the list above. A new name has to go
    // in before it.
    available.pop_back();  // without the non-semantic info extension
    EXPECT_FALSE(has_required_device_extensions(available));
}

// The smallest set of features that missing_descriptor_indexing_feature accepts. Tests switch
// single fields off from here, or pass it on as what a device supports.
VkPhysicalDeviceVulkan12Features all_indexing_features() {
    VkPhysicalDeviceVulkan12Features f{};
    f.descriptorBindingSampledImageUpdateAfterBind = VK_TRUE;
    f.descriptorBindingStorageBufferUpdateAfterBind = VK_TRUE;
    f.descriptorBindingUniformBufferUpdateAfterBind = VK_TRUE;
    f.descriptorBindingPartiallyBound = VK_TRUE;
    f.runtimeDescriptorArray = VK_TRUE;
    f.descriptorBindingVariableDescriptorCount = VK_TRUE;
    f.shaderSampledImageArrayNonUniformIndexing = VK_TRUE;
    return f;
}

// Only one name is returned, even when several features are missing. The variable count is
// switched off first, but once the storage buffer feature is off as well, that one is reported,
// because it is checked earlier.
TEST(DeviceChoice, MissingIndexingFeatureIsNamedInOrder) {
    VkPhysicalDeviceVulkan12Features f = all_indexing_features();
    EXPECT_EQ(missing_descriptor_indexing_feature(f), nullptr);
    f.descriptorBindingVariableDescriptorCount = VK_FALSE;
    EXPECT_STREQ(missing_descriptor_indexing_feature(f), "descriptorBindingVariableDescriptorCount");
    f.descriptorBindingStorageBufferUpdateAfterBind = VK_FALSE;
    EXPECT_STREQ(missing_descriptor_indexing_feature(f), "descriptorBindingStorageBufferUpdateAfterBind");
}

// Each failing row lacks one requirement only, so the expected text does not depend on the order
// of the checks. Compute support does not replace fragment support, and the vote operations do not
// replace ballot.
TEST(DeviceChoice, FragmentSubgroupBallotIsRequired) {
    struct Case {
        VkShaderStageFlags stages;
        VkSubgroupFeatureFlags operations;
        const char* missing;
    };
    const VkSubgroupFeatureFlags basic_ballot = VK_SUBGROUP_FEATURE_BASIC_BIT | VK_SUBGROUP_FEATURE_BALLOT_BIT;
    const Case cases[] = {
        {VK_SHADER_STAGE_FRAGMENT_BIT | VK_SHADER_STAGE_COMPUTE_BIT, basic_ballot, nullptr},
        {VK_SHADER_STAGE_COMPUTE_BIT, basic_ballot, "subgroup operations in fragment shaders"},
        {VK_SHADER_STAGE_FRAGMENT_BIT, VK_SUBGROUP_FEATURE_BALLOT_BIT, "basic subgroup operations"},
        {VK_SHADER_STAGE_FRAGMENT_BIT, VK_SUBGROUP_FEATURE_BASIC_BIT | VK_SUBGROUP_FEATURE_VOTE_BIT, "subgroup ballot"},
    };
    for (const Case& c : cases) {
        VkPhysicalDeviceVulkan11Properties p{};
        p.subgroupSupportedStages = c.stages;
        p.subgroupSupportedOperations = c.operations;
        const char* missing = missing_fragment_subgroup_support(p);
        if (c.missing == nullptr) EXPECT_EQ(missing, nullptr);
        else EXPECT_STREQ(missing, c.missing);
    }
}

// The 1.0 features are passed through as the device reports them. The required newer ones are
// switched on whatever supported_12 says, for instance timelineSemaphore, which is left at zero
// there. separateDepthStencilLayouts is optional and follows the device.
TEST(DeviceChoice, EnabledFeaturesAndTheDepthLayout) {
    VkPhysicalDeviceFeatures supported_10{};
    supported_10.multiDrawIndirect = VK_TRUE;
    supported_10.samplerAnisotropy = VK_TRUE;
    VkPhysicalDeviceVulkan12Features supported_12 = all_indexing_features();

    Enabled_Features e = features_to_enable(supported_10, supported_12);
    // The struct consists of VkBool32 fields only, so it has no padding that could make a byte
    // comparison fail.
    EXPECT_EQ(std::memcmp(&e.features_10, &supported_10, sizeof supported_10), 0);
    EXPECT_TRUE(e.features_11.shaderDrawParameters);
    EXPECT_TRUE(e.features_12.descriptorIndexing && e.features_12.timelineSemaphore &&
                e.features_12.bufferDeviceAddress && e.features_12.scalarBlockLayout &&
                e.features_12.descriptorBindingUpdateUnusedWhilePending);
    EXPECT_TRUE(e.features_13.synchronization2 && e.features_13.dynamicRendering &&
                e.features_13.shaderDemoteToHelperInvocation);
    // Vulkan recognises a struct in a pNext chain by this field, so it must be filled in along
    // with the features.
    EXPECT_EQ(e.features_12.sType, VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES);

    // The depth-only layout is used only when its feature is on.
    Context ctx;
    ctx.features_12 = e.features_12;
    EXPECT_FALSE(e.features_12.separateDepthStencilLayouts);
    EXPECT_EQ(depth_attachment_layout(ctx), VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
    // The same call with the feature now reported: it is passed on and the depth layout changes
    // with it.
    supported_12.separateDepthStencilLayouts = VK_TRUE;
    ctx.features_12 = features_to_enable(supported_10, supported_12).features_12;
    EXPECT_TRUE(ctx.features_12.separateDepthStencilLayouts);
    EXPECT_EQ(depth_attachment_layout(ctx), VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL);
}

// Builds cache data with the header fields in the order Vulkan defines: four 32-bit words in bytes
// 0 to 15, then the UUID in bytes 16 to 31. The rest is filler. Parts that do not fit are left
// out, so a total of 31 has the words but no UUID.
std::vector<uint8_t> cache_blob(uint32_t header_size, uint32_t version, uint32_t vendor, uint32_t device,
                                const uint8_t* uuid, size_t total) {
    std::vector<uint8_t> blob(total, 0xAB);
    uint32_t words[4] = {header_size, version, vendor, device};
    if (total >= 16) std::memcpy(blob.data(), words, 16);
    if (total >= 32) std::memcpy(blob.data() + 16, uuid, VK_UUID_SIZE);
    return blob;
}

TEST(PipelineCache, HeaderMustBelongToThisDevice) {
    VkPhysicalDeviceProperties props{};
    props.vendorID = 0x10005;
    props.deviceID = 0;
    // The bytes run 0, 7, 14 and so on up to 105. No two are equal, so a UUID read from the wrong
    // offset would not match.
    for (uint32_t i = 0; i < VK_UUID_SIZE; ++i) props.pipelineCacheUUID[i] = static_cast<uint8_t>(i * 7);
    uint8_t other_uuid[VK_UUID_SIZE] = {};
    const uint32_t ONE = VK_PIPELINE_CACHE_HEADER_VERSION_ONE;
    const uint8_t* uuid = props.pipelineCacheUUID;

    struct Blob_Case {
        const char* what;
        std::vector<uint8_t> blob;
        bool accepted;
    };
    // Rows differ from the accepted one in a single argument, so each rejection points at one
    // check. Exactly 32 bytes is enough and 31 is not. A header size of 200 is refused because
    // only 100 bytes are there, and the empty row has no bytes to read at all.
    const Blob_Case table[] = {
        {"matching header with data", cache_blob(32, ONE, 0x10005, 0, uuid, 100), true},
        {"header alone", cache_blob(32, ONE, 0x10005, 0, uuid, 32), true},
        {"shorter than a header", cache_blob(32, ONE, 0x10005, 0, uuid, 31), false},
        {"header size below 32", cache_blob(16, ONE, 0x10005, 0, uuid, 100), false},
        {"header size past the data", cache_blob(200, ONE, 0x10005, 0, uuid, 100), false},
        {"unknown header version", cache_blob(32, 2, 0x10005, 0, uuid, 100), false},
        {"other vendor", cache_blob(32, ONE, 0x10DE, 0, uuid, 100), false},
        {"other device", cache_blob(32, ONE, 0x10005, 1, uuid, 100), false},
        {"other driver build", cache_blob(32, ONE, 0x10005, 0, other_uuid, 100), false},
        {"empty", {}, false},
    };
    for (const Blob_Case& c : table) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pipeline_cache_header_matches(c.blob, props), c.accepted);
    }

    Context ctx;
    ctx.physical_device.properties.vendorID = 0x1AB;
    ctx.physical_device.properties.deviceID = 0x2C;
    // The IDs are written as upper-case hex padded to four digits, so 0x1AB becomes 01AB and 0x2C
    // becomes 002C.
    EXPECT_EQ(pipeline_cache_path(ctx), "pipeline_cache_01AB_002C.bin");
    ctx.physical_device.properties.vendorID = 0x10005;
    // Four digits is a minimum: a larger vendor ID keeps all five and is not cut short.
    EXPECT_EQ(pipeline_cache_path(ctx), "pipeline_cache_10005_002C.bin");
}

TEST(ReBAR, FirstDeviceLocalHostVisibleTypeOnALargeHeap) {
    constexpr VkDeviceSize MIB = 1024 * 1024;
    // Builds memory properties from pairs of type flags and heap index, followed by the heap
    // sizes. The heap flags stay 0, so detection has to go by the flags of the memory type.
    auto props = [](std::initializer_list<std::pair<VkMemoryPropertyFlags, uint32_t>> types,
                    std::initializer_list<VkDeviceSize> heaps) {
        VkPhysicalDeviceMemoryProperties p{};
        for (auto [flags, heap] : types) p.memoryTypes[p.memoryTypeCount++] = {flags, heap};
        for (VkDeviceSize size : heaps) p.memoryHeaps[p.memoryHeapCount++] = {size, 0};
        return p;
    };
    constexpr VkMemoryPropertyFlags DL = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    constexpr VkMemoryPropertyFlags HV = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
    constexpr VkMemoryPropertyFlags HC = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    constexpr VkMemoryPropertyFlags CACHED = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;

    Log_Capture log;
    // Type 0 sits on the large heap but the host cannot see it, so type 1 is chosen. Its heap of
    // exactly 256 MiB is just large enough. The type is not host-cached, which is reported as
    // write-combined.
    ReBAR_Info exact = rebar_detect(props({{DL, 0}, {DL | HV | HC, 1}}, {8192 * MIB, 256 * MIB}));
    EXPECT_TRUE(exact.available);
    EXPECT_EQ(exact.memory_type_index, 1u);
    EXPECT_EQ(exact.heap_index, 1u);
    EXPECT_EQ(exact.heap_size, 256 * MIB);
    EXPECT_TRUE(exact.write_combined);
    EXPECT_TRUE(exact.coherent);
    EXPECT_EQ(log.lines, std::vector<std::string>{
                             "INFO ReBAR detected: memory type 1, heap 1, size 256 MB, write_combined=true, "
                             "coherent=true"});

    // The comparisons cover the whole list of lines, so the message of the first detection has to
    // go before the second.
    log.clear();
    // One byte below 256 MiB is already too small, however large the other heap is.
    ReBAR_Info small = rebar_detect(props({{DL, 0}, {DL | HV | HC, 1}}, {8192 * MIB, 256 * MIB - 1}));
    EXPECT_FALSE(small.available);
    EXPECT_EQ(log.lines, std::vector<std::string>{"INFO ReBAR not detected - using staging buffer path"});

    // Type 0 is skipped because it is not device-local. Type 1 is the first match and is kept,
    // although type 2 is coherent as well. Being cached and not coherent, it turns both flags
    // false.
    ReBAR_Info cached = rebar_detect(props({{HV | HC, 0}, {DL | HV | CACHED, 0}, {DL | HV | HC, 0}}, {1024 * MIB}));
    EXPECT_EQ(cached.memory_type_index, 1u);
    EXPECT_FALSE(cached.write_combined);
    EXPECT_FALSE(cached.coherent);
}

}  // namespace
