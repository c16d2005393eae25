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

// Descriptor pools of the passes: update-after-bind pools for fill, stroke
// and text (set 0 and the per-slot sets 1), a plain pool for images. False
// (logged) on failure.
bool init_draw_descriptor_pools(VX_App* app);

// Destroys the four pipelines, the quad, the sampler and the pools.
void destroy_draw_pipelines(VX_App* app);

// Image quad: four vertices (x, y, u, v) of the unit square and two
// triangles.
extern const float IMAGE_QUAD_VERTICES[16];
extern const uint16_t IMAGE_QUAD_INDICES[6];
