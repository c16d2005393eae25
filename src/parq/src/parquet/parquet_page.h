// Page headers and the page-by-page reader of one column chunk.
#pragma once

#include <cstdint>

#include "arrow_allocator.h"
#include "parquet_error.h"
#include "parquet_metadata.h"
#include "parquet_reader.h"

enum Page_Type : int32_t { DATA_PAGE = 0, INDEX_PAGE = 1, DICTIONARY_PAGE = 2, DATA_PAGE_V2 = 3 };

const char* page_type_name(int32_t type);

struct Data_Page_Header {
    int32_t num_values;
    int32_t encoding;
    int32_t definition_level_encoding;
    int32_t repetition_level_encoding;
};

struct Dictionary_Page_Header {
    int32_t num_values;
    int32_t encoding;
    bool is_sorted;
};

struct Data_Page_Header_V2 {
    int32_t num_values;
    int32_t num_nulls;
    int32_t num_rows;
    int32_t encoding;
    int32_t definition_levels_byte_length;
    int32_t repetition_levels_byte_length;
    bool is_compressed;
};

struct Page_Header {
    int32_t type;
    int32_t uncompressed_page_size;
    int32_t compressed_page_size;
    int32_t crc;
    bool has_data_page_header;
    Data_Page_Header data_page_header;
    bool has_dictionary_page_header;
    Dictionary_Page_Header dictionary_page_header;
    bool has_data_page_header_v2;
    Data_Page_Header_V2 data_page_header_v2;
};

struct Page_Data {
    uint8_t* data;
    int64_t size;
    Arrow_Allocator allocator;
};

struct Page {
    Page_Header header;
    Page_Data data;
};

struct Column_Reader {
    const Parquet_Reader* file;
    const Column_Meta_Data* column_metadata;
    int64_t offset;        // next page header
    int64_t limit;         // first byte of the footer
    int64_t values_read;
    int64_t num_values;
    bool has_dictionary_page;
    Page dictionary_page;
    Arrow_Allocator allocator;
    int64_t pages_read;    // pages of the chunk read so far, the dictionary page among them
    Page_Refusal refused;  // set by a converter or the page reader that refuses a page
};

// A page header is first read in a block of this size, which holds nearly
// every header; one that does not end in it (long statistics) is read again
// in blocks twice as large, up to the bound no valid header reaches.
constexpr int64_t k_page_header_probe = 1024;
constexpr int64_t k_max_page_header = int64_t(16) << 20;

// Decodes a PageHeader; *length is the header's byte length.
bool parse_page_header(const uint8_t* data, int64_t size, Page_Header* header, int64_t* length);

// Positions a reader at the chunk's first page (dictionary page when there
// is one). An offset outside the file's page area is INVALID_FORMAT.
Error_Code column_reader_init(const Parquet_Reader* file, const Column_Meta_Data* meta, Arrow_Allocator allocator,
                              Column_Reader* out);

struct Scratch;

// The next page other than the dictionary page, which is kept aside. With
// *present false there is no page left. The caller frees the page's data.
// Given a reusable block, a data page's bytes are read into it instead of a
// block of their own: the page then borrows them (freeing it frees nothing)
// until the next read into that block.
Error_Code column_reader_read_page(Column_Reader* reader, Page* page, bool* present, Scratch* reuse = nullptr);

void page_data_free(Page_Data* data);
void column_reader_destroy(Column_Reader* reader);
