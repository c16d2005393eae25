/*
 * Prints the trace lines of the int32 and double page readers, choosing them by the reader kind in
 * Flat_Page_Trace. The caller invokes the flat_trace functions around its own steps, while the
 * callbacks set by flat_trace_watch report from inside page preparation. Both sides share one
 * Flat_Page_Trace: the callbacks set its inflated flag, and flat_trace_prepare_failed reads it
 * later. Nothing here changes the page or returns an error, so the order of the lines is simply
 * the order of the calls.
 */
#include "parquet_flat_trace.h"

#include <cstdio>

#include "parquet_levels.h"
#include "parquet_metadata.h"

namespace {

// A pointer cannot be joined to a string literal at compile time, so it is passed through %s, and
// heads given as plain literals spell the prefix out.
constexpr const char* k_double = "[read_double_plain_page]";

// Up to `max` bytes as "%02x " each, after `head`, as one line.
void trace_bytes(const char* head, const uint8_t* bytes, int64_t size, int64_t max) {
    char line[160];
    int n = std::snprintf(line, sizeof line, "%s", head);
    // Each byte adds three characters, and the test keeps room for them and the terminator, so n
    // never passes the buffer. After a head of 100 characters 19 bytes fit and a twentieth is left
    // out.
    for (int64_t i = 0; i < size && i < max && n + 4 < int(sizeof line); i++)
        n += std::snprintf(line + n, sizeof line - size_t(n), "%02x ", bytes[i]);
    PARQ_TRACE("%s", line);
}

// The first four bytes, spaced; a page shorter than that shows what it has.
void trace_head4(const char* head, const uint8_t* bytes, int64_t size) {
    char line[160];
    int n = std::snprintf(line, sizeof line, "%s", head);
    // No room test is needed: the heads passed in have at most 127 characters, and four bytes add
    // 11 more, which stays below 160.
    for (int64_t i = 0; i < size && i < 4; i++)
        n += std::snprintf(line + n, sizeof line - size_t(n), i ? " %02x" : "%02x", bytes[i]);
    PARQ_TRACE("%s", line);
}

void int32_inflated(void* user, Error_Code error, const uint8_t*, int64_t) {
    auto* t = static_cast<Flat_Page_Trace*>(user);
    if (error != Error_Code::OK) {
        PARQ_TRACE(">>> ERROR: decompress_page failed: %s", parquet_error_string(error));
        return;
    }
    // Records that decompression worked, so that a later failure of the same page can be put down
    // to its levels.
    t->inflated = true;
    PARQ_TRACE(">>> Decompression done");
    PARQ_TRACE(">>> Trying to get data_page_header...");
    // A negative num_values leaves this line out, so the trace does not claim a header was found.
    if (t->num_values >= 0) PARQ_TRACE(">>> Got data_page_header, num_values=%lld", (long long)t->num_values);
}

// Runs once the page bytes are at hand. A failed decompression prints nothing here and leaves
// inflated unset.
void double_inflated(void* user, Error_Code error, const uint8_t* bytes, int64_t size) {
    auto* t = static_cast<Flat_Page_Trace*>(user);
    if (error != Error_Code::OK) return;
    t->inflated = true;
    char head[128];
    if (t->codec != UNCOMPRESSED) {
        std::snprintf(head, sizeof head, "%s Decompressed to %lld bytes (ptr=%p), first 20: ", k_double,
                      (long long)size, static_cast<const void*>(bytes));
        trace_bytes(head, bytes, size, 20);
    } else {
        PARQ_TRACE("%s Uncompressed page, %lld bytes", k_double, (long long)size);
    }
    // This line and the next two heads show the same first four bytes of one buffer, under the
    // names of successive steps.
    std::snprintf(head, sizeof head, "%s Before data_header (ptr=%p), first 4 bytes: ", k_double,
                  static_cast<const void*>(bytes));
    trace_head4(head, bytes, size);
    trace_head4("[read_double_plain_page] After data_header, first 4 bytes: ", bytes, size);
    PARQ_TRACE("%s max_definition_level=%d, values_offset=%lld, num_values=%lld", k_double, t->max_def,
               (long long)t->slot, (long long)t->num_values);
    trace_head4("[read_double_plain_page] Before def_levels alloc, first 4 bytes: ", bytes, size);
    // With a maximum level of 0 there are no definition levels, so no bit width or level bytes are
    // shown.
    if (t->max_def <= 0) return;
    std::snprintf(head, sizeof head, "%s def_bit_width=%d, data available=%lld bytes, first 20 bytes: ", k_double,
                  bit_width_of(t->max_def), (long long)size);
    trace_bytes(head, bytes, size, 20);
}

void double_levels(void* user, const Page_Levels_Seen& seen) {
    (void)user;
    char head[128];
    std::snprintf(head, sizeof head, "%s Decoded %lld def levels, def_bytes=%lld, def_ok=%s, first 10: ", k_double,
                  (long long)seen.decoded, (long long)seen.consumed, seen.ok ? "true" : "false");
    char line[192];
    int n = std::snprintf(line, sizeof line, "%s", head);
    // Without a level array max_def is printed for each entry: three decoded entries with max_def
    // 1 give "1 1 1 ".
    for (int64_t i = 0; i < seen.decoded && i < 10; i++)
        n += std::snprintf(line + n, sizeof line - size_t(n), "%d ", seen.levels ? seen.levels[i] : seen.max_def);
    PARQ_TRACE("%s", line);
    if (!seen.ok)
        PARQ_TRACE("%s ERROR: decoded_count (%lld) != num_values (%lld)", k_double, (long long)seen.decoded,
                   (long long)seen.wanted);
}

}  // namespace

