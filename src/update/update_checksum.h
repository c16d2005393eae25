// SHA-256 of files and buffers, and the digest text rules.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "update_types.h"

using Sha256_Digest = std::array<uint8_t, 32>;

// True for exactly 64 hexadecimal digits of either case. Digests come from
// the release server and name cache files and URLs, so nothing else may
// reach a path.
bool update_digest_text_ok(std::string_view text);

bool hex_to_sha256(std::string_view text, Sha256_Digest* out);
std::string sha256_to_hex(const Sha256_Digest& digest);
Sha256_Digest sha256_of(const void* data, size_t size);

// Incremental hashing for streamed data.
struct Sha256_Stream;
Sha256_Stream* sha256_stream_begin();
void sha256_stream_add(Sha256_Stream* s, const void* data, size_t size);
Sha256_Digest sha256_stream_end(Sha256_Stream* s);  // frees the stream

// None, Checksum_Invalid_Format, IO_Error (also when a read fails part way)
// or Checksum_Mismatch.
Update_Error verify_file_sha256(const std::string& path, std::string_view expected);
