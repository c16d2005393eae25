// The graphics pipelines of the glyph-kit passes (fill, stroke, text) and
// of the image pass, the image quad, and the shared image sampler. Each
// constructor returns true at once when its object exists; a failure to
// make a shader module, a set layout or a pipeline stops the program with a
// "FATAL: ..." message, since the renderer cannot draw without them.
#pragma once

#include <cstdint>

struct VX_App;

// "FATAL: <pipeline> <what>: <error>" on standard error, then the stop of
// a renderer that cannot draw; shared by every pipeline constructor.
[[noreturn]] void draw_pipeline_fatal(const char* pipeline, const char* what, const char* error);

bool init_fill_pipeline_strict(VX_App* app);
bool init_stroke_pipeline_strict(VX_App* app);
// The text pipeline's set 0 is the fonts' bindless layout; once made, the
// fonts allocate text set 0 with the pipeline's own layout.
bool init_text_pipeline_strict(VX_App* app);
// Ensures the image quad first (one buffer missing: both made anew); false
// without a message when a quad buffer cannot be made.
bool init_image_pipeline_strict(VX_App* app);
bool init_image_sampler_strict(VX_App* app);

// Descriptor pools of the passes, "Pool_Fill", "Pool_Text", "Pool_Stroke" and
// "Pool_Image", all update-after-bind with sets that can be freed. False
// (logged) on failure.
bool init_draw_descriptor_pools(VX_App* app);

// The start-up shader sanity check of "-check-reflect-runtime": the
// textures the fill and text shaders declare in set 0 (the fill pair needs
// its curve and band textures). Start-up goes on whatever it finds.
struct Shader_Reflection_Check {
    bool reflected = false;  // every module could be read
    uint32_t fill_set0_textures = 0;
    uint32_t text_set0_textures = 0;
};
Shader_Reflection_Check vx_app_check_reflection();

// Destroys the four pipelines, the quad, the sampler and the pools.
void destroy_draw_pipelines(VX_App* app);

// Image quad: four vertices (x, y, u, v) of the unit square and two
// triangles.
extern const float IMAGE_QUAD_VERTICES[16];
extern const uint16_t IMAGE_QUAD_INDICES[6];
