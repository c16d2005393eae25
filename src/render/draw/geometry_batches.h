// Per-frame instances of the Normal layer: the geometry store's producers
// become one fill, stroke, simple-rectangle or simple-line instance each,
// placed by the widget's current rectangle, plus one indexed indirect
// command per fill and stroke instance. The lists are the application's
// scratch arrays and simple batches, reused from frame to frame.
#pragma once

#include "batch_builder.h"

#include "simple_batch.h"

#include <cstdint>
#include <span>

struct VX_App;
struct VXUI_State;

// The application's projection: the swapchain extent, its ui_scale (1 while
// not positive) and its pan.
Batch_Projection app_batch_projection(const VX_App* app);

// Fills, simple rectangles, simple lines, strokes, in that order. Returns
// the number of stroke instances.
uint32_t pool_build_geometry_batches(VX_App* app, VXUI_State* state);

void pool_build_fill_batch(VX_App* app, const Batch_Projection& p, VXUI_State* state);
// Only while the simple path is ready; otherwise the batch is left alone.
void pool_build_simple_rect_batch(VX_App* app, VXUI_State* state);
// True when drawing `r` would leave every pixel as it was: an opaque
// rectangle with square corners in the clear colour, over pixels that none
// of the rectangles drawn before it in the pass (`drawn`) touches. The
// rectangles open the pass, so such pixels still hold the clear colour.
// Past a few dozen drawn rectangles the question is not asked (false).
bool simple_rect_repaints_clear(const ovk::Simple_Rect_Instance& r, const float clear[4],
                                std::span<const ovk::Simple_Rect_Instance> drawn);
void pool_build_simple_line_batch(VX_App* app, VXUI_State* state);
uint32_t pool_build_stroke_batch(VX_App* app, const Batch_Projection& p, VXUI_State* state);