void flat_trace_page_start(Flat_Page_Trace* t, const Page& page) {
    switch (t->reader) {
    case Flat_Trace_Reader::Int32_V2: PARQ_TRACE(">>> DATA_PAGE_V2 branch"); break;
    // Both version 1 int32 readers share the branch lines, and the dictionary reader adds its own
    // start. Quiet and Double_V2 print nothing at this point.
    case Flat_Trace_Reader::Int32_Plain:
    case Flat_Trace_Reader::Int32_Dict:
        PARQ_TRACE(">>> DATA_PAGE branch");
        PARQ_TRACE(">>> has_dict=%s", t->has_dict ? "true" : "false");
        if (t->reader == Flat_Trace_Reader::Int32_Dict) {
            PARQ_TRACE(">>> Calling read_int32_dictionary_page...");
            PARQ_TRACE(">>> read_int32_dictionary_page START");
        }
        break;
    case Flat_Trace_Reader::Double_Plain:
        PARQ_TRACE("%s ENTRY: page.data.data len=%lld, page type=%s", k_double, (long long)page.data.size,
                   page_type_name(page.header.type));
        break;
    default: break;
    }
}

// The second line announces decompression, so the call belongs after the dictionary is decoded and
// before the page is prepared.
void flat_trace_dictionary(const Flat_Page_Trace* t, Error_Code error, int64_t entries) {
    if (t->reader != Flat_Trace_Reader::Int32_Dict || error != Error_Code::OK) return;
    PARQ_TRACE(">>> Dictionary decoded, num_values=%lld", (long long)entries);
    PARQ_TRACE(">>> About to decompress, codec=%s", codec_name(t->codec));
}

// The watch keeps the pointer t, which the callbacks cast back and write to, so t must outlive
// each use of the watch. Readers other than these two get null callbacks.
Page_Watch flat_trace_watch(Flat_Page_Trace* t) {
    Page_Watch w{nullptr, nullptr, t};
    if (t->reader == Flat_Trace_Reader::Int32_Dict) w.inflated = int32_inflated;
    if (t->reader == Flat_Trace_Reader::Double_Plain) {
        w.inflated = double_inflated;
        w.def_levels = double_levels;
    }
    return w;
}

void flat_trace_missing_header(const Flat_Page_Trace* t, const Page& page) {
    if (t->reader != Flat_Trace_Reader::Int32_Dict) return;
    PARQ_TRACE(">>> ERROR: page.header.data_page_header is nil! page.header.type=%s",
               page_type_name(page.header.type));
}

