// The two ways a texture upload reaches the device: through the staging
// ring, or, without a ring, through the ReBAR scratch buffer, whose written
// bytes must be flushed when its memory is not coherent.
#pragma once

#include "ovk.h"
#include "vma.h"

#include <algorithm>

namespace ovk {

inline bool upload_through_scratch(const Context& ctx) {
    return ctx.rebar_upload.buffer != VK_NULL_HANDLE && ctx.rebar_upload.mapped_ptr != nullptr &&
           (ctx.staging_ring.buffer == VK_NULL_HANDLE || ctx.staging_ring.size == 0);
}

// Makes the first `written` bytes of the scratch visible to the device.
inline void upload_scratch_flush(Context& ctx, VkDeviceSize written) {
    const ReBAR_Upload_Scratch& s = ctx.rebar_upload;
    if (s.is_coherent || written == 0) return;
    const VkDeviceSize atom = ctx.physical_device.properties.limits.nonCoherentAtomSize;
    const VkDeviceSize size = atom ? (written + atom - 1) / atom * atom : written;
    flush_mapped_memory(ctx, s.allocation, 0, std::min(size, s.size));
}

}  // namespace ovk
