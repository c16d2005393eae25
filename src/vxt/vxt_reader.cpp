// The vxt reader.
#include "vxt_reader.h"

#include <cerrno>
#include <cstring>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Reads up to size bytes at offset; the number of bytes read.
int64_t read_at(int fd, uint8_t* out, int64_t size, int64_t offset) {
    // pread may return fewer bytes than asked, so the loop continues from where it stopped and
    // retries after a signal. End of file and a real error both end it, and the caller sees a
    // short count.
    int64_t done = 0;
    while (done < size) {
        ssize_t n = pread(fd, out + done, static_cast<size_t>(size - done), offset + done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    return done;
}

// False, with the field named, when the record's time cannot be represented.
bool record_time(VXT_Reader* r, const uint8_t* at, int64_t* ns) {
    // A set damaged_field is more than a note: vxt_reader_open checks it after each chunk and then
    // refuses the whole file.
    if (vxt_ticks_to_ns(vxt_get_i64(at), r->header.tick_us, ns)) return true;
    r->damaged_field = "timestamp";
    return false;
}

// The close resets the whole reader, damaged_field included, so the name has to be stored after
// it.
bool refuse(VXT_Reader* r, const char* field) {
    vxt_reader_close(r);
    r->damaged_field = field;
    return false;
}

}  // namespace

// Resetting fd to -1 makes a second close harmless. The strings, threads and events go too, so
// references into them end here.
void vxt_reader_close(VXT_Reader* r) {
    if (r->fd >= 0) close(r->fd);
    *r = VXT_Reader{};
}

void vxt_reader_parse_strings(VXT_Reader* r, const uint8_t* p, int64_t length) {
    if (length < VXT_STRING_HEAD) return;
    int64_t pos = 0;
    // An entry for "main" takes 6 + 4 = 10 bytes, so the next one starts 10 further on. Fewer than
    // 6 bytes left over are ignored without being counted as cut.
    while (pos + VXT_STRING_HEAD <= length) {
        uint32_t id = vxt_get_u32(p + pos);
        int64_t len = vxt_get_u16(p + pos + 4);
        if (pos + VXT_STRING_HEAD + len > length) {
            r->strings_cut += 1;
            return;
        }
        // A later entry with the same identifier replaces the earlier text, also across chunks.
        r->strings[id] = std::string(reinterpret_cast<const char*>(p + pos + VXT_STRING_HEAD), static_cast<size_t>(len));
        pos += VXT_STRING_HEAD + len;
    }
}

void vxt_reader_parse_threads(VXT_Reader* r, const uint8_t* p, int64_t length) {
    if (length < VXT_THREAD_ENTRY) return;
    // Entries have a fixed size, so a remainder under 6 bytes is dropped. A repeated thread index
    // keeps the last entry.
    for (int64_t pos = 0; pos + VXT_THREAD_ENTRY <= length; pos += VXT_THREAD_ENTRY) {
        VXT_Thread_Info t;
        t.thread_idx = vxt_get_u16(p + pos);
        t.name_id = vxt_get_u32(p + pos + 2);
        r->threads[t.thread_idx] = t;
    }
}

// Each record passes two switches: the first finds its size, so that the bounds check can come
// before the second reads its fields. Records stored before a damaged one are kept.
void vxt_reader_parse_events(VXT_Reader* r, const uint8_t* p, int64_t length) {
    int64_t pos = 0;
    while (pos < length) {
        auto type = static_cast<VXT_Event_Type>(p[pos]);
        int64_t size = 0;
        switch (type) {
        case VXT_Event_Type::Invalid: return;  // the zero fill after the last record
        case VXT_Event_Type::Trace_Enter:
        case VXT_Event_Type::Trace_Resume: size = VXT_ENTER_SIZE; break;
        case VXT_Event_Type::Trace_Exit:
        case VXT_Event_Type::Trace_Yield: size = VXT_EXIT_SIZE; break;
        case VXT_Event_Type::Sample_Stack:
            // A sample of 2 frames takes 16 + 2 * 8 = 32 bytes. If the head does not fit, size
            // stays 16 and the bounds check below rejects the record.
            size = VXT_SAMPLE_HEAD;
            // The frame count is read only once the head is known to fit.
            if (pos + VXT_SAMPLE_HEAD <= length) size += VXT_SAMPLE_FRAME * vxt_get_u16(p + pos + 4);
            break;
        case VXT_Event_Type::Thread_Create:
        case VXT_Event_Type::Thread_Exit:
        case VXT_Event_Type::Thread_Name:
        case VXT_Event_Type::Marker_Begin:
        case VXT_Event_Type::Marker_End:
        case VXT_Event_Type::Marker_Instant: size = VXT_OPAQUE_EVENT_SIZE; break;
        default:
            // A type outside the format: nothing after it can be trusted.
            r->records_damaged += 1;
            return;
        }
        if (pos + size > length) {
            r->records_damaged += 1;
            return;
        }
        const uint8_t* rec = p + pos;
        // Advanced before decoding, so the continue for thread and marker events moves on to the
        // next record.
        pos += size;
        VXT_Event e;
        e.event_type = type;
        e.thread_idx = vxt_get_u16(rec + 2);
        switch (type) {
        case VXT_Event_Type::Trace_Enter:
        case VXT_Event_Type::Trace_Resume:
            e.func_id = vxt_get_u32(rec + 4);
            if (!record_time(r, rec + 8, &e.timestamp_ns)) return;
            break;
        case VXT_Event_Type::Trace_Exit:
        case VXT_Event_Type::Trace_Yield:
            if (!record_time(r, rec + 4, &e.timestamp_ns)) return;
            break;
        case VXT_Event_Type::Sample_Stack: {
            int64_t n = vxt_get_u16(rec + 4);
            if (!record_time(r, rec + 8, &e.timestamp_ns)) return;
            e.stack.resize(static_cast<size_t>(n));
            for (int64_t i = 0; i < n; ++i) {
                const uint8_t* f = rec + VXT_SAMPLE_HEAD + VXT_SAMPLE_FRAME * i;
                e.stack[static_cast<size_t>(i)] = VXT_Frame{vxt_get_u32(f), vxt_get_u32(f + 4)};
            }
            // A sample without frames is still stored, with func_id and lineno left at 0.
            if (n > 0) {
                e.func_id = e.stack[0].func_id;
                e.lineno = e.stack[0].lineno;
            }
            break;
        }
        default: continue;  // thread and marker events are passed over
        }
        r->events.push_back(std::move(e));
        r->events_read += 1;
    }
}

// On success the descriptor stays open until vxt_reader_close. A reader that is already open must
// be closed first, because the reset here overwrites its fd without closing it.
bool vxt_reader_open(VXT_Reader* r, std::string_view path) {
    *r = VXT_Reader{};
    r->path = std::string(path);
    r->fd = open(r->path.c_str(), O_RDONLY | O_CLOEXEC);
    if (r->fd < 0) {
        r->fd = -1;
        vxt_reader_close(r);
        return false;
    }
    uint8_t head[VXT_HEADER_SIZE];
    if (read_at(r->fd, head, VXT_HEADER_SIZE, 0) < VXT_HEADER_SIZE) {
        vxt_reader_close(r);
        return false;
    }
    r->header = vxt_header_decode(head);
    if (r->header.magic != VXT_MAGIC || r->header.version >= 2) {
        vxt_reader_close(r);
        return false;
    }
    // Checked before any chunk is parsed, since each stored event's time is multiplied by this
    // tick.
    if (!vxt_tick_us_ok(r->header.tick_us)) return refuse(r, "tick_us");
    r->header_valid = true;
    r->next_chunk = 0;
    // The size is taken once, so data appended later is not read. If lseek fails, the size counts
    // as 0 and the open succeeds with the header alone.
    off_t end = lseek(r->fd, 0, SEEK_END);
    r->size_seen = end < 0 ? 0 : static_cast<int64_t>(end);

    // Not thread_local: that would put the chunk in the static TLS of every
    // thread of every program linking the reader.
    std::vector<uint8_t> chunk(VXT_CHUNK_SIZE);
    uint8_t* buffer = chunk.data();
    // A chunk is read when its end lies within the file. With 8000 bytes, chunk 0 ends at 4160 and
    // is read; chunk 1 would end at 8256, so 8000 - 4160 = 3840 bytes are reported as trailing.
    while (vxt_chunk_offset(r->next_chunk + 1) <= r->size_seen) {
        // After a short read the rest of the buffer is zero, which the event parser takes as the
        // end of the records.
        std::memset(buffer, 0, VXT_CHUNK_SIZE);
        int64_t got = read_at(r->fd, buffer, VXT_CHUNK_SIZE, vxt_chunk_offset(r->next_chunk));
        if (got < VXT_CHUNK_HEAD) break;
        int64_t length = vxt_get_u32(buffer + 4);
        // An empty chunk ends the reading; it and whatever follows count as trailing bytes.
        if (length == 0) break;
        // The length comes from the file; the clamp keeps the parsers inside the buffer.
        if (length > VXT_CHUNK_PAYLOAD) length = VXT_CHUNK_PAYLOAD;
        const uint8_t* payload = buffer + VXT_CHUNK_HEAD;
        switch (buffer[0]) {
        case VXT_Chunk_Strings: vxt_reader_parse_strings(r, payload, length); break;
        case VXT_Chunk_Events: vxt_reader_parse_events(r, payload, length); break;
        case VXT_Chunk_Threads: vxt_reader_parse_threads(r, payload, length); break;
        // Other chunk types, compact samples among them, are skipped but still counted in
        // chunks_read.
        default: break;
        }
        if (!r->damaged_field.empty()) return refuse(r, "timestamp");
        r->next_chunk += 1;
        r->chunks_read += 1;
    }
    int64_t complete_end = vxt_chunk_offset(r->next_chunk);
    r->trailing_bytes = r->size_seen > complete_end ? r->size_seen - complete_end : 0;
    return true;
}
