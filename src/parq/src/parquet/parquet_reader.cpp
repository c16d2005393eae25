/*
 * Opens a Parquet file by checking its frame, then loads the footer on request.
 * parquet_reader_open reads just the first 4 and last 8 bytes and keeps the descriptor and footer
 * length. parquet_reader_parse_metadata later reads that many bytes, parses and checks them, and
 * caches the result. A failed parse is not cached, so the next call tries again.
 * parquet_reader_close releases the descriptor and the cached footer together.
 */
#include "parquet_reader.h"

#include "parquet_alloc_watch.h"
#include "parquet_footer_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr int64_t k_max_footer = int64_t(1) << 30;

// Assembles the value by shifts, so the host's byte order does not matter: bytes 16, 1, 0, 0 give
// 272.
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

}  // namespace

// pread may return less than asked, so the loop goes on from where it stopped. It takes an
// explicit offset and leaves the descriptor's file position alone.
bool parquet_read_at(const Parquet_Reader* reader, int64_t offset, void* dst, int64_t size) {
    if (offset < 0 || size < 0) return false;
    auto* out = static_cast<uint8_t*>(dst);
    int64_t done = 0;
    while (done < size) {
        ssize_t n = pread(reader->fd, out + done, size_t(size - done), off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        // Zero is the end of the file before size bytes arrived, which counts as a failure too.
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

Parquet_Reader* parquet_reader_open(const char* path, Arrow_Allocator allocator, Error_Code* error) {
    *error = Error_Code::IO_ERROR;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // Every failure after the open goes through here, which is what keeps the descriptor from
    // leaking.
    auto fail = [&](Error_Code code) -> Parquet_Reader* {
        close(fd);
        *error = code;
        return nullptr;
    };
    struct stat st;
    if (fstat(fd, &st) != 0) return fail(Error_Code::IO_ERROR);
    // A directory can also be opened read-only, and a pipe has no size to find a footer by.
    if (!S_ISREG(st.st_mode)) return fail(Error_Code::IO_ERROR);
    int64_t size = st.st_size;
    // The smallest frame: 4 bytes of leading magic, 4 of footer length and 4 of trailing magic.
    if (size < 12) return fail(Error_Code::INVALID_FORMAT);

    // A stack copy so that parquet_read_at can serve before the real reader is allocated.
    Parquet_Reader probe{fd, size, allocator, false, 0, nullptr, Page_Refusal{}, {}};
    uint8_t head[4];
    if (!parquet_read_at(&probe, 0, head, 4)) return fail(Error_Code::IO_ERROR);
    uint8_t tail[8];
    if (!parquet_read_at(&probe, size - 8, tail, 8)) return fail(Error_Code::IO_ERROR);
    // A file whose footer is encrypted is framed by "PARE" instead.
    if (std::memcmp(head, "PARE", 4) == 0 && std::memcmp(tail + 4, "PARE", 4) == 0)
        return fail(Error_Code::ENCRYPTED);
    if (std::memcmp(head, "PAR1", 4) != 0) return fail(Error_Code::INVALID_FORMAT);
    if (std::memcmp(tail + 4, "PAR1", 4) != 0) return fail(Error_Code::INVALID_FORMAT);
    int32_t footer = int32_t(le32(tail));
    // In a file of 1000 bytes the footer may take up to 988, which puts its start at 4, right
    // after the leading magic. Lengths of 2^31 and more turn negative in the cast.
    if (footer < 0 || int64_t(footer) > size - 12) return fail(Error_Code::INVALID_FORMAT);

    auto* reader = static_cast<Parquet_Reader*>(arrow_alloc(allocator, sizeof(Parquet_Reader)));
    if (!reader) return fail(Error_Code::OUT_OF_MEMORY);
    *reader = Parquet_Reader{fd, size, allocator, false, footer, nullptr, Page_Refusal{}, {}};
    *error = Error_Code::OK;
    return reader;
}

File_Meta_Data* parquet_reader_parse_metadata(Parquet_Reader* reader, Error_Code* error) {
    if (!reader) {
        *error = Error_Code::INVALID_ARGUMENT;
        return nullptr;
    }
    if (reader->metadata_parsed) {
        *error = Error_Code::OK;
        return reader->metadata;
    }
    // Drops the text of an earlier failed attempt, so it cannot be attached to this one.
    reader->footer_fault[0] = 0;
    *error = Error_Code::IO_ERROR;
    int64_t length = reader->footer_length;
    if (length > k_max_footer) return nullptr;
    auto* buffer = static_cast<uint8_t*>(arrow_alloc(reader->allocator, length));
    if (!buffer) {
        *error = Error_Code::OUT_OF_MEMORY;
        return nullptr;
    }
    if (!parquet_read_at(reader, parquet_footer_start(reader), buffer, length)) {
        arrow_free(reader->allocator, buffer);
        return nullptr;
    }
    Compact_Reader r = compact_reader(buffer, length);
    // The parser answers null for a malformed footer and for a refused
    // block alike; the watch tells them apart.
    Alloc_Watch watch{reader->allocator, false};
    // The records are allocated through the watch but later freed with the reader's own allocator,
    // so the watch must hand out that allocator's blocks.
    File_Meta_Data* meta = parse_file_metadata(&r, alloc_watch(&watch));
    arrow_free(reader->allocator, buffer);
    if (!meta) {
        *error = watch.refused ? Error_Code::OUT_OF_MEMORY : Error_Code::INVALID_FORMAT;
        return nullptr;
    }
    std::string fault;
    if (!parquet_footer_sound(meta, &fault)) {
        // Longer text is cut to the 159 characters that fit before the terminator.
        std::snprintf(reader->footer_fault, sizeof reader->footer_fault, "%s", fault.c_str());
        file_metadata_free(meta, reader->allocator);
        *error = Error_Code::INVALID_FORMAT;
        return nullptr;
    }
    // Set only after the soundness check, so a cached footer has passed it.
    reader->metadata = meta;
    reader->metadata_parsed = true;
    *error = Error_Code::OK;
    return meta;
}

std::string parquet_reader_failure_text(const Parquet_Reader* reader, Error_Code error) {
    std::string text = parquet_error_string(error);
    if (reader && reader->footer_fault[0] && error == Error_Code::INVALID_FORMAT) text += std::string(": ") + reader->footer_fault;
    return text;
}

void parquet_reader_close(Parquet_Reader* reader) {
    if (!reader) return;
    if (reader->fd != -1) close(reader->fd);
    file_metadata_free(reader->metadata, reader->allocator);
    // Copied out first because it lives inside the block being freed.
    Arrow_Allocator allocator = reader->allocator;
    arrow_free(allocator, reader);
}
