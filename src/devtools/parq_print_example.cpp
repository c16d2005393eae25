// The Parquet print mode: opens the example file, describes its columns,
// reads every column into an Arrow array and prints the first rows as a
// text table, exercising the reader end to end.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "arrow_view.h"
#include "dev_benches.h"
#include "parquet_column.h"
#include "parquet_column_plan.h"
#include "parquet_reader.h"
#include "parquet_schema.h"

namespace {

const char* const k_example_path = "data/flights-1m.parquet";

// Name of leaf `column` among the elements after the root.
std::string column_name(const File_Meta_Data* meta, int64_t column) {
    // Missing metadata and an index past the last leaf both give "unknown", so the caller can
    // print the result without a check.
    if (!meta) return "unknown";
    int64_t leaf = 0;
    // The schema is one flat list with the root at 0 and groups mixed in with leaves; only
    // elements without children count. For root, a, g (a group), x, y, column 0 is a, 1 is x and 2
    // is y, matching the column numbering used elsewhere here.
    for (int64_t i = 1; i < meta->schema_count; i++) {
        if (meta->schema[i].num_children > 0) continue;
        if (leaf == column) return std::string(byte_string_view(meta->schema[i].name));
        leaf++;
    }
    return "unknown";
}

// What the mode shows of a column before reading it: its physical type and
// path, from row group 0's chunk, or from the schema in a file without row
// groups (a file of no rows).
struct Column_Facts {
    // Stays -1 until column_facts fills it in.
    int32_t physical = -1;
    std::vector<Byte_String> path;
    // Borrowed from the metadata, so it must not be used after the reader is closed.
    const Column_Meta_Data* chunk = nullptr;  // null without row groups
};

// Clears out first, so nothing from an earlier column remains. Returns false only when row group 0
// has no metadata for the column. The caller keeps column within the count taken from the same
// source: row group 0's chunks, or the schema's leaves.
bool column_facts(const File_Meta_Data* meta, int64_t column, Column_Facts* out) {
    *out = Column_Facts{};
    if (meta->row_group_count > 0) {
        const Column_Meta_Data* m = meta->row_groups[0].columns[column].meta_data;
        if (!m) return false;
        out->chunk = m;
        out->physical = m->type;
        out->path.assign(m->path_in_schema, m->path_in_schema + m->path_count);
        return true;
    }
    const int64_t leaf = meta->schema_leaves[column];
    out->physical = meta->schema[leaf].type;
    // Walks from the leaf up through its parents and inserts each name at the front, which leaves
    // the path in top-down order: for x inside g it holds x, then g, x. The walk stops at element
    // 0, so the root's name is not part of the path.
    for (int64_t at = leaf; at > 0; at = meta->schema_parent[at]) out->path.insert(out->path.begin(), meta->schema[at].name);
    return true;
}

// The type a column is shown as: by its annotation, else its physical type.
bool display_type(const File_Meta_Data* meta, const Column_Facts& f, Arrow_Type* out, int32_t* converted) {
    *converted =
        parquet_find_column_index(meta->schema, meta->schema_count, f.path.data(), int64_t(f.path.size()));
    // Only values from 0 to 21 are taken as an annotation. Anything else falls through to the call
    // below with -1, which leaves the physical type to decide.
    if (*converted >= 0 && *converted <= 21) return parquet_type_to_arrow(f.physical, *converted, out);
    return parquet_type_to_arrow(f.physical, -1, out);
}

// An error line: on standard output, where the run's account stands, and
// on standard error, where a caller looks for why it failed.
void report_error(const std::string& out_line, const std::string& err_line) {
    // Standard output is flushed before standard error is written, so the two lines keep their
    // order when both streams go to the same place.
    std::printf("%s\n", out_line.c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "vx: %s\n", err_line.c_str());
}

// Buffer 0 is Arrow's validity bitmap, where a set bit means the value is present. An array
// without that buffer has no nulls. Bits are counted from the start of the buffer, so the array's
// offset is added: row 2 of an array with offset 3 is bit 5.
bool value_is_null(const Arrow_Array* a, int64_t row) {
    if (a->n_buffers < 1 || !a->buffers || !a->buffers[0]) return false;
    return !arrow_bit_get(static_cast<const uint8_t*>(a->buffers[0]), a->offset + row);
}

// Holds at most 127 characters and cuts what is longer. Integers always fit; a double near 1e300
// printed with "%.2f" does not. The arguments must match fmt exactly, which is why the callers
// cast them.
std::string format(const char* fmt, auto... args) {
    char text[128];
    std::snprintf(text, sizeof text, fmt, args...);
    return text;
}

// A cell's text by display type; "?" when the getter fails.
std::string cell_text(const Arrow_Array* a, Arrow_Type type, int64_t row) {
    // Each case must use the getter of the type's stored width. Callers handle nulls first, so "?"
    // here means that a value which should be present could not be read.
    switch (type) {
    case Arrow_Type::BOOL: {
        bool v;
        return array_view_get_bool(a, row, &v) ? (v ? "true" : "false") : "?";
    }
    case Arrow_Type::UINT8: {
        uint8_t v;
        return array_view_get_u8(a, row, &v) ? format("%u", unsigned(v)) : "?";
    }
    case Arrow_Type::INT8: {
        int8_t v;
        return array_view_get_i8(a, row, &v) ? format("%d", int(v)) : "?";
    }
    case Arrow_Type::UINT16: {
        uint16_t v;
        return array_view_get_u16(a, row, &v) ? format("%u", unsigned(v)) : "?";
    }
    case Arrow_Type::INT16: {
        int16_t v;
        return array_view_get_i16(a, row, &v) ? format("%d", int(v)) : "?";
    }
    case Arrow_Type::UINT32: {
        uint32_t v;
        return array_view_get_u32(a, row, &v) ? format("%u", v) : "?";
    }
    case Arrow_Type::UINT64: {
        uint64_t v;
        return array_view_get_u64(a, row, &v) ? format("%llu", (unsigned long long)v) : "?";
    }
    case Arrow_Type::INT32:
    // Dates and timestamps share the plain integer cases and are shown as their stored number, not
    // as a calendar date.
    case Arrow_Type::DATE32: {
        int32_t v;
        return array_view_get_i32(a, row, &v) ? format("%d", v) : "?";
    }
    case Arrow_Type::INT64:
    case Arrow_Type::DATE64:
    case Arrow_Type::TIMESTAMP: {
        int64_t v;
        return array_view_get_i64(a, row, &v) ? format("%lld", (long long)v) : "?";
    }
    case Arrow_Type::FLOAT: {
        // The value is fetched as raw 32-bit storage and its bits are copied into a float;
        // converting the integer instead would give a different number. DOUBLE does the same with
        // 64 bits.
        uint32_t bits;
        if (!array_view_get_u32(a, row, &bits)) return "?";
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return format("%.2f", double(v));
    }
    case Arrow_Type::DOUBLE: {
        uint64_t bits;
        if (!array_view_get_u64(a, row, &bits)) return "?";
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return format("%.2f", v);
    }
    case Arrow_Type::STRING: {
        std::string_view v;
        if (!array_view_get_string(a, row, &v)) return "?";
        // Lengths are in bytes. A string of 18 is shown whole, while one of 19 becomes its first
        // 16 bytes plus "..", 18 in all, which fits the table's 20-wide cell.
        if (v.size() < 19) return std::string(v);
        return std::string(v.substr(0, 16)) + "..";
    }
    // A type without a case above shows its name in parentheses, so such a column still prints.
    default: return format("(%s)", arrow_type_name(type));
    }
}

// The lines that explain a 32-bit read failing on a value that is present.
void print_int32_failure(const Arrow_Array* a, Arrow_Type type, int64_t column) {
    int32_t v;
    // Repeats the read of row 0 as a probe and prints nothing when it works.
    if (array_view_get_i32(a, 0, &v)) return;
    bool null0 = value_is_null(a, 0);
    // In a fixed-width Arrow array buffer 1 holds the values, so an array with fewer than two
    // buffers has no data to read.
    bool data_nil = a->n_buffers < 2 || !a->buffers || !a->buffers[1];
    if (type == Arrow_Type::INT32 && column < 10)
        std::printf("[FAIL: null=%s buf_nil=%s n_bufs=%lld len=%lld] ", null0 ? "true" : "false",
                    data_nil ? "true" : "false", (long long)a->n_buffers, (long long)a->length);
    if (type == Arrow_Type::DATE32 && column < 3)
        std::printf("[DATE32 FAIL: null=%s buf=%s n_bufs=%lld len=%lld] ", null0 ? "true" : "false",
                    data_nil ? "false" : "true", (long long)a->n_buffers, (long long)a->length);
}

// The allocator must be the one the arrays were read with. Each slot is set to null afterwards, so
// the vector keeps no pointer to freed memory.
void release_arrays(std::vector<Arrow_Array*>* arrays, Arrow_Allocator allocator) {
    for (Arrow_Array*& a : *arrays) {
        array_free(a, allocator);
        a = nullptr;
    }
}

}  // namespace

