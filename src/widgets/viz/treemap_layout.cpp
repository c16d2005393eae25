// Squarified treemap layout: see the header.
#include "treemap_layout.h"

#include "psp_context.h"

#include <algorithm>
#include <cfloat>
#include <vector>

// Turns a pivot tree and a widget size into one rectangle per node, kept in a vector indexed by
// node beside a bitmap that tells which entries were placed. treemap_layout_tree replaces the old
// layout, gives node 0 the whole area and starts the recursion. At each node the recursion
// collects and sorts the children, has them packed in strips into the node's rectangle, then
// descends into those that were placed. A parent has to be placed before its children, because its
// rectangle is read back from the layout as their space.
Treemap_Layout treemap_layout_create(int64_t node_count, float width, float height) {
    Treemap_Layout l;
    if (node_count <= 0) return l;
    l.rects.assign(size_t(node_count), Treemap_Rect{});
    // One bit per node, rounded up to whole words: 64 nodes take (64 + 63) / 64 = 1 word, 65 take
    // 2.
    l.valid_bits.assign((size_t(node_count) + 63) / 64, 0);
    l.rects[0] = {0, 0, width, height};
    l.valid_bits[0] = 1;
    l.rect_count = 1;
    return l;
}

void treemap_layout_destroy(Treemap_Layout* layout) {
    if (layout) *layout = Treemap_Layout{};
}

void treemap_layout_set_rect(Treemap_Layout* layout, int64_t node, Treemap_Rect rect) {
    if (!layout || node < 0 || node >= int64_t(layout->rects.size())) return;
    layout->rects[size_t(node)] = rect;
    uint64_t& word = layout->valid_bits[size_t(node) / 64];
    const uint64_t bit = uint64_t(1) << (node % 64);
    // Placing a node again replaces its rectangle but must not count twice, so rect_count stays
    // the number of distinct nodes placed.
    if (!(word & bit)) {
        word |= bit;
        layout->rect_count++;
    }
}

bool treemap_layout_has_rect(const Treemap_Layout* layout, int64_t node) {
    if (!layout || node < 0 || node >= int64_t(layout->rects.size())) return false;
    return (layout->valid_bits[size_t(node) / 64] >> (node % 64)) & 1;
}

double treemap_node_value(const PSP_Context* ctx, int64_t node, uint32_t agg_idx) {
    if (!ctx || node < 0 || node >= ctx->tree.node_len) return 0;
    const Pivot_Aggregate_Cache& c = ctx->cache;
    if (agg_idx != TREEMAP_AGG_NONE && node < int64_t(c.node_count) && agg_idx < c.agg_count) {
        // Values lie aggregate by aggregate, node_count entries each: with 10 nodes, node 3 of
        // aggregate 2 is at 3 + 2 * 10 = 23.
        const uint64_t p = uint64_t(node) + uint64_t(agg_idx) * c.node_count;
        if (p < c.valid.num_bits && p < c.values.size() && expansion_bitmap_get(&c.valid, uint32_t(p)) &&
            !c.values[size_t(p)].is_null) {
            const double v = c.values[size_t(p)].value;
            return v < 0 ? 0 : v;
        }
    }
    // Reached when the cache has no usable entry for the node; a cached negative value has already
    // answered 0 and does not fall back to the row count.
    if (size_t(node) >= ctx->tree.row_end.size() || size_t(node) >= ctx->tree.row_begin.size()) return 0;
    const int64_t rows = ctx->tree.row_end[size_t(node)] - ctx->tree.row_begin[size_t(node)];
    return rows > 0 ? double(rows) : 0;
}

void treemap_layout_row(std::span<const Treemap_Child_Entry> row, Treemap_Rect space, double strip_area,
                        Treemap_Layout* layout) {
    double vsum = 0;
    for (const Treemap_Child_Entry& e : row) vsum += e.value;
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // sums.
    if (!(vsum > 0)) return;
    const float shorter = std::min(space.w, space.h);
    if (!(shorter > 0)) return;
    // The thickness is the area over the side the strip runs along: area 12 along a side of 4
    // gives 3.
    const float t = float(strip_area / double(shorter));
    if (!(t > 0)) return;
    const int64_t n = int64_t(layout ? layout->rects.size() : 0);
    if (space.w >= space.h) {
        // A column of width t at the left of the space.
        float cursor = space.y;
        for (const Treemap_Child_Entry& e : row) {
            if (!(e.value > 0)) continue;
            // Lengths are shares of the strip's own sum, so together they fill the side: values 3
            // and 1 over a height of 20 get 15 and 5.
            const float len = std::max(0.0f, float(e.value / vsum * double(space.h)));
            if (e.node >= 0 && e.node < n) treemap_layout_set_rect(layout, e.node, {space.x, cursor, t, len});
            cursor += len;
        }
    } else {
        // A row of height t at the top of the space.
        float cursor = space.x;
        for (const Treemap_Child_Entry& e : row) {
            if (!(e.value > 0)) continue;
            const float len = std::max(0.0f, float(e.value / vsum * double(space.w)));
            if (e.node >= 0 && e.node < n) treemap_layout_set_rect(layout, e.node, {cursor, space.y, len, t});
            cursor += len;
        }
    }
}

