// Opening a Parquet file: framing checks, the cached footer, close.
#pragma once

#include <cstdint>
#include <string>

#include "arrow_allocator.h"
#include "parquet_error.h"
#include "parquet_metadata.h"

// Why a page was refused: what it holds is not read, or the page itself is
// wrong (a kind that cannot stand where it stands, a header without the
// part its kind needs).
enum class Page_Fault : uint8_t { Not_Read, Misplaced, Lacks_Header };

// The page a column last refused to read, for the refusal's text: its kind
// and the encoding refused in it (-1 when the kind alone was refused).
struct Page_Refusal {
    int64_t column = -1;  // -1: nothing refused
    int32_t page_type = -1;
    int32_t encoding = -1;
    Page_Fault fault = Page_Fault::Not_Read;
};

struct Parquet_Reader {
    int32_t fd;  // -1: no handle
    int64_t file_size;
    Arrow_Allocator allocator;
    bool metadata_parsed;
    int32_t footer_length;
    File_Meta_Data* metadata;  // owned; freed by parquet_reader_close
    Page_Refusal refusal;
    // Why the footer was refused when its code alone does not say: "footer
    // lacks FileMetaData.num_rows"; empty otherwise.
    char footer_fault[160];
};

// Opens path read-only and checks "PAR1" at both ends and the footer length.
// On failure returns null and no handle stays open.
Parquet_Reader* parquet_reader_open(const char* path, Arrow_Allocator allocator, Error_Code* error);

// The parsed footer, read on first use and kept; the reader owns it.
File_Meta_Data* parquet_reader_parse_metadata(Parquet_Reader* reader, Error_Code* error);

// The text of a failure to open a file or read its footer: the error's
// text, then what the footer lacks or gets wrong when that is known
// ("Invalid format or corrupt file: row group 0 lacks column b"). Accepts a
// null reader (a failed open).
std::string parquet_reader_failure_text(const Parquet_Reader* reader, Error_Code error);

// Accepts null.
void parquet_reader_close(Parquet_Reader* reader);

// First byte of the footer: page data never reaches it.
inline int64_t parquet_footer_start(const Parquet_Reader* reader) {
    return reader->file_size - int64_t(reader->footer_length) - 8;
}

// Reads exactly size bytes at offset; false on any failure or short read.
bool parquet_read_at(const Parquet_Reader* reader, int64_t offset, void* dst, int64_t size);
