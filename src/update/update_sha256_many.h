// SHA-256 of many separate buffers at once. A single SHA-256 stream cannot
// be split, so on a processor without SHA instructions hashing the staged
// files one by one costs more than unpacking them; sixteen files hashed side
// by side in vector lanes cost about what one does.
#pragma once

#include <cstddef>

#include "update_checksum.h"

struct Sha256_Job {
    const void* data;
    size_t size;
    Sha256_Digest* digest;  // where the result goes
};

// Fills every job's digest; gives the same digests as sha256_of, one job at a
// time where the processor has no 512-bit vector lanes.
void sha256_many(const Sha256_Job* jobs, size_t count);
