/*
 * Hashes buffers and files with SHA-256 through OpenSSL's EVP calls, and converts digests between
 * 32 raw bytes and 64 hexadecimal digits. Both sha256_of and verify_file_sha256 run on the same
 * stream: begin, any number of adds, then end. The end call frees the stream, so it must come
 * exactly once and nothing may use the pointer afterwards.
 */
#include "update_checksum.h"

#include <cerrno>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

struct Sha256_Stream {
    EVP_MD_CTX* ctx;
};

namespace {

// Gives 0 to 15 for a digit of either case and -1 for anything else, which is how
// update_digest_text_ok spots a bad character.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool update_digest_text_ok(std::string_view text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (hex_value(c) < 0) return false;
    return true;
}

bool hex_to_sha256(std::string_view text, Sha256_Digest* out) {
    if (!update_digest_text_ok(text)) return false;
    // High digit first: "a3" becomes 10 * 16 + 3 = 163. The check above rules out -1 here.
    for (size_t i = 0; i < 32; ++i)
        (*out)[i] = static_cast<uint8_t>(hex_value(text[2 * i]) * 16 + hex_value(text[2 * i + 1]));
    return true;
}

std::string sha256_to_hex(const Sha256_Digest& digest) {
    static const char digits[] = "0123456789abcdef";
    std::string s(64, '0');
    for (size_t i = 0; i < 32; ++i) {
        s[2 * i] = digits[digest[i] >> 4];
        s[2 * i + 1] = digits[digest[i] & 15];
    }
    return s;
}

Sha256_Stream* sha256_stream_begin() {
    auto* s = new Sha256_Stream{EVP_MD_CTX_new()};
    EVP_DigestInit_ex(s->ctx, EVP_sha256(), nullptr);
    return s;
}

void sha256_stream_add(Sha256_Stream* s, const void* data, size_t size) {
    if (size) EVP_DigestUpdate(s->ctx, data, size);
}

Sha256_Digest sha256_stream_end(Sha256_Stream* s) {
    Sha256_Digest d{};
    unsigned int len = 0;
    EVP_DigestFinal_ex(s->ctx, d.data(), &len);
    EVP_MD_CTX_free(s->ctx);
    delete s;
    return d;
}

Sha256_Digest sha256_of(const void* data, size_t size) {
    Sha256_Stream* s = sha256_stream_begin();
    sha256_stream_add(s, data, size);
    return sha256_stream_end(s);
}

Update_Error verify_file_sha256(const std::string& path, std::string_view expected) {
    Sha256_Digest want;
    // Parsed before the file is opened, so a malformed digest is reported as such even when the
    // file is missing.
    if (!hex_to_sha256(expected, &want)) return Update_Error::Checksum_Invalid_Format;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Update_Error::IO_Error;
    Sha256_Stream* s = sha256_stream_begin();
    static thread_local char buf[65536];
    bool read_failed = false;
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) read_failed = true;
        if (n <= 0) break;
        sha256_stream_add(s, buf, static_cast<size_t>(n));
    }
    close(fd);
    // Ended even after a failed read, because this call also frees the context.
    Sha256_Digest got = sha256_stream_end(s);
    // A partial hash says nothing about the file; report the read failure.
    if (read_failed) return Update_Error::IO_Error;
    return got == want ? Update_Error::None : Update_Error::Checksum_Mismatch;
}
