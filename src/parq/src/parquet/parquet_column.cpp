#include "parquet_column.h"

#include "arrow_concat.h"
#include "parquet_convert.h"
#include "parquet_page.h"
#include "parquet_schema.h"

namespace {

// Whether the stored type can hold what the annotation says.
bool storage_fits(Arrow_Type type, int32_t physical, int32_t type_length) {
    switch (type) {
    case Arrow_Type::BOOL: return physical == BOOLEAN;
    case Arrow_Type::INT32:
    case Arrow_Type::DATE32:
    case Arrow_Type::TIME32: return physical == INT32;
    case Arrow_Type::INT64:
    case Arrow_Type::TIME64: return physical == INT64;
    case Arrow_Type::TIMESTAMP: return physical == INT64 || physical == INT96;
    case Arrow_Type::FLOAT: return physical == FLOAT;
    case Arrow_Type::DOUBLE: return physical == DOUBLE;
    case Arrow_Type::STRING:
    case Arrow_Type::BINARY: return physical == BYTE_ARRAY;
    case Arrow_Type::FIXED_SIZE_BINARY: return physical == FIXED_LEN_BYTE_ARRAY;
    case Arrow_Type::INTERVAL_DAY_TIME: return physical == FIXED_LEN_BYTE_ARRAY && type_length == 12;
    default: return true;
    }
}

bool has_converter(Arrow_Type type) {
    switch (type) {
    case Arrow_Type::BOOL:
    case Arrow_Type::INT32:
    case Arrow_Type::DATE32:
    case Arrow_Type::TIME32:
    case Arrow_Type::INT64:
    case Arrow_Type::TIME64:
    case Arrow_Type::TIMESTAMP:
    case Arrow_Type::FLOAT:
    case Arrow_Type::DOUBLE:
    case Arrow_Type::STRING:
    case Arrow_Type::BINARY:
    case Arrow_Type::FIXED_SIZE_BINARY:
    case Arrow_Type::INTERVAL_DAY_TIME:
    case Arrow_Type::LIST: return true;
    default: return false;
    }
}

// The chunk's Arrow type: by the converted type of its top-level field, else
// by its physical type. A chunk that names no leaf of the schema has no
// annotation to go by.
Error_Code chunk_type(const File_Meta_Data* meta, int64_t column, const Column_Chunk& chunk, Arrow_Type* type) {
    const Column_Meta_Data* m = chunk.meta_data;
    if (!m) return Error_Code::INVALID_FORMAT;
    Schema_Path path;
    int32_t converted = -1;
    if (parquet_schema_resolve_column(meta, column, m, &path)) converted = meta->schema[path.index[1]].converted_type;
    if (!parquet_type_to_arrow(m->type, converted, type)) return Error_Code::NOT_IMPLEMENTED;
    return Error_Code::OK;
}

Error_Code dispatch(const Convert_Input& in, const File_Meta_Data* meta, Arrow_Type type, int64_t column) {
    const Column_Meta_Data* m = in.chunk->meta_data;
    if (!has_converter(type)) {
        PARQ_TRACE("Arrow type %s not yet implemented for conversion", arrow_type_name(type));
        return Error_Code::NOT_IMPLEMENTED;
    }
    if (!in.path) {
        PARQ_TRACE("[parquet_column_to_arrow] col %d: path not in schema", int(column));
        return Error_Code::SCHEMA_ERROR;
    }
    const Schema_Path& path = *in.path;
    int32_t max_def = 0, max_rep = 0;
    schema_path_levels(meta->schema, path, &max_def, &max_rep);
    const Schema_Element& leaf = meta->schema[path.index[path.depth]];
    if (leaf.type != m->type) return Error_Code::SCHEMA_ERROR;
    if (type == Arrow_Type::LIST) {
        if (path.depth < 3) {
            PARQ_TRACE("Failed to determine LIST element type from schema");
            return Error_Code::INVALID_FORMAT;
        }
        // The element is the third element of the path; one with children of
        // its own is a nested list when annotated so, else has no Arrow type.
        const Schema_Element& element = meta->schema[path.index[3]];
        int32_t elem_physical = element.type, elem_converted = element.converted_type;
        if (element.num_children > 0) {
            elem_physical = element.converted_type == LIST ? int32_t(BYTE_ARRAY) : 8;
            elem_converted = element.converted_type == LIST ? int32_t(LIST) : -1;
        }
        Arrow_Type elem;
        if (!parquet_type_to_arrow(elem_physical, elem_converted, &elem)) {
            PARQ_TRACE("Unsupported LIST element type: %s", parquet_type_name(elem_physical));
            return Error_Code::NOT_IMPLEMENTED;
        }
        if (max_rep < 1) return Error_Code::SCHEMA_ERROR;
        return convert_list_column(in, elem);
    }
    // A repeated leaf outside a list annotation would lose its structure.
    if (max_rep > 0) {
        PARQ_TRACE("[parquet_column_to_arrow] col %d is repeated without a LIST annotation", int(column));
        return Error_Code::SCHEMA_ERROR;
    }
    if (!storage_fits(type, m->type, leaf.type_length)) {
        PARQ_TRACE("[parquet_column_to_arrow] col %d: %s cannot be stored as %s", int(column), arrow_type_name(type),
                   parquet_type_name(m->type));
        return Error_Code::TYPE_MISMATCH;
    }
    switch (type) {
    case Arrow_Type::BOOL: return convert_boolean_column(in);
    case Arrow_Type::INT32:
    case Arrow_Type::DATE32:
    case Arrow_Type::TIME32: return convert_int32_column(in);
    case Arrow_Type::INT64:
    case Arrow_Type::TIME64: return convert_int64_column(in);
    case Arrow_Type::TIMESTAMP:
        return m->type == INT96 ? convert_int96_timestamp_column(in) : convert_int64_column(in);
    case Arrow_Type::FLOAT: return convert_float_column(in);
    case Arrow_Type::DOUBLE: return convert_double_column(in);
    case Arrow_Type::STRING:
    case Arrow_Type::BINARY: return convert_string_column(in);
    case Arrow_Type::INTERVAL_DAY_TIME: return convert_interval_column(in);
    case Arrow_Type::FIXED_SIZE_BINARY: {
        int32_t length = leaf.type_length;
        if (length < 1) {
            PARQ_TRACE("Invalid type_length for FIXED_LEN_BYTE_ARRAY: %d", length);
            return Error_Code::INVALID_FORMAT;
        }
        return convert_fixed_len_byte_array_column(in, length);
    }
    default: return Error_Code::NOT_IMPLEMENTED;
    }
}

Error_Code from_concat(Arrow_Concat_Error error) {
    switch (error) {
    case Arrow_Concat_Error::OK: return Error_Code::OK;
    case Arrow_Concat_Error::No_Input: return Error_Code::INVALID_ARGUMENT;
    case Arrow_Concat_Error::Out_Of_Memory: return Error_Code::OUT_OF_MEMORY;
    case Arrow_Concat_Error::Bad_Input:
    case Arrow_Concat_Error::Too_Large: return Error_Code::INVALID_FORMAT;
    }
    return Error_Code::INVALID_FORMAT;
}

}  // namespace

