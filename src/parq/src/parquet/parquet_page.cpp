/*
 * Walks one column chunk page by page. column_reader_init finds the first page's offset, and each
 * column_reader_read_page call decodes the header there, checks it, reads the payload and moves
 * the offset past it. Headers are fetched by read_page_header in growing blocks and decoded by
 * parse_page_header. Column_Reader carries the state between calls: offset, values and pages
 * counted so far, and a dictionary page set aside. Those move only once a payload has been read,
 * so an error leaves the offset at the page that failed.
 */
#include "parquet_page.h"

#include <algorithm>
#include <cstdio>

#include "parquet_decompress.h"

namespace {

// A bool field in a compact struct has no payload: its value is the wire type itself, which is why
// no reader is passed in. On any other wire type *out is left alone.
bool read_bool(uint8_t wire, bool* out) {
    if (wire != TC_TRUE && wire != TC_FALSE) return false;
    *out = wire == TC_TRUE;
    return true;
}

// A dictionary offset of -1 means the chunk has none, so the data page comes first. Offsets below
// 4 would lie in the leading magic. With a file of 1000 bytes and a footer of 200, limit is 792
// and 4 to 791 are accepted.
bool first_page_offset(const Column_Reader* reader, int64_t* offset) {
    const Column_Meta_Data* m = reader->column_metadata;
    *offset = m->dictionary_page_offset != -1 ? m->dictionary_page_offset : m->data_page_offset;
    return *offset >= 4 && *offset < reader->limit;
}

// The unsigned cast lets one comparison reject negatives too: -1 becomes 4294967295.
bool encoding_fits(int32_t encoding) { return uint32_t(encoding) <= BYTE_STREAM_SPLIT; }

// Page kinds and encodings the format does not have mark a corrupt header.
bool header_values_fit(const Page_Header& h) {
    if (uint32_t(h.type) > DATA_PAGE_V2) return false;
    // Each sub-header is looked at only when its flag is set.
    if (h.has_data_page_header &&
        (!encoding_fits(h.data_page_header.encoding) || !encoding_fits(h.data_page_header.definition_level_encoding) ||
         !encoding_fits(h.data_page_header.repetition_level_encoding)))
        return false;
    if (h.has_dictionary_page_header && !encoding_fits(h.dictionary_page_header.encoding)) return false;
    if (h.has_data_page_header_v2 && !encoding_fits(h.data_page_header_v2.encoding)) return false;
    return true;
}

// A chunk is at most one dictionary page, first, with its dictionary
// header, then data pages; index pages belong to no chunk. A page that
// breaks this is never read as values: read on, it would be taken for
// values or run into the next chunk's pages. (A data page without its
// header is the converters' to refuse, after their own trace of it.)
bool page_fits_here(Column_Reader* reader, const Page_Header& h) {
    // Not_Read stands for "no fault found" within this function.
    Page_Fault fault = Page_Fault::Not_Read;
    if (h.type == DICTIONARY_PAGE) {
        // pages_read counts the dictionary page as well, so a second dictionary page is refused
        // here just like one that follows data.
        if (reader->pages_read > 0) fault = Page_Fault::Misplaced;
        else if (!h.has_dictionary_page_header) fault = Page_Fault::Lacks_Header;
    } else if (h.type != DATA_PAGE && h.type != DATA_PAGE_V2) {
        fault = Page_Fault::Misplaced;
    }
    if (fault == Page_Fault::Not_Read) return true;
    // Column_Reader does not know its column's index; the 0 only replaces the -1 that would mean
    // nothing was refused. The encoding stays -1 because the page's kind or header was at fault.
    reader->refused = Page_Refusal{0, h.type, -1, fault};
    return false;
}

// Reads the header at the reader's offset, never past the page area.
Error_Code read_page_header(const Column_Reader* reader, Page_Header* header, int64_t* length) {
    // Positive, because column_reader_read_page has checked that the offset lies before the limit.
    const int64_t room = reader->limit - reader->offset;
    uint8_t probe[k_page_header_probe];
    int64_t want = room < k_page_header_probe ? room : k_page_header_probe;
    if (!parquet_read_at(reader->file, reader->offset, probe, want)) return Error_Code::IO_ERROR;
    if (parse_page_header(probe, want, header, length)) return Error_Code::OK;
    // Only a header cut short by the block is worth a larger read; the
    // struct parser cannot tell that from a broken one, so the larger reads
    // stop at the bound.
    uint8_t* block = nullptr;
    // The answer when the loop never runs (the probe already covered all the room) or ends without
    // a successful parse.
    Error_Code error = Error_Code::INVALID_FORMAT;
    while (want < room && want < k_max_page_header) {
        // With 3000 bytes of room the reads are 1024, 2048 and 3000 bytes; with ample room they
        // double up to 16 MiB.
        want = std::min({want * 2, room, k_max_page_header});
        // Each attempt parses from the header's first byte again, so the shorter block's bytes
        // need not be carried over.
        arrow_free(reader->allocator, block);
        block = static_cast<uint8_t*>(arrow_alloc(reader->allocator, want));
        if (!block) {
            error = Error_Code::OUT_OF_MEMORY;
            break;
        }
        if (!parquet_read_at(reader->file, reader->offset, block, want)) {
            error = Error_Code::IO_ERROR;
            break;
        }
        if (parse_page_header(block, want, header, length)) {
            error = Error_Code::OK;
            break;
        }
    }
    // Every way out of the loop passes here. The decoded header holds only numbers and flags, so
    // nothing in it points into the block.
    arrow_free(reader->allocator, block);
    return error;
}

}  // namespace

