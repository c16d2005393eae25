// The process-wide chart renderer: the GPU objects a renderer that turns a
// chart's data into its render buffer on the GPU would keep for all charts.
// Nothing creates it yet; the development program's shut-down frees what it
// holds, so such a renderer only has to fill the record and set `created`.
#pragma once

#include "ovk_handle.h"

#include <cstdint>
#include <vector>

namespace ovk {
struct Context;
}

inline constexpr int CHART_GPU_BUFFER_COUNT = 6;
inline constexpr int CHART_GPU_PIPELINE_COUNT = 4;

struct Chart_GPU_Renderer {
    bool created = false;
    ovk::Buffer_Handle buffers[CHART_GPU_BUFFER_COUNT];
    ovk::Pipeline_Handle pipelines[CHART_GPU_PIPELINE_COUNT];
    // Per-frame instance data of the four primitive kinds of a render
    // buffer: lines, points, rectangles and labels.
    std::vector<uint8_t> line_instances, point_instances, rect_instances, label_instances;
};

// The one renderer of the process.
Chart_GPU_Renderer* chart_gpu_renderer();

// When the renderer was created: destroys its six buffers and four
// pipelines on `ctx`, then frees its four arrays, and leaves the record as
// new. Does nothing otherwise, so it is safe at every shut-down and twice.
void chart_gpu_destroy(ovk::Context& ctx);