Error_Code parquet_column_to_arrow(Parquet_Reader* reader, int64_t row_group, int64_t column, Arrow_Allocator allocator,
                                   Arrow_Array** out) {
    *out = nullptr;
    PARQ_TRACE(">>> parquet_column_to_arrow START: row_group=%d col=%d", int(row_group), int(column));
    Error_Code error;
    File_Meta_Data* meta = parquet_reader_parse_metadata(reader, &error);
    if (!meta) return error;
    if (row_group < 0 || row_group >= meta->row_group_count) return Error_Code::INVALID_ARGUMENT;
    const Row_Group& group = meta->row_groups[row_group];
    if (column < 0 || column >= group.column_count) return Error_Code::INVALID_ARGUMENT;
    const Column_Chunk& chunk = group.columns[column];
    Arrow_Type type;
    error = chunk_type(meta, column, chunk, &type);
    if (error == Error_Code::NOT_IMPLEMENTED)
        PARQ_TRACE("Unsupported Parquet type: %s", parquet_type_name(chunk.meta_data->type));
    if (error != Error_Code::OK) return error;
    if (group.num_rows < 0) return Error_Code::INVALID_FORMAT;

    Arrow_Array* array = array_init(group.num_rows, allocator);
    if (!array) return Error_Code::OUT_OF_MEMORY;
    Column_Reader column_reader;
    error = column_reader_init(reader, chunk.meta_data, allocator, &column_reader);
    if (error != Error_Code::OK) {
        PARQ_TRACE("[parquet_column_to_arrow] column_reader_init failed for col %d: %s", int(column),
                   parquet_error_string(error));
        array_free(array, allocator);
        return error;
    }
    PARQ_TRACE("[parquet_column_to_arrow] col %d, arrow_type=%s", int(column), arrow_type_name(type));
    Schema_Path path;
    bool resolved = parquet_schema_resolve_column(meta, column, chunk.meta_data, &path);
    Convert_Input in{&column_reader, array,         chunk.meta_data->codec, &chunk,
                     meta->schema,   meta->schema_count, resolved ? &path : nullptr, allocator};
    // Codecs we cannot inflate are refused before any page is read.
    int32_t codec = chunk.meta_data->codec;
    if (codec != UNCOMPRESSED && codec != SNAPPY && codec != GZIP) error = Error_Code::NOT_IMPLEMENTED;
    else error = dispatch(in, meta, type, column);
    column_reader_destroy(&column_reader);
    if (error != Error_Code::OK) {
        array_free(array, allocator);
        return error;
    }
    *out = array;
    return Error_Code::OK;
}

