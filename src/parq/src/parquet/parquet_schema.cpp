/*
 * Answers questions about the schema, a flat array in depth-first order where each element is
 * followed directly by its subtree. parquet_schema_resolve walks down from the root by name, while
 * parquet_schema_resolve_column starts at a known leaf and climbs through the parent links built
 * after the parse. Both fill a Schema_Path whose slot 0 is the root, and the level and type
 * lookups read their answers from its slots. parquet_type_to_arrow is separate and works from type
 * numbers alone.
 */
#include "parquet_schema.h"

#include <cstring>

namespace {

// Empty names skip memcmp, which must not be given a null pointer even for zero bytes.
bool name_equals(const Byte_String& a, const Byte_String& b) {
    return a.size == b.size && (a.size == 0 || std::memcmp(a.data, b.data, size_t(a.size)) == 0);
}

// Index just after the subtree that starts at i.
int64_t skip_subtree(const Schema_Element* schema, int64_t count, int64_t i) {
    // Counts elements still to be passed: each takes away itself and adds its children. For a
    // group at 3 with two leaves it goes 1, 2, 1, 0 and the result is 6. The bound on i stops a
    // child count larger than the array.
    int64_t pending = 1;
    while (pending > 0 && i < count) {
        int32_t children = schema[i].num_children;
        pending += (children > 0 ? children : 0) - 1;
        i++;
    }
    return i;
}

}  // namespace

bool parquet_schema_resolve(const Schema_Element* schema, int64_t count, const Byte_String* path, int64_t path_count,
                            Schema_Path* out) {
    *out = Schema_Path{};
    // The root takes slot 0, so a path of n names fills n + 1 slots and must stay below the depth
    // bound.
    if (!schema || count <= 1 || path_count <= 0 || path_count >= k_max_schema_depth) return false;
    int64_t parent = 0;
    out->index[0] = 0;
    for (int64_t c = 0; c < path_count; c++) {
        int32_t children = schema[parent].num_children;
        // The first child sits right after its parent; each later sibling starts where the
        // previous subtree ends.
        int64_t j = parent + 1;
        int64_t found = -1;
        // A leaf has no children to try, so a path that goes on below one fails. Of siblings with
        // the same name the first wins.
        for (int32_t k = 0; k < children && j < count; k++) {
            if (name_equals(schema[j].name, path[c])) {
                found = j;
                break;
            }
            j = skip_subtree(schema, count, j);
        }
        if (found < 0) return false;
        out->index[c + 1] = found;
        parent = found;
    }
    out->depth = int(path_count);
    // A path names a leaf.
    return schema[parent].num_children <= 0;
}

// Takes the leaf by its position, so columns that share a path are still told apart; the names
// only confirm that the chunk belongs there.
bool parquet_schema_resolve_column(const File_Meta_Data* meta, int64_t column, const Column_Meta_Data* chunk,
                                   Schema_Path* out) {
    *out = Schema_Path{};
    if (!meta || !chunk || column < 0 || column >= meta->schema_leaf_count) return false;
    int64_t depth = chunk->path_count;
    if (depth <= 0 || depth >= k_max_schema_depth) return false;
    int64_t at = meta->schema_leaves[column];
    // Matches from the last name to the first. Reaching the root (0) or -1 with names left means
    // the path is longer than the leaf is deep.
    for (int64_t d = depth; d >= 1; d--) {
        if (at <= 0 || !name_equals(meta->schema[at].name, chunk->path_in_schema[d - 1])) return false;
        out->index[d] = at;
        at = meta->schema_parent[at];
    }
    // The climb must end at the root: for a leaf b under a, the path "b" alone matches its name
    // but stops at a and is refused.
    if (at != 0) return false;
    out->index[0] = 0;
    out->depth = int(depth);
    return true;
}

void schema_path_levels(const Schema_Element* schema, const Schema_Path& path, int32_t* max_def, int32_t* max_rep) {
    *max_def = 0;
    *max_rep = 0;
    // Starts below the root, whose repetition adds no level. An optional list with a repeated
    // group and an optional element gives max_def 3 and max_rep 1.
    for (int d = 1; d <= path.depth; d++) {
        int32_t rep = schema[path.index[d]].repetition_type;
        if (rep == OPTIONAL) *max_def += 1;
        if (rep == REPEATED) *max_def += 1, *max_rep += 1;
    }
}

int32_t parquet_schema_converted_type(const Schema_Element* schema, int64_t count, const Byte_String* path,
                                      int64_t path_count) {
    Schema_Path p;
    if (!parquet_schema_resolve(schema, count, path, path_count, &p)) return -1;
    // Slot 1 is the top-level column, so a leaf inside a list reports the list's converted type.
    // -1 means either no such path or no converted type.
    return schema[p.index[1]].converted_type;
}

