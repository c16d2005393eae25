// The vxt trace file: a 64-byte header, then chunks of exactly 4096 bytes.
// All multi-byte values are little-endian; records are packed without
// alignment, so they are read and written byte by byte (vxt_get_* /
// vxt_put_*), never through casts.
//
// Readers: the trace reader (vxt_reader.h) and the grid's "hot_functions"
// model, which reads string chunks, Trace_Enter/Trace_Exit records of event
// chunks and compact stack samples of chunk type 4. The layouts below are
// the one contract between writer and readers.
#pragma once

#include <cstdint>
#include <cstring>

// ---- header ----------------------------------------------------------------

constexpr int64_t VXT_HEADER_SIZE = 64;
constexpr uint32_t VXT_MAGIC = 0x54525856u;  // "VXRT": V in the low byte
constexpr uint16_t VXT_VERSION = 1;          // readers accept 0 and 1
constexpr uint16_t VXT_FLAG_COMPLETE = 4;    // set by the writer's close
constexpr uint16_t VXT_FLAGS_CALLS = 2;      // a trace of call events
constexpr uint16_t VXT_FLAGS_SAMPLES = 1;    // a trace of stack samples

struct VXT_Header {
    uint32_t magic = 0;
    uint16_t version = 0;
    uint16_t flags = 0;
    double tick_us = 0;  // 0.001: timestamps are nanoseconds
    int64_t start_time_ns = 0;
    uint32_t pid = 0;
    uint32_t runtime_version = 0;  // major * 65536 + minor * 256 + patch
    uint8_t reserved[32] = {};
};

// ---- chunks ----------------------------------------------------------------

constexpr int64_t VXT_CHUNK_SIZE = 4096;
constexpr int64_t VXT_CHUNK_HEAD = 8;  // type, 3 zero bytes, u32 payload length
constexpr int64_t VXT_CHUNK_PAYLOAD = VXT_CHUNK_SIZE - VXT_CHUNK_HEAD;  // 4088

enum VXT_Chunk_Type : uint8_t {
    VXT_Chunk_Strings = 1,        // string entries (the writer writes them at close)
    VXT_Chunk_Events = 2,         // event records
    VXT_Chunk_Threads = 3,        // thread entries (never written here)
    VXT_Chunk_Compact_Samples = 4,  // compact stack samples (never written here)
};

// Offset of chunk i in the file: 64 + 4096 * i, in 64 bits.
inline int64_t vxt_chunk_offset(int64_t index) { return VXT_HEADER_SIZE + VXT_CHUNK_SIZE * index; }

// String entry: u32 identifier, u16 byte length, the bytes (no terminator).
// An entry never spans two chunks, so a text holds at most 4082 bytes.
constexpr int64_t VXT_STRING_HEAD = 6;
constexpr int64_t VXT_MAX_STRING_BYTES = VXT_CHUNK_PAYLOAD - VXT_STRING_HEAD;  // 4082

// Thread entry: u16 thread index, u32 string identifier of its name.
constexpr int64_t VXT_THREAD_ENTRY = 6;

// Compact stack sample (chunk type 4): first byte 3, u16 frame count n at
// offset 4, n u32 function identifiers from offset 16; 16 + 4n bytes.
constexpr uint8_t VXT_COMPACT_SAMPLE_TAG = 3;
constexpr int64_t VXT_COMPACT_SAMPLE_COUNT_AT = 4;
constexpr int64_t VXT_COMPACT_SAMPLE_HEAD = 16;
constexpr int64_t VXT_COMPACT_SAMPLE_FRAME = 4;

// ---- event records (chunk type 2) -----------------------------------------

enum class VXT_Event_Type : uint8_t {
    Invalid = 0,  // never written: a zero type byte ends a chunk's events
    Trace_Enter = 1,
    Trace_Exit = 2,
    Trace_Yield = 3,
    Trace_Resume = 4,
    Sample_Stack = 10,
    Thread_Create = 20,
    Thread_Exit = 21,
    Thread_Name = 22,
    Marker_Begin = 40,
    Marker_End = 41,
    Marker_Instant = 42,
};

const char* vxt_event_type_name(VXT_Event_Type type);

// Enter and resume: 0 type, 1 zero, 2 u16 thread, 4 u32 function id,
// 8 i64 timestamp.
constexpr int64_t VXT_ENTER_SIZE = 16;
// Exit and yield: 0 type, 1 zero, 2 u16 thread, 4 i64 timestamp (unaligned).
constexpr int64_t VXT_EXIT_SIZE = 12;
// Sample: 0 type, 1 zero, 2 u16 thread, 4 u16 frame count n, 6 zero,
// 8 i64 timestamp, then n frames of u32 function id and u32 line number.
constexpr int64_t VXT_SAMPLE_HEAD = 16;
constexpr int64_t VXT_SAMPLE_FRAME = 8;
constexpr int64_t VXT_MAX_SAMPLE_FRAMES = (VXT_CHUNK_PAYLOAD - VXT_SAMPLE_HEAD) / VXT_SAMPLE_FRAME;  // 509
// Thread and marker events: 16 bytes whose contents are not interpreted.
constexpr int64_t VXT_OPAQUE_EVENT_SIZE = 16;

struct VXT_Frame {
    uint32_t func_id = 0;
    uint32_t lineno = 0;
};

// ---- little-endian access ---------------------------------------------------

inline uint16_t vxt_get_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t vxt_get_u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t vxt_get_u64(const uint8_t* p) {
    return static_cast<uint64_t>(vxt_get_u32(p)) | (static_cast<uint64_t>(vxt_get_u32(p + 4)) << 32);
}
inline int64_t vxt_get_i64(const uint8_t* p) { return static_cast<int64_t>(vxt_get_u64(p)); }

inline void vxt_put_u16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void vxt_put_u32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void vxt_put_u64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void vxt_put_i64(uint8_t* p, int64_t v) { vxt_put_u64(p, static_cast<uint64_t>(v)); }

// The header's 64 bytes, and back. decode needs 64 readable bytes.
void vxt_header_encode(const VXT_Header& header, uint8_t out[64]);
VXT_Header vxt_header_decode(const uint8_t in[64]);

// ---- checked values ---------------------------------------------------------

// The longest tick a trace may declare: one second. A file is outside
// input, and a tick length of 1e300 or NaN turns every time in it into
// nonsense; 0 (a file that never said) keeps its raw tick counts.
constexpr double VXT_MAX_TICK_US = 1e6;
bool vxt_tick_us_ok(double tick_us);

// ticks * tick_us * 1000 truncated toward zero into *ns; false when the
// product is not a number or does not fit a signed 64-bit integer.
bool vxt_ticks_to_ns(int64_t ticks, double tick_us, int64_t* ns);
