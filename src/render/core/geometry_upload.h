// Copies the changed ranges of the six persistent geometry arrays into their
// GPU mirrors.
#pragma once

#include "geometry_store.h"
#include "render_device.h"

// Compacts `dirty`, copies each range into `gpu` at the same byte offset and
// empties `dirty`; `name` is the buffer's name in the geometry trace.
// Nothing happens (and `dirty` is kept) when the handle does not resolve to
// a buffer.
template <class T>
void geometry_buffer_upload_dirty(const Render_Device* device, ovk::Buffer_Handle gpu, Geometry_Buffer<T>* buffer,
                                  const char* name);

// The GPU mirrors of a store, in the order the uploads run.
struct Geometry_Store_Gpu {
    ovk::Buffer_Handle fill_vbo, fill_ibo, stroke_vbo, stroke_ibo, text_vbo, text_ibo;
};

// The six uploads of a frame. The mirrors are shared by every frame in
// flight, so before the first copy of a frame that has any, the frames
// still on the GPU are waited for; a frame without changes waits for
// nothing. Returns whether anything was dirty.
bool geometry_store_upload_dirty(const Render_Device* device, const Geometry_Store_Gpu& gpu, Geometry_Store* store);