int32_t parquet_find_column_index(const Schema_Element* schema, int64_t count, const Byte_String* path,
                                  int64_t path_count) {
    if (!schema || !path || path_count < 1 || count < 2) return -1;
    std::string_view want = byte_string_view(path[0]);
    // Scans all elements in order rather than only the root's children, so an earlier nested
    // element of the same name is the one whose converted type is returned.
    for (int64_t i = 1; i < count; i++)
        if (byte_string_view(schema[i].name) == want) return schema[i].converted_type;
    return -1;
}

int32_t parquet_schema_type_length(const Schema_Element* schema, int64_t count, const Byte_String* path,
                                   int64_t path_count) {
    Schema_Path p;
    // An unresolved path gives the same 0 as an element whose length is 0.
    if (!parquet_schema_resolve(schema, count, path, path_count, &p)) return 0;
    return schema[p.index[p.depth]].type_length;
}

void parquet_column_max_levels(const Schema_Element* schema, int64_t count, const Byte_String* path,
                               int64_t path_count, int32_t* max_def, int32_t* max_rep) {
    *max_def = 0;
    *max_rep = 0;
    Schema_Path p;
    // An unresolved path leaves both levels at 0, the same as a required top-level column.
    if (!parquet_schema_resolve(schema, count, path, path_count, &p)) return;
    schema_path_levels(schema, p, max_def, max_rep);
}

bool parquet_list_element_type(const Schema_Element* schema, int64_t count, const Byte_String* path,
                               int64_t path_count, int32_t* physical_type, int32_t* converted_type) {
    *physical_type = INT32;
    *converted_type = -1;
    // Expects the three-level list layout: the list in slot 1, its repeated group in slot 2 and
    // the element in slot 3.
    if (path_count < 3) return false;
    Schema_Path p;
    if (!parquet_schema_resolve(schema, count, path, path_count, &p)) return false;
    const Schema_Element& element = schema[p.index[3]];
    // The path ends at a leaf, so an element with children means the path runs deeper than three
    // names.
    if (element.num_children > 0) {
        // A nested list is reported as BYTE_ARRAY with LIST. Any other group gets 8, one past the
        // last Parquet_Type, and parquet_type_to_arrow finds no match for that pair.
        if (element.converted_type == LIST) {
            *physical_type = BYTE_ARRAY;
            *converted_type = LIST;
        } else {
            *physical_type = 8;
            *converted_type = -1;
        }
        return true;
    }
    *physical_type = element.type;
    *converted_type = element.converted_type;
    return true;
}

// The converted type wins over the physical one: INT32 with DATE becomes DATE32, and with CT_NONE
// it stays INT32.
bool parquet_type_to_arrow(int32_t physical, int32_t converted, Arrow_Type* out) {
    // Indexed by Converted_Type value, so the entries must keep that enum's order; by_physical
    // does the same with Parquet_Type.
    static const Arrow_Type by_converted[22] = {
        Arrow_Type::STRING, Arrow_Type::MAP,       Arrow_Type::MAP,       Arrow_Type::LIST,    Arrow_Type::STRING,
        Arrow_Type::DECIMAL128, Arrow_Type::DATE32, Arrow_Type::TIME32,   Arrow_Type::TIME64,  Arrow_Type::TIMESTAMP,
        Arrow_Type::TIMESTAMP, Arrow_Type::UINT8,  Arrow_Type::UINT16,    Arrow_Type::UINT32,  Arrow_Type::UINT64,
        Arrow_Type::INT8,      Arrow_Type::INT16,  Arrow_Type::INT32,     Arrow_Type::INT64,   Arrow_Type::STRING,
        Arrow_Type::BINARY,    Arrow_Type::INTERVAL_MONTH_DAY_NANO,
    };
    static const Arrow_Type by_physical[8] = {
        Arrow_Type::BOOL,  Arrow_Type::INT32,  Arrow_Type::INT64,  Arrow_Type::TIMESTAMP,
        Arrow_Type::FLOAT, Arrow_Type::DOUBLE, Arrow_Type::BINARY, Arrow_Type::FIXED_SIZE_BINARY,
    };
    // The unsigned cast turns CT_NONE (-1) into a huge number, which falls through to the physical
    // type.
    if (uint32_t(converted) < 22) {
        *out = by_converted[converted];
        return true;
    }
    if (uint32_t(physical) < 8) {
        *out = by_physical[physical];
        return true;
    }
    *out = Arrow_Type::UNINITIALIZED;
    return false;
}

// Skips the root, so an empty or root-only schema has no leaves.
int64_t parquet_schema_leaf_count(const Schema_Element* schema, int64_t count) {
    int64_t leaves = 0;
    for (int64_t i = 1; i < count; i++)
        if (schema[i].num_children <= 0) leaves++;
    return leaves;
}
