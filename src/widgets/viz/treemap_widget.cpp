// The Treemap widget kind: see the header.
//
// Sections:
//   labels      node labels, the byte cut, colours
//   geometry    relayout, fills, borders, labels
//   kind row    size, properties, description, destroy
//   upkeep      timed reload and invalidation
#include "treemap_widget.h"

#include "vxui_kind_row.h"
#include "psp_context.h"
#include "shown_text.h"
#include "treemap_layout.h"
#include "treemap_models.h"
#include "vxui_color_light.h"
#include "vxui_text_fit.h"
#include "vxui_text_measure.h"
#include "vxui_kind_common.h"
#include "vxui_state.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <vector>

// ============================================================================
// labels
// ============================================================================

std::string_view treemap_label_cut(std::string_view text, size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    // text[end] is the first byte left out; if it is a continuation byte, the cut would fall
    // inside a character. For "aé", three bytes, and a limit of 2, it is the second byte of "é",
    // so the end moves back to 1 and "a" remains.
    size_t end = max_bytes;
    // Back off continuation bytes so a character is never split.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

namespace {

// Counts the steps up to the root: a child of node 0 has depth 1, its children depth 2. The number
// also picks the pivot column that names the node. A walk is limited to node_len steps, so parent
// links that formed a loop could not hang it.
int64_t node_depth(PSP_Context* ctx, int64_t node) {
    int64_t depth = 0;
    const int64_t n = ctx->tree.node_len;
    for (int64_t cur = node, steps = 0; cur > 0 && steps < n; ++steps) {
        const int64_t parent = dense_tree_get_parent(&ctx->tree, cur);
        ++depth;
        if (parent < 0 || parent == cur || parent == 0) break;
        cur = parent;
    }
    return node == 0 ? 0 : depth;
}

}  // namespace

// Nodes carry no name of their own, so the label is looked up through the data. The first position
// of the node's row range gives a source row through row_ids, and that row's dictionary code in
// the column for the node's depth gives the text. One row is enough because the rows under a node
// were grouped by that value. The root, and a node for which a lookup step fails, gets an empty
// label.
std::string treemap_node_label(const PSP_Context* ctx, int64_t node) {
    if (!ctx || node <= 0 || node >= ctx->tree.node_len) return {};
    // The context's own pivot columns, one per level.
    const std::vector<pivot::Arrow_Column>& columns = ctx->pivot_columns;
    if (columns.empty()) return {};
    const int64_t depth = node_depth(const_cast<PSP_Context*>(ctx), node);
    if (depth < 1 || depth > int64_t(columns.size())) return {};
    // Depth counts from 1 and columns from 0, so a node at depth 2 is named by columns[1].
    const pivot::Arrow_Column* col = &columns[size_t(depth - 1)];
    if (!col->dict_indices) return {};
    const int64_t pos = ctx->tree.row_begin[size_t(node)];
    if (pos < 0 || pos >= int64_t(ctx->row_ids.size())) return {};
    const int64_t row = ctx->row_ids[size_t(pos)];
    if (row < 0 || row >= col->length) return {};
    const int32_t code = col->dict_indices[row];
    if (code < 0) return {};
    if (size_t(code) < col->dictionary.size()) return shown_text_marked(col->dictionary[size_t(code)]);
    // A code beyond the dictionary is shown as its number; being non-negative it has at most 10
    // digits, which fit with the terminator.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", code);
    return buf;
}

// A gradient with three stops: the lower half of the range runs from low to mid, the upper half
// from mid to high. A value of 75 with min 0 and range 100 gives f = 0.75 and g = 0.5, halfway
// between mid and high. Values outside the range are clamped to its ends. Every result has alpha
// 217, whatever the inputs had, so the groups beneath show through.
VXUI_Color treemap_value_color(VXUI_Color low, VXUI_Color mid, VXUI_Color high, double value, double min,
                               double range) {
    auto mix = [](VXUI_Color a, VXUI_Color b, double g) {
        // Adding 0.5 rounds to the nearest step instead of cutting down: from 10 to 20 at g = 0.25
        // gives 12.5, stored as 13.
        auto ch = [g](uint8_t x, uint8_t y) { return uint8_t(double(x) + (double(y) - double(x)) * g + 0.5); };
        return VXUI_Color{ch(a.red, b.red), ch(a.green, b.green), ch(a.blue, b.blue), 217};
    };
    auto opaque = [](VXUI_Color c) { return VXUI_Color{c.red, c.green, c.blue, 217}; };
    if (!(range > 0)) return opaque(mid);
    const double f = std::clamp((value - min) / range, 0.0, 1.0);
    if (f <= 0.5) {
        const double g = 2 * f;
        if (g <= 0) return opaque(low);
        if (g >= 1) return opaque(mid);
        return mix(low, mid, g);
    }
    const double g = 2 * (f - 0.5);
    if (g <= 0) return opaque(mid);
    if (g >= 1) return opaque(high);
    return mix(mid, high, g);
}

// `under` is taken as opaque and its alpha is not read. The result is opaque as well, so it can
// serve as `under` for the next rectangle nested inside.
VXUI_Color treemap_blend_over(VXUI_Color top, VXUI_Color under) {
    // The frame blends in linear light (its targets are sRGB).
    const double a = top.alpha / 255.0;
    auto ch = [a](uint8_t t, uint8_t u) { return vxui_linear_to_srgb(a * vxui_srgb_to_linear(t) + (1 - a) * vxui_srgb_to_linear(u)); };
    return {ch(top.red, under.red), ch(top.green, under.green), ch(top.blue, under.blue), 255};
}

// Judges each candidate by its lowest contrast over all the fills, since one unreadable stretch
// spoils a label. A theme colour wins if it reaches 4.5:1 everywhere; otherwise black or white is
// used if it does better. Without fills both candidates score 21 and `dark` is returned.
VXUI_Color treemap_label_color(VXUI_Color dark, VXUI_Color light, const VXUI_Color* fills, size_t count) {
    dark.alpha = light.alpha = 255;
    auto least = [&](VXUI_Color c) {
        // 21:1 is the contrast of black on white, the highest there is, so it is a neutral start
        // for the minimum.
        double worst = 21;
        for (size_t i = 0; i < count; ++i) worst = std::min(worst, vxui_contrast_ratio(c, fills[i]));
        return worst;
    };
    const double to_dark = least(dark), to_light = least(light);
    if (std::max(to_dark, to_light) >= 4.5) return to_dark >= to_light ? dark : light;
    // Black or white reach 4.5:1 on any one fill.
    const VXUI_Color black{0, 0, 0, 255}, white{255, 255, 255, 255};
    const VXUI_Color themed = to_dark >= to_light ? dark : light;
    const VXUI_Color plain = least(black) >= least(white) ? black : white;
    // Several fills at once can defeat black and white too: over one black and one white fill each
    // has a worst case of 1. The theme's colour is therefore given up only for a strictly better
    // one.
    return least(plain) > std::max(to_dark, to_light) ? plain : themed;
}

// ============================================================================
// geometry
// ============================================================================

namespace {

// Mixes the stored bytes directly, without going through linear light, and keeps the alpha of
// `from`. At f = 0.65 the result is 65 percent of the way to `to`.
VXUI_Color mix_toward(VXUI_Color from, VXUI_Color to, float f) {
    auto ch = [f](uint8_t a, uint8_t b) { return uint8_t(float(a) + (float(b) - float(a)) * f + 0.5f); };
    return {ch(from.red, to.red), ch(from.green, to.green), ch(from.blue, to.blue), from.alpha};
}

// An only child's rectangle is computed again from its parent's, so float rounding can make the
// two differ slightly; half a unit on each measure still counts as the same place.
bool near_equal(const Treemap_Rect& a, const Treemap_Rect& b) {
    return std::fabs(a.x - b.x) <= 0.5f && std::fabs(a.y - b.y) <= 0.5f && std::fabs(a.w - b.w) <= 0.5f &&
           std::fabs(a.h - b.h) <= 0.5f;
}

void line(const Kind_Draw& d, VXUI_Color c, float x1, float y1, float x2, float y2, float width) {
    const VXUI_Point pts[2] = {{x1, y1}, {x2, y2}};
    vxui_shape_polyline(d.decl, d.slot, d.ctx, d.mode, c, pts, 2, width);
}

void relayout_if_needed(VXUI_Treemap* t, float width, float height) {
    // Without a context the existing layout is left as it is, so the geometry can still be drawn
    // from it.
    if (!t->psp_ctx) return;
    // The declare and write passes both come through here; with the same context, version and size
    // the second reuses the first one's layout.
    if (t->psp_ctx == t->last_psp_ctx && t->data_version == t->last_data_version && t->is_loaded &&
        width == t->last_width && height == t->last_height) {
        return;
    }
    if (t->is_loaded) treemap_layout_destroy(&t->layout);
    treemap_layout_tree(t->psp_ctx, t->agg_idx, width, height, t->min_size_pct, &t->layout);
    t->is_loaded = true;
    t->last_psp_ctx = t->psp_ctx;
    t->last_data_version = t->data_version;
    t->last_width = width;
    t->last_height = height;
}

}  // namespace

// Serves both passes: treemap_declare calls it without a slot, treemap_write with one, and the
// mode is handed on to every shape. Sharing the code keeps the shapes and their order alike in
// both. Fills and borders of all nodes come first and labels after them, so no rectangle covers a
// label.
Geometry_Decl treemap_geometry_build(VXUI_Treemap* t, const VXUI_Theme* theme, Geometry_Slot* slot,
                                     Widget_Geometry_Context* ctx, float width, float height, uint32_t mode) {
    Geometry_Decl decl;
    relayout_if_needed(t, width, height);
    if (!t->is_loaded) return decl;
    const Treemap_Layout& layout = t->layout;
    if (layout.rect_count == 0) return decl;
    // A layout kept after its context went away is drawn without labels or
    // values from that context.
    PSP_Context* pc = t->psp_ctx == t->last_psp_ctx ? t->psp_ctx : nullptr;

    const VXUI_Theme& th = kind_theme(theme);
    const VXUI_Color_Palette& p = th.palette;
    const Kind_Draw d{&decl, slot, ctx, mode};
    const VXUI_Color border = with_alpha(p.border, 220);
    const VXUI_Color root_fill = with_alpha(p.bg_subtle, 255);
    const VXUI_Color low = mix_toward(p.bg_muted, p.success, 0.65f);
    const VXUI_Color mid = mix_toward(p.accent, p.warning, 0.35f);
    const VXUI_Color high = p.danger;
    const float fs = th.metrics.font_size_code;
    // Smaller rectangles get no label. At font size 14 the limits are 35 wide and 18.9 high; at
    // font size 10 the fixed minimums of 30 and 16 apply.
    const float min_label_w = std::max(30.0f, 2.5f * fs), min_label_h = std::max(16.0f, 1.35f * fs);

    const int64_t n = int64_t(layout.rects.size());
    int64_t last_valid = -1;
    // Searching from the end finds the highest placed node, which lets the value and label loops
    // stop before a tail of nodes left out of the layout.
    for (int64_t k = n - 1; k >= 0; --k) {
        if (treemap_layout_has_rect(&layout, k)) {
            last_valid = k;
            break;
        }
    }
    auto value_of = [&](int64_t k) { return treemap_node_value(pc, k, t->agg_idx); };
    double vmin = DBL_MAX, vmax = 0;
    // Starts at 1 because the root's value stands for the whole tree and would stretch the range,
    // pushing the groups' colours towards the low end.
    for (int64_t k = 1; k <= last_valid; ++k) {
        if (!treemap_layout_has_rect(&layout, k)) continue;
        const double v = value_of(k);
        vmin = std::min(vmin, v);
        vmax = std::max(vmax, v);
    }
    double range = vmax - vmin;
    // Covers equal values as well as a tree with only the root placed, where vmin is still DBL_MAX
    // and the difference negative. With a range of 1 equal values all lie at 0 and get the low
    // colour.
    if (!(range > 0)) range = 1.0;

    std::vector<int64_t> depth(size_t(n), 0);
    for (int64_t k = 1; k < n; ++k) {
        // Without the context the depth can't be found; 1 has the node filled as a group, not with
        // the root's colour.
        if (treemap_layout_has_rect(&layout, k)) depth[size_t(k)] = pc ? node_depth(pc, k) : 1;
    }
    auto fill_of = [&](int64_t k) {
        return depth[size_t(k)] == 0 ? root_fill : treemap_value_color(low, mid, high, value_of(k), vmin, range);
    };
    // The colour each rectangle ends up as on screen: its translucent fill
    // over the rectangles drawn before it, its ancestors, over the root's.
    std::vector<VXUI_Color> drawn(size_t(n), root_fill);
    // Works upwards by index because a parent's final colour must be known before a child is
    // blended over it. A parent that is unplaced or has a higher index is replaced by the root's
    // fill.
    for (int64_t k = 1; k < n; ++k) {
        if (!treemap_layout_has_rect(&layout, k)) continue;
        const int64_t parent = pc ? dense_tree_get_parent(&pc->tree, k) : 0;
        const VXUI_Color under = parent > 0 && parent < k && treemap_layout_has_rect(&layout, parent)
                                     ? drawn[size_t(parent)]
                                     : root_fill;
        drawn[size_t(k)] = treemap_blend_over(fill_of(k), under);
    }

    // Index order again: a child numbered after its parent is painted on top of it.
    for (int64_t k = 0; k < n; ++k) {
        if (!treemap_layout_has_rect(&layout, k)) continue;
        const Treemap_Rect r = layout.rects[size_t(k)];
        if (!(r.w > 0 && r.h > 0)) continue;
        const int64_t dk = depth[size_t(k)];
        const VXUI_Color fill = fill_of(k);
        // Outer groups get heavier borders: 4 for the root and depth 1, then 3, 2, and 1 from
        // depth 4 on.
        const float bw = float(std::max<int64_t>(1, 5 - std::max<int64_t>(dk, 1)));
        kind_fill(d, fill, r.x, r.y, r.w, r.h, 0);
        line(d, border, r.x, r.y, r.x + r.w, r.y, bw);
        line(d, border, r.x + r.w, r.y, r.x + r.w, r.y + r.h, bw);
        line(d, border, r.x + r.w, r.y + r.h, r.x, r.y + r.h, bw);
        line(d, border, r.x, r.y + r.h, r.x, r.y, bw);
    }

    const int64_t levels = pc ? int64_t(pc->pivot_columns.size()) : 0;
    // Labels come from the pivot columns, so without them, or without the context, the picture
    // ends with the rectangles.
    if (levels < 1) return decl;
    // Answers the child's index when there is exactly one child and -1 otherwise; a caller has to
    // check for -1 before using it.
    auto child_of_single = [&](int64_t j) -> int64_t {
        const Dense_Tree& tr = pc->tree;
        if (size_t(j) >= tr.nchild.size() || tr.nchild[size_t(j)] != 1) return -1;
        return tr.fcidx[size_t(j)];
    };
    std::vector<VXUI_Color> under;
    std::vector<int64_t> walk;
    // Deepest level first, so the label of an outer group is emitted after those of the groups
    // inside it.
    for (int64_t level = levels; level >= 1; --level) {
        for (int64_t j = 1; j <= last_valid; ++j) {
            if (!treemap_layout_has_rect(&layout, j) || depth[size_t(j)] != level) continue;
            const Treemap_Rect r = layout.rects[size_t(j)];
            if (!(r.w > min_label_w && r.h > min_label_h)) continue;
            // A group whose only child fills it leaves its name to the child.
            const int64_t only = child_of_single(j);
            if (only >= 0 && treemap_layout_has_rect(&layout, only) && near_equal(layout.rects[size_t(only)], r)) {
                continue;
            }
            std::string text = treemap_node_label(pc, j);
            if (text.empty()) continue;
            const int64_t parent = dense_tree_get_parent(&pc->tree, j);
            const bool parent_is_group = parent > 0 && treemap_layout_has_rect(&layout, parent);
            bool merged = false;
            // The counterpart of the skip above: the parent left its name out, so the child writes
            // both. A parent "1000" filled by its only child "bash" gives "1000 bash".
            if (parent_is_group && child_of_single(parent) == j && near_equal(layout.rects[size_t(parent)], r)) {
                merged = true;
                const std::string parent_label = treemap_node_label(pc, parent);
                if (!parent_label.empty()) text = parent_label + " " + text;
            }
            const float x = r.x + std::max(2.0f, 0.14f * fs);
            // The baseline lies 1.2 font sizes below the top edge. At font size 10 that is 12, and
            // the move below makes it 22.5, allowed when the rectangle is at least 24.5 high.
            float baseline = r.y + 1.2f * fs;
            if (!merged && parent_is_group) {
                const Treemap_Rect pr = layout.rects[size_t(parent)];
                // Sharing the parent's top-left corner, where the parent's
                // own label sits: one line lower, if it still fits.
                if (!near_equal(pr, r) && std::fabs(pr.x - r.x) <= 0.5f && std::fabs(pr.y - r.y) <= 0.5f &&
                    baseline + 1.05f * fs <= r.y + r.h - 2) {
                    baseline += 1.05f * fs;
                }
            }
            // The limit counts bytes, not characters, and covers the joined text of a merged label
            // too. Fitting to the actual width comes later.
            std::string_view shown = treemap_label_cut(text, 24);
            // A group's label sits on the group drawn in its corner (found by
            // going down the children under the label's first letter): it
            // ends at that group's edge, so one fill lies under it and one
            // of the theme's two text colours (or black or white) reads on it.
            const float px = x + 0.5f, py = baseline - 0.35f * fs;
            // Stays `j` when no placed child covers the point, as in a leaf; the label may then
            // use the full width of its own rectangle.
            int64_t corner = j;
            // Each round goes one level down to the child containing the point. The step limit
            // ends the descent even if child links formed a loop.
            for (int64_t next = j, steps = 0; next >= 0 && steps <= n; ++steps) {
                corner = next;
                next = -1;
                const Dense_Tree_Children kids = dense_tree_children(&pc->tree, corner);
                for (int64_t c = kids.first; c < kids.first + kids.count && c < n; ++c) {
                    if (!treemap_layout_has_rect(&layout, c)) continue;
                    const Treemap_Rect& q = layout.rects[size_t(c)];
                    // Left and top edges belong to the rectangle, right and bottom ones do not, so
                    // a point on a shared edge falls into one neighbour only.
                    if (px >= q.x && px < q.x + q.w && py >= q.y && py < q.y + q.h) {
                        next = c;
                        break;
                    }
                }
            }
            const Treemap_Rect& cq = layout.rects[size_t(corner)];
            // The clip is the overlap of the node's and the corner group's rectangles; taking both
            // into account keeps the label inside its own node even where rounding lets a child
            // stick out a little.
            const float cx0 = std::max(r.x, cq.x), cy0 = std::max(r.y, cq.y);
            const Treemap_Rect clip{cx0, cy0, std::min(r.x + r.w, cq.x + cq.w) - cx0,
                                    std::min(r.y + r.h, cq.y + cq.h) - cy0};
            // Groups inside the corner one that the label still reaches
            // (where its children leave it uncovered) count too.
            const float x1 = std::min(clip.x + clip.w, x + vxui_measure_text(shown, VXUI_Font_Type::Code, fs, 0).width);
            // Together with x and x1 this bounds the area the letters can touch, from one font
            // size above the baseline to 0.3 below it: 102 to 115 for a baseline of 112 at size
            // 10.
            const float y0 = baseline - fs, y1 = std::min(clip.y + clip.h, baseline + 0.3f * fs);
            // The corner's own colour comes first because it lies under the start of the label;
            // the walk then adds the colours of deeper groups.
            under.assign(1, drawn[size_t(corner)]);
            walk.assign(1, corner);
            // `walk` is a stack of groups whose children are still to be tested. The bound on
            // `under` stops the search should the child links ever repeat.
            while (!walk.empty() && under.size() <= size_t(n)) {
                const Dense_Tree_Children kids = dense_tree_children(&pc->tree, walk.back());
                walk.pop_back();
                for (int64_t c = kids.first; c < kids.first + kids.count && c < n; ++c) {
                    if (!treemap_layout_has_rect(&layout, c)) continue;
                    const Treemap_Rect& q = layout.rects[size_t(c)];
                    // Skips rectangles that miss the label's area or merely touch its edge. Their
                    // children are not visited either, since those lie within them.
                    if (!(q.x < x1 && q.x + q.w > x && q.y < y1 && q.y + q.h > y0)) continue;
                    under.push_back(drawn[size_t(c)]);
                    walk.push_back(c);
                }
            }
            // The theme's text and background colours are the two candidates; which is passed as
            // dark matters only for a tie, so light and dark themes both work.
            const VXUI_Color fg = treemap_label_color(p.fg, p.bg, under.data(), under.size());
            // A label wider than its rectangle ends in an ellipsis inside it,
            // so "ctl?" beside "sleep" never reads as one word.
            std::string fitted;
            // The room runs from the text's start to the clip's right edge, less 1. `fitted` is
            // declared outside the call because the view returned may point into it and is still
            // needed when the run is shaped.
            shown = vxui_fit_text(shown, VXUI_Font_Type::Code, fs, clip.x + clip.w - x - 1, &fitted);
            VXUI_Text_Run run;
            run.text = shown;
            run.font = VXUI_Font_Type::Code;
            run.font_size = fs;
            run.x = x;
            run.baseline = baseline;
            run.color = vxui_color_pack(fg);
            // A label wider than its rectangle would run over its
            // neighbours' labels and become unreadable: it ends at the edge.
            run.clip = {clip.x, clip.x + clip.w, clip.y, clip.y + clip.h, true};
            vxui_shape_text(d.decl, d.slot, d.ctx, d.mode, run);
        }
    }
    return decl;
}

// ============================================================================
// kind row
// ============================================================================

namespace {

VXUI_Size_Policies expanding() { return {VXUI_Size_Policy::Expanding, VXUI_Size_Policy::Expanding}; }

VXUI_Intrinsic_Size treemap_intrinsic(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_State*) {
    kind_record(pool->treemaps, index);
    const VXUI_Theme_Metrics& m = theme_get_current()->metrics;
    return {m.width_treemap, m.height_treemap};
}

bool treemap_handle_event(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_Event*) {
    kind_record(pool->treemaps, index);
    return false;
}

bool treemap_hit_test(VXUI_WidgetPool* pool, VXUI_UIIndex index, float x, float y) {
    return kind_rect_contains(kind_record(pool->treemaps, index).parent, x, y);
}

bool treemap_set_property(VXUI_WidgetPool* pool, VXUI_UIIndex index, std::string_view name,
                          const VXUI_PropertyValue* value) {
    VXUI_Treemap& t = kind_record(pool->treemaps, index);
    // The name and the value's type must both match; otherwise the treemap is left unchanged and
    // the answer is false.
    if (name == "min_size_pct" && value && value->variant == VXUI_Property_Variant::F32) {
        // A fraction, not a percentage: 0.01 leaves out nodes worth less than one percent of the
        // root.
        t.min_size_pct = value->f32;
        return true;
    }
    return false;
}

std::string treemap_describe(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    const VXUI_Treemap& t = kind_record(pool->treemaps, index);
    return kind_format("Treemap[uses_context=%s]", kind_bool_name(t.psp_ctx != nullptr));
}

bool treemap_init(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    kind_record(pool->treemaps, index);
    return true;
}

void treemap_destroy(VXUI_WidgetPool* pool, VXUI_UIIndex index) {
    VXUI_Treemap& t = kind_record(pool->treemaps, index);
    // Clearing the flag along with the layout keeps later code from treating the emptied layout as
    // a current one.
    if (t.is_loaded) {
        treemap_layout_destroy(&t.layout);
        t.is_loaded = false;
    }
    treemap_model_release_runtime_data(&t);
    // Upkeep loads a model only while the name is set and the interval positive, so clearing both
    // keeps a destroyed record from being filled again.
    std::string().swap(t.model_name);
    t.refresh_seconds = 0;
    t.next_refresh_ns = 0;
}

Geometry_Snapshot treemap_declare(VXUI_WidgetPool* pool, VXUI_UIIndex index, VXUI_Rect bounds,
                                  const VXUI_Theme* theme, Widget_Geometry_Context* ctx) {
    VXUI_Treemap& t = kind_record(pool->treemaps, index);
    // The null slot goes with the declare mode: shapes are only described here, and the bounds are
    // stored with them for the write pass.
    return kind_snapshot(bounds, treemap_geometry_build(&t, theme, nullptr, ctx, bounds.w, bounds.h,
                                                        VXUI_MODE_DECLARE));
}

void treemap_write(VXUI_WidgetPool* pool, VXUI_UIIndex index, const Geometry_Snapshot* snapshot, Geometry_Slot* slot,
                   Widget_Geometry_Context* ctx) {
    VXUI_Treemap& t = kind_record(pool->treemaps, index);
    // Nothing is written without a valid slot and a snapshot. The size comes from the snapshot, so
    // it equals the declared one and the layout made then can be used again.
    if (!slot || !slot->valid || !snapshot) return;
    treemap_geometry_build(&t, nullptr, slot, ctx, snapshot->bounds.w, snapshot->bounds.h, VXUI_MODE_WRITE);
}

}  // namespace

Widget_Type_Entry treemap_kind_row() {
    // Designated initialisers have to follow the order in which the struct declares its fields, so
    // an added callback must go in at its place.
    return kind_row<VXUI_Treemap>(VXUI_WidgetKind::Treemap, int(offsetof(VXUI_WidgetPool, treemaps)), "Treemap",
                                  {.size_policy = expanding,
                                   .intrinsic_size = treemap_intrinsic,
                                   .handle_event = treemap_handle_event,
                                   .register_handlers = nullptr,
                                   .hit_test = treemap_hit_test,
                                   .set_property = treemap_set_property,
                                   .describe = treemap_describe,
                                   .init = treemap_init,
                                   .destroy = treemap_destroy,
                                   .geometry = {treemap_declare, treemap_write}});
}

// ============================================================================
// upkeep
// ============================================================================

bool treemap_widgets_upkeep(VXUI_State* state, double* next_reload) {
    if (!state) return false;
    // Each treemap goes through two steps: a timed reload, for those with a model name and an
    // interval, then invalidation. A context handed in by the program without a model name takes
    // part in the second step only.
    bool redraw = false;
    VXUI_WidgetPool* pool = &state->widgets.pool;
    for (int64_t h = 0; h < state->widgets.handles.size(); ++h) {
        const VXUI_Handle& handle = state->widgets.handles[h];
        if (handle.kind != VXUI_WidgetKind::Treemap) continue;
        VXUI_Treemap* t = &kind_record(pool->treemaps, handle.concrete_object_index);
        if (!t->model_name.empty() && t->refresh_seconds > 0) {
            const int64_t now = treemap_wall_clock_ns();
            // A time below 1 means that no refresh has been scheduled, so the first pass loads at
            // once.
            if (t->next_refresh_ns < 1 || now >= t->next_refresh_ns) {
                if (treemap_model_load(t)) {
                    redraw = true;
                } else {
                    // A failed load keeps the old picture and waits a full interval, so an
                    // unreadable source is not queried on every pass.
                    t->next_refresh_ns = now + treemap_refresh_interval_ns(t->refresh_seconds);
                }
            }
            const double left = double(t->next_refresh_ns - now) / 1e9;
            // Ends up as the shortest wait of all treemaps, a negative value meaning none so far:
            // starting at -1, waits of 5 and 2 seconds leave 2. The caller has to set it
            // beforehand and may pass null.
            if (next_reload && (*next_reload < 0 || left < *next_reload)) *next_reload = left;
        }
        // A reload just above has raised data_version, so its result is picked up in the same
        // pass. The version also reveals a context that was refilled at the same address.
        if (t->psp_ctx != t->last_psp_ctx || t->data_version != t->last_data_version) {
            if (t->is_loaded) treemap_layout_destroy(&t->layout);
            // The two assignments below make the recorded context and version current, so this
            // flag is what still tells relayout_if_needed to compute a new layout.
            t->is_loaded = false;
            t->last_psp_ctx = t->psp_ctx;
            t->last_data_version = t->data_version;
            vxui_request_redraw(&t->parent, state);
            redraw = true;
        }
    }
    return redraw;
}