// Returns 0 only when every column was read, else 1. A column that can't be typed or read is
// recorded and skipped; missing column metadata ends the run.
int parq_print_example() {
    std::printf("=== Parquet Print Example ===\n");
    std::printf("Opening parquet file: %s\n", k_example_path);
    Arrow_Allocator allocator = arrow_heap_allocator();
    Error_Code error;
    Parquet_Reader* reader = parquet_reader_open(k_example_path, allocator, &error);
    if (!reader) {
        std::printf("ERROR: Failed to open parquet file: %s\n", parquet_error_string(error));
        std::fflush(stdout);
        std::fprintf(stderr, "vx: %s: %s\n", k_example_path, parquet_error_string(error));
        return 1;
    }
    // Closing the reader also frees the metadata it parsed.
    File_Meta_Data* meta = parquet_reader_parse_metadata(reader, &error);
    if (!meta) {
        // The failure text is taken from the reader, so this has to come before the close.
        report_error("ERROR: Failed to get metadata",
                     std::string(k_example_path) + ": " + parquet_reader_failure_text(reader, error));
        parquet_reader_close(reader);
        return 1;
    }
    std::printf("Number of rows: %lld\n", (long long)meta->num_rows);
    std::printf("Number of row groups: %lld\n", (long long)meta->row_group_count);
    // The reader refuses a footer whose rows are not all in its row groups,
    // so a file without row groups is a file of no rows: its columns are
    // the schema's.
    const int64_t columns = meta->row_group_count > 0 ? meta->row_groups[0].column_count : meta->schema_leaf_count;
    std::printf("Number of columns: %lld\n\n", (long long)columns);
    std::printf("Columns:\n");
    // The count is signed; a negative one would turn into a huge size_t, so it is clamped to 0,
    // and the loops over columns then do nothing.
    std::vector<std::string> names(size_t(columns > 0 ? columns : 0));
    for (int64_t i = 0; i < columns; i++) {
        // The name is stored before the metadata check because the reading loop needs it even for
        // a column left out of this listing.
        names[size_t(i)] = column_name(meta, i);
        Column_Facts facts;
        if (!column_facts(meta, i, &facts)) continue;
        if (!facts.chunk) {
            std::printf("  [%lld] %-25s type=%s\n", (long long)i, names[size_t(i)].c_str(),
                        parquet_type_name(facts.physical));
            continue;
        }
        const Column_Meta_Data* m = facts.chunk;
        std::string encodings;
        for (int64_t e = 0; e < m->encoding_count; e++) {
            if (e > 0) encodings += ", ";
            encodings += encoding_name(m->encodings[e]);
        }
        std::printf("  [%lld] %-25s type=%-15s codec=%-12s encodings=[%s]\n", (long long)i, names[size_t(i)].c_str(),
                    parquet_type_name(m->type), codec_name(m->codec), encodings.c_str());
    }
    std::printf("\n");

    std::printf("Reading column data...\n");
    // arrays and types run parallel to names. A null array marks a column that was not read.
    std::vector<Arrow_Array*> arrays(names.size(), nullptr);
    std::vector<Arrow_Type> types(names.size(), Arrow_Type::UNINITIALIZED);
    // Why each column that was not read was refused, for standard error.
    std::vector<std::string> failures;
    for (int64_t i = 0; i < columns; i++) {
        std::printf("Reading column %lld (%s)...\n", (long long)i, names[size_t(i)].c_str());
        Column_Facts facts;
        if (!column_facts(meta, i, &facts)) {
            report_error("  ERROR: Column metadata not found", "column " + names[size_t(i)] + ": no column metadata");
            // Columns before this one may already be loaded, so their arrays are freed before the
            // early return.
            release_arrays(&arrays, allocator);
            parquet_reader_close(reader);
            return 1;
        }
        int32_t converted = -1;
        if (!display_type(meta, facts, &types[size_t(i)], &converted)) {
            std::printf("  ERROR: Cannot determine Arrow type for column (physical: %s, converted: %s)\n",
                        parquet_type_name(facts.physical), converted_type_name(converted));
            std::printf("  Continuing with other columns...\n");
            failures.push_back("column " + names[size_t(i)] + ": no type for " + parquet_type_name(facts.physical));
            continue;
        }
        Parquet_Column_Read read = parquet_read_column(reader, i, allocator);
        if (read.error != Error_Code::OK) {
            std::printf("  ERROR: Failed to read column: %s\n", parquet_error_string(read.error));
            failures.push_back(read.refusal);
            continue;
        }
        Arrow_Array* array = read.array;
        arrays[size_t(i)] = array;
        int64_t nulls = 0;
        // Looks at no more than the first 100 rows, so the count is a sample and not the column's
        // total.
        for (int64_t r = 0; r < array->length && r < 100; r++) nulls += value_is_null(array, r);
        std::printf("  Successfully read %lld values (type: %s), first 100 values: %lld nulls\n",
                    (long long)array->length, arrow_type_name(types[size_t(i)]), (long long)nulls);
    }

    int64_t loaded = 0;
    for (Arrow_Array* a : arrays) loaded += a != nullptr;
    std::printf("\nSuccessfully loaded %lld/%lld columns\n\n", (long long)loaded, (long long)columns);
    // Also taken when the file has no columns at all. No array exists here, so only the reader
    // needs closing.
    if (loaded == 0) {
        std::printf("ERROR: No columns could be read\n");
        std::fflush(stdout);
        for (const std::string& f : failures) std::fprintf(stderr, "vx: %s\n", f.c_str());
        parquet_reader_close(reader);
        return 1;
    }

    const int64_t shown = meta->num_rows < 5 ? meta->num_rows : 5;
    const std::string equals(80, '='), dashes(80, '-');
    std::printf("First %lld rows:\n%s\n", (long long)shown, equals.c_str());
    for (int64_t i = 0; i < columns; i++)
        if (arrays[size_t(i)]) std::printf("%-20s ", names[size_t(i)].c_str());
    std::printf("\n%s\n", dashes.c_str());
    for (int64_t r = 0; r < shown; r++) {
        for (int64_t i = 0; i < columns; i++) {
            const Arrow_Array* a = arrays[size_t(i)];
            const Arrow_Type type = types[size_t(i)];
            std::string text;
            if (!a) {
                text = "?";
            } else if (r >= a->length || value_is_null(a, r)) {
                // A row past the end of the array is shown as NULL too, since the row limit comes
                // from the footer's count and not from the array's length.
                text = "NULL";
            } else {
                // Reached only for a value that is present, so a failure printed here is not
                // caused by a null.
                if (r == 0 && i < 10) {
                    std::printf("[DEBUG col=%lld type=%s] ", (long long)i, arrow_type_name(type));
                    if (type == Arrow_Type::INT32 || type == Arrow_Type::DATE32) print_int32_failure(a, type, i);
                }
                text = cell_text(a, type, r);
            }
            std::printf("%-20s ", text.c_str());
        }
        std::printf("\n");
    }
    std::printf("%s\n", equals.c_str());
    // A run that left a column out did not complete: the table above shows
    // what was read, standard error why the rest was not.
    if (failures.empty()) {
        std::printf("\nExample completed successfully!\n");
    } else {
        // Every column has by now either an array or an entry in failures, so the difference
        // equals the number of failures.
        std::printf("\nERROR: %lld of %lld columns could not be read\n", (long long)(columns - loaded),
                    (long long)columns);
        std::fflush(stdout);
        for (const std::string& f : failures) std::fprintf(stderr, "vx: %s\n", f.c_str());
    }
    release_arrays(&arrays, allocator);
    parquet_reader_close(reader);
    return failures.empty() ? 0 : 1;
}
