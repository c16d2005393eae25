// Streaming zstd decompression with a hard cap on the output, so neither a
// recorded content size nor the compression ratio decides an allocation.
#pragma once

#include <cstddef>
#include <cstdint>

enum class Zstd_Result { Ok, Not_Zstd, Corrupt, Too_Large, Stopped };

// Receives each decompressed chunk; false stops the decompression.
using Zstd_Consume = bool (*)(void* user, const char* data, size_t size);

// Decompresses every frame of the input through a small window. Empty input
// gives no output.
Zstd_Result zstd_decompress_stream(const void* input, size_t size, uint64_t max_output, Zstd_Consume consume,
                                   void* user);
