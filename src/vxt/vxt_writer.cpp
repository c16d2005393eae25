// The vxt writer: chunk packing, interning and the closing sequence.
#include "vxt_writer.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Loops because one call may write fewer bytes than asked. An error or a zero-byte result ends it
// with false, possibly after part of the data is out. With an offset it uses pwrite, which leaves
// the file position alone.
bool write_all(int fd, const uint8_t* data, int64_t size, int64_t offset /* -1: at the current position */) {
    int64_t done = 0;
    while (done < size) {
        ssize_t n = offset < 0 ? write(fd, data + done, static_cast<size_t>(size - done))
                               : pwrite(fd, data + done, static_cast<size_t>(size - done), offset + done);
        // Interrupted by a signal before writing anything: the same range is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

// Fills in the chunk head (type, three zero bytes, payload length) and writes the full fixed-size
// chunk, however little of it is used. The chunk type stays set for the records that follow.
void flush_chunk(VXT_Writer* w) {
    w->chunk[0] = w->chunk_type;
    w->chunk[1] = w->chunk[2] = w->chunk[3] = 0;
    vxt_put_u32(w->chunk + 4, static_cast<uint32_t>(w->chunk_len));
    // A failure is only remembered here; vxt_writer_close reports it.
    if (w->fd >= 0 && !write_all(w->fd, w->chunk, VXT_CHUNK_SIZE, -1)) w->write_failed = true;
    // A later, shorter chunk would otherwise carry old record bytes after its payload.
    std::memset(w->chunk, 0, sizeof w->chunk);
    w->chunk_len = 0;
    w->chunks_written += 1;
}

// Room for a record of the given chunk type and size; the record's bytes go
// at the returned address.
uint8_t* reserve_record(VXT_Writer* w, uint8_t type, int64_t size) {
    // A chunk holds records of one type, so a change of type starts a new one even when there is
    // room. The size must fit an empty chunk; callers cut theirs beforehand.
    if (w->chunk_type != type || w->chunk_len + size > VXT_CHUNK_PAYLOAD) {
        // An empty chunk is just relabelled, so the first record writes nothing out.
        if (w->chunk_len > 0) flush_chunk(w);
        w->chunk_type = type;
    }
    uint8_t* at = w->chunk + VXT_CHUNK_HEAD + w->chunk_len;
    w->chunk_len += size;
    return at;
}

// Longest prefix of at most max bytes that does not end inside a UTF-8
// sequence.
int64_t utf8_cut(const std::string& text, int64_t max) {
    auto n = static_cast<int64_t>(text.size());
    if (n <= max) return n;
    // Steps back while the first byte left out is a continuation byte. With "aé" (61 C3 A9) and
    // max 2, A9 moves the cut to 1, where C3 starts a character, leaving "a".
    int64_t cut = max;
    while (cut > 0 && (static_cast<uint8_t>(text[static_cast<size_t>(cut)]) & 0xC0) == 0x80) --cut;
    return cut;
}

// The pending entries point at the map's keys, so they go first. Swapping with an empty map also
// frees the buckets, which clear() may keep.
void release(VXT_Writer* w) {
    w->pending_strings.clear();
    w->pending_strings.shrink_to_fit();
    std::unordered_map<std::string, uint32_t>().swap(w->string_ids);
}

}  // namespace

bool vxt_writer_create(VXT_Writer* w, const std::string& path) {
    *w = VXT_Writer{};
    w->fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (w->fd < 0) {
        w->fd = -1;
        release(w);
        return false;
    }
    return true;
}

void vxt_writer_write_header(VXT_Writer* w, uint16_t flags, uint32_t pid, uint32_t runtime_version) {
    VXT_Header h;
    h.magic = VXT_MAGIC;
    h.version = VXT_VERSION;
    h.flags = flags;
    h.tick_us = 0.001;
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    // Widened before multiplying, so a 32-bit time_t cannot overflow: 2 s and 5 ns give
    // 2000000005.
    h.start_time_ns = static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    h.pid = pid;
    h.runtime_version = runtime_version;
    // Kept because vxt_writer_close encodes the header again with the complete flag added.
    w->header = h;
    uint8_t bytes[VXT_HEADER_SIZE];
    vxt_header_encode(h, bytes);
    if (w->fd < 0) return;
    if (!write_all(w->fd, bytes, VXT_HEADER_SIZE, -1)) w->write_failed = true;
    w->header_written = true;
}

// Only a new text uses up an identifier: "a", "b", "a" give 0, 1, 0.
uint32_t vxt_writer_intern(VXT_Writer* w, std::string_view text) {
    auto [it, inserted] = w->string_ids.try_emplace(std::string(text), w->next_string_id);
    if (!inserted) return it->second;
    w->next_string_id += 1;
    // Growth of an unordered_map does not move its keys, so this pointer holds until release.
    w->pending_strings.emplace_back(it->second, &it->first);
    return it->second;
}

void vxt_writer_enter(VXT_Writer* w, uint16_t thread_idx, uint32_t func_id, int64_t timestamp) {
    uint8_t* r = reserve_record(w, VXT_Chunk_Events, VXT_ENTER_SIZE);
    r[0] = static_cast<uint8_t>(VXT_Event_Type::Trace_Enter);
    r[1] = 0;
    vxt_put_u16(r + 2, thread_idx);
    vxt_put_u32(r + 4, func_id);
    vxt_put_i64(r + 8, timestamp);
    w->events_written += 1;
}

// The record carries no function identifier, so the time sits at offset 4, not 8.
void vxt_writer_exit(VXT_Writer* w, uint16_t thread_idx, int64_t timestamp) {
    uint8_t* r = reserve_record(w, VXT_Chunk_Events, VXT_EXIT_SIZE);
    r[0] = static_cast<uint8_t>(VXT_Event_Type::Trace_Exit);
    r[1] = 0;
    vxt_put_u16(r + 2, thread_idx);
    vxt_put_i64(r + 4, timestamp);
    w->events_written += 1;
}

void vxt_writer_sample(VXT_Writer* w, int64_t timestamp, const VXT_Frame* frames, int64_t count) {
    // A sample without usable frames is still recorded, with a count of zero.
    if (count < 0 || !frames) count = 0;
    // A record never spans chunks: the frames that do not fit one are cut.
    if (count > VXT_MAX_SAMPLE_FRAMES) count = VXT_MAX_SAMPLE_FRAMES;
    uint8_t* r = reserve_record(w, VXT_Chunk_Events, VXT_SAMPLE_HEAD + VXT_SAMPLE_FRAME * count);
    r[0] = static_cast<uint8_t>(VXT_Event_Type::Sample_Stack);
    r[1] = 0;
    vxt_put_u16(r + 2, 0);
    vxt_put_u16(r + 4, static_cast<uint16_t>(count));
    vxt_put_u16(r + 6, 0);
    vxt_put_i64(r + 8, timestamp);
    for (int64_t i = 0; i < count; ++i) {
        vxt_put_u32(r + VXT_SAMPLE_HEAD + VXT_SAMPLE_FRAME * i, frames[i].func_id);
        vxt_put_u32(r + VXT_SAMPLE_HEAD + VXT_SAMPLE_FRAME * i + 4, frames[i].lineno);
    }
    w->events_written += 1;
}

bool vxt_writer_close(VXT_Writer* w) {
    bool ok = true;
    if (w->fd >= 0) {
        if (!w->pending_strings.empty()) {
            for (const auto& [id, text] : w->pending_strings) {
                // An entry never spans chunks: longer texts are cut at a
                // character boundary, and the stored length says so.
                int64_t len = utf8_cut(*text, VXT_MAX_STRING_BYTES);
                // The first string changes the chunk type, which flushes any buffered events ahead
                // of it.
                uint8_t* r = reserve_record(w, VXT_Chunk_Strings, VXT_STRING_HEAD + len);
                vxt_put_u32(r, id);
                vxt_put_u16(r + 4, static_cast<uint16_t>(len));
                if (len > 0) std::memcpy(r + VXT_STRING_HEAD, text->data(), static_cast<size_t>(len));
                w->strings_written += 1;
            }
            if (w->chunk_len > 0) flush_chunk(w);
            w->pending_strings.clear();
        } else if (w->chunk_len > 0) {
            flush_chunk(w);
        }
        if (w->header_written) {
            // Set after all chunks are written, so a run that stops earlier leaves the flag as
            // vxt_writer_write_header stored it.
            w->header.flags = static_cast<uint16_t>(w->header.flags | VXT_FLAG_COMPLETE);
            uint8_t bytes[VXT_HEADER_SIZE];
            vxt_header_encode(w->header, bytes);
            if (!write_all(w->fd, bytes, VXT_HEADER_SIZE, 0)) w->write_failed = true;
        }
        // close can report a write error that earlier calls did not.
        if (close(w->fd) != 0) w->write_failed = true;
        w->fd = -1;
        ok = !w->write_failed;
    }
    release(w);
    return ok;
}