namespace {

// The worst aspect ratio of a strip of area `sum` whose largest and smallest
// members have areas amax and amin, along a side of length `shorter`.
double worst_ratio(double shorter, double sum, double amax, double amin) {
    if (shorter == 0 || amax == 0 || amin == 0 || sum == 0) return DBL_MAX;
    const double s2 = shorter * shorter;
    // A member of area a is sum / shorter thick and a * shorter / sum long, and the larger of the
    // two quotients is the worse shape. With shorter 4, sum 8 and two members of area 4, both
    // quotients are 1: two squares of 2 by 2.
    return std::max(s2 * amax / (sum * sum), (sum * sum) / (s2 * amin));
}

}  // namespace

void treemap_layout_children(std::span<const Treemap_Child_Entry> sorted, Treemap_Rect rect, double total,
                             Treemap_Layout* layout) {
    Treemap_Rect space = rect;
    // Area per unit of value, fixed for all strips of this node; `total` must be the positive sum
    // of the entries for them to fill the rectangle exactly.
    const double scale = double(space.w * space.h) / total;
    std::vector<Treemap_Child_Entry> row;
    double row_sum = 0;
    for (const Treemap_Child_Entry& e : sorted) {
        if (!(e.value > 0)) continue;
        const float shorter = std::min(space.w, space.h);
        if (!(shorter > 0)) break;
        const double a = scale * e.value;
        if (!(a > 0)) continue;
        if (row.empty()) {
            row.push_back(e);
            row_sum = e.value;
            continue;
        }
        const double s = scale * row_sum;
        // The front and back are the largest and smallest members only because the entries come
        // sorted in descending order.
        const double amax = scale * row.front().value;
        const double amin = scale * row.back().value;
        const double cur = worst_ratio(shorter, s, amax, amin);
        const double s2 = double(shorter) * double(shorter);
        const double t_sum = s + a;
        // The worst ratio with `e` added, `e` being the new smallest. In a 6 by 4 space at scale 1
        // with values 6, 6 and 4, the second 6 improves 2.67 to 1.5 and joins, while the 4 would
        // raise it to 4 and closes the strip.
        const double next = std::max(s2 * amax / (t_sum * t_sum), (t_sum * t_sum) / (s2 * a));
        if (cur >= next) {
            row.push_back(e);
            row_sum += e.value;
            continue;
        }
        treemap_layout_row(row, space, s, layout);
        // The side and thickness must match those treemap_layout_row just used, or strips would
        // overlap or leave gaps. Closing an area of 12 in a 6 by 4 space takes 3 off the width and
        // leaves 3 by 4, so the next strip lies along the top.
        if (space.w >= space.h) {
            const float t = float(s / double(space.h));
            space.x += t;
            space.w = std::max(0.0f, space.w - t);
        } else {
            const float t = float(s / double(space.w));
            space.y += t;
            space.h = std::max(0.0f, space.h - t);
        }
        row.clear();
        row.push_back(e);
        row_sum = e.value;
    }
    // The last strip has no following child to close it.
    if (!row.empty()) treemap_layout_row(row, space, scale * row_sum, layout);
}

void treemap_context_layout_recursive(const PSP_Context* ctx, int64_t node, Treemap_Layout* layout, uint32_t agg_idx,
                                      Treemap_Rect rect, double min_value) {
    if (!ctx) return;
    const Dense_Tree& t = ctx->tree;
    if (node < 0 || node >= t.node_len || node >= int64_t(t.nchild.size()) || node >= int64_t(t.fcidx.size())) return;
    const int64_t count = t.nchild[size_t(node)];
    const int64_t first = t.fcidx[size_t(node)];
    if (count <= 0 || first < 0) return;

    std::vector<Treemap_Child_Entry> kept;
    kept.reserve(size_t(count));
    double total = 0;
    for (int64_t c = first; c < first + count; ++c) {
        const double v = treemap_node_value(ctx, c, agg_idx);
        if (v > 0 && v >= min_value) {
            kept.push_back({c, v});
            // Counting the kept children only lets them fill the parent's rectangle, with no gap
            // for those left out.
            total += v;
        }
    }
    if (kept.empty() || !(total > 0)) return;
    if (kept.size() >= 2) {
        std::sort(kept.begin(), kept.end(),
                  [](const Treemap_Child_Entry& a, const Treemap_Child_Entry& b) { return a.value > b.value; });
    }
    if (rect.w > 0 && rect.h > 0 && rect.w * rect.h > 0) treemap_layout_children(kept, rect, total, layout);
    for (const Treemap_Child_Entry& e : kept) {
        // A child that was left without a rectangle has no space to pass on, so its whole subtree
        // stays unplaced.
        if (!treemap_layout_has_rect(layout, e.node)) continue;
        if (e.node < t.node_len && size_t(e.node) < t.nchild.size() && t.nchild[size_t(e.node)] > 0) {
            treemap_context_layout_recursive(ctx, e.node, layout, agg_idx, layout->rects[size_t(e.node)], min_value);
        }
    }
}

void treemap_layout_tree(const PSP_Context* ctx, uint32_t agg_idx, float width, float height, float min_size_pct,
                         Treemap_Layout* layout) {
    treemap_layout_destroy(layout);
    if (!ctx) return;
    *layout = treemap_layout_create(ctx->tree.node_len, width, height);
    const double root = treemap_node_value(ctx, 0, agg_idx);
    if (root > 0) {
        // The threshold is made absolute once, from the root: with a root of 1000 and 0.01, nodes
        // worth less than 10 are dropped at every depth.
        treemap_context_layout_recursive(ctx, 0, layout, agg_idx, {0, 0, width, height}, root * double(min_size_pct));
    }
}
