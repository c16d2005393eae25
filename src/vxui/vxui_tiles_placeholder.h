// PLACEHOLDER for the hit-testing tile registry and a widget's tile set: only
// what the tree's life cycle initialises and releases. The tile registry
// replaces this file.
#pragma once

#include "vxui_types.h"

#include <vector>

struct Tile_Coord {
    int32_t x = 0, y = 0;
};

struct Tile_Set {
    uint8_t count = 0;
    Tile_Coord coord;
};

struct Tile_Registry {
    float tile_size = 0;
    std::vector<Tile_Coord> visible_tiles;
    VXUI_Rect viewport;
    bool visible_dirty = false;
};

inline void tile_registry_init(Tile_Registry* reg, float tile_size) {
    reg->tile_size = tile_size;
    reg->visible_tiles.clear();
    reg->visible_dirty = true;
}

inline void tile_registry_destroy(Tile_Registry* reg) { *reg = Tile_Registry{}; }
