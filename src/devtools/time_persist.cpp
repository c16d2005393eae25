// File layouts (little-endian):
//   wheel: 48-byte header "TWHL", 24 bytes per tier, the entries of all
//          tiers, CRC-32 trailer;
//   ring:  40-byte header "TRNG", the entries, CRC-32 trailer.
#include "time_persist.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include "ts_math.h"
#include "update_io.h"

// put and get copy header numbers as raw memory too, so on a big-endian machine both the header
// fields and the entries would break the layout above.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "entries are written as they lie in memory");

namespace {

// check_magic_version accepts this exact number and no other, so raising it makes files saved
// earlier unloadable.
constexpr uint32_t k_version = 1;
// The last field, the 64-bit entry count at offset 40, ends at byte 48. The gaps at 9 to 11 and 37
// to 39 are written as zeros.
constexpr int64_t k_wheel_header = 48;
// Granularity (8 bytes), capacity (4), roll-up slot (4) and base time (8) add up to 24.
constexpr int64_t k_tier_record = 24;
constexpr int64_t k_ring_header = 40;
constexpr int64_t k_trailer = 4;

// Stored at byte 8 of both headers. It keeps a file of float entries from being read as double
// entries, whose size differs.
template <class T>
constexpr uint8_t value_type_code() {
    return sizeof(T) == 4 ? 0 : 1;
}

// The type of v decides how many bytes are written, so a field's type must match the one its
// loader passes to get. memcpy makes p's alignment irrelevant.
template <class V>
void put(uint8_t* p, V v) {
    std::memcpy(p, &v, sizeof v);
}
template <class V>
V get(const uint8_t* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// zlib takes the length as a uInt, which may be narrower than size_t, so large blocks go through
// in steps of at most 1 GiB: 2.5 GiB takes three passes.
uint32_t crc_add(uint32_t crc, const void* data, size_t size) {
    const auto* p = static_cast<const Bytef*>(data);
    while (size > 0) {
        uInt n = size > (1u << 30) ? (1u << 30) : static_cast<uInt>(size);
        crc = static_cast<uint32_t>(crc32(crc, p, n));
        p += n;
        size -= n;
    }
    return crc;
}

// The temporary file of a save. A leftover from an earlier crash is removed,
// and the new one is created exclusively without following a symbolic link,
// so a link planted under the name cannot redirect the write.
struct Temp_File {
    std::string path;
    // Same directory as path, so the rename stays within one file system and replaces the old file
    // in one step.
    std::string tmp;
    int fd = -1;
    uint32_t crc = 0;
    // Goes false at the first failure and stays so. The save functions can therefore issue all
    // their writes unchecked and let temp_finish report the outcome.
    bool ok = true;
};

// Must succeed before temp_write or temp_finish is called. On false there is no descriptor to
// close.
bool temp_open(Temp_File* f, const char* path) {
    f->path = path;
    f->tmp = f->path + ".tmp";
    // ENOENT is the normal case, no leftover. With any other error the name may still be taken,
    // and the exclusive create below would fail.
    if (unlink(f->tmp.c_str()) != 0 && errno != ENOENT) return false;
    f->fd = open(f->tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    // With a null buffer zlib's crc32 returns the start value of a running sum.
    f->crc = static_cast<uint32_t>(crc32(0, Z_NULL, 0));
    return f->fd >= 0;
}

void temp_write(Temp_File* f, const void* data, size_t size) {
    if (!f->ok) return;
    f->crc = crc_add(f->crc, data, size);
    f->ok = update_write_all(f->fd, static_cast<const char*>(data), size);
}

// Ends a save in a fixed order: trailer, flush, close, rename. Each step runs only while ok holds,
// except close, which must release the descriptor in either case.
Persist_Error temp_finish(Temp_File* f) {
    uint8_t trailer[4];
    put(trailer, f->crc);
    if (f->ok) f->ok = update_write_all(f->fd, reinterpret_cast<const char*>(trailer), sizeof trailer);
    // The data has to be on disk before the rename. Otherwise a crash could leave the final name
    // pointing at a file whose contents were never written.
    if (f->ok) f->ok = fsync(f->fd) == 0;
    if (close(f->fd) != 0) f->ok = false;
    f->fd = -1;
    if (f->ok) f->ok = rename(f->tmp.c_str(), f->path.c_str()) == 0;
    // Up to the rename nothing has touched path, so a failed save leaves the previous file as it
    // was and removes only the temporary one.
    if (!f->ok) {
        unlink(f->tmp.c_str());
        return Persist_Error::File_Write_Failed;
    }
    update_fsync_parent(f->path);
    return Persist_Error::None;
}

// read may deliver fewer bytes than asked, so this loops until size is used up. A signal
// interruption is retried; end of file before that point counts as failure.
bool read_exact(int fd, void* out, size_t size) {
    auto* p = static_cast<char*>(out);
    while (size > 0) {
        ssize_t n = read(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// An open file being loaded; closes itself.
struct Load_File {
    int fd = -1;
    int64_t size = 0;
    uint32_t crc = static_cast<uint32_t>(crc32(0, Z_NULL, 0));
    // The loaders return early from many places and rely on this to release the descriptor.
    ~Load_File() {
        if (fd >= 0) close(fd);
    }
};

// min_size is header plus trailer: 52 bytes for a wheel, 44 for a ring. A shorter file is turned
// away before anything is read.
Persist_Error load_open(Load_File* f, const char* path, int64_t min_size) {
    f->fd = open(path, O_RDONLY | O_CLOEXEC);
    if (f->fd < 0) return Persist_Error::File_Open_Failed;
    struct stat st;
    if (fstat(f->fd, &st) != 0) return Persist_Error::File_Read_Failed;
    f->size = st.st_size;
    if (f->size < min_size) return Persist_Error::Truncated_File;
    return Persist_Error::None;
}

// The sum depends on byte order, so the parts must be read in the order the save wrote them, each
// exactly once.
bool load_read(Load_File* f, void* out, size_t size) {
    if (!read_exact(f->fd, out, size)) return false;
    f->crc = crc_add(f->crc, out, size);
    return true;
}

// The trailer read after the body and compared with the running CRC.
Persist_Error load_trailer(Load_File* f) {
    // Goes through read_exact rather than load_read, because the stored checksum is not part of
    // the sum it is compared with.
    uint8_t trailer[4];
    if (!read_exact(f->fd, trailer, sizeof trailer)) return Persist_Error::File_Read_Failed;
    return get<uint32_t>(trailer) == f->crc ? Persist_Error::None : Persist_Error::Checksum_Failed;
}

// The order decides which error is reported: the type code at byte 8 is looked at only once the
// magic and version show that the layout is known.
Persist_Error check_magic_version(const uint8_t* header, const char* magic, uint8_t type_code) {
    if (std::memcmp(header, magic, 4) != 0) return Persist_Error::Invalid_Magic;
    if (get<uint32_t>(header + 4) != k_version) return Persist_Error::Version_Mismatch;
    if (header[8] != type_code) return Persist_Error::Type_Mismatch;
    return Persist_Error::None;
}

}  // namespace

// Returns string literals, so the caller frees nothing. A value outside the enumeration falls
// through the switch to "Unknown".
const char* persist_error_name(Persist_Error e) {
    switch (e) {
    case Persist_Error::None: return "None";
    case Persist_Error::File_Open_Failed: return "File_Open_Failed";
    case Persist_Error::File_Write_Failed: return "File_Write_Failed";
    case Persist_Error::File_Read_Failed: return "File_Read_Failed";
    case Persist_Error::Invalid_Magic: return "Invalid_Magic";
    case Persist_Error::Version_Mismatch: return "Version_Mismatch";
    case Persist_Error::Type_Mismatch: return "Type_Mismatch";
    case Persist_Error::Checksum_Failed: return "Checksum_Failed";
    case Persist_Error::Truncated_File: return "Truncated_File";
    case Persist_Error::Allocation_Failed: return "Allocation_Failed";
    }
    return "Unknown";
}

// Writes header, tier records and entries in the order the loader reads them. The rolled_until
// marks and the dirty ranges are not stored, so a loaded wheel starts without them.
template <class T>
Persist_Error time_wheel_save(const Time_Wheel<T>* w, const char* path) {
    Temp_File f;
    if (!temp_open(&f, path)) return Persist_Error::File_Open_Failed;
    // Zeroing first gives the gaps between fields a fixed value, so no stray stack bytes reach the
    // file or its checksum.
    uint8_t header[k_wheel_header] = {};
    std::memcpy(header, "TWHL", 4);
    put(header + 4, k_version);
    header[8] = value_type_code<T>();
    put(header + 12, w->num_tiers);
    put(header + 16, w->current_time);
    put(header + 24, w->epoch);
    put(header + 32, w->current_slot);
    header[36] = w->initialized ? 1 : 0;
    put(header + 40, w->entry_count);
    temp_write(&f, header, sizeof header);
    for (int t = 0; t < w->num_tiers; ++t) {
        uint8_t rec[k_tier_record] = {};
        put(rec, w->tier_granularities[t]);
        put(rec + 8, w->tier_capacities[t]);
        put(rec + 12, w->tier_slots[t]);
        put(rec + 16, w->tier_base_times[t]);
        temp_write(&f, rec, sizeof rec);
    }
    // The tiers share one contiguous array, so a single write covers them all.
    temp_write(&f, w->entries, static_cast<size_t>(w->entry_count) * sizeof(OHLC_Entry<T>));
    return temp_finish(&f);
}

// Checks the tier count, the sizes and each tier record before the wheel is created, then reads
// the entries straight into it. The checksum can be tested only after that, so a mismatch destroys
// the finished wheel.
template <class T>
Wheel_Load<T> time_wheel_load(const char* path, TS_Allocator allocator) {
    constexpr int64_t esz = sizeof(OHLC_Entry<T>);
    Load_File f;
    Persist_Error err = load_open(&f, path, k_wheel_header + k_trailer);
    if (err != Persist_Error::None) return {nullptr, err};
    uint8_t header[k_wheel_header];
    if (!load_read(&f, header, sizeof header)) return {nullptr, Persist_Error::File_Read_Failed};
    err = check_magic_version(header, "TWHL", value_type_code<T>());
    if (err != Persist_Error::None) return {nullptr, err};
    const int32_t tiers = get<int32_t>(header + 12);
    const int64_t entry_count = get<int64_t>(header + 40);
    // Has to come before the count is used: it sizes the tier records and bounds the indexes into
    // the MAX_TIERS arrays below.
    if (tiers < 1 || tiers > MAX_TIERS) return {nullptr, Persist_Error::Truncated_File};
    // The entry count comes from the file: it must fit the file's length
    // before any size is computed from it.
    int64_t body = f.size - k_wheel_header - k_trailer - tiers * k_tier_record;
    // The division comes first so that the product cannot overflow. With 16-byte entries and a
    // 100-byte body, a count of 7 fails the division test, while 6 passes it but fails because 96
    // is not 100.
    if (entry_count < 0 || body < 0 || entry_count > body / esz || entry_count * esz != body)
        return {nullptr, Persist_Error::Truncated_File};

    Tier_Config config[MAX_TIERS];
    int32_t rollup_slots[MAX_TIERS];
    int64_t base_times[MAX_TIERS];
    int64_t slot_sum = 0;
    bool consistent = true;
    for (int t = 0; t < tiers; ++t) {
        uint8_t rec[k_tier_record];
        if (!load_read(&f, rec, sizeof rec)) return {nullptr, Persist_Error::File_Read_Failed};
        config[t] = {get<int64_t>(rec), get<int32_t>(rec + 8)};
        rollup_slots[t] = get<int32_t>(rec + 12);
        base_times[t] = get<int64_t>(rec + 16);
        // Once consistent is false the later tests are skipped, which also avoids a remainder by a
        // zero granularity. These rules mirror those of time_wheel_create_with_config, which would
        // stop the program instead of returning an error.
        if (config[t].granularity < 1 || config[t].entries < 1) consistent = false;
        if (consistent && t > 0 &&
            (config[t].granularity <= config[t - 1].granularity || config[t].granularity % config[t - 1].granularity != 0))
            consistent = false;
        if (consistent && (rollup_slots[t] < 0 || rollup_slots[t] >= config[t].entries)) consistent = false;
        slot_sum += config[t].entries;
    }
    const int32_t current_slot = get<int32_t>(header + 32);
    const uint8_t initialized = header[36];
    // The wheel's array is sized from the tier capacities but filled by entry_count, so the two
    // must agree or the read would not match the array.
    if (!consistent || slot_sum != entry_count || initialized > 1 || current_slot < 0 ||
        current_slot >= config[0].entries)
        return {nullptr, Persist_Error::Truncated_File};

    Time_Wheel<T>* w = time_wheel_create_with_config<T>(std::span<const Tier_Config>(config, tiers), allocator);
    // Creation also returns nullptr when the slots of all tiers together exceed INT32_MAX, and
    // that is reported as the same error.
    if (!w) return {nullptr, Persist_Error::Allocation_Failed};
    if (!load_read(&f, w->entries, static_cast<size_t>(entry_count * esz))) {
        time_wheel_destroy(w);
        return {nullptr, Persist_Error::File_Read_Failed};
    }
    err = load_trailer(&f);
    if (err != Persist_Error::None) {
        time_wheel_destroy(w);
        return {nullptr, err};
    }
    // Restored only after the checksum matched. The dirty ranges keep the empty state that
    // creation gave them.
    w->current_time = get<int64_t>(header + 16);
    w->epoch = get<int64_t>(header + 24);
    w->current_slot = current_slot;
    w->initialized = initialized == 1;
    for (int t = 0; t < tiers; ++t) {
        w->tier_slots[t] = rollup_slots[t];
        w->tier_base_times[t] = base_times[t];
        // Roll-ups that were due at save time are not carried over: every
        // period before the current one counts as rolled up.
        w->rolled_until[t] = ts_align_down(w->current_time, config[t].granularity);
    }
    return {w, Persist_Error::None};
}

// Uses the same temporary file steps as time_wheel_save, so a failed save keeps the older file at
// path.
template <class T>
Persist_Error time_ring_save(const Time_Ring<T>* ring, const char* path) {
    Temp_File f;
    if (!temp_open(&f, path)) return Persist_Error::File_Open_Failed;
    uint8_t header[k_ring_header] = {};
    std::memcpy(header, "TRNG", 4);
    put(header + 4, k_version);
    header[8] = value_type_code<T>();
    header[9] = ring->initialized ? 1 : 0;
    put(header + 12, ring->capacity);
    put(header + 16, ring->granularity);
    put(header + 24, ring->base_time);
    put(header + 32, ring->current_time);
    temp_write(&f, header, sizeof header);
    temp_write(&f, ring->entries, static_cast<size_t>(ring->capacity) * sizeof(OHLC_Entry<T>));
    return temp_finish(&f);
}

// Same sequence as time_wheel_load, but capacity alone fixes the length, so one comparison with
// the file size replaces the entry count.
template <class T>
Ring_Load<T> time_ring_load(const char* path, TS_Allocator allocator) {
    constexpr int64_t esz = sizeof(OHLC_Entry<T>);
    Load_File f;
    Persist_Error err = load_open(&f, path, k_ring_header + k_trailer);
    if (err != Persist_Error::None) return {nullptr, err};
    uint8_t header[k_ring_header];
    if (!load_read(&f, header, sizeof header)) return {nullptr, Persist_Error::File_Read_Failed};
    err = check_magic_version(header, "TRNG", value_type_code<T>());
    if (err != Persist_Error::None) return {nullptr, err};
    const int32_t capacity = get<int32_t>(header + 12);
    const int64_t granularity = get<int64_t>(header + 16);
    // A 32-bit capacity times the entry size cannot overflow 64 bits. With 16-byte entries,
    // capacity 60 demands exactly 960 + 44 = 1004 bytes. time_ring_create does not test its
    // arguments, so values below 1 must be stopped here.
    if (capacity < 1 || granularity < 1 || header[9] > 1 ||
        f.size != static_cast<int64_t>(capacity) * esz + k_ring_header + k_trailer)
        return {nullptr, Persist_Error::Truncated_File};
    Time_Ring<T>* ring = time_ring_create<T>(granularity, capacity, allocator);
    if (!ring) return {nullptr, Persist_Error::Allocation_Failed};
    if (!load_read(&f, ring->entries, static_cast<size_t>(capacity) * esz)) {
        time_ring_destroy(ring);
        return {nullptr, Persist_Error::File_Read_Failed};
    }
    err = load_trailer(&f);
    if (err != Persist_Error::None) {
        time_ring_destroy(ring);
        return {nullptr, err};
    }
    // Creation left these at 0, 0 and false. Without base_time the loaded entries would be looked
    // up in the wrong slots.
    ring->base_time = get<int64_t>(header + 24);
    ring->current_time = get<int64_t>(header + 32);
    ring->initialized = header[9] == 1;
    return {ring, Persist_Error::None};
}

// The template bodies are in this source file, so callers elsewhere can link only against the
// value types instantiated here.
#define TS_INSTANTIATE_PERSIST(T)                                               \
    template Persist_Error time_wheel_save(const Time_Wheel<T>*, const char*);  \
    template Wheel_Load<T> time_wheel_load<T>(const char*, TS_Allocator);       \
    template Persist_Error time_ring_save(const Time_Ring<T>*, const char*);    \
    template Ring_Load<T> time_ring_load<T>(const char*, TS_Allocator);
TS_INSTANTIATE_PERSIST(float)
TS_INSTANTIATE_PERSIST(double)
