// The generational handles the device layer hands out: a slot index and a
// generation. Kept free of Vulkan so that the records of the widget tree can
// hold a texture handle without depending on the device layer itself.
#pragma once

#include <cstdint>

namespace ovk {

// One distinct handle type per tag, so a texture handle cannot be passed
// where a buffer handle is expected. All-zero is the null handle.
template <typename Tag>
struct Handle {
    uint32_t index = 0;
    uint32_t gen = 0;

    bool operator==(const Handle&) const = default;
};

struct Buffer_Tag;
struct Texture_Tag;
struct Shader_Module_Tag;
struct Sampler_Tag;
struct Pipeline_Tag;
struct Compute_Pipeline_Tag;
struct Descriptor_Pool_Tag;
struct Descriptor_Set_Tag;
// Pools whose objects are never handed to callers still need a handle type
// for their lookups and for the teardown sweep.
struct Untagged_Tag;

using Buffer_Handle = Handle<Buffer_Tag>;
using Texture_Handle = Handle<Texture_Tag>;
using Shader_Module_Handle = Handle<Shader_Module_Tag>;
using Sampler_Handle = Handle<Sampler_Tag>;
using Pipeline_Handle = Handle<Pipeline_Tag>;
using Compute_Pipeline_Handle = Handle<Compute_Pipeline_Tag>;
using Descriptor_Pool_Handle = Handle<Descriptor_Pool_Tag>;
using Descriptor_Set_Handle = Handle<Descriptor_Set_Tag>;

}  // namespace ovk