void flat_trace_prepare_failed(const Flat_Page_Trace* t) {
    // Without the inflated flag the failure came before the levels, and int32_inflated reports a
    // decompression error itself.
    if (t->reader == Flat_Trace_Reader::Int32_Dict && t->inflated)
        PARQ_TRACE("[read_int32_dictionary_page] decode_levels failed");
}

void flat_trace_prepared(const Flat_Page_Trace* t, const Page_Parts& p) {
    // Entries without a value count as nulls: k = 1000 with present = 950 gives 50.
    const int64_t nulls = p.k - p.present;
    switch (t->reader) {
    case Flat_Trace_Reader::Double_V2:
        PARQ_TRACE("[read_double_page_v2] num_values=%lld, null_count=%lld, non_null_count=%lld, value_data_len=%lld",
                   (long long)p.k, (long long)nulls, (long long)p.present, (long long)p.values_len);
        break;
    case Flat_Trace_Reader::Double_Plain:
        if (t->max_def > 0) PARQ_TRACE("%s Found %lld nulls in this page", k_double, (long long)nulls);
        PARQ_TRACE("%s num_values=%lld, page_null_count=%lld, non_null_count=%lld, value_data_len=%lld, encoding=%s",
                   k_double, (long long)p.k, (long long)nulls, (long long)p.present, (long long)p.values_len,
                   encoding_name(p.encoding));
        break;
    default: break;
    }
}

void flat_trace_indices_start(const Flat_Page_Trace* t, int64_t present, int64_t entries) {
    if (t->reader != Flat_Trace_Reader::Int32_Dict) return;
    // The width shown is worked out from the dictionary size and not read from the page. Indices
    // start at 0, so 5 entries make 4 the largest index, and a dictionary of 0 or 1 entries needs
    // no bits.
    PARQ_TRACE(">>> About to decode RLE indices: non_null_count=%lld bit_width=%d", (long long)present,
               entries < 2 ? 0 : bit_width_of(entries - 1));
}

void flat_trace_indices(const Flat_Page_Trace* t, int64_t present, int64_t decoded) {
    // Decoding more indices than present is fine; only too few count as a failure, such as 90
    // decoded for 100 present.
    const bool ok = decoded >= present;
    if (t->reader == Flat_Trace_Reader::Int32_Dict)
        PARQ_TRACE(">>> RLE decode result: decoded=%lld idx_ok=%s", (long long)decoded, ok ? "true" : "false");
    if (ok) return;
    // The version 2 reader has no line for a good result, but a failure is printed under the same
    // name with "_v2" added.
    if (t->reader == Flat_Trace_Reader::Int32_Dict || t->reader == Flat_Trace_Reader::Int32_V2)
        PARQ_TRACE("[read_int32_dictionary_page%s] RLE decode failed: idx_ok=false decoded=%lld expected=%lld",
                   t->reader == Flat_Trace_Reader::Int32_V2 ? "_v2" : "", (long long)decoded, (long long)present);
}

void flat_trace_values_short(const Flat_Page_Trace* t, bool byte_stream_split, int64_t need, int64_t have) {
    if (t->reader != Flat_Trace_Reader::Double_Plain) return;
    // Only the PLAIN line shows need and have; the BYTE_STREAM_SPLIT line leaves both out.
    if (byte_stream_split) PARQ_TRACE("%s ERROR: BYTE_STREAM_SPLIT not enough data", k_double);
    else PARQ_TRACE("%s ERROR: PLAIN not enough data (need %lld bytes, have %lld)", k_double, (long long)need,
                    (long long)have);
}

// Closes the int32 dictionary path with either one error line or two success lines that carry the
// same count.
void flat_trace_page_end(const Flat_Page_Trace* t, Error_Code error, int64_t num_values) {
    if (t->reader != Flat_Trace_Reader::Int32_Dict) return;
    if (error != Error_Code::OK) {
        PARQ_TRACE(">>> read_int32_dictionary_page returned error: %s", parquet_error_string(error));
        return;
    }
    PARQ_TRACE(">>> read_int32_dictionary_page SUCCESS, returning num_values=%lld", (long long)num_values);
    PARQ_TRACE(">>> read_int32_dictionary_page succeeded, read=%lld values", (long long)num_values);
}
