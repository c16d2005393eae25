// The footer's FileMetaData as a tree of plain records owned by the reader.
// Every record and string is its own block on the reader's allocator.
#pragma once

#include <cstdint>
#include <string_view>

#include "arrow_allocator.h"
#include "thrift_compact.h"

enum Parquet_Type : int32_t {
    BOOLEAN = 0,
    INT32 = 1,
    INT64 = 2,
    INT96 = 3,
    FLOAT = 4,
    DOUBLE = 5,
    BYTE_ARRAY = 6,
    FIXED_LEN_BYTE_ARRAY = 7,
};

enum Converted_Type : int32_t {
    CT_NONE = -1,
    UTF8 = 0,
    MAP = 1,
    MAP_KEY_VALUE = 2,
    LIST = 3,
    ENUM = 4,
    DECIMAL = 5,
    DATE = 6,
    TIME_MILLIS = 7,
    TIME_MICROS = 8,
    TIMESTAMP_MILLIS = 9,
    TIMESTAMP_MICROS = 10,
    UINT_8 = 11,
    UINT_16 = 12,
    UINT_32 = 13,
    UINT_64 = 14,
    INT_8 = 15,
    INT_16 = 16,
    INT_32 = 17,
    INT_64 = 18,
    JSON = 19,
    BSON = 20,
    INTERVAL = 21,
};

enum Encoding_Type : int32_t {
    PLAIN = 0,
    PLAIN_DICTIONARY = 2,
    RLE = 3,
    BIT_PACKED = 4,
    DELTA_BINARY_PACKED = 5,
    DELTA_LENGTH_BYTE_ARRAY = 6,
    DELTA_BYTE_ARRAY = 7,
    RLE_DICTIONARY = 8,
    BYTE_STREAM_SPLIT = 9,
};

enum Compression_Codec : int32_t {
    UNCOMPRESSED = 0,
    SNAPPY = 1,
    GZIP = 2,
    LZO = 3,
    BROTLI = 4,
    LZ4 = 5,
    ZSTD = 6,
    LZ4_RAW = 7,
};

enum Repetition_Type : int32_t { REQUIRED = 0, OPTIONAL = 1, REPEATED = 2 };

// The member of a schema element's LogicalType union that is set, by its
// field id; only those the reader acts on are named.
enum Logical_Type : int32_t {
    LT_NONE = 0,
    LT_UNKNOWN = 11,  // every value is null (Arrow's null type)
    LT_UUID = 14,
    LT_FLOAT16 = 15,
};

// Enumerator names for diagnostics; "%!(BAD ENUM VALUE=N)" otherwise.
const char* parquet_type_name(int32_t type);
const char* converted_type_name(int32_t type);
const char* encoding_name(int32_t encoding);
const char* codec_name(int32_t codec);

struct Schema_Element {
    int32_t type;
    int32_t type_length;
    int32_t repetition_type;
    Byte_String name;
    int32_t num_children;
    int32_t converted_type;
    int32_t scale;
    int32_t precision;
    int32_t field_id;
    int32_t logical_type;  // Logical_Type; LT_NONE when absent
};

struct Statistics {
    Byte_String max;
    Byte_String min;
    int64_t null_count;
    int64_t distinct_count;
    Byte_String max_value;
    Byte_String min_value;
};

struct Column_Meta_Data {
    int32_t type;
    int32_t* encodings;
    int64_t encoding_count;
    Byte_String* path_in_schema;
    int64_t path_count;
    int32_t codec;
    int64_t num_values;
    int64_t total_uncompressed_size;
    int64_t total_compressed_size;
    int64_t data_page_offset;
    int64_t index_page_offset;
    int64_t dictionary_page_offset;
    Statistics* statistics;
};

struct Column_Chunk {
    Byte_String file_path;
    int64_t file_offset;
    Column_Meta_Data* meta_data;
};

struct Row_Group {
    Column_Chunk* columns;
    int64_t column_count;
    int64_t total_byte_size;
    int64_t num_rows;
    int64_t file_offset;
    int64_t total_compressed_size;
    int16_t ordinal;
};

struct Key_Value {
    Byte_String key;
    Byte_String value;
};

// The first field the format requires that a footer left out, by record
// and field name (record null: none), and where it sat: the row group, and
// the column chunk or schema element, -1 where it does not apply.
struct Missing_Field {
    const char* record;
    const char* field;
    int64_t row_group;
    int64_t item;
};

struct File_Meta_Data {
    int32_t version;
    Schema_Element* schema;
    int64_t schema_count;
    int64_t num_rows;
    Row_Group* row_groups;
    int64_t row_group_count;
    Key_Value* key_value_metadata;
    int64_t key_value_count;
    Byte_String created_by;
    // Built after the parse: each element's parent (-1 for the root and for
    // elements outside the root's tree) and the leaves in schema order,
    // which is the order of every row group's column chunks.
    int64_t* schema_parent;
    int64_t* schema_leaves;
    int64_t schema_leaf_count;
    // How many elements below the root the deepest one sits (0 for an empty
    // or root-only schema), and its index: lets callers refuse a schema
    // too deep to read without walking it again.
    int64_t schema_depth;
    int64_t schema_deepest;
    // Required fields are not asked for by the decoding, which reads what
    // is there; the reader refuses a footer that lacks one.
    Missing_Field missing;
};

inline std::string_view byte_string_view(const Byte_String& s) {
    return s.size > 0 ? std::string_view(reinterpret_cast<const char*>(s.data), size_t(s.size)) : std::string_view();
}

// Parses a FileMetaData struct from the reader's position; null on any
// decoding failure, with nothing left allocated.
File_Meta_Data* parse_file_metadata(Compact_Reader* r, Arrow_Allocator allocator);

void file_metadata_free(File_Meta_Data* meta, Arrow_Allocator allocator);
void column_metadata_free(Column_Meta_Data* meta, Arrow_Allocator allocator);
void statistics_free(Statistics* stats, Arrow_Allocator allocator);
