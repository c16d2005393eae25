// GraphView defaults, colours, hit test and drawing.
#include "graph_view.h"
#include "text_geometry.h"
#include "vxui_kind_common.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns a laid-out graph into screen geometry and finds the node under a point. Theme colours are
// decoded to linear light when the text output works that way, and encoded back to bytes just
// before emission. Drawing maps a graph coordinate as (graph + translation) * zoom and the hit
// test applies the inverse, so the two must change together. The emitter serves both the declare
// and the write pass, and paints background, edges, node boxes and labels in that order so that
// later items cover earlier ones.
float srgb_to_linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
float linear_to_srgb(float c) { return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1 / 2.4f) - 0.055f; }

// Alpha is copied as it is in both modes, because the curve applies to the three colour channels
// alone.
void theme_color(VXUI_Color c, float out[4]) {
    const float v[4] = {c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f, c.alpha / 255.0f};
    const bool linear = text_linear_color_output();
    for (int i = 0; i < 4; ++i) out[i] = linear && i < 3 ? srgb_to_linear(v[i]) : v[i];
}

// Adding 0.5 before the truncating cast rounds to the nearest byte: 0.6 gives 153.5 and so 153.
// The clamp comes before the cast because converting an out-of-range float to uint8_t is
// undefined.
uint8_t to_byte(float v) { return static_cast<uint8_t>(std::clamp(v * 255.0f + 0.5f, 0.0f, 255.0f)); }

VXUI_Color rgba(float r, float g, float b, float a) { return {to_byte(r), to_byte(g), to_byte(b), to_byte(a)}; }

VXUI_Color edge_color(GV_Edge_Type type) {
    switch (type) {
    case GV_Edge_Type::Normal: return rgba(0.6f, 0.6f, 0.6f, 1);
    case GV_Edge_Type::Backedge: return {to_byte(0.8f), to_byte(0.4f), to_byte(0.2f), 178};
    case GV_Edge_Type::True_Branch: return rgba(0.2f, 0.7f, 0.2f, 1);
    case GV_Edge_Type::False_Branch: return rgba(0.7f, 0.2f, 0.2f, 1);
    }
    // Reached for a value the switch does not list, which would otherwise run off the end without
    // a return.
    return rgba(0.5f, 0.5f, 0.5f, 1);
}

bool is_selected(const VXUI_GraphView& v, GV_Node_ID id) {
    return std::find(v.selected_nodes.begin(), v.selected_nodes.end(), id) != v.selected_nodes.end();
}

}  // namespace

// Reverses theme_color up to byte rounding. Values are clamped to 0..1 before the curve, and alpha
// skips it.
VXUI_Color graph_view_pack_color(const float c[4]) {
    const bool linear = text_linear_color_output();
    auto channel = [&](float v) { return linear ? linear_to_srgb(std::clamp(v, 0.0f, 1.0f)) : v; };
    return rgba(channel(c[0]), channel(c[1]), channel(c[2]), c[3]);
}

void graph_view_init(VXUI_GraphView* v) {
    v->parent.kind = VXUI_WidgetKind::GraphView;
    v->graph = nullptr;
    v->zoom = 1.0f;
    v->translation[0] = v->translation[1] = 0;
    v->hover_node = -1;
    v->hover_edge = -1;
    v->selected_nodes.clear();
    v->show_labels = v->show_edges = true;
    v->edge_style = GV_Edge_Style::Railroad;
    v->node_padding = 8.0f;
    // The colours are copied from the theme current at this call. Drawing reads the copies, so a
    // later theme change shows only once they are set again.
    const VXUI_Theme& t = *theme_get_current();
    theme_color(t.button.base.bg_color, v->node_fill_color);
    theme_color(t.palette.border, v->node_border_color);
    theme_color(t.palette.fg, v->node_text_color);
    theme_color(t.palette.accent, v->node_selected_color);
    theme_color(t.button.hover_bg, v->node_hover_color);
    theme_color(t.palette.bg, v->background_color);
    v->needs_layout = false;
    v->node_bg_alloc_index = v->edge_alloc_index = v->label_alloc_index = -1;
}

// Takes widget-local coordinates and returns -1 for a miss or when the view, graph or layout is
// absent. All four sides of a node count as inside.
GV_Node_ID graph_view_node_at_point(const VXUI_GraphView* v, float x, float y) {
    if (!v || !v->graph || !v->layout) return -1;
    // With zoom 0.5 and translation 10, x = 100 becomes 190, which drawing maps back to (190 + 10)
    // * 0.5 = 100. A zero zoom skips the division.
    if (v->zoom != 0) {
        x = x / v->zoom - v->translation[0];
        y = y / v->zoom - v->translation[1];
    }
    const auto& layers = v->layout->nodes_by_layer;
    // Layers are searched in reverse of paint order, so where layers overlap the one drawn later
    // wins. The test-then-decrement form stops at zero without unsigned wraparound.
    for (size_t l = layers.size(); l-- > 0;) {
        for (const GV_Layout_Node& n : layers[l]) {
            if (n.kind != GV_Layout_Node_Kind::Block) continue;
            if (n.pos[0] <= x && x <= n.pos[0] + n.size[0] && n.pos[1] <= y && y <= n.pos[1] + n.size[1])
                return n.block_id;
        }
    }
    return -1;
}

