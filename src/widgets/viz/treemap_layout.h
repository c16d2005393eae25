// Squarified treemap layout over a pivot tree: the root gets the whole
// widget, and level by level the children of every node are packed into its
// rectangle in strips along the shorter side of the space left, largest
// first, a strip being closed as soon as the next child would make its worst
// aspect ratio worse.
#pragma once

#include "vxui_treemap_record.h"

#include <cstdint>
#include <span>

struct PSP_Context;

inline constexpr uint32_t TREEMAP_AGG_NONE = 0xFFFFFFFFu;

struct Treemap_Child_Entry {
    int64_t node = 0;
    double value = 0;
};

// Zeroed rectangles for `node_count` nodes; node 0 gets (0, 0, width,
// height) when there is at least one node.
Treemap_Layout treemap_layout_create(int64_t node_count, float width, float height);
void treemap_layout_destroy(Treemap_Layout* layout);
// Ignored for a nil layout or a node outside it.
void treemap_layout_set_rect(Treemap_Layout* layout, int64_t node, Treemap_Rect rect);
bool treemap_layout_has_rect(const Treemap_Layout* layout, int64_t node);

// The node's value: its cached aggregate when valid and not null (a
// negative one counts as 0), else its row count.
double treemap_node_value(const PSP_Context* ctx, int64_t node, uint32_t agg_idx);

// Places the children of `node` inside `rect` and recurses; children worth
// less than `min_value` (absolute) are left out and do not count.
void treemap_context_layout_recursive(const PSP_Context* ctx, int64_t node, Treemap_Layout* layout, uint32_t agg_idx,
                                      Treemap_Rect rect, double min_value);
// The squarified placement of one node's children, sorted largest first.
void treemap_layout_children(std::span<const Treemap_Child_Entry> sorted, Treemap_Rect rect, double total,
                             Treemap_Layout* layout);
// One closed strip in the space left (x, y, w, h) with area `strip_area`.
void treemap_layout_row(std::span<const Treemap_Child_Entry> row, Treemap_Rect space, double strip_area,
                        Treemap_Layout* layout);

// The layout of a whole tree for a widget of the given size: a new layout
// replaces `layout`; `min_size_pct` is a fraction of the root's value.
void treemap_layout_tree(const PSP_Context* ctx, uint32_t agg_idx, float width, float height, float min_size_pct,
                         Treemap_Layout* layout);
