/*
 * Turns the compact-encoded footer into a File_Meta_Data tree and frees that tree again.
 * parse_file_metadata walks the top-level struct and hands nested lists and structs to the parse
 * helpers, which store what they read in the tree as they go, so a failed parse can be released
 * from the root by file_metadata_free. Absent required fields do not fail the parse; the first is
 * kept in missing for a later check. Once the fields are read, build_schema_index derives the
 * parents, leaves and depth of the schema. One allocator must serve both parsing and freeing.
 */
#include "parquet_metadata.h"

#include <cstdio>
#include <initializer_list>

namespace {

const char* bad_enum(int32_t value) {
    // One buffer per thread: the text holds until the next unknown value named on the same thread,
    // so copy it before naming another. The longest text, for -2147483648, takes 31 bytes with its
    // terminator.
    static thread_local char text[40];
    std::snprintf(text, sizeof text, "%%!(BAD ENUM VALUE=%d)", value);
    return text;
}

void free_string(Byte_String* s, Arrow_Allocator a) {
    arrow_free(a, s->data);
    *s = Byte_String{};
}

// A string field; an earlier value of the same field is replaced.
bool read_string_field(Compact_Reader* r, Arrow_Allocator a, Byte_String* field) {
    // Read into a local first, so a failed read leaves the earlier value in place, still owned by
    // the field.
    Byte_String value;
    if (!read_string(r, a, &value)) return false;
    free_string(field, a);
    *field = value;
    return true;
}

// Allocates an array for a list whose elements take at least one byte each.
template <typename T>
T* alloc_list(Compact_Reader* r, Arrow_Allocator a, int32_t count) {
    if (count <= 0) return nullptr;
    // Refuses a count that the remaining input cannot hold before memory is asked for: 1000000
    // elements with 50 bytes left gives null. Callers treat null as a failed parse, having dealt
    // with empty lists themselves.
    if (count > r->size - r->pos) return nullptr;
    return static_cast<T*>(arrow_alloc(a, int64_t(count) * int64_t(sizeof(T))));
}

// A field the format requires: noted as seen when it is read.
template <typename Read>
bool required_field(uint32_t* seen, int16_t id, Compact_Reader* r, uint8_t wire, uint8_t want, Read read) {
    // A field with the wrong wire type is skipped and its bit stays clear, so note_missing treats
    // it as absent. The id is used as a bit number in a 32-bit mask and must stay below 32.
    if (!wire_matches(wire, want)) return skip_value(r, wire);
    *seen |= 1u << id;
    return read();
}

// Pairs a field's bit number in a seen mask with the name to report.
struct Required {
    int16_t id;
    const char* name;
};

// Notes the first required field of a record that was not seen, unless an
// earlier one was already noted.
void note_missing(File_Meta_Data* m, const char* record, uint32_t seen, std::initializer_list<Required> fields,
                  int64_t row_group, int64_t item) {
    // Nested records finish before the one that holds them, so a schema element without a name is
    // noted ahead of a missing FileMetaData.num_rows. The record name is kept as a pointer, so
    // pass a string literal.
    if (m->missing.record) return;
    for (const Required& f : fields) {
        // A row group that held fields 1 and 2 has seen = 6; bit 3 (8) is clear, so num_rows is
        // noted.
        if (seen & (1u << f.id)) continue;
        m->missing = Missing_Field{record, f.name, row_group, item};
        return;
    }
}

// The -1 values tell an absent field from a stored 0. An element that carries no type still shows
// BOOLEAN, so type alone does not tell a leaf from a group.
Schema_Element schema_defaults() {
    Schema_Element e{};
    e.type = BOOLEAN;
    e.type_length = -1;
    e.repetition_type = REQUIRED;
    e.converted_type = CT_NONE;
    e.scale = -1;
    e.precision = -1;
    e.field_id = -1;
    return e;
}

// e must lie in m->schema, because its index in a report is the distance between the two pointers.
bool parse_schema_element(Compact_Reader* r, Arrow_Allocator a, Schema_Element* e, File_Meta_Data* m) {
    uint32_t seen = 0;
    bool ok = read_struct(r, [&](uint8_t t, int16_t id) {
        switch (id) {
        case 1: return field(r, t, TC_I32, [&] { return read_i32(r, &e->type); });
        case 2: return field(r, t, TC_I32, [&] { return read_i32(r, &e->type_length); });
        case 3: return field(r, t, TC_I32, [&] { return read_i32(r, &e->repetition_type); });
        case 4: return required_field(&seen, 4, r, t, TC_BINARY, [&] { return read_string_field(r, a, &e->name); });
        case 5: return field(r, t, TC_I32, [&] { return read_i32(r, &e->num_children); });
        case 6: return field(r, t, TC_I32, [&] { return read_i32(r, &e->converted_type); });
        case 7: return field(r, t, TC_I32, [&] { return read_i32(r, &e->scale); });
        case 8: return field(r, t, TC_I32, [&] { return read_i32(r, &e->precision); });
        case 9: return field(r, t, TC_I32, [&] { return read_i32(r, &e->field_id); });
        case 10:
            // A union: the one field it holds names the type; what that
            // field's struct carries (units, bit widths) is skipped.
            return field(r, t, TC_STRUCT, [&] {
                return read_struct(r, [&](uint8_t ft, int16_t fid) {
                    e->logical_type = fid;
                    // The inner value must still be consumed, or the reader would not stand at the
                    // next field header.
                    return skip_value(r, ft);
                });
            });
        default: return skip_value(r, t);
        }
    });
    if (ok) note_missing(m, "SchemaElement", seen, {{4, "name"}}, -1, e - m->schema);
    return ok;
}

// No field is required here, so nothing is noted as missing. max and min are kept apart from
// max_value and min_value, and the reader of the statistics must choose between the pairs.
bool parse_statistics(Compact_Reader* r, Arrow_Allocator a, Statistics* s) {
    return read_struct(r, [&](uint8_t t, int16_t id) {
        switch (id) {
        case 1: return field(r, t, TC_BINARY, [&] { return read_string_field(r, a, &s->max); });
        case 2: return field(r, t, TC_BINARY, [&] { return read_string_field(r, a, &s->min); });
        case 3: return field(r, t, TC_I64, [&] { return read_i64(r, &s->null_count); });
        case 4: return field(r, t, TC_I64, [&] { return read_i64(r, &s->distinct_count); });
        case 5: return field(r, t, TC_BINARY, [&] { return read_string_field(r, a, &s->max_value); });
        case 6: return field(r, t, TC_BINARY, [&] { return read_string_field(r, a, &s->min_value); });
        default: return skip_value(r, t);
        }
    });
}

bool parse_encoding_list(Compact_Reader* r, Arrow_Allocator a, Column_Meta_Data* m) {
    uint8_t elem;
    int32_t n;
    if (!read_list_header(r, &elem, &n)) return false;
    // The list may appear again in the same struct: the earlier array is released and the members
    // cleared, so an empty or failed second list does not leave a stale pointer or count.
    arrow_free(a, m->encodings);
    m->encodings = nullptr;
    m->encoding_count = 0;
    if (n == 0) return true;
    m->encodings = alloc_list<int32_t>(r, a, n);
    if (!m->encodings) return false;
    m->encoding_count = n;
    for (int32_t i = 0; i < n; i++)
        if (!read_i32(r, &m->encodings[i])) return false;
    return true;
}

// Frees the strings before the array that holds them, then clears both members so that a second
// call finds no entries.
void free_path(Column_Meta_Data* m, Arrow_Allocator a) {
    for (int64_t i = 0; i < m->path_count; i++) free_string(&m->path_in_schema[i], a);
    arrow_free(a, m->path_in_schema);
    m->path_in_schema = nullptr;
    m->path_count = 0;
}

bool parse_string_list(Compact_Reader* r, Arrow_Allocator a, Column_Meta_Data* m) {
    uint8_t elem;
    int32_t n;
    if (!read_list_header(r, &elem, &n)) return false;
    // Must come before path_count changes, as free_path uses the old count to walk the old
    // strings.
    free_path(m, a);
    if (n == 0) return true;
    m->path_in_schema = alloc_list<Byte_String>(r, a, n);
    if (!m->path_in_schema) return false;
    m->path_count = n;
    for (int32_t i = 0; i < n; i++)
        if (!read_string(r, a, &m->path_in_schema[i])) return false;
    return true;
}

// Marks fields in the caller's mask and leaves the reporting to parse_column_chunk, which knows
// the row group and column. The page offsets in fields 10 and 11 and the statistics are optional
// and set no bit.
bool parse_column_metadata(Compact_Reader* r, Arrow_Allocator a, Column_Meta_Data* m, uint32_t* seen) {
    return read_struct(r, [&](uint8_t t, int16_t id) {
        switch (id) {
        case 1: return required_field(seen, 1, r, t, TC_I32, [&] { return read_i32(r, &m->type); });
        case 2: return required_field(seen, 2, r, t, TC_LIST, [&] { return parse_encoding_list(r, a, m); });
        case 3: return required_field(seen, 3, r, t, TC_LIST, [&] { return parse_string_list(r, a, m); });
        case 4: return required_field(seen, 4, r, t, TC_I32, [&] { return read_i32(r, &m->codec); });
        case 5: return required_field(seen, 5, r, t, TC_I64, [&] { return read_i64(r, &m->num_values); });
        case 6: return required_field(seen, 6, r, t, TC_I64, [&] { return read_i64(r, &m->total_uncompressed_size); });
        case 7: return required_field(seen, 7, r, t, TC_I64, [&] { return read_i64(r, &m->total_compressed_size); });
        case 9: return required_field(seen, 9, r, t, TC_I64, [&] { return read_i64(r, &m->data_page_offset); });
        case 10: return field(r, t, TC_I64, [&] { return read_i64(r, &m->index_page_offset); });
        case 11: return field(r, t, TC_I64, [&] { return read_i64(r, &m->dictionary_page_offset); });
        case 12:
            return field(r, t, TC_STRUCT, [&] {
                // Releases the statistics of an earlier field 12. If the allocation then fails,
                // the member is null and column_metadata_free can still run on the record.
                statistics_free(m->statistics, a);
                m->statistics = static_cast<Statistics*>(arrow_alloc(a, sizeof(Statistics)));
                if (!m->statistics) return false;
                *m->statistics = Statistics{};
                return parse_statistics(r, a, m->statistics);
            });
        default: return skip_value(r, t);
        }
    });
}

// A column chunk, item `column` of row group `group`.
bool parse_column_chunk(Compact_Reader* r, Arrow_Allocator a, Column_Chunk* c, File_Meta_Data* file, int64_t group,
                        int64_t column) {
    // Two masks, since the chunk and its nested metadata number their fields separately and both
    // use 2.
    uint32_t seen = 0, meta_seen = 0;
    bool ok = read_struct(r, [&](uint8_t t, int16_t id) {
        switch (id) {
        case 1: return field(r, t, TC_BINARY, [&] { return read_string_field(r, a, &c->file_path); });
        case 2: return required_field(&seen, 2, r, t, TC_I64, [&] { return read_i64(r, &c->file_offset); });
        case 3:
            return field(r, t, TC_STRUCT, [&] {
                // A repeated field 3 replaces the metadata, so what was seen in the earlier one
                // must not count for the new one.
                meta_seen = 0;
                column_metadata_free(c->meta_data, a);
                c->meta_data = static_cast<Column_Meta_Data*>(arrow_alloc(a, sizeof(Column_Meta_Data)));
                if (!c->meta_data) return false;
                *c->meta_data = Column_Meta_Data{};
                // -1 marks an offset the file did not give, as 0 would look like a position.
                c->meta_data->index_page_offset = -1;
                c->meta_data->dictionary_page_offset = -1;
                return parse_column_metadata(r, a, c->meta_data, &meta_seen);
            });
        default: return skip_value(r, t);
        }
    });
    if (!ok) return false;
    // Noted before the metadata fields, so a chunk lacking both file_offset and codec is reported
    // for file_offset.
    note_missing(file, "ColumnChunk", seen, {{2, "file_offset"}}, group, column);
    // A chunk without metadata is let through with a null meta_data, which users of the tree must
    // expect.
    if (c->meta_data)
        note_missing(file, "ColumnMetaData", meta_seen,
                     {{1, "type"}, {2, "encodings"}, {3, "path_in_schema"}, {4, "codec"}, {5, "num_values"},
                      {6, "total_uncompressed_size"}, {7, "total_compressed_size"}, {9, "data_page_offset"}},
                     group, column);
    return true;
}

// Also works on a group whose parse stopped midway: parse_struct_list gave the chunks not yet
// reached their defaults, so their meta_data is null.
void free_columns(Row_Group* g, Arrow_Allocator a) {
    for (int64_t i = 0; i < g->column_count; i++) {
        free_string(&g->columns[i].file_path, a);
        column_metadata_free(g->columns[i].meta_data, a);
    }
    arrow_free(a, g->columns);
    g->columns = nullptr;
    g->column_count = 0;
}

// A list of structs: the header must announce structs; each element starts
// from `defaults` and is parsed by `parse`.
template <typename T, typename Parse>
bool parse_struct_list(Compact_Reader* r, Arrow_Allocator a, T** items, int64_t* count, T defaults, Parse parse) {
    // The caller must have released and cleared *items and *count beforehand, since an empty list
    // returns without touching them and a new one overwrites them.
    uint8_t elem;
    int32_t n;
    if (!read_list_header(r, &elem, &n)) return false;
    // An empty list holds no element whose type could be wrong: writers put
    // anything there, 0 among them.
    if (n == 0) return true;
    if (elem != TC_STRUCT) return false;
    T* list = alloc_list<T>(r, a, n);
    if (!list) return false;
    // The whole list gets its defaults before the first element is parsed, so that after a failure
    // the cleanup can walk the full count. defaults is copied into many elements and must
    // therefore own no memory.
    for (int32_t i = 0; i < n; i++) list[i] = defaults;
    *items = list;
    *count = n;
    // The list is already stored in *items at this point. The parse callbacks need that to work
    // out an element's index from its address, and cleanup needs it to find a half-parsed list.
    for (int32_t i = 0; i < n; i++)
        if (!parse(&list[i])) return false;
    return true;
}

// Leaves schema_parent and schema_leaves alone; they are built after parsing and released in
// file_metadata_free.
void free_schema(File_Meta_Data* m, Arrow_Allocator a) {
    for (int64_t i = 0; i < m->schema_count; i++) free_string(&m->schema[i].name, a);
    arrow_free(a, m->schema);
    m->schema = nullptr;
    m->schema_count = 0;
}

// Goes down through the columns first, since the group array holds the pointers to them.
void free_row_groups(File_Meta_Data* m, Arrow_Allocator a) {
    for (int64_t i = 0; i < m->row_group_count; i++) free_columns(&m->row_groups[i], a);
    arrow_free(a, m->row_groups);
    m->row_groups = nullptr;
    m->row_group_count = 0;
}

void free_key_values(File_Meta_Data* m, Arrow_Allocator a) {
    for (int64_t i = 0; i < m->key_value_count; i++) {
        free_string(&m->key_value_metadata[i].key, a);
        free_string(&m->key_value_metadata[i].value, a);
    }
    arrow_free(a, m->key_value_metadata);
    m->key_value_metadata = nullptr;
    m->key_value_count = 0;
}

// Parents and leaves of the schema tree, walked without recursion.
bool build_schema_index(File_Meta_Data* m, Arrow_Allocator a) {
    // For root (2 children), a, g (1 child), x: a and g get parent 0 and x gets parent 2; the
    // leaves are elements 1 and 3, the depth is 2 and the deepest element is 3.
    int64_t n = m->schema_count;
    // An empty schema is not a parse failure; parquet_footer_sound rejects it by its leaf count of
    // 0.
    if (n == 0) return true;
    m->schema_parent = static_cast<int64_t*>(arrow_alloc(a, n * 8));
    m->schema_leaves = static_cast<int64_t*>(arrow_alloc(a, n * 8));
    // Open groups: element index and children still to come.
    auto* stack = static_cast<int64_t*>(arrow_alloc(a, n * 16));
    // Just the stack is released here. The two index arrays already hang on m, and the caller
    // frees them with it.
    if (!m->schema_parent || !m->schema_leaves || !stack) {
        arrow_free(a, stack);
        return false;
    }
    for (int64_t i = 0; i < n; i++) m->schema_parent[i] = -1;
    // A group announces no more children than elements follow it, and all
    // the children it announces follow: counts beyond that are corrupt.
    auto count_fits = [&](int64_t i) {
        // With 4 elements, element 2 may announce at most 1 child. This also keeps the last
        // element from opening a group, so the stack cannot outgrow n entries.
        return m->schema[i].num_children >= 0 && m->schema[i].num_children <= n - 1 - i;
    };
    if (!count_fits(0)) {
        arrow_free(a, stack);
        return false;
    }
    int64_t depth = 0;
    // Each stack entry is a pair: the element index at 2 * d and the children still to come at 2 *
    // d + 1.
    stack[0] = 0;
    stack[1] = m->schema[0].num_children;
    depth = 1;
    for (int64_t i = 1; i < n; i++) {
        while (depth > 0 && stack[2 * (depth - 1) + 1] <= 0) depth--;
        // The root has all its children. Elements after this keep parent -1 and do not enter the
        // leaves.
        if (depth == 0) break;
        if (!count_fits(i)) {
            arrow_free(a, stack);
            return false;
        }
        m->schema_parent[i] = stack[2 * (depth - 1)];
        // Counted off before the element's own group is pushed, while the parent is still on top.
        stack[2 * (depth - 1) + 1]--;
        // The strict comparison keeps the first element found at the greatest depth.
        if (depth > m->schema_depth) {
            m->schema_depth = depth;
            m->schema_deepest = i;
        }
        int32_t children = m->schema[i].num_children;
        // An element with no children counts as a leaf, even if it was meant as a group. Leaves
        // are stored in schema order, the order in which column chunks are matched to them.
        if (children > 0) {
            stack[2 * depth] = i;
            stack[2 * depth + 1] = children;
            depth++;
        } else {
            m->schema_leaves[m->schema_leaf_count++] = i;
        }
    }
    // Catches counts that fit one by one but not together: root (2), g (1), x passes count_fits,
    // yet x goes to g and the root still waits for a child.
    for (int64_t d = 0; d < depth; d++) {
        if (stack[2 * d + 1] > 0) {
            arrow_free(a, stack);
            return false;
        }
    }
    arrow_free(a, stack);
    return true;
}

}  // namespace

