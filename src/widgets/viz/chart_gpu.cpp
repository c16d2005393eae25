// The process-wide chart renderer: see the header.
#include "chart_gpu.h"

#include "buffer.h"
#include "pipeline.h"

Chart_GPU_Renderer* chart_gpu_renderer() {
    static Chart_GPU_Renderer renderer;
    return &renderer;
}

void chart_gpu_destroy(ovk::Context& ctx) {
    Chart_GPU_Renderer* r = chart_gpu_renderer();
    if (!r->created) return;
    for (ovk::Buffer_Handle& b : r->buffers) {
        ovk::destroy_buffer_handle(ctx, b);
        b = {};
    }
    for (ovk::Pipeline_Handle& p : r->pipelines) {
        ovk::destroy_pipeline(ctx, p);
        p = {};
    }
    // Swapped out rather than cleared, so their memory goes back too.
    std::vector<uint8_t>().swap(r->line_instances);
    std::vector<uint8_t>().swap(r->point_instances);
    std::vector<uint8_t>().swap(r->rect_instances);
    std::vector<uint8_t>().swap(r->label_instances);
    r->created = false;
}