// Packs the selection count above the layer count: 2 selected nodes and 5 layers give 131077. The
// parts stay apart while there are fewer than 65536 layers.
uint64_t graph_view_geometry_key(const VXUI_GraphView& v) {
    return uint64_t(v.selected_nodes.size()) * 65536u + uint64_t(v.layout ? v.layout->num_layers : 0);
}

Geometry_Decl graph_view_geometry_emit(VXUI_GraphView* v, float W, float H, Geometry_Slot* slot,
                                       Widget_Geometry_Context* ctx, uint32_t mode) {
    Geometry_Decl decl;
    const Kind_Draw d{&decl, slot, ctx, mode};
    const VXUI_Color background = graph_view_pack_color(v->background_color);
    if (visible(background)) kind_fill(d, background, 0, 0, W, H, 0);
    if (!v->graph || !v->layout) return decl;
    const float z = v->zoom;
    auto screen = [&](float gx, float gy) { return VXUI_Point{(gx + v->translation[0]) * z, (gy + v->translation[1]) * z}; };

    if (v->show_edges) {
        for (const GV_Edge& e : v->graph->edges) {
            const GV_Layout_Node* from = gv_layout_get_node_by_block(v->layout, e.source);
            const GV_Layout_Node* to = gv_layout_get_node_by_block(v->layout, e.target);
            if (!from || !to) continue;
            const VXUI_Color color = edge_color(e.type);
            // Edges leave the middle of the source's bottom side and enter the middle of the
            // target's top side.
            const GV_Point s{from->pos[0] + from->size[0] / 2, from->pos[1] + from->size[1]};
            const GV_Point t{to->pos[0] + to->size[0] / 2, to->pos[1]};
            GV_Edge_Path path = gv_edge_path_create();
            if (e.type == GV_Edge_Type::Backedge) gv_edge_path_upward(&path, s, t);
            else gv_edge_path_downward(&path, s, t);
            GV_Edge_Geometry g = gv_edge_path_to_geometry(path);
            for (const GV_Line_Item& line : g.lines) {
                const VXUI_Point pts[2] = {screen(line.x1, line.y1), screen(line.x2, line.y2)};
                vxui_shape_polyline(d.decl, d.slot, d.ctx, d.mode, color, pts, 2, line.width * z);
            }
            for (const GV_Arc_Item& arc : g.arcs) {
                // Five points turn the arc into four straight pieces, computed in graph units and
                // then mapped to the screen.
                GV_Point chord[5];
                gv_arc_chord_points(arc, chord);
                VXUI_Point pts[5];
                for (int i = 0; i < 5; ++i) pts[i] = screen(chord[i].x, chord[i].y);
                vxui_shape_polyline(d.decl, d.slot, d.ctx, d.mode, color, pts, 5, arc.width * z);
            }
            // The end marker is a square of 6 graph units centred on the entry point, so it is 3
            // pixels wide at zoom 0.5.
            const VXUI_Point tip = screen(t.x, t.y);
            kind_fill(d, color, tip.x - 3 * z, tip.y - 3 * z, 6 * z, 6 * z, 0);
            gv_edge_geometry_destroy(&g);
            gv_edge_path_destroy(&path);
        }
    }

    const VXUI_Color fill = graph_view_pack_color(v->node_fill_color);
    const VXUI_Color selected = graph_view_pack_color(v->node_selected_color);
    const VXUI_Color hover = graph_view_pack_color(v->node_hover_color);
    const VXUI_Color border = graph_view_pack_color(v->node_border_color);
    // Fills the rectangle whatever it returns. Boxes that merely touch the widget's edge still
    // count as visible.
    auto visible_rect = [&](const GV_Layout_Node& n, VXUI_Rect* r) {
        const VXUI_Point p = screen(n.pos[0], n.pos[1]);
        *r = {p.x, p.y, n.size[0] * z, n.size[1] * z};
        return r->x + r->w >= 0 && r->y + r->h >= 0 && r->x <= W && r->y <= H;
    };
    for (const auto& layer : v->layout->nodes_by_layer) {
        for (const GV_Layout_Node& n : layer) {
            VXUI_Rect r;
            if (n.kind != GV_Layout_Node_Kind::Block || !visible_rect(n, &r)) continue;
            // Selection takes precedence over hover when a node has both.
            const VXUI_Color c = is_selected(*v, n.block_id) ? selected : n.block_id == v->hover_node ? hover : fill;
            kind_fill(d, c, r.x, r.y, r.w, r.h, 4);
            kind_stroke(d, border, r.x, r.y, r.w, r.h, 1.0f, 4);
        }
    }
    if (v->show_labels) {
        const VXUI_Color ink = graph_view_pack_color(v->node_text_color);
        for (const auto& layer : v->layout->nodes_by_layer) {
            for (const GV_Layout_Node& n : layer) {
                VXUI_Rect r;
                if (n.kind != GV_Layout_Node_Kind::Block || !visible_rect(n, &r)) continue;
                const GV_Node* node = gv_graph_get_node(v->graph, n.block_id);
                if (!node || node->label.empty()) continue;
                // The text's y lies half a font size below the middle of the box: a 40-pixel box
                // at zoom 1 puts it 26 pixels from the top.
                VXUI_Text_Run run = text_run(node->label, VXUI_Font_Type::Code, r.x + z * v->node_padding,
                                             r.y + (r.h + 12 * z) / 2, ink);
                run.font_size = 12 * z;
                vxui_shape_text(d.decl, d.slot, d.ctx, d.mode, run);
            }
        }
    }
    return decl;
}