const char* page_type_name(int32_t type) {
    switch (type) {
    case DATA_PAGE: return "DATA_PAGE";
    case INDEX_PAGE: return "INDEX_PAGE";
    case DICTIONARY_PAGE: return "DICTIONARY_PAGE";
    case DATA_PAGE_V2: return "DATA_PAGE_V2";
    default: {
        // The text is overwritten by the thread's next call with an unknown type, so a caller that
        // keeps it must copy it. The longest value, -2147483648, needs 31 bytes with the
        // terminator.
        static thread_local char text[40];
        std::snprintf(text, sizeof text, "%%!(BAD ENUM VALUE=%d)", type);
        return text;
    }
    }
}

bool parse_page_header(const uint8_t* data, int64_t size, Page_Header* h, int64_t* length) {
    *h = Page_Header{};
    // Distinguishes a missing checksum from the zero that the reset above would leave.
    h->crc = -1;
    Compact_Reader r = compact_reader(data, size);
    // read_struct hands each field's wire type and id to the callback. Unknown ids are skipped by
    // wire type, so fields this reader has no use for do not stop the parse.
    bool ok = read_struct(&r, [&](uint8_t t, int16_t id) {
        switch (id) {
        case 1: return field(&r, t, TC_I32, [&] { return read_i32(&r, &h->type); });
        case 2: return field(&r, t, TC_I32, [&] { return read_i32(&r, &h->uncompressed_page_size); });
        case 3: return field(&r, t, TC_I32, [&] { return read_i32(&r, &h->compressed_page_size); });
        case 4: return field(&r, t, TC_I32, [&] { return read_i32(&r, &h->crc); });
        case 5:
            return field(&r, t, TC_STRUCT, [&] {
                // Filled locally and copied with its flag only after the whole sub-struct has
                // decoded, so a set flag never stands beside a half-read header. The other two
                // sub-headers work the same way.
                Data_Page_Header d{};
                bool done = read_struct(&r, [&](uint8_t ft, int16_t fid) {
                    switch (fid) {
                    case 1: return field(&r, ft, TC_I32, [&] { return read_i32(&r, &d.num_values); });
                    case 2: return field(&r, ft, TC_I32, [&] { return read_i32(&r, &d.encoding); });
                    case 3: return field(&r, ft, TC_I32, [&] { return read_i32(&r, &d.definition_level_encoding); });
                    case 4: return field(&r, ft, TC_I32, [&] { return read_i32(&r, &d.repetition_level_encoding); });
                    default: return skip_value(&r, ft);
                    }
                });
                if (done) h->has_data_page_header = true, h->data_page_header = d;
                return done;
            });
        case 7:
            return field(&r, t, TC_STRUCT, [&] {
                Dictionary_Page_Header d{};
                bool done = read_struct(&r, [&](uint8_t ft, int16_t fid) {
                    switch (fid) {
                    case 1: return field(&r, ft, TC_I32, [&] { return read_i32(&r, &d.num_values); });
                    case 2: return field(&r, ft, TC_I32, [&] { return read_i32(&r, &d.encoding); });
                    case 3: return read_bool(ft, &d.is_sorted);
                    default: return skip_value(&r, ft);
                    }
                });
                if (done) h->has_dictionary_page_header = true, h->dictionary_page_header = d;
                return done;
            });
        case 8:
            return field(&r, t, TC_STRUCT, [&] {
                Data_Page_Header_V2 d{};
                // The format treats a missing is_compressed as true, so the default must be set
                // before the fields are read.
                d.is_compressed = true;
                bool done = read_struct(&r, [&](uint8_t ft, int16_t fid) {
                    switch (fid) {
                    case 1: return field(&r, ft, TC_I32, [&] { return read_i32(&r, &d.num_values); });
                    case 2: return field(&r, ft, TC_I32, [&] { return read_i32(&r, &d.num_nulls); });
                    case 3: return field(&r, ft, TC_I32, [&] { return read_i32(&r, &d.num_rows); });
                    case 4: return field(&r, ft, TC_I32, [&] { return read_i32(&r, &d.encoding); });
                    case 5:
                        return field(&r, ft, TC_I32, [&] { return read_i32(&r, &d.definition_levels_byte_length); });
                    case 6:
                        return field(&r, ft, TC_I32, [&] { return read_i32(&r, &d.repetition_levels_byte_length); });
                    case 7: return read_bool(ft, &d.is_compressed);
                    default: return skip_value(&r, ft);
                    }
                });
                if (done) h->has_data_page_header_v2 = true, h->data_page_header_v2 = d;
                return done;
            });
        default: return skip_value(&r, t);
        }
    });
    *length = r.pos;
    // On failure *length is just where decoding stopped; it is a header length only when this
    // returns true.
    return ok;
}

