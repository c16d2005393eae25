#include "parquet_column.h"

#include "parquet_alloc_watch.h"

#include "arrow_concat.h"
#include "parquet_column_plan.h"
#include "parquet_convert.h"
#include "parquet_page.h"
#include "parquet_schema.h"

namespace {

// The trace lines a refused column has always left, then the refusal's text.
void trace_refusal(const File_Meta_Data* meta, int64_t column, const Column_Plan& plan, Error_Code error) {
    if (!parquet_trace_on()) return;
    const Schema_Element* e =
        plan.refused_at > 0 ? &meta->schema[plan.path.index[plan.refused_at]] : nullptr;
    switch (plan.refusal) {
    case Column_Refusal::Bad_List: PARQ_TRACE("Failed to determine LIST element type from schema"); break;
    case Column_Refusal::Repeated_Outside_List:
        PARQ_TRACE("[parquet_column_to_arrow] col %d is repeated without a LIST annotation", int(column));
        break;
    case Column_Refusal::Type: {
        Arrow_Type type = Arrow_Type::UNINITIALIZED;
        if (!e || !parquet_type_to_arrow(e->type, e->converted_type, &type))
            PARQ_TRACE("Unsupported Parquet type: %s", parquet_type_name(e ? e->type : 8));
        else if (plan.lists_above > 0)
            PARQ_TRACE("Unsupported LIST element type: %s", parquet_type_name(e->type));
        else if (error == Error_Code::NOT_IMPLEMENTED)
            PARQ_TRACE("Arrow type %s not yet implemented for conversion", arrow_type_name(type));
        break;
    }
    default: break;
    }
    PARQ_TRACE("[parquet_column_to_arrow] %s", parquet_column_failure_text(meta, column, error).c_str());
}

Error_Code dispatch(const Convert_Input& in, const Column_Plan& plan) {
    const Column_Meta_Data* m = in.chunk->meta_data;
    const Schema_Element& leaf = in.schema[plan.path.index[plan.path.depth]];
    switch (plan.type) {
    case Arrow_Type::BOOL: return convert_boolean_column(in);
    case Arrow_Type::INT32:
    case Arrow_Type::DATE32:
    case Arrow_Type::TIME32: return convert_int32_column(in);
    case Arrow_Type::INT64:
    case Arrow_Type::TIME64: return convert_int64_column(in);
    case Arrow_Type::TIMESTAMP:
        return m->type == INT96 ? convert_int96_timestamp_column(in) : convert_int64_column(in);
    case Arrow_Type::FLOAT:
        return m->type == FIXED_LEN_BYTE_ARRAY ? convert_half_float_column(in) : convert_float_column(in);
    case Arrow_Type::NA: return convert_null_column(in);
    case Arrow_Type::DOUBLE: return convert_double_column(in);
    case Arrow_Type::STRING:
    case Arrow_Type::BINARY: return convert_string_column(in);
    case Arrow_Type::INTERVAL_MONTH_DAY_NANO: return convert_interval_column(in);
    case Arrow_Type::FIXED_SIZE_BINARY: {
        int32_t length = leaf.type_length;
        if (length < 1) {
            PARQ_TRACE("Invalid type_length for FIXED_LEN_BYTE_ARRAY: %d", length);
            return Error_Code::INVALID_FORMAT;
        }
        return convert_fixed_len_byte_array_column(in, length);
    }
    case Arrow_Type::LIST: return convert_list_column(in, plan.leaf);
    default:
        PARQ_TRACE("Arrow type %s not yet implemented for conversion", arrow_type_name(plan.type));
        return Error_Code::NOT_IMPLEMENTED;
    }
}

Error_Code from_concat(Arrow_Concat_Error error) {
    switch (error) {
    case Arrow_Concat_Error::OK: return Error_Code::OK;
    case Arrow_Concat_Error::No_Input: return Error_Code::INVALID_ARGUMENT;
    case Arrow_Concat_Error::Out_Of_Memory: return Error_Code::OUT_OF_MEMORY;
    case Arrow_Concat_Error::Bad_Input: return Error_Code::INVALID_FORMAT;
    case Arrow_Concat_Error::Too_Large: return Error_Code::COLUMN_TOO_LARGE;
    }
    return Error_Code::INVALID_FORMAT;
}

}  // namespace

