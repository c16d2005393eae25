// Vector map tiles: layers of features (points, line strings, polygons and
// their multi forms) in a columnar store of integer tile coordinates, and
// the checked walk from a feature to the vertex ranges it draws.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The package's own namespace: the widget tree has hit-test tiles of its own.
namespace mapping {

struct Tile_Coord {
    uint8_t z = 0;
    uint32_t x = 0, y = 0;
};

enum class Geometry_Type : uint8_t {
    Point = 0, Line_String = 1, Polygon = 2, Multi_Point = 3, Multi_Line_String = 4, Multi_Polygon = 5,
};

// Offsets count vertices (x, y pairs): geometry_offsets per feature into
// parts, part_offsets per part into rings (or into vertices when there are
// no rings), ring_offsets per ring into vertices. Tile data comes from
// outside: every offset is checked before use.
struct Geometry_Column {
    std::vector<Geometry_Type> types;  // one per feature
    std::vector<uint32_t> geometry_offsets, part_offsets, ring_offsets, vertex_offsets;
    std::vector<int32_t> vertices;  // x, y pairs in tile units
    std::vector<uint32_t> index_buffer, triangles;
};

enum class Id_Kind : uint8_t { None = 0, U32 = 1, U64 = 2 };

struct Id_Column {
    Id_Kind kind = Id_Kind::None;
    std::vector<uint8_t> present;
    std::vector<uint32_t> values_u32;
    std::vector<uint64_t> values_u64;
};

enum class Property_Kind : uint8_t { Bool, I32, U32, I64, U64, F32, F64, String };

struct Property_Column {
    std::string name;
    std::vector<uint8_t> present;  // one byte per feature
    Property_Kind kind = Property_Kind::Bool;
    std::vector<uint8_t> bools;
    std::vector<int64_t> ints;
    std::vector<uint64_t> uints;
    std::vector<double> floats;
    std::vector<std::string> dict;
    std::vector<uint32_t> indices;
};

struct Layer {
    std::string name;
    uint32_t extent = 4096;
    Geometry_Column geometry;
    Id_Column id;
    std::vector<Property_Column> properties;
};

struct Tile {
    std::vector<Layer> layers;
    Tile_Coord coord;
    std::vector<uint8_t> raw_data;
};

// A run of vertices [start, end) to draw as one polyline (closed for rings)
// or, for point features, as one square per vertex.
struct Map_Vertex_Run {
    uint64_t start = 0, end = 0;
    bool closed = false;
};

// The runs of feature `f`, appended to `out`, after checking every offset
// the feature reaches: indices inside their columns, ranges not reversed,
// vertices inside the vertex buffer. On a violation nothing is appended and
// the diagnostic names it; a feature whose offset columns are missing is
// skipped with the diagnostic "missing offsets". True when runs were added
// (possibly none, for an empty feature).
bool map_feature_runs(const Geometry_Column& column, uint64_t f, std::vector<Map_Vertex_Run>* out,
                      const char** diagnostic);

}  // namespace mapping
