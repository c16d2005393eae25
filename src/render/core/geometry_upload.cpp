/*
 * Pushes the changed ranges of the store's six CPU arrays into their GPU buffers. The store-level
 * function looks at all six dirty lists, waits once for the other frames, then hands each array
 * and its buffer to the template, which copies range by range and empties the list. The wait must
 * come before the first copy, since those frames may still be reading the same buffers.
 */
#include "geometry_upload.h"

#include "trace_batch_events.h"

template <class T>
void geometry_buffer_upload_dirty(const Render_Device* device, ovk::Buffer_Handle gpu, Geometry_Buffer<T>* buffer,
                                  const char* name) {
    if (!buffer || buffer->dirty.empty()) return;
    // Returning here leaves the ranges in `dirty`, so a later call can still copy them once the
    // handle resolves.
    if (!device || !device->get_buffer || !device->get_buffer(device->app, gpu)) return;
    for (const Geometry_Range& r : geometry_buffer_upload_ranges(buffer)) {
        // Ranges count elements while the device takes bytes: for uint16_t indices, offset 10 and
        // count 6 copy 12 bytes to byte 20.
        device->buffer_sub_data_handle(device->app, gpu, uint64_t(r.offset) * sizeof(T), uint64_t(r.count) * sizeof(T),
                                       buffer->data.data() + r.offset);
        if (trace_geometry_active())
            trace_geometry_buffer_upload(name ? name : "", r.offset, r.count, uint64_t(r.count) * sizeof(T));
    }
    buffer->dirty.clear();
}

// The template body is visible only in this source file, so each element type used elsewhere needs
// its instantiation here to link.
template void geometry_buffer_upload_dirty<Slug_Vertex4U>(const Render_Device*, ovk::Buffer_Handle,
                                                          Geometry_Buffer<Slug_Vertex4U>*, const char*);
template void geometry_buffer_upload_dirty<uint16_t>(const Render_Device*, ovk::Buffer_Handle,
                                                     Geometry_Buffer<uint16_t>*, const char*);

bool geometry_store_upload_dirty(const Render_Device* device, const Geometry_Store_Gpu& gpu, Geometry_Store* store) {
    const bool any = !store->fill_vertices.dirty.empty() || !store->fill_indices.dirty.empty() ||
                     !store->stroke_vertices.dirty.empty() || !store->stroke_indices.dirty.empty() ||
                     !store->text_vertices.dirty.empty() || !store->text_indices.dirty.empty();
    if (!any) return false;
    if (device->wait_other_frames) device->wait_other_frames(device->app);
    geometry_buffer_upload_dirty(device, gpu.fill_vbo, &store->fill_vertices, "fill_vertices");
    geometry_buffer_upload_dirty(device, gpu.fill_ibo, &store->fill_indices, "fill_indices");
    geometry_buffer_upload_dirty(device, gpu.stroke_vbo, &store->stroke_vertices, "stroke_vertices");
    geometry_buffer_upload_dirty(device, gpu.stroke_ibo, &store->stroke_indices, "stroke_indices");
    geometry_buffer_upload_dirty(device, gpu.text_vbo, &store->text_vertices, "text_vertices");
    geometry_buffer_upload_dirty(device, gpu.text_ibo, &store->text_indices, "text_indices");
    return true;
}
