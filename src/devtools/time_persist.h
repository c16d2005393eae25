// Saving a Time_Wheel or Time_Ring to one binary file and loading it back.
// A save writes "<path>.tmp", flushes it to disk and renames it over the
// path; every file ends in a CRC-32 of the bytes before it. A load checks
// every count and size against the file before it allocates.
#pragma once

#include <cstdint>

#include "time_ring.h"
#include "time_wheel.h"

enum class Persist_Error : int64_t {
    None = 0,
    File_Open_Failed = 1,
    File_Write_Failed = 2,
    File_Read_Failed = 3,
    Invalid_Magic = 4,
    Version_Mismatch = 5,
    Type_Mismatch = 6,
    Checksum_Failed = 7,
    Truncated_File = 8,
    Allocation_Failed = 9,
};

const char* persist_error_name(Persist_Error e);

template <class T>
struct Wheel_Load {
    Time_Wheel<T>* wheel;  // nullptr unless error is None
    Persist_Error error;
};

template <class T>
struct Ring_Load {
    Time_Ring<T>* ring;
    Persist_Error error;
};

template <class T>
Persist_Error time_wheel_save(const Time_Wheel<T>* wheel, const char* path);
template <class T>
Wheel_Load<T> time_wheel_load(const char* path, TS_Allocator allocator);
template <class T>
Persist_Error time_ring_save(const Time_Ring<T>* ring, const char* path);
template <class T>
Ring_Load<T> time_ring_load(const char* path, TS_Allocator allocator);
