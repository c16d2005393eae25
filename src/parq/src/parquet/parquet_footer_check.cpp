/*
 * Decides whether a decoded footer is complete and consistent enough to read, and words the first
 * fault it finds. parquet_footer_sound stops at the first check that fails: a required field noted
 * during parsing, an empty schema, the row counts, then the columns of the row groups. The helpers
 * word the fault: where places a missing field, first_missing_column finds a gap and shown_name
 * names it.
 */
#include "parquet_footer_check.h"

#include "parquet_column_plan.h"
#include "parquet_schema.h"

namespace {

std::string where(const Missing_Field& m) {
    // item counts different things by context: a column when row_group is set, otherwise a schema
    // element or a key/value pair; -1 means it does not apply.
    if (m.row_group >= 0 && m.item >= 0)
        return " (row group " + std::to_string(m.row_group) + ", column " + std::to_string(m.item) + ")";
    if (m.row_group >= 0) return " (row group " + std::to_string(m.row_group) + ")";
    if (m.item >= 0 && std::string(m.record) == "SchemaElement") return " (schema element " + std::to_string(m.item) + ")";
    if (m.item >= 0) return " (key/value " + std::to_string(m.item) + ")";
    return "";
}

// The name a column is shown by; its leaf's path when it cannot be planned.
std::string shown_name(const File_Meta_Data* meta, int64_t column) {
    Column_Plan plan;
    parquet_column_plan(meta, column, &plan);
    if (plan.path.depth > 0 && plan.name_depth > 0) return parquet_column_name(meta, plan);
    return std::string(byte_string_view(meta->schema[meta->schema_leaves[column]].name));
}

// The first column of the schema that the row group holds no chunk of,
// taking its chunks in schema order; -1 when it holds every one.
int64_t first_missing_column(const File_Meta_Data* meta, const Row_Group& group) {
    if (group.column_count >= meta->schema_leaf_count) return -1;
    for (int64_t c = 0; c < meta->schema_leaf_count; c++) {
        Schema_Path path;
        // The count test must come first, as it keeps columns[c] in bounds. With leaves a, b, c
        // and chunks a, c, chunk 1 does not resolve against b, so 1 is returned.
        if (c >= group.column_count || !group.columns[c].meta_data ||
            !parquet_schema_resolve_column(meta, c, group.columns[c].meta_data, &path))
            return c;
    }
    return -1;
}

}  // namespace

bool parquet_footer_sound(const File_Meta_Data* meta, std::string* fault) {
    if (meta->missing.record) {
        *fault = std::string("footer lacks ") + meta->missing.record + "." + meta->missing.field + where(meta->missing);
        return false;
    }
    if (meta->schema_leaf_count == 0) {
        *fault = "footer has an empty schema";
        return false;
    }
    int64_t rows = 0;
    for (int64_t g = 0; g < meta->row_group_count; g++) {
        const int64_t n = meta->row_groups[g].num_rows;
        // Comparing with INT64_MAX - rows keeps the sum from overflowing, and refusing negatives
        // stops counts such as 5 and -3 from passing as 2.
        if (n < 0 || n > INT64_MAX - rows) {
            *fault = "row group " + std::to_string(g) + " gives num_rows " + std::to_string(n);
            return false;
        }
        rows += n;
    }
    if (rows != meta->num_rows) {
        *fault = "footer gives num_rows " + std::to_string(meta->num_rows) + ", its row groups hold " +
                 std::to_string(rows);
        return false;
    }
    for (int64_t g = 0; g < meta->row_group_count; g++) {
        int64_t missing = first_missing_column(meta, meta->row_groups[g]);
        if (missing >= 0) {
            *fault = "row group " + std::to_string(g) + " lacks column " + shown_name(meta, missing);
            return false;
        }
    }
    return true;
}
