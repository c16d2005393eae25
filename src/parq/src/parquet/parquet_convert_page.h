// What every converter does with a data page before it reads values:
// decompression and the repetition and definition level sections of both
// page versions.
#pragma once

#include <cstdint>

#include "parquet_decode.h"
#include "parquet_decompress.h"
#include "parquet_page.h"

// Per-conversion scratch blocks, reused from page to page.
struct Page_Scratch {
    Scratch bytes;    // decompressed page or values section
    Scratch def;      // definition levels (int32)
    Scratch rep;      // repetition levels (int32)
    Scratch indices;  // dictionary indices (int32)
    Scratch values;   // decoded values before they are placed
    Scratch page;     // the page as read from the file
    Scratch saved;    // bytes set aside while a page inflates in place
};
Page_Scratch page_scratch(Arrow_Allocator allocator);
void page_scratch_free(Page_Scratch* scratch);

struct Page_Parts {
    int version;       // 1 or 2
    int64_t k;         // level entries (num_values)
    int32_t encoding;  // of the values
    const int32_t* def;  // k levels, null when the column has none
    const int32_t* rep;  // k levels, null when the column has none
    const uint8_t* values;
    int64_t values_len;
    int64_t present;   // entries whose definition level is the maximum
};

// Where a caller would like a page's values to land: `room` bytes at `at`,
// with at least `before` bytes of the same block in front of it that may be
// borrowed for a moment (their contents are put back).
struct Values_Place {
    uint8_t* at;
    int64_t room;
    int64_t before;
};

// How the definition levels of a version-1 page came out. levels is null
// when they were one run of max_def (every entry present, none stored).
struct Page_Levels_Seen {
    int64_t wanted;    // the page's num_values
    int64_t decoded;
    int64_t consumed;  // bytes of the level section
    bool ok;
    const int32_t* levels;
    int32_t max_def;
};

// Steps of a version-1 page that a caller printing diagnostics looks at, as
// they happen. `inflated` comes once the page bytes are at hand, decompressed
// or not (error set when decompression failed, and nothing follows);
// `def_levels` once the definition levels are decoded or refused.
struct Page_Watch {
    void (*inflated)(void* user, Error_Code error, const uint8_t* bytes, int64_t size);
    void (*def_levels)(void* user, const Page_Levels_Seen& seen);
    void* user;
};

// Splits a version-1 or version-2 data page into levels and values. Pages of
// other kinds are the caller's business. Given a place, a compressed page
// whose values fit is inflated there directly (out->values is then `at`)
// instead of into scratch, which spares copying every value once more. A
// flat column (max_rep 0) whose levels are one run at max_def comes back
// with def null: every entry is present.
Error_Code page_prepare(const Page* page, int32_t codec, int32_t max_def, int32_t max_rep, Page_Scratch* scratch,
                        Page_Parts* out, const Values_Place* place = nullptr, const Page_Watch* watch = nullptr);

// Points every block of the scratch at an allocator that frees like the one
// it came from (a watch over the same heap), for a scratch reused by calls
// that each watch their own allocations.
void page_scratch_use(Page_Scratch* scratch, Arrow_Allocator allocator);

// Decodes `count` dictionary indices from a values section (a bit-width byte
// then hybrid runs) and checks each against the dictionary size. *decoded,
// when given, is how many indices the runs held (up to count).
Error_Code decode_dictionary_indices(const uint8_t* values, int64_t len, int64_t count, int64_t dict_size,
                                     Scratch* indices, const int32_t** out, int64_t* decoded = nullptr);

inline bool is_dictionary_encoding(int32_t encoding) {
    return encoding == PLAIN_DICTIONARY || encoding == RLE_DICTIONARY;
}

// Reserves scratch room for count elements of size bytes, within the cap.
bool scratch_reserve_elems(Scratch* scratch, int64_t count, int64_t size);