// Does no I/O and allocates nothing. The offset is checked even for a chunk of zero values.
Error_Code column_reader_init(const Parquet_Reader* file, const Column_Meta_Data* meta, Arrow_Allocator allocator,
                              Column_Reader* out) {
    *out = Column_Reader{};
    out->file = file;
    out->column_metadata = meta;
    out->limit = parquet_footer_start(file);
    out->num_values = meta->num_values;
    out->allocator = allocator;
    // A negative count would otherwise look like a chunk already read to its end.
    if (meta->num_values < 0) return Error_Code::INVALID_FORMAT;
    if (!first_page_offset(out, &out->offset)) return Error_Code::INVALID_FORMAT;
    return Error_Code::OK;
}

Error_Code column_reader_read_page(Column_Reader* reader, Page* page, bool* present, Scratch* reuse) {
    *page = Page{};
    *present = false;
    // Goes round again only after a dictionary page, which page_fits_here allows once per chunk,
    // so there are at most two passes.
    for (;;) {
        // The value count ends the chunk, not a byte position: with num_values 1000, pages of 600
        // and 400 values bring values_read to 1000 and the next call stops here.
        if (reader->values_read >= reader->num_values) {
            // A dictionary page that nobody took is handed out last, and the call after it reports
            // no page.
            if (reader->has_dictionary_page) {
                *page = reader->dictionary_page;
                // Ownership passes to the caller, so the slot is emptied to keep
                // column_reader_destroy from freeing the same bytes.
                reader->dictionary_page = Page{};
                reader->has_dictionary_page = false;
                *present = true;
            }
            return Error_Code::OK;
        }
        // Checked for every page, since a chunk whose pages hold fewer values than promised would
        // walk on into the footer.
        if (reader->offset < 4 || reader->offset >= reader->limit) return Error_Code::INVALID_FORMAT;
        Page_Header header;
        int64_t header_length = 0;
        Error_Code error = read_page_header(reader, &header, &header_length);
        if (error != Error_Code::OK) return error;
        if (!header_values_fit(header)) return Error_Code::INVALID_FORMAT;
        int64_t size = header.compressed_page_size;
        if (size < 0 || header.uncompressed_page_size < 0) return Error_Code::INVALID_FORMAT;
        int64_t start = reader->offset + header_length;
        // The payload must end by the footer. With limit 792, a header at 700 and 20 bytes long
        // leaves at most 72 bytes.
        if (size > reader->limit - start) return Error_Code::INVALID_FORMAT;
        // A negative count would lower values_read and put off the end of the chunk.
        if (header.has_data_page_header && header.data_page_header.num_values < 0) return Error_Code::INVALID_FORMAT;
        if (header.has_data_page_header_v2 && header.data_page_header_v2.num_values < 0)
            return Error_Code::INVALID_FORMAT;
        if (header.has_dictionary_page_header && header.dictionary_page_header.num_values < 0)
            return Error_Code::INVALID_FORMAT;
        // Comes before any payload is allocated or read, so a refused page costs only its header.
        if (!page_fits_here(reader, header)) return Error_Code::INVALID_FORMAT;

        Page_Data data{nullptr, size, reader->allocator};
        // The dictionary page outlives later reads, which would overwrite the shared block, so it
        // gets a block of its own. An empty payload takes neither branch and keeps a null pointer.
        if (size > 0 && reuse && header.type != DICTIONARY_PAGE) {
            // A fresh block per page would be faulted in and zeroed again
            // for every page; the reused one stays mapped.
            if (reuse->capacity < size) {
                // The old bytes are of no use, so they are released before the larger block is
                // requested.
                scratch_free(reuse);
                if (!scratch_reserve(reuse, size)) return Error_Code::OUT_OF_MEMORY;
            }
            data = Page_Data{reuse->data, size, Arrow_Allocator{}};
            if (!parquet_read_at(reader->file, start, data.data, size)) return Error_Code::IO_ERROR;
        } else if (size > 0) {
            data.data = static_cast<uint8_t*>(arrow_alloc(reader->allocator, size));
            if (!data.data) return Error_Code::OUT_OF_MEMORY;
            if (!parquet_read_at(reader->file, start, data.data, size)) {
                page_data_free(&data);
                return Error_Code::IO_ERROR;
            }
        }
        reader->offset = start + size;
        reader->pages_read++;
        if (header.type == DICTIONARY_PAGE) {
            if (reader->has_dictionary_page) page_data_free(&reader->dictionary_page.data);
            // Stays with the reader until a caller takes it or column_reader_destroy frees it.
            reader->dictionary_page = Page{header, data};
            reader->has_dictionary_page = true;
            continue;
        }
        // A data page without its matching header is still handed out but adds nothing to
        // values_read.
        if (header.type == DATA_PAGE && header.has_data_page_header)
            reader->values_read += header.data_page_header.num_values;
        else if (header.type == DATA_PAGE_V2 && header.has_data_page_header_v2)
            reader->values_read += header.data_page_header_v2.num_values;
        *page = Page{header, data};
        *present = true;
        return Error_Code::OK;
    }
}

// Clearing the pointer makes a second call on the same Page_Data harmless.
void page_data_free(Page_Data* data) {
    if (data->data) arrow_free(data->allocator, data->data);
    data->data = nullptr;
    data->size = 0;
}

// Frees only the dictionary page still held; pages already handed out belong to the caller.
void column_reader_destroy(Column_Reader* reader) {
    if (reader->has_dictionary_page) page_data_free(&reader->dictionary_page.data);
    reader->has_dictionary_page = false;
}
