// Reads a whole vxt trace file into memory: the header, then every complete
// chunk's strings, threads and events, timestamps in nanoseconds. The file is
// outside input: every offset and length is checked in 64 bits before it is
// used, a damaged record ends its chunk, and a file cut inside a chunk reads
// its complete chunks and reports the rest in trailing_bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vxt_format.h"

struct VXT_Event {
    VXT_Event_Type event_type = VXT_Event_Type::Invalid;
    int64_t timestamp_ns = 0;
    uint16_t thread_idx = 0;
    uint32_t func_id = 0;  // enter and resume; a sample's first frame
    uint32_t lineno = 0;   // a sample's first frame
    std::vector<VXT_Frame> stack;  // samples only
};

struct VXT_Thread_Info {
    uint16_t thread_idx = 0;
    uint32_t name_id = 0;
    std::string name;  // left empty: names are not resolved here
};

struct VXT_Reader {
    std::string path;
    int fd = -1;  // -1: not open
    int64_t size_seen = 0;
    VXT_Header header;
    bool header_valid = false;
    int64_t next_chunk = 0;
    std::unordered_map<uint32_t, std::string> strings;
    std::unordered_map<uint16_t, VXT_Thread_Info> threads;
    std::vector<VXT_Event> events;
    int64_t chunks_read = 0;
    int64_t events_read = 0;
    int64_t strings_cut = 0;      // string entries that ran past their payload
    int64_t records_damaged = 0;  // event records that ended their chunk early
    int64_t trailing_bytes = 0;   // bytes after the last chunk read (a cut file's partial chunk)
    // After a refused open: the value of a damaged trace that cannot be
    // represented ("tick_us", "timestamp"); empty otherwise.
    std::string damaged_field;
};

// False, with nothing kept, when the file cannot be opened, is shorter than
// 64 bytes, has another magic or a version of 2 or more; also, naming the
// value in damaged_field, when the header's tick length is negative, not a
// number or longer than VXT_MAX_TICK_US, or a record's time does not fit
// 64-bit nanoseconds.
bool vxt_reader_open(VXT_Reader* r, std::string_view path);
void vxt_reader_close(VXT_Reader* r);

// One chunk's payload each; called by open.
void vxt_reader_parse_strings(VXT_Reader* r, const uint8_t* payload, int64_t length);
void vxt_reader_parse_events(VXT_Reader* r, const uint8_t* payload, int64_t length);
void vxt_reader_parse_threads(VXT_Reader* r, const uint8_t* payload, int64_t length);