namespace {

// Converts the chunk of one row group into `array`: into the whole array
// (rows < 0) or into rows first_row .. first_row + rows - 1 of an array
// prepared for every row group. Leaves the array to the caller.
Error_Code convert_chunk(Parquet_Reader* reader, File_Meta_Data* meta, int64_t row_group, int64_t column,
                         const Column_Plan& plan, Arrow_Allocator allocator, Arrow_Array* array, int64_t first_row,
                         int64_t rows, Page_Scratch* shared = nullptr) {
    const Column_Chunk& chunk = meta->row_groups[row_group].columns[column];
    // The chunk must be the planned leaf, stored as the schema says.
    Schema_Path path;
    if (!parquet_schema_resolve_column(meta, column, chunk.meta_data, &path) ||
        meta->schema[path.index[path.depth]].type != chunk.meta_data->type) {
        PARQ_TRACE("[parquet_column_to_arrow] col %d: path not in schema", int(column));
        return Error_Code::SCHEMA_ERROR;
    }
    // Pages, inflated pages, levels and dictionaries come from the watched
    // allocator, so a step that reports a missing block as a malformed page
    // still surfaces as OUT_OF_MEMORY. The arrays outlive the call and keep
    // the caller's allocator.
    Alloc_Watch watch{allocator, false};
    Arrow_Allocator scratch = alloc_watch(&watch);
    Column_Reader column_reader;
    Error_Code error = watched_error(watch, column_reader_init(reader, chunk.meta_data, scratch, &column_reader));
    if (error != Error_Code::OK) {
        PARQ_TRACE("[parquet_column_to_arrow] column_reader_init failed for col %d: %s", int(column),
                   parquet_error_string(error));
        return error;
    }
    PARQ_TRACE("[parquet_column_to_arrow] col %d, arrow_type=%s", int(column), arrow_type_name(plan.type));
    Convert_Input in{&column_reader, array, chunk.meta_data->codec, &chunk, meta->schema, meta->schema_count,
                     &plan.path, scratch, allocator, first_row, rows, shared};
    // Codecs we cannot inflate are refused before any page is read.
    int32_t codec = chunk.meta_data->codec;
    if (uint32_t(codec) > LZ4_RAW) error = Error_Code::INVALID_FORMAT;
    else if (codec != UNCOMPRESSED && codec != SNAPPY && codec != GZIP) error = Error_Code::NOT_IMPLEMENTED;
    else error = dispatch(in, plan);
    reader->refusal = Page_Refusal{};
    if (error != Error_Code::OK && column_reader.refused.page_type >= 0) {
        reader->refusal = column_reader.refused;
        reader->refusal.column = column;
    }
    column_reader_destroy(&column_reader);
    return watched_error(watch, error);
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
    if (!group.columns[column].meta_data) return Error_Code::INVALID_FORMAT;
    Column_Plan plan;
    error = parquet_column_plan(meta, column, &plan);
    if (error != Error_Code::OK) {
        trace_refusal(meta, column, plan, error);
        return error;
    }
    if (group.num_rows < 0) return Error_Code::INVALID_FORMAT;
    Arrow_Array* array = array_init(group.num_rows, allocator);
    if (!array) return Error_Code::OUT_OF_MEMORY;
    error = convert_chunk(reader, meta, row_group, column, plan, allocator, array, 0, -1);
    if (error != Error_Code::OK) {
        array_free(array, allocator);
        return error;
    }
    *out = array;
    return Error_Code::OK;
}

namespace {

// The plan of a column, from the schema and its first row group's chunk.
Error_Code first_chunk_plan(Parquet_Reader* reader, int64_t column, Column_Plan* plan) {
    Error_Code error;
    File_Meta_Data* meta = parquet_reader_parse_metadata(reader, &error);
    if (!meta) return error;
    // A file of no rows may have no row group: its columns are the schema's.
    if (meta->row_group_count <= 0)
        return meta->num_rows == 0 ? parquet_column_plan(meta, column, plan) : Error_Code::INVALID_FORMAT;
    if (column < 0 || column >= meta->row_groups[0].column_count) return Error_Code::INVALID_ARGUMENT;
    if (!meta->row_groups[0].columns[column].meta_data) return Error_Code::INVALID_FORMAT;
    return parquet_column_plan(meta, column, plan);
}

}  // namespace

Error_Code parquet_column_arrow_type(Parquet_Reader* reader, int64_t column, Arrow_Type* type) {
    Column_Plan plan;
    Error_Code error = first_chunk_plan(reader, column, &plan);
    *type = plan.type;
    return error;
}

Error_Code parquet_column_leaf_arrow_type(Parquet_Reader* reader, int64_t column, Arrow_Type* type) {
    Column_Plan plan;
    Error_Code error = first_chunk_plan(reader, column, &plan);
    *type = plan.leaf;
    return error;
}

namespace {

void trace_group_failure(int64_t group, int64_t column, Error_Code error) {
    PARQ_TRACE("[parquet_column_to_arrow_all_row_groups] row_group %d, column %d failed: %s", int(group), int(column),
               parquet_error_string(error));
}

// Makes room in the string data for the next group when the bytes per row
// so far say it will not fit, then at once for every row still to come, so
// the bytes read so far are moved once or twice rather than at every growth
// step. A small margin covers uneven groups; a group that still overflows
// grows the buffer itself.
void reserve_string_bytes(Arrow_Array* array, int64_t rows_done, int64_t next_rows, int64_t rows_left) {
    Arrow_Buffer* data = array_registered_buffer(array, 2);
    if (!data || data->length <= 0) return;
    const double per_row = double(data->length) / double(rows_done);
    const double margin = 1.0 + 1.0 / 64;
    if (double(data->capacity - data->length) >= per_row * double(next_rows) * margin) return;
    double want = double(data->length) + per_row * double(rows_left) * margin + 64;
    if (want > double(INT32_MAX)) want = double(INT32_MAX);
    buffer_reserve(data, int64_t(want));
    array->buffers[2] = data->data;
}

// A flat column read straight into one array: the rows of every group are
// counted from the footer first, so each buffer is made once at its final
// size and each chunk decodes into its own rows, with no per-group arrays to
// join. The counts are checked against the file before anything is sized: a
// group's chunk must hold a value for each of its rows and start inside
// the file's page data. Buffers come from zeroed pages that are only touched as
// rows arrive, so counts that still lie cost address space, not memory, and
// the conversion of the lying group fails.
Error_Code read_flat_all_groups(Parquet_Reader* reader, File_Meta_Data* meta, int64_t column, const Column_Plan& plan,
                                Arrow_Allocator allocator, Arrow_Array** out) {
    const int64_t page_data_end = parquet_footer_start(reader);
    int64_t total = 0;
    for (int64_t g = 0; g < meta->row_group_count; g++) {
        const Row_Group& group = meta->row_groups[g];
        const Column_Meta_Data* m =
            column < group.column_count ? group.columns[column].meta_data : nullptr;
        bool sound = m && group.num_rows >= 0 && m->num_values >= group.num_rows &&
                     group.num_rows <= k_parquet_max_block - total;
        if (sound && group.num_rows > 0) {
            // Where the chunk reader starts; it refuses the same offsets.
            int64_t start = m->dictionary_page_offset != -1 ? m->dictionary_page_offset : m->data_page_offset;
            sound = start >= 4 && start < page_data_end;
        }
        if (!sound) {
            trace_group_failure(g, column, Error_Code::INVALID_FORMAT);
            return Error_Code::INVALID_FORMAT;
        }
        total += group.num_rows;
    }
    const Column_Meta_Data* first = meta->row_groups[0].columns[column].meta_data;
    const Schema_Element& leaf = meta->schema[plan.path.index[plan.path.depth]];
    Arrow_Array* array = array_init(total, allocator);
    if (!array) return Error_Code::OUT_OF_MEMORY;
    const bool strings = plan.type == Arrow_Type::STRING || plan.type == Arrow_Type::BINARY;
    // The first chunk's size is only a hint of its string bytes; the groups
    // after it are sized from what the first ones held.
    Error_Code error = flat_column_prepare(array, plan.type, first->type, leaf.type_length,
                                           strings ? first->total_uncompressed_size : 0);
    // Pages and levels of every group pass through the same scratch blocks.
    Page_Scratch scratch = page_scratch(allocator);
    int64_t row = 0;
    for (int64_t g = 0; g < meta->row_group_count && error == Error_Code::OK; g++) {
        int64_t rows = meta->row_groups[g].num_rows;
        if (strings && row > 0) reserve_string_bytes(array, row, rows, total - row);
        error = convert_chunk(reader, meta, g, column, plan, allocator, array, row, rows, &scratch);
        if (error != Error_Code::OK) trace_group_failure(g, column, error);
        row += rows;
    }
    page_scratch_use(&scratch, allocator);
    page_scratch_free(&scratch);
    if (error != Error_Code::OK) {
        array_free(array, allocator);
        return error;
    }
    *out = array;
    return Error_Code::OK;
}

}  // namespace

Error_Code parquet_column_to_arrow_all_row_groups(Parquet_Reader* reader, int64_t column, Arrow_Allocator allocator,
                                                  Arrow_Array** out, Arrow_Type* type) {
    *out = nullptr;
    Error_Code error = parquet_column_arrow_type(reader, column, type);
    if (error != Error_Code::OK) return error;
    File_Meta_Data* meta = reader->metadata;
    int64_t groups = meta->row_group_count;
    if (groups == 0) {
        // Only a file of no rows gets here (see first_chunk_plan).
        *out = array_init(0, allocator);
        return *out ? Error_Code::OK : Error_Code::OUT_OF_MEMORY;
    }
    if (groups == 1) return parquet_column_to_arrow(reader, 0, column, allocator, out);
    Column_Plan plan;
    error = parquet_column_plan(meta, column, &plan);
    if (error != Error_Code::OK) return error;
    if (flat_column_supported(plan.type)) return read_flat_all_groups(reader, meta, column, plan, allocator, out);

    auto** arrays = static_cast<Arrow_Array**>(arrow_alloc(allocator, groups * int64_t(sizeof(Arrow_Array*))));
    if (!arrays) return Error_Code::OUT_OF_MEMORY;
    int64_t made = 0, total = 0;
    for (int64_t g = 0; g < groups && error == Error_Code::OK; g++) {
        // The type comes from the schema, which every row group shares.
        if (column >= meta->row_groups[g].column_count) error = Error_Code::INVALID_FORMAT;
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

Parquet_Column_Read parquet_read_column(Parquet_Reader* reader, int64_t column, Arrow_Allocator allocator) {
    Parquet_Column_Read read;
    read.error = parquet_column_to_arrow_all_row_groups(reader, column, allocator, &read.array, &read.type);
    if (read.error == Error_Code::OK) return read;
    File_Meta_Data* meta = reader->metadata_parsed ? reader->metadata : nullptr;
    read.refusal = meta ? parquet_column_failure_text(meta, column, read.error, &reader->refusal)
                        : parquet_reader_failure_text(reader, read.error);
    return read;
}
