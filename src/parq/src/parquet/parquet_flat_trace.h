// The diagnostic lines of the 32-bit integer and double column converters,
// printed as each step of a page happens, so that a trace of a damaged file
// stops right where the reading went wrong.
#pragma once

#include <cstdint>

#include "parquet_convert_page.h"
#include "parquet_error.h"
#include "parquet_page.h"

// Which reader a page goes to, as far as its lines are concerned.
enum class Flat_Trace_Reader : uint8_t {
    Quiet,       // a member or page reader that prints nothing of its own
    Int32_Plain, // int32, version 1, no dictionary
    Int32_Dict,  // int32, version 1, through the dictionary
    Int32_V2,
    Double_Plain,  // double, version 1, no dictionary
    Double_V2,     // double, version 2, no dictionary
};

struct Flat_Page_Trace {
    Flat_Trace_Reader reader;
    int32_t codec;
    int32_t max_def;
    int64_t slot;  // the page's first slot
    int64_t num_values;  // the page header's
    bool has_dict;
    bool inflated;  // the page bytes were at hand (for telling a level failure)
};

// The lines before anything is done with the page: its branch, the
// dictionary reader's start, the plain double reader's entry.
void flat_trace_page_start(Flat_Page_Trace* t, const Page& page);
// After the dictionary was decoded for an int32 page (error OK) or not.
void flat_trace_dictionary(const Flat_Page_Trace* t, Error_Code error, int64_t entries);
// The watch over page_prepare that prints its steps; null watch members
// where the reader has nothing to say.
Page_Watch flat_trace_watch(Flat_Page_Trace* t);
// An int32 dictionary page that carries no header, once its bytes are in.
void flat_trace_missing_header(const Flat_Page_Trace* t, const Page& page);
// After page_prepare failed: what it was the int32 dictionary reader was doing.
void flat_trace_prepare_failed(const Flat_Page_Trace* t);
// After page_prepare: the page's levels counted.
void flat_trace_prepared(const Flat_Page_Trace* t, const Page_Parts& p);
// Before and after the int32 dictionary indices are decoded.
void flat_trace_indices_start(const Flat_Page_Trace* t, int64_t present, int64_t entries);
void flat_trace_indices(const Flat_Page_Trace* t, int64_t present, int64_t decoded);
// Values shorter than the page's present entries need.
void flat_trace_values_short(const Flat_Page_Trace* t, bool byte_stream_split, int64_t need, int64_t have);
// The end of a page on the int32 dictionary path.
void flat_trace_page_end(const Flat_Page_Trace* t, Error_Code error, int64_t num_values);
