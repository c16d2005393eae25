// The layout trace: see the header.
#include "markdown_layout_trace.h"

#include "md_layout.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

Markdown_Layout_Trace& markdown_layout_trace() {
    static Markdown_Layout_Trace trace;
    return trace;
}

void layout_trace_block_lines(MD_Layout_Context* context, const MD_Block* block, float indent, float max_width) {
    const Markdown_Layout_Trace& trace = markdown_layout_trace();
    if (!trace.on || context == nullptr || block == nullptr) return;
    if (block->wrap_line_starts.empty() || block->wrap_line_ends.empty()) return;
    // The start and end arrays are read in parallel, so the shorter one bounds the loop; a missing
    // width is printed as 0.
    const size_t lines = std::min(block->wrap_line_starts.size(), block->wrap_line_ends.size());
    const int64_t text_size = static_cast<int64_t>(block->text.size());
    for (size_t i = 0; i < lines; ++i) {
        // Counted before the filter, so a line keeps its number whether or not the others are
        // printed. With trace.line at 7, six lines are counted and skipped and the seventh is
        // printed; with -1 or 0 nothing is skipped.
        context->trace_counter += 1;
        if (trace.line >= 1 && static_cast<uint64_t>(trace.line) != context->trace_counter) continue;
        const int64_t start = block->wrap_line_starts[i];
        const int64_t end = std::max(start, block->wrap_line_ends[i]);
        const float width = i < block->wrap_line_widths.size() ? block->wrap_line_widths[i] : 0.0f;
        // Offsets come from the line breaker; one outside the text must not
        // make the line read past it.
        const int64_t a = std::clamp<int64_t>(start, 0, text_size);
        // Only the excerpt is clamped; the offsets are printed as the breaker gave them, with the
        // end raised to at least the start. For a 10-byte text with start 8 and end 14, two bytes
        // are shown beside "start=8 end=14".
        const int64_t b = std::clamp<int64_t>(end, a, text_size);
        std::printf("%06" PRIu64 " | pass=%d | %s | block=%" PRId64 " | line=%zu/%" PRId64 " | indent=%.2f | max=%.2f | "
                    "width=%.2f | start=%" PRId64 " end=%" PRId64 " | %.*s\n",
                    context->trace_counter, context->pass, md_block_kind_name(block->kind), block->flat_index, i + 1,
                    block->computed_lines, static_cast<double>(indent), static_cast<double>(max_width), static_cast<double>(width),
                    start, end, static_cast<int>(b - a), block->text.data() + a);
    }
}

void markdown_layout_trace_install() {
    // The switch is read at this call, so it has to be set before; turning it on later needs
    // another call.
    md_layout_set_block_hook(markdown_layout_trace().on ? layout_trace_block_lines : nullptr);
}
