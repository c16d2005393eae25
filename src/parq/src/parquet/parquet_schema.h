// Schema lookups by column path and the one mapping from Parquet types to
// Arrow types.
#pragma once

#include <cstdint>

#include "arrow_array.h"
#include "parquet_metadata.h"

constexpr int k_max_schema_depth = 64;

// The schema elements from the root down to the leaf that a path names,
// found by walking the tree (children follow their parent depth-first).
struct Schema_Path {
    int64_t index[k_max_schema_depth];  // index[0] is the root
    int depth;                          // elements below the root
};

bool parquet_schema_resolve(const Schema_Element* schema, int64_t schema_count, const Byte_String* path,
                            int64_t path_count, Schema_Path* out);

// The path of column chunk `column`: the column-th leaf of the schema,
// whose names from the root down must be the chunk's path_in_schema.
// Linear in the depth, so wide files cost no more per column than narrow.
bool parquet_schema_resolve_column(const File_Meta_Data* meta, int64_t column, const Column_Meta_Data* chunk,
                                   Schema_Path* out);
// Maximum definition and repetition levels along a resolved path.
void schema_path_levels(const Schema_Element* schema, const Schema_Path& path, int32_t* max_def, int32_t* max_rep);

// The converted type of the path's top-level field; -1 when the path does
// not resolve or the schema holds only the root.
int32_t parquet_schema_converted_type(const Schema_Element* schema, int64_t schema_count, const Byte_String* path,
                                      int64_t path_count);
// The converted type of the first element after the root named like the
// path's first component (a flat lookup by name, unlike the resolution
// above); -1 when the path or schema is empty, the schema holds only the
// root, or no element has that name.
int32_t parquet_find_column_index(const Schema_Element* schema, int64_t schema_count, const Byte_String* path,
                                  int64_t path_count);
// The leaf's type_length; 0 when the path does not resolve.
int32_t parquet_schema_type_length(const Schema_Element* schema, int64_t schema_count, const Byte_String* path,
                                   int64_t path_count);
// Maximum definition and repetition levels along the path.
void parquet_column_max_levels(const Schema_Element* schema, int64_t schema_count, const Byte_String* path,
                               int64_t path_count, int32_t* max_def, int32_t* max_rep);
// The element type of a list column: the third element of its path. An
// element that is itself a list gives (BYTE_ARRAY, LIST); an element group
// of another kind gives a physical type without Arrow type (8).
bool parquet_list_element_type(const Schema_Element* schema, int64_t schema_count, const Byte_String* path,
                               int64_t path_count, int32_t* physical_type, int32_t* converted_type);

bool parquet_type_to_arrow(int32_t physical_type, int32_t converted_type, Arrow_Type* out);

// Number of leaf columns (elements without children) below the root.
int64_t parquet_schema_leaf_count(const Schema_Element* schema, int64_t schema_count);
