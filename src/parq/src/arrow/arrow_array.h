// In-memory columns in the Arrow C data interface layout. An array does not
// carry its type: whoever keeps an array keeps its Arrow_Type beside it.
#pragma once

#include <cstdint>

#include "arrow_allocator.h"

enum class Arrow_Type : uint8_t {
    UNINITIALIZED = 0,
    NA = 1,
    BOOL = 2,
    UINT8 = 3,
    INT8 = 4,
    UINT16 = 5,
    INT16 = 6,
    UINT32 = 7,
    INT32 = 8,
    UINT64 = 9,
    INT64 = 10,
    HALF_FLOAT = 11,
    FLOAT = 12,
    DOUBLE = 13,
    STRING = 14,
    BINARY = 15,
    FIXED_SIZE_BINARY = 16,
    DATE32 = 17,
    DATE64 = 18,
    TIMESTAMP = 19,
    TIME32 = 20,
    TIME64 = 21,
    INTERVAL_MONTHS = 22,
    INTERVAL_DAY_TIME = 23,
    DECIMAL128 = 24,
    DECIMAL256 = 25,
    LIST = 26,
    STRUCT = 27,
    SPARSE_UNION = 28,
    DENSE_UNION = 29,
    DICTIONARY = 30,
    MAP = 31,
    EXTENSION = 32,
    FIXED_SIZE_LIST = 33,
    DURATION = 34,
    LARGE_STRING = 35,
    LARGE_BINARY = 36,
    LARGE_LIST = 37,
    INTERVAL_MONTH_DAY_NANO = 38,
    RUN_END_ENCODED = 39,
};

// The enumerator's name ("INT32"); "%!(BAD ENUM VALUE=N)" for other values.
const char* arrow_type_name(Arrow_Type type);

// Field order is the C data interface's array structure.
struct Arrow_Array {
    int64_t length;
    int64_t null_count;
    int64_t offset;
    int64_t n_buffers;
    int64_t n_children;
    const void** buffers;
    Arrow_Array** children;
    Arrow_Array* dictionary;
    void (*release)(Arrow_Array* array);
    void* private_data;
};

// Bytes 0x4152524F57415252: "RRAWORRA" in memory.
constexpr uint64_t ARROW_PRIVATE_TAG = 0x4152524F57415252ull;

struct Arrow_Buffer {
    void* data;
    int64_t length;    // bytes valid for reading
    int64_t capacity;  // bytes allocated
    Arrow_Allocator allocator;
};

struct Arrow_Array_Private {
    uint64_t tag;
    Arrow_Allocator allocator;
    Arrow_Buffer* buffers;  // registered buffers, one per slot
    int64_t n_buffers;
};

// A read-only byte range; empty when data is null or size is 0.
struct Arrow_Bytes {
    const uint8_t* data;
    int64_t size;
};

// A zeroed array with length set and this subsystem's release; null when an
// allocation fails (nothing stays allocated).
Arrow_Array* array_init(int64_t length, Arrow_Allocator allocator);

// Gives the array n empty buffer slots and n registered buffers. Reports
// nothing; on allocation failure the array keeps what was done so far.
void array_allocate_buffers(Arrow_Array* array, int64_t n);

// Grows the block to exactly size bytes (zero-filled, 16-byte aligned),
// keeping the bytes in use. Never changes length. On failure the buffer stays
// as it was, so callers compare capacity with what they asked for.
void buffer_reserve(Arrow_Buffer* buffer, int64_t size);
void buffer_free(Arrow_Buffer* buffer);

// Registered buffer i of an array made here, or null when there is none.
Arrow_Buffer* array_registered_buffer(Arrow_Array* array, int64_t i);

// Reserves registered buffer i to size bytes, sets its registered length to
// size and stores the block in slot i. False when the block could not be had.
bool array_reserve_slot(Arrow_Array* array, int64_t i, int64_t size);

// The bytes of registered buffer i, bounded by its registered length; empty
// for foreign or released arrays, an index out of range or an empty buffer.
Arrow_Bytes array_get_buffer(const Arrow_Array* array, int64_t i);

// True when the array was made by array_init (tagged private record).
bool array_is_own(const Arrow_Array* array);

void array_release(Arrow_Array* array);
extern "C" void array_release_callback(Arrow_Array* array);

// Releases the array and frees its record with the allocator it was made on.
// Accepts null.
void array_free(Arrow_Array* array, Arrow_Allocator allocator);

// Validity bitmap helpers (least significant bit first).
inline bool arrow_bit_get(const uint8_t* bits, int64_t i) { return (bits[i >> 3] >> (i & 7)) & 1; }
inline void arrow_bit_set(uint8_t* bits, int64_t i) { bits[i >> 3] |= static_cast<uint8_t>(1u << (i & 7)); }
inline void arrow_bit_clear(uint8_t* bits, int64_t i) { bits[i >> 3] &= static_cast<uint8_t>(~(1u << (i & 7))); }