// The position in the table is the enum value, so the order must not change. An unknown value
// gives the shared text of bad_enum, which the next unknown value overwrites.
const char* parquet_type_name(int32_t type) {
    static const char* const names[] = {"BOOLEAN", "INT32", "INT64", "INT96", "FLOAT", "DOUBLE", "BYTE_ARRAY",
                                        "FIXED_LEN_BYTE_ARRAY"};
    if (type >= 0 && type < 8) return names[type];
    return bad_enum(type);
}

const char* converted_type_name(int32_t type) {
    static const char* const names[] = {"UTF8", "MAP", "MAP_KEY_VALUE", "LIST", "ENUM", "DECIMAL", "DATE",
                                        "TIME_MILLIS", "TIME_MICROS", "TIMESTAMP_MILLIS", "TIMESTAMP_MICROS",
                                        "UINT_8", "UINT_16", "UINT_32", "UINT_64", "INT_8", "INT_16", "INT_32",
                                        "INT_64", "JSON", "BSON", "INTERVAL"};
    // Tested ahead of the table lookup because it stands for an absent converted type and has no
    // entry there.
    if (type == CT_NONE) return "NONE";
    if (type >= 0 && type < 22) return names[type];
    return bad_enum(type);
}

// Matches on the enum constants, so unlike the table lookups it does not depend on their
// numbering.
const char* encoding_name(int32_t encoding) {
    switch (encoding) {
    case PLAIN: return "PLAIN";
    case PLAIN_DICTIONARY: return "PLAIN_DICTIONARY";
    case RLE: return "RLE";
    case BIT_PACKED: return "BIT_PACKED";
    case DELTA_BINARY_PACKED: return "DELTA_BINARY_PACKED";
    case DELTA_LENGTH_BYTE_ARRAY: return "DELTA_LENGTH_BYTE_ARRAY";
    case DELTA_BYTE_ARRAY: return "DELTA_BYTE_ARRAY";
    case RLE_DICTIONARY: return "RLE_DICTIONARY";
    case BYTE_STREAM_SPLIT: return "BYTE_STREAM_SPLIT";
    default: return bad_enum(encoding);
    }
}

