// The GPU-facing records keep the byte layouts the shaders read.
#include "instance_records.h"

#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

namespace {

// Compares the byte offset the compiler gives each listed field with the offset it must have, then
// checks the size of every record. The table holds both numbers next to a name, and one loop goes
// through it, so a new field needs just a new row. Instance records are held to fixed numbers,
// while the indirect draw command is held to Vulkan's own struct. Sizes are checked apart from the
// offsets because padding at the end of a record moves no field, yet changes the distance between
// array elements.
TEST(InstanceRecords, SizesAndFieldOffsets) {
    struct Field {
        const char* name;
        size_t offset, expected;
    };
    // The rows m1 at 16 and m3 at 48 pin a matrix of four 16-byte rows, which is why the first
    // field after it sits at 64.
    const Field fields[] = {
        {"Fill_Instance.m1", offsetof(Fill_Instance, m1), 16},
        {"Fill_Instance.m3", offsetof(Fill_Instance, m3), 48},
        {"Fill_Instance.curve_slot", offsetof(Fill_Instance, curve_slot), 64},
        {"Fill_Instance.band_slot", offsetof(Fill_Instance, band_slot), 68},
        {"Fill_Instance.z_depth", offsetof(Fill_Instance, z_depth), 72},
        {"Fill_Instance._pad", offsetof(Fill_Instance, _pad), 76},
        {"Text_Instance.curve_index", offsetof(Text_Instance, curve_index), 64},
        {"Text_Instance.band_index", offsetof(Text_Instance, band_index), 68},
        {"Text_Instance.z_depth", offsetof(Text_Instance, z_depth), 72},
        {"Text_Instance.color", offsetof(Text_Instance, color), 80},
        {"Image_Instance.tint_color", offsetof(Image_Instance, tint_color), 64},
        {"Image_Instance.opacity", offsetof(Image_Instance, opacity), 80},
        {"Image_Instance.texture_index", offsetof(Image_Instance, texture_index), 84},
        {"Image_Instance.z_depth", offsetof(Image_Instance, z_depth), 88},
        {"Image_Instance._pad", offsetof(Image_Instance, _pad), 92},
        {"Simple_Rect_Instance.w", offsetof(Simple_Rect_Instance, w), 8},
        {"Simple_Rect_Instance.color", offsetof(Simple_Rect_Instance, color), 16},
        {"Simple_Rect_Instance.z_depth", offsetof(Simple_Rect_Instance, z_depth), 32},
        {"Simple_Rect_Instance.radius", offsetof(Simple_Rect_Instance, radius), 36},
        {"Simple_Rect_Instance.flags", offsetof(Simple_Rect_Instance, flags), 40},
        {"Simple_Line_Instance.p1", offsetof(Simple_Line_Instance, p1), 8},
        {"Simple_Line_Instance.width", offsetof(Simple_Line_Instance, width), 32},
        {"Simple_Line_Instance.z_depth", offsetof(Simple_Line_Instance, z_depth), 36},
        {"Simple_Line_Instance.flags", offsetof(Simple_Line_Instance, flags), 40},
        {"Command.vertexOffset", offsetof(Draw_Indexed_Indirect_Command, vertexOffset),
         offsetof(VkDrawIndexedIndirectCommand, vertexOffset)},
        {"Command.firstInstance", offsetof(Draw_Indexed_Indirect_Command, firstInstance),
         offsetof(VkDrawIndexedIndirectCommand, firstInstance)},
    };
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run names every field
    // that moved.
    for (const Field& f : fields) EXPECT_EQ(f.offset, f.expected) << f.name;
    // The padding at 76 fills the last 4 bytes, 76 + 4 = 80, a multiple of 16.
    EXPECT_EQ(sizeof(Fill_Instance), 80u);
    // The colour starts at 80, not straight after the depth at 72, and its 16 bytes end the record
    // at 96.
    EXPECT_EQ(sizeof(Text_Instance), 96u);
    EXPECT_EQ(sizeof(Image_Instance), 96u);
    EXPECT_EQ(sizeof(Simple_Rect_Instance), 48u);
    EXPECT_EQ(sizeof(Simple_Line_Instance), 48u);
    EXPECT_EQ(sizeof(Draw_Indexed_Indirect_Command), sizeof(VkDrawIndexedIndirectCommand));
}

}  // namespace
