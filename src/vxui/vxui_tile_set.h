// Tile coordinates and the set of tiles a widget is registered in. The set is
// part of every widget record; the tile registry and the hit tests neither
// read nor write it.
#pragma once

#include <cstdint>

// Tile column and row: tile (c, r) covers [c*size, (c+1)*size) x [r*size, (r+1)*size).
struct Tile_Coord {
    int32_t x = 0, y = 0;
};

inline bool operator==(Tile_Coord a, Tile_Coord b) { return a.x == b.x && a.y == b.y; }

enum class Tile_Set_Kind : uint8_t { Empty = 0, Single = 1 };

// Kept small: it sits in every widget record and nothing fills it yet.
struct Tile_Set {
    Tile_Set_Kind kind = Tile_Set_Kind::Empty;
    uint8_t count = 0;
    Tile_Coord coord;  // Single
};