const char* codec_name(int32_t codec) {
    static const char* const names[] = {"UNCOMPRESSED", "SNAPPY", "GZIP", "LZO", "BROTLI", "LZ4", "ZSTD", "LZ4_RAW"};
    if (codec >= 0 && codec < 8) return names[codec];
    return bad_enum(codec);
}

// Returns a tree the caller owns and must pass to file_metadata_free with the same allocator. Null
// means a failed allocation, input that does not decode or a schema whose child counts do not add
// up. A missing required field still returns a tree, so check missing before relying on the
// values.
File_Meta_Data* parse_file_metadata(Compact_Reader* r, Arrow_Allocator a) {
    auto* m = static_cast<File_Meta_Data*>(arrow_alloc(a, sizeof(File_Meta_Data)));
    if (!m) return nullptr;
    *m = File_Meta_Data{};
    Row_Group group_defaults{};
    // -1 marks these optional fields as not given, since 0 could be a stored value.
    group_defaults.file_offset = -1;
    group_defaults.total_compressed_size = -1;
    group_defaults.ordinal = -1;
    uint32_t seen = 0;
    bool ok = read_struct(r, [&](uint8_t t, int16_t id) {
        switch (id) {
        case 1: return required_field(&seen, 1, r, t, TC_I32, [&] { return read_i32(r, &m->version); });
        case 2:
            return required_field(&seen, 2, r, t, TC_LIST, [&] {
                // Releases the list of an earlier field 2, as parse_struct_list requires; the row
                // groups and key/value pairs below do the same.
                free_schema(m, a);
                return parse_struct_list<Schema_Element>(
                    r, a, &m->schema, &m->schema_count, schema_defaults(),
                    [&](Schema_Element* e) { return parse_schema_element(r, a, e, m); });
            });
        case 3: return required_field(&seen, 3, r, t, TC_I64, [&] { return read_i64(r, &m->num_rows); });
        case 4:
            return required_field(&seen, 4, r, t, TC_LIST, [&] {
                free_row_groups(m, a);
                return parse_struct_list<Row_Group>(r, a, &m->row_groups, &m->row_group_count, group_defaults,
                                                    [&](Row_Group* g) {
                    // parse_struct_list has stored the array in m->row_groups before calling this,
                    // so the difference is the row group's index, passed down for the reports on
                    // its columns.
                    const int64_t group = g - m->row_groups;
                    uint32_t group_seen = 0;
                    bool group_ok = read_struct(r, [&](uint8_t gt, int16_t gid) {
                        switch (gid) {
                        case 1:
                            return required_field(&group_seen, 1, r, gt, TC_LIST, [&] {
                                free_columns(g, a);
                                return parse_struct_list<Column_Chunk>(
                                    r, a, &g->columns, &g->column_count, Column_Chunk{}, [&](Column_Chunk* c) {
                                        return parse_column_chunk(r, a, c, m, group, c - g->columns);
                                    });
                            });
                        case 2:
                            return required_field(&group_seen, 2, r, gt, TC_I64,
                                                  [&] { return read_i64(r, &g->total_byte_size); });
                        case 3:
                            return required_field(&group_seen, 3, r, gt, TC_I64,
                                                  [&] { return read_i64(r, &g->num_rows); });
                        case 5: return field(r, gt, TC_I64, [&] { return read_i64(r, &g->file_offset); });
                        case 6: return field(r, gt, TC_I64, [&] { return read_i64(r, &g->total_compressed_size); });
                        case 7:
                            return field(r, gt, TC_I32, [&] {
                                int32_t v;
                                if (!read_i32(r, &v)) return false;
                                g->ordinal = int16_t(v);
                                return true;
                            });
                        default: return skip_value(r, gt);
                        }
                    });
                    // Item -1 says that the row group itself lacks the field, not one of its
                    // columns.
                    if (group_ok)
                        note_missing(m, "RowGroup", group_seen,
                                     {{1, "columns"}, {2, "total_byte_size"}, {3, "num_rows"}}, group, -1);
                    return group_ok;
                });
            });
        case 5:
            return field(r, t, TC_LIST, [&] {
                free_key_values(m, a);
                return parse_struct_list<Key_Value>(r, a, &m->key_value_metadata, &m->key_value_count, Key_Value{},
                                                    [&](Key_Value* kv) {
                    uint32_t kv_seen = 0;
                    bool kv_ok = read_struct(r, [&](uint8_t kt, int16_t kid) {
                        if (kid == 1)
                            return required_field(&kv_seen, 1, r, kt, TC_BINARY,
                                                  [&] { return read_string_field(r, a, &kv->key); });
                        // The value is optional, so a key on its own is accepted.
                        if (kid == 2)
                            return field(r, kt, TC_BINARY, [&] { return read_string_field(r, a, &kv->value); });
                        return skip_value(r, kt);
                    });
                    if (kv_ok) note_missing(m, "KeyValue", kv_seen, {{1, "key"}}, -1, kv - m->key_value_metadata);
                    return kv_ok;
                });
            });
        case 6: return field(r, t, TC_BINARY, [&] { return read_string_field(r, a, &m->created_by); });
        default: return skip_value(r, t);
        }
    });
    // Comes after the nested records, so a top-level field is noted when nothing inside them was
    // missing.
    if (ok)
        note_missing(m, "FileMetaData", seen, {{1, "version"}, {2, "schema"}, {3, "num_rows"}, {4, "row_groups"}}, -1,
                     -1);
    // The index is built from a complete parse only. Either failure releases the partly filled
    // tree from its root.
    if (!ok || !build_schema_index(m, a)) {
        file_metadata_free(m, a);
        return nullptr;
    }
    return m;
}

// Accepts null, which is what a column without statistics holds. The pointer passed in dangles
// afterwards, so the caller must replace it or free its owner.
void statistics_free(Statistics* s, Arrow_Allocator a) {
    if (!s) return;
    free_string(&s->max, a);
    free_string(&s->min, a);
    free_string(&s->max_value, a);
    free_string(&s->min_value, a);
    arrow_free(a, s);
}

// The path, encodings and statistics go first, because their pointers live in the record freed
// last.
void column_metadata_free(Column_Meta_Data* m, Arrow_Allocator a) {
    if (!m) return;
    arrow_free(a, m->encodings);
    free_path(m, a);
    statistics_free(m->statistics, a);
    arrow_free(a, m);
}

// Accepts null, and also a tree that parse_file_metadata gave up on: lists not reached have count
// 0, so their loops do not run.
void file_metadata_free(File_Meta_Data* m, Arrow_Allocator a) {
    if (!m) return;
    free_schema(m, a);
    free_row_groups(m, a);
    free_key_values(m, a);
    free_string(&m->created_by, a);
    arrow_free(a, m->schema_parent);
    arrow_free(a, m->schema_leaves);
    arrow_free(a, m);
}
