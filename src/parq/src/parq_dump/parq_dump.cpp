// parq_dump: prints a Parquet file's metadata or its cells, for tests and for
// people. Output goes to standard output; diagnostics to standard error.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "arrow_array.h"
#include "log.h"
#include "parq_dump_cells.h"
#include "parquet_column.h"
#include "parquet_column_plan.h"
#include "parquet_reader.h"
#include "parquet_schema.h"

namespace {

// Describes the line formats that dump_meta and dump_cells write, so a change to their output has
// to be made here too.
const char* const k_help =
    "usage: parq_dump [--log-mod LIST] (--meta FILE | --cells FILE | --help)\n"
    "\n"
    "--meta FILE   the file's metadata, one item per line:\n"
    "                version V\n"
    "                rows N\n"
    "                created_by TEXT\n"
    "                schema K                      (K elements, root first)\n"
    "                  <indent>NAME PHYSICAL|group REPETITION [converted=C] [type_length=L] [children=N]\n"
    "                                              (two spaces of indent per level below the root)\n"
    "                row_groups G\n"
    "                row_group I rows=N bytes=B\n"
    "                  column J PATH type=PHYSICAL codec=CODEC encodings=E1,E2 values=N\n"
    "                    data_page_offset=O dictionary_page_offset=O   (-1: none; same line)\n"
    "--cells FILE  a header line of the column names (escaped as strings\n"
    "              are), then one line per row;\n"
    "              a member of a group is named by its path (s.inner.x), a\n"
    "              list by the path to its list group;\n"
    "              cells are separated by a tab. NULL for nulls; true/false;\n"
    "              numbers in shortest round-trip form (dates as days since\n"
    "              1970-01-01, times and timestamps as the stored count,\n"
    "              INT96 timestamps in nanoseconds, intervals as 'Mmo Dd Nns');\n"
    "              strings as they are with \\\\, \\t and \\n escaped; UUIDs as\n"
    "              8-4-4-4-12 lower-case hex; other binary as 0x and lower-case\n"
    "              hex; lists as [a, b].\n"
    "--log-mod LIST  comma-separated log modules to trace (e.g. parquet)\n"
    "\n"
    "A file or column that cannot be read prints the reason on standard error\n"
    "(for a column: its name and the type, codec, encoding or page kind\n"
    "refused) and exits with status 1. Schemas nested deeper than 63 levels\n"
    "are refused by both modes.\n";

std::string path_text(const Column_Meta_Data* m, const char* sep) {
    std::string text;
    for (int64_t i = 0; i < m->path_count; i++) {
        if (i) text += sep;
        text += byte_string_view(m->path_in_schema[i]);
    }
    return text;
}

// The failure helpers print one line and return the exit status, so a caller can report and leave
// in a single return statement.
int fail(Error_Code error) {
    std::fprintf(stderr, "%s\n", parquet_error_string(error));
    return 1;
}

int fail_file(const Parquet_Reader* reader, Error_Code error) {
    std::fprintf(stderr, "%s\n", parquet_reader_failure_text(reader, error).c_str());
    return 1;
}

int fail_text(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return 1;
}

// A schema deeper than any column can be read is refused whatever is asked
// of it: the same text for the metadata and the cells.
bool refuse_deep_schema(const File_Meta_Data* meta) {
    std::string text;
    // When this returns true the reason has already been printed, so callers return status 1
    // without another message.
    if (parquet_schema_check_depth(meta, &text) == Error_Code::OK) return false;
    fail_text(text);
    return true;
}

// Collects the whole text in out and writes it once at the end, so a failure on the way leaves
// standard output empty. The metadata is used but not freed here.
int dump_meta(Parquet_Reader* reader) {
    Error_Code error;
    File_Meta_Data* meta = parquet_reader_parse_metadata(reader, &error);
    if (!meta) return fail_file(reader, error);
    if (refuse_deep_schema(meta)) return 1;
    std::string out;
    // Only lines made of numbers go through this fixed buffer. Names and other text from the file
    // can be of any length and are appended to out directly.
    char line[512];
    std::snprintf(line, sizeof line, "version %d\nrows %lld\n", meta->version, (long long)meta->num_rows);
    out += line;
    out += "created_by ";
    out += byte_string_view(meta->created_by);
    out += "\n";
    std::snprintf(line, sizeof line, "schema %lld\n", (long long)meta->schema_count);
    out += line;
    // Depth of each element in the root's tree, from the parents the parse
    // found (a parent precedes its children). Elements the root's counts do
    // not reach stand at the root's level: they nest nothing, so the indent,
    // and the output, stay linear in the schema.
    std::vector<int64_t> depths(size_t(meta->schema_count), 0);
    for (int64_t i = 0; i < meta->schema_count; i++) {
        const Schema_Element& e = meta->schema[i];
        int64_t parent = i > 0 ? meta->schema_parent[i] : -1;
        // Reading the parent's depth works because it was filled in an earlier round. A root, its
        // child and its grandchild get depths 0, 1 and 2 and so indents of 2, 4 and 6 spaces.
        int64_t depth = depths[size_t(i)] = parent >= 0 ? depths[size_t(parent)] + 1 : 0;
        out.append(size_t(2 + 2 * depth), ' ');
        out += byte_string_view(e.name);
        out += ' ';
        out += e.num_children > 0 ? "group" : parquet_type_name(e.type);
        out += ' ';
        const char* reps[] = {"REQUIRED", "OPTIONAL", "REPEATED"};
        // The value comes from the file, so it is range-checked before it indexes the table.
        out += (e.repetition_type >= 0 && e.repetition_type < 3) ? reps[e.repetition_type] : "UNKNOWN";
        // A converted type of -1 stands for none, so 0 is still printed as a real type.
        if (e.converted_type != -1) out += std::string(" converted=") + converted_type_name(e.converted_type);
        if (e.type_length > 0) out += " type_length=" + std::to_string(e.type_length);
        if (e.num_children > 0) out += " children=" + std::to_string(e.num_children);
        out += '\n';
    }
    std::snprintf(line, sizeof line, "row_groups %lld\n", (long long)meta->row_group_count);
    out += line;
    for (int64_t g = 0; g < meta->row_group_count; g++) {
        const Row_Group& rg = meta->row_groups[g];
        std::snprintf(line, sizeof line, "row_group %lld rows=%lld bytes=%lld\n", (long long)g, (long long)rg.num_rows,
                      (long long)rg.total_byte_size);
        out += line;
        for (int64_t c = 0; c < rg.column_count; c++) {
            const Column_Meta_Data* m = rg.columns[c].meta_data;
            if (!m) {
                // The column keeps its line and its number, so the following columns are still
                // numbered by their position.
                out += "  column " + std::to_string(c) + " (no metadata)\n";
                continue;
            }
            std::string encodings;
            for (int64_t k = 0; k < m->encoding_count; k++) {
                if (k) encodings += ',';
                encodings += encoding_name(m->encodings[k]);
            }
            out += "  column " + std::to_string(c) + " " + path_text(m, ".") + " type=" + parquet_type_name(m->type) +
                   " codec=" + codec_name(m->codec) + " encodings=" + encodings +
                   " values=" + std::to_string(m->num_values) +
                   " data_page_offset=" + std::to_string(m->data_page_offset) +
                   " dictionary_page_offset=" + std::to_string(m->dictionary_page_offset) + "\n";
        }
    }
    // Written by length, since names taken from the file may contain zero bytes.
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

// What dump_cells keeps for each column while printing. Copying a Column copies only the array
// pointer and nothing is freed on destruction, so the arrays live until release_all.
struct Column {
    std::string name;
    Arrow_Array* array;
    Arrow_Type type;
    Arrow_Type leaf;
    bool uuid;  // 16-byte values are UUIDs
};

// Loads every column before it prints the header, so a column that is refused leaves no partial
// table on standard output. The price is that all columns are in memory at once.
int dump_cells(Parquet_Reader* reader) {
    Error_Code error;
    File_Meta_Data* meta = parquet_reader_parse_metadata(reader, &error);
    if (!meta) return fail_file(reader, error);
    Arrow_Allocator allocator = arrow_heap_allocator();
    std::vector<Column> columns;
    auto release_all = [&] {
        for (Column& c : columns) array_free(c.array, allocator);
    };
    // No array has been read yet, so returning here leaves nothing to release.
    if (refuse_deep_schema(meta)) return 1;
    if (meta->row_group_count == 0) {
        // No row group, no rows; the columns are still named, by the schema,
        // and refused as they would be with rows.
        std::string out;
        for (int64_t i = 0; i < meta->schema_leaf_count; i++) {
            Column_Plan plan;
            error = parquet_column_plan(meta, i, &plan);
            if (error != Error_Code::OK) return fail_text(parquet_column_failure_text(meta, i, error));
            if (i) out += '\t';
            dump_escaped(parquet_column_name(meta, plan), &out);
        }
        out += '\n';
        std::fwrite(out.data(), 1, out.size(), stdout);
        return 0;
    }
    // The number of columns is taken from the first row group.
    int64_t count = meta->row_groups[0].column_count;
    // Minus one means no column has been seen yet; afterwards this is the length of the shortest
    // column, so the row loop stays inside every array. With no columns it stays -1 and no row is
    // printed.
    int64_t rows = -1;
    for (int64_t c = 0; c < count; c++) {
        Column col{};
        Parquet_Column_Read read = parquet_read_column(reader, c, allocator);
        col.array = read.array;
        col.type = read.type;
        // The leaf type is looked up only after a good read, and its error takes the same exit as
        // a failed read.
        if (read.error == Error_Code::OK) read.error = parquet_column_leaf_arrow_type(reader, c, &col.leaf);
        if (read.error != Error_Code::OK) {
            // This array is not in columns yet, so release_all would miss it.
            array_free(col.array, allocator);
            release_all();
            return fail_text(read.refusal.empty() ? parquet_column_failure_text(meta, c, read.error) : read.refusal);
        }
        Column_Plan plan;
        parquet_column_plan(meta, c, &plan);
        col.name = parquet_column_name(meta, plan);
        // The flag comes from the schema element at the end of the column's path, so for a nested
        // column it describes the leaf, not the outer group.
        col.uuid = meta->schema[plan.path.index[plan.path.depth]].logical_type == LT_UUID;
        columns.push_back(col);
        if (rows < 0 || col.array->length < rows) rows = col.array->length;
    }
    std::string out;
    for (size_t c = 0; c < columns.size(); c++) {
        if (c) out += '\t';
        dump_escaped(columns[c].name, &out);
    }
    out += '\n';
    for (int64_t r = 0; r < rows; r++) {
        for (size_t c = 0; c < columns.size(); c++) {
            if (c) out += '\t';
            dump_cell(columns[c].array, columns[c].type, columns[c].leaf, r, &out, columns[c].uuid);
        }
        out += '\n';
        // Flushes after a complete row once more than 1 MiB has gathered, so the text held in
        // memory does not grow with the number of rows.
        if (out.size() > (1 << 20)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    release_all();
    return 0;
}

}  // namespace

// Exits with 0 after a finished dump or requested help, 1 when a file or column cannot be read,
// and 2 for a wrong command line. Arguments are handled from left to right, and if several modes
// are given the last one counts.
int main(int argc, char** argv) {
    const char* mode = nullptr;
    const char* path = nullptr;
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "--help")) {
            std::fputs(k_help, stdout);
            return 0;
        }
        // An option that needs a value matches only if another argument follows. As the last
        // argument it falls through to the usage text and status 2.
        if (!std::strcmp(argv[i], "--log-mod") && i + 1 < argc) {
            log_set_modules(argv[++i]);
            log_set_min_level(Log_Level::Info);
        } else if ((!std::strcmp(argv[i], "--meta") || !std::strcmp(argv[i], "--cells")) && i + 1 < argc) {
            mode = argv[i];
            path = argv[++i];
        } else {
            std::fputs(k_help, stderr);
            return 2;
        }
    }
    // Reached with no arguments or with log options alone. Past this point path is set, because it
    // is assigned together with mode.
    if (!mode) {
        std::fputs(k_help, stderr);
        return 2;
    }
    Error_Code error;
    Parquet_Reader* reader = parquet_reader_open(path, arrow_heap_allocator(), &error);
    if (!reader) return fail(error);
    // The status is kept so that the reader can be closed on success and on failure alike; by then
    // the dump has finished with the reader's metadata.
    int status = !std::strcmp(mode, "--meta") ? dump_meta(reader) : dump_cells(reader);
    parquet_reader_close(reader);
    return status;
}
