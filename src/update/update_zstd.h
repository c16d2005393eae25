// Streaming zstd decompression with a hard cap on the output, so neither a
// recorded content size nor the compression ratio decides the allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class Zstd_Result { Ok, Not_Zstd, Corrupt, Too_Large };

// Decompresses every frame of the input. Empty input gives empty output.
Zstd_Result zstd_decompress_capped(const void* input, size_t size, uint64_t max_output, std::string* out);
