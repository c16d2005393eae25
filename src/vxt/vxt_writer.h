// Writes vxt trace files: events packed into 4096-byte chunks as they come,
// function names interned to identifiers and written once, at close, and
// the header's complete flag set last. Used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vxt_format.h"

struct VXT_Writer {
    int fd = -1;  // -1: not open
    VXT_Header header;
    bool header_written = false;
    uint8_t chunk[VXT_CHUNK_SIZE] = {};
    uint8_t chunk_type = 0;  // 0 before the first record
    int64_t chunk_len = 0;   // payload bytes used
    std::unordered_map<std::string, uint32_t> string_ids;
    uint32_t next_string_id = 0;
    // Interned texts not written yet, in interning order; the texts are the
    // map's own keys.
    std::vector<std::pair<uint32_t, const std::string*>> pending_strings;
    int64_t chunks_written = 0;
    int64_t events_written = 0;
    int64_t strings_written = 0;
    bool write_failed = false;  // a write or seek of the file failed or fell short
};

// Creates or truncates the file (permissions 0644). False, with the record
// released, when the file cannot be opened.
bool vxt_writer_create(VXT_Writer* w, const std::string& path);

// Writes the 64-byte header at the start of the file; call once, right after
// a successful create and before any record.
void vxt_writer_write_header(VXT_Writer* w, uint16_t flags, uint32_t pid, uint32_t runtime_version);

// The text's identifier: 0, 1, 2, ... in order of first interning.
uint32_t vxt_writer_intern(VXT_Writer* w, std::string_view text);

void vxt_writer_enter(VXT_Writer* w, uint16_t thread_idx, uint32_t func_id, int64_t timestamp);
void vxt_writer_exit(VXT_Writer* w, uint16_t thread_idx, int64_t timestamp);
// A stack sample on thread 0; frames past the 509 that fit a chunk are cut.
void vxt_writer_sample(VXT_Writer* w, int64_t timestamp, const VXT_Frame* frames, int64_t count);

// Writes the pending strings and what is buffered, sets the complete flag
// in the header, closes the file and releases the record's memory. Safe on
// a record whose create failed. False when any write of this file failed.
bool vxt_writer_close(VXT_Writer* w);
