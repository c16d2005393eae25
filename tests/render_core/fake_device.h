// A device layer stand-in that keeps buffers as byte arrays, so tests can see
// what was created, written, destroyed and waited for.
#pragma once

#include "render_device.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

// A buffer as the fake sees it. The name is copied out of the description, and bytes starts
// zero-filled at desc.size but can grow longer than that through later writes.
struct Fake_Buffer {
    Render_Buffer_Desc desc;
    std::string name;
    std::vector<uint8_t> bytes;
};

struct Fake_Write {
    uint32_t buffer;
    uint64_t offset, size;
};

// State behind the callbacks from table(), which capture nothing and reach it through the app
// pointer. The object must therefore outlive the table and stay at the same address.
struct Fake_Device {
    std::map<uint32_t, Fake_Buffer> buffers;  // by handle index
    uint32_t next_index = 1;
    // With 2, two creations bring it to 1 and then 0; the third fails, and so do later ones, since
    // the callbacks never move it off 0.
    int fail_create_after = -1;  // creations that succeed before one fails; -1 never
    std::vector<Fake_Write> writes;
    std::vector<uint32_t> destroyed;
    int waits = 0;
    int pipeline_layouts = 2;
    bool fail_set_alloc = false;
    int set_allocs = 0;
    std::vector<std::pair<VkDescriptorSet, uint32_t>> set1_writes;  // set, globals buffer index

    Render_Device table() {
        Render_Device d;
        d.app = this;
        d.create_buffer = [](void* app, const Render_Buffer_Desc& desc, ovk::Buffer_Handle* out) {
            auto* f = static_cast<Fake_Device*>(app);
            if (f->fail_create_after == 0) return ovk::Error::Out_Of_Memory;
            if (f->fail_create_after > 0) f->fail_create_after -= 1;
            // Indices only count up, so a destroyed handle never comes to name a newer buffer.
            const uint32_t index = f->next_index++;
            f->buffers[index] = {desc, desc.debug_name, std::vector<uint8_t>(desc.size)};
            *out = {index, 1};
            return ovk::Error::Ok;
        };
        d.destroy_buffer_handle = [](void* app, ovk::Buffer_Handle h) {
            auto* f = static_cast<Fake_Device*>(app);
            f->destroyed.push_back(h.index);
            f->buffers.erase(h.index);
        };
        // Liveness is the index still being in the map; the generation is tested for zero but not
        // compared.
        d.get_buffer = [](void* app, ovk::Buffer_Handle h) {
            return h.gen != 0 && static_cast<Fake_Device*>(app)->buffers.count(h.index) > 0;
        };
        d.buffer_sub_data_handle = [](void* app, ovk::Buffer_Handle h, uint64_t offset, uint64_t size,
                                      const void* bytes) {
            auto* f = static_cast<Fake_Device*>(app);
            Fake_Buffer& b = f->buffers.at(h.index);
            // A write past the end lengthens the array instead of failing: 8 bytes at offset 12 of
            // a 16-byte buffer leave 20, which a test can compare with desc.size.
            if (offset + size > b.bytes.size()) b.bytes.resize(offset + size);
            std::memcpy(b.bytes.data() + offset, bytes, size);
            f->writes.push_back({h.index, offset, size});
        };
        d.pipeline_set_layout_count = [](void* app, ovk::Pipeline_Handle) {
            return static_cast<Fake_Device*>(app)->pipeline_layouts;
        };
        d.allocate_descriptor_set = [](void* app, ovk::Descriptor_Pool_Handle, ovk::Pipeline_Handle, uint32_t layout,
                                       VkDescriptorSet* out) {
            auto* f = static_cast<Fake_Device*>(app);
            if (f->fail_set_alloc || layout != 1) return ovk::Error::Vulkan_Error;
            // Counted first, so the invented handles run 0x1001, 0x1002 and so on: distinct and
            // never null.
            f->set_allocs += 1;
            *out = reinterpret_cast<VkDescriptorSet>(static_cast<uintptr_t>(0x1000 + f->set_allocs));
            return ovk::Error::Ok;
        };
        d.write_set1_globals = [](void* app, VkDescriptorSet set, ovk::Buffer_Handle globals) {
            static_cast<Fake_Device*>(app)->set1_writes.push_back({set, globals.index});
        };
        d.wait_other_frames = [](void* app) { static_cast<Fake_Device*>(app)->waits += 1; };
        return d;
    }
};
