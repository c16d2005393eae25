// Uploads of the store's dirty ranges into fake GPU mirrors.
#include "geometry_upload.h"

#include "fake_device.h"

#include <gtest/gtest.h>

namespace {

// Marks parts of the store's buffers dirty, uploads them to six host-visible mirrors on a fake
// device, and reads back the writes, waits and bytes it recorded. The steps share one store and
// one device, so the counts build up: a clean store causes no wait, and each later store upload
// with changes adds one. Ranges are given as first element and count, and become byte offsets and
// sizes through the element size. A range leaves the dirty list once it is written, and stays
// there if its mirror cannot be found.
TEST(GeometryUpload, CopiesCompactedRangesAndWaitsOnlyWhenSomethingChanged) {
    Fake_Device fake;
    Render_Device dev = fake.table();
    Geometry_Store store;
    geometry_store_init(&store, 4);
    Geometry_Store_Gpu gpu;
    ovk::Buffer_Handle* handles[] = {&gpu.fill_vbo, &gpu.fill_ibo, &gpu.stroke_vbo,
                                     &gpu.stroke_ibo, &gpu.text_vbo, &gpu.text_ibo};
    for (ovk::Buffer_Handle* h : handles) {
        dev.create_buffer(dev.app, {0, Render_Storage_Type::Host_Visible, 1 << 20, nullptr, "mirror"}, h);
    }

    EXPECT_FALSE(geometry_store_upload_dirty(&dev, gpu, &store));
    EXPECT_EQ(fake.waits, 0);

    Geometry_Range_Alloc r;
    geometry_buffer_alloc_range(&store.fill_indices, 0, 0, 40, &r);
    for (uint32_t i = 0; i < 40; ++i) store.fill_indices.data[i] = static_cast<uint16_t>(i + 1);
    geometry_buffer_mark_dirty_range(&store.fill_indices, {10, 5});
    geometry_buffer_mark_dirty_range(&store.fill_indices, {0, 10});
    // Elements 30 to 49 are marked but only 40 are in use, so {30, 10} remains: 20 bytes at byte
    // 60. The two ranges above touch at 10 and merge into {0, 15}, though the later one was marked
    // first.
    geometry_buffer_mark_dirty_range(&store.fill_indices, {30, 20});  // cut at used
    EXPECT_TRUE(geometry_store_upload_dirty(&dev, gpu, &store));
    EXPECT_EQ(fake.waits, 1);
    ASSERT_EQ(fake.writes.size(), 2u);
    EXPECT_EQ(fake.writes[0].offset, 0u);
    EXPECT_EQ(fake.writes[0].size, 30u);  // {0, 15} in 2-byte indices
    EXPECT_EQ(fake.writes[1].offset, 60u);
    EXPECT_EQ(fake.writes[1].size, 20u);
    const std::vector<uint8_t>& bytes = fake.buffers.at(gpu.fill_ibo.index).bytes;
    // Element 14 is the last of the merged range and holds 14 + 1 = 15. The check reads its first
    // byte, which is the low one on a little-endian machine.
    EXPECT_EQ(bytes[2 * 14], 15);
    EXPECT_TRUE(store.fill_indices.dirty.empty());

    // A mirror that does not resolve keeps the ranges for the next attempt.
    geometry_buffer_mark_dirty_range(&store.fill_indices, {0, 4});
    geometry_buffer_upload_dirty(&dev, ovk::Buffer_Handle{999, 1}, &store.fill_indices, "pool_fill_ibo");
    EXPECT_EQ(store.fill_indices.dirty.size(), 1u);
    EXPECT_EQ(fake.writes.size(), 2u);

    // Vertices are copied at their 68-byte element offsets.
    geometry_buffer_alloc_range(&store.text_vertices, 0, 0, 3, &r);
    store.text_vertices.data[2].position.x = 42.0f;
    geometry_buffer_mark_dirty_range(&store.text_vertices, {2, 1});
    // The fill range {0, 4} kept above is still dirty and takes part in this upload too, so the
    // checks below look at the last write, not at a fixed position in the list.
    geometry_store_upload_dirty(&dev, gpu, &store);
    EXPECT_EQ(fake.waits, 2);
    // Vertex 2 starts at 2 * 68 = 136.
    EXPECT_EQ(fake.writes.back().offset, 136u);
    EXPECT_EQ(fake.writes.back().size, 68u);
    float x = 0;
    std::memcpy(&x, fake.buffers.at(gpu.text_vbo.index).bytes.data() + 136, sizeof x);
    EXPECT_EQ(x, 42.0f);
    geometry_store_destroy(&store);
}

}  // namespace