Error_Code parquet_column_arrow_type(Parquet_Reader* reader, int64_t column, Arrow_Type* type) {
    Error_Code error;
    File_Meta_Data* meta = parquet_reader_parse_metadata(reader, &error);
    if (!meta) return error;
    if (meta->row_group_count <= 0) return Error_Code::INVALID_FORMAT;
    if (column < 0 || column >= meta->row_groups[0].column_count) return Error_Code::INVALID_ARGUMENT;
    return chunk_type(meta, column, meta->row_groups[0].columns[column], type);
}

Error_Code parquet_column_leaf_arrow_type(Parquet_Reader* reader, int64_t column, Arrow_Type* type) {
    Error_Code error = parquet_column_arrow_type(reader, column, type);
    if (error != Error_Code::OK || *type != Arrow_Type::LIST) return error;
    File_Meta_Data* meta = reader->metadata;
    const Column_Meta_Data* m = meta->row_groups[0].columns[column].meta_data;
    Schema_Path path;
    if (!parquet_schema_resolve_column(meta, column, m, &path)) return Error_Code::SCHEMA_ERROR;
    const Schema_Element& leaf = meta->schema[path.index[path.depth]];
    if (!parquet_type_to_arrow(leaf.type, leaf.converted_type, type)) return Error_Code::NOT_IMPLEMENTED;
    return Error_Code::OK;
}

Error_Code parquet_column_to_arrow_all_row_groups(Parquet_Reader* reader, int64_t column, Arrow_Allocator allocator,
                                                  Arrow_Array** out, Arrow_Type* type) {
    *out = nullptr;
    Error_Code error = parquet_column_arrow_type(reader, column, type);
    if (error != Error_Code::OK) return error;
    File_Meta_Data* meta = reader->metadata;
    int64_t groups = meta->row_group_count;
    if (groups == 1) return parquet_column_to_arrow(reader, 0, column, allocator, out);

    auto** arrays = static_cast<Arrow_Array**>(arrow_alloc(allocator, groups * int64_t(sizeof(Arrow_Array*))));
    if (!arrays) return Error_Code::OUT_OF_MEMORY;
    int64_t made = 0, total = 0;
    for (int64_t g = 0; g < groups && error == Error_Code::OK; g++) {
        // Every row group must agree on the column's type.
        Arrow_Type group_type;
        if (column >= meta->row_groups[g].column_count) error = Error_Code::INVALID_FORMAT;
        else error = chunk_type(meta, column, meta->row_groups[g].columns[column], &group_type);
        if (error == Error_Code::OK && group_type != *type) error = Error_Code::SCHEMA_ERROR;
        if (error == Error_Code::OK) error = parquet_column_to_arrow(reader, g, column, allocator, &arrays[made]);
        if (error != Error_Code::OK) {
            PARQ_TRACE("[parquet_column_to_arrow_all_row_groups] row_group %d, column %d failed: %s", int(g),
                       int(column), parquet_error_string(error));
            break;
        }
        total += arrays[made]->length;
        made++;
    }
    if (error == Error_Code::OK) error = from_concat(concatenate_arrays(arrays, made, total, *type, allocator, out));
    for (int64_t i = 0; i < made; i++) array_free(arrays[i], allocator);
    arrow_free(allocator, arrays);
    return error;
}
