// Hit testing: the plane is cut into square tiles, each listing the widgets
// whose rectangle touches it with their rectangle and z order. Rebuilt from
// the layout every frame, updated at once when a modal overlay is shown or
// closed, and asked point queries by the input routers.
#pragma once

#include "vxui_widget_base.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

struct VXUI_State;
struct VXUI_Tree;

// Handle index in bits 0..23, kind in bits 24..31.
using Widget_Handle = uint32_t;

inline constexpr uint32_t VXUI_TILE_INDEX_MASK = 0x00FFFFFF;

// Stops the program ("Index exceeds 24 bits") for an index that does not fit.
Widget_Handle vxui_widget_handle_make(VXUI_UIIndex index, VXUI_WidgetKind kind);
inline VXUI_UIIndex vxui_widget_handle_index(Widget_Handle h) { return static_cast<VXUI_UIIndex>(h & VXUI_TILE_INDEX_MASK); }

inline Z_Order vxui_z_order_make(VXUI_Render_Layer layer, uint32_t depth) {
    return static_cast<uint32_t>(layer) << 24 | (depth & 0xFFFF);
}

// The entries of one tile. A tile grows as needed: a dense area never drops
// a widget, so a click never falls through to whatever lies below.
struct Tile {
    uint32_t count = 0;
    std::vector<Widget_Handle> handles;
    std::vector<VXUI_Rect> rects;  // whole widget rectangles, not clipped to the tile
    std::vector<Z_Order> z_orders;
};

struct Tile_Coord_Hash {
    size_t operator()(Tile_Coord c) const {
        return std::hash<uint64_t>()(static_cast<uint64_t>(static_cast<uint32_t>(c.x)) << 32 |
                                     static_cast<uint32_t>(c.y));
    }
};

// What the last rebuild was made of, for telling that another rebuild would
// write the same tiles: the layout's revision, the registry's own revision
// after it, the viewport and tile size, and per handle the kind and the
// z order the record held afterwards. Kept only for a rebuild in which
// every record was on the normal layer, so that only the slots placed the
// widgets.
struct Tile_Rebuild_Inputs {
    bool valid = false;
    uint64_t layout_revision = 0;
    uint64_t registry_revision = 0;
    int32_t width = 0, height = 0;
    float tile_size = 0;
    std::vector<VXUI_WidgetKind> kinds;
    std::vector<Z_Order> z_orders;
};

struct Tile_Registry {
    std::unordered_map<Tile_Coord, Tile, Tile_Coord_Hash> tiles;  // created on first use, kept
    float tile_size = 512.0f;
    std::vector<Tile_Coord> visible_tiles;
    VXUI_Rect viewport;
    bool visible_dirty = true;
    // Scratch of the visible-widget query, kept between frames: per widget
    // index, the query that last saw it and the handle it saw.
    std::vector<uint32_t> seen_query;
    std::vector<Widget_Handle> seen_handle;
    uint32_t query_count = 0;
    // Changes with every registration or removal outside the rebuild (to a
    // value no registry of the process had before).
    uint64_t revision = 0;
    // Changes (likewise) whenever the tiles' entries may have changed: a
    // registration, a removal or a rebuild that wrote the tiles again.
    // Whoever derived something from the entries can tell by it whether
    // that still holds.
    uint64_t contents_revision = 0;
    Tile_Rebuild_Inputs rebuilt;
};

void tile_registry_init(Tile_Registry* reg, float tile_size);
void tile_registry_destroy(Tile_Registry* reg);

Tile_Coord tile_coord_of_point(float x, float y, float tile_size);

// Adds one entry to every tile the rectangle covers; nothing for w <= 0 or h <= 0.
void tile_registry_register(Tile_Registry* reg, Widget_Handle handle, Z_Order z, float x, float y, float w, float h);
// Removes every entry of `handle` from the tiles the rectangle covers.
void tile_registry_remove(Tile_Registry* reg, Widget_Handle handle, VXUI_Rect rect);

// The topmost widget registered in the point's tile whose rectangle holds
// the point and that has no hidden widget on its path to the root; -1 for none.
VXUI_UIIndex tile_registry_hit_test(Tile_Registry* reg, VXUI_Tree* tree, float x, float y);

void tile_registry_update_visible(Tile_Registry* reg);
// Distinct handles of the visible tiles, in order of first appearance.
std::vector<Widget_Handle> tile_registry_get_visible_widgets(Tile_Registry* reg);
// The same list written into `out` (emptied first), reusing its storage.
void tile_registry_get_visible_widgets_into(Tile_Registry* reg, std::vector<Widget_Handle>& out);

bool tile_registry_has_tiles(const Tile_Registry* reg);

// The frame's rebuild after the layout pass: fills the layout mapping's
// effective layers, stores each widget's z order and registers every laid
// out widget, then the detached overlay widgets. width x height is the
// layout viewport. `bases`, when given, holds each handle's record for this
// pass (one per handle) and spares the look-ups; with it, a rebuild whose
// inputs are those of the last one (same layout revision, no registration
// in between, the same kinds and z orders, every record on the normal
// layer) keeps the tiles as they are.
void tile_registry_rebuild(VXUI_State* state, int32_t width, int32_t height,
                           VXUI_WidgetBase* const* bases = nullptr);

// The widget under a point, limited to the topmost modal overlay when one
// is open; -1 for none.
VXUI_UIIndex vxui_hit_test(VXUI_State* state, float x, float y);
// Recursive test of one subtree (used while the registry has no tiles): the
// last child that answers wins, else the widget itself.
VXUI_UIIndex vxui_hit_test_subtree(VXUI_State* state, VXUI_UIIndex widget, float x, float y);
