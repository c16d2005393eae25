// Text runs as kit meshes: counting per font of a run's fallback set, the
// build setup shared by the writers, and caret positions. A run's fonts are
// the fallback set from the application's font texture map; without an
// application (or before it has a map) the font alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "font_registry.h"

struct VX_App_View;

// An optional clip of a run, in the run's own coordinates: y down, the
// baseline at 0 (top < bottom).
struct Text_Clip {
    float left, right, top, bottom;
    bool present;
};

struct Text_Geometry_Counts {
    int32_t font_count;
    Font_Asset fonts[16];
    uint32_t verts[16];
    uint32_t indices[16];
};

struct Text_Build_Setup {
    int32_t font_count;
    Slug_Font_Desc descs[16];
    Font_Asset assets[16];
    Slug_FontMap* font_map;  // always nil here; see text_build_setup_point_map
    Slug_FontMap font_map_storage;
    uint32_t font_type_storage[1];
    uint8_t font_index_storage[16];
    Slug_Layout_Data layout;
    std::string text;  // NUL-terminated copy of the run
    int32_t text_byte_count;
    bool ok;
};

bool slug_count_text(std::string_view text, Font_Asset font, const VX_App_View* app, const Text_Clip& clip,
                     Text_Geometry_Counts* counts, float size, float tracking);

Text_Build_Setup text_build_setup(std::string_view text, Font_Asset font, uint32_t color, const VX_App_View* app,
                                  float size, float tracking, const Text_Clip& clip);
// Points the setup's map at its own storage when it has two or more fonts.
void text_build_setup_point_map(Text_Build_Setup* setup);

// Linear colour output of the renderer (set by each render-tree pass).
void text_set_linear_color_output(bool on);
bool text_linear_color_output();

struct Caret_Positions {
    std::vector<float> positions;  // n + 1 values for n bytes
    float total_width;
};
Caret_Positions slug_collect_caret_positions_for_font(std::string_view text, VXUI_Font_Type type,
                                                      const VX_App_View* app, float size);

// Where one font's part of a run goes: caller-owned arrays (the renderer's
// geometry slot ranges) and the index base of their first vertex.
struct Text_Run_Target {
    Slug_Vertex4U* verts;
    uint32_t vert_capacity;
    uint16_t* indices;
    uint32_t index_capacity;
    uint32_t base;  // rebases the run's 16-bit indices
};

// Builds a run set up by text_build_setup into the targets of its fonts,
// moved to (x, y) with indices rebased. A font whose part does not fit its
// target, or would need indices past 65535, makes the whole run write
// nothing (logged). Returns the run's advance width; the written counts
// per font go to written_verts / written_indices (0 when nothing).
float text_write_run(Text_Build_Setup* setup, const Text_Run_Target* targets, float x, float y,
                     int32_t written_verts[16], int32_t written_indices[16]);
