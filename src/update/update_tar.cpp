/*
 * Reads a tar archive piece by piece as a state machine and passes accepted files and folders to a
 * sink. tar_stream_feed gathers 512-byte headers and process_header picks the next state: file
 * data, an extension record, skipped data, or the end. Extension records leave a pending path or
 * size, which the next ordinary header uses up. A stream is used in the order init, feed as often
 * as needed, then finish, and is given up after the first error. tar_parse runs the same steps
 * over an archive held in memory.
 */
#include "update_tar.h"

#include <cstring>

#include "dist.h"

bool update_relative_path_ok(std::string_view p) {
    if (p.empty()) return false;
    if (p == "..") return false;
    // The size test keeps p.size() - 3 from wrapping on short paths. Only whole ".." elements
    // count: "a/.." is refused, "a..b" and "..." pass.
    if (p.size() > 2 && (p.substr(0, 3) == "../" || p.substr(p.size() - 3) == "/..")) return false;
    if (p.find("/../") != std::string_view::npos) return false;
    if (p[0] == '/') return false;
    if (p.find('\0') != std::string_view::npos) return false;
    return true;
}

bool update_bundle_path_ok(std::string_view p, bool folder) {
    if (!update_relative_path_ok(p)) return false;
    // Cleaned first, so that a spelling such as "./lock.json" cannot slip past the list.
    std::string clean = dist_path_clean(p);
    if (clean == ".") return false;
    // The files the launcher and the updater write themselves: a package
    // entry of the same name would be overwritten by them, or would replace
    // the staged bundle's own description and fail its check at every start;
    // one below them makes a folder where they write, and every write after
    // it fails.
    static constexpr std::string_view k_reserved[] = {
        "lock.json",
        "lock.json.tmp",
        ".update_in_progress",
        ".updater.lock",
        "bin/.crash_marker",
        "bundle_manifest.json",
        "bundle_manifest.json.tmp",
        "staging",
        "rollback",
        "cache",
        "config",
    };
    // A match must end at the path's end or at a "/": "cache" and "cache/a" are refused, while
    // "cache2" passes because a "2" follows the name.
    for (std::string_view r : k_reserved)
        if (clean.size() >= r.size() && clean.compare(0, r.size(), r) == 0 &&
            (clean.size() == r.size() || clean[r.size()] == '/'))
            return false;
    // A file bin would replace the folder of the programs and of the crash
    // marker.
    if (!folder && clean == "bin") return false;
    return true;
}

namespace {

// Long names are short texts; anything larger is not a name.
constexpr uint64_t k_max_extension_size = 1 << 20;

// A field that fills its whole width has no closing NUL, hence the bounded strnlen.
std::string_view field(const char* h, size_t off, size_t len) {
    const char* p = h + off;
    return std::string_view(p, strnlen(p, len));
}

// The size is octal text: "00000000012" gives 1 * 8 + 2 = 10. Twelve octal digits need at most 36
// bits, so the result neither overflows nor turns negative, and the casts to uint64_t in
// process_header rely on that.
int64_t header_size(const char* h) {
    const char* f = h + 124;
    if (f[0] == '\0' || f[0] == ' ') return 0;
    int64_t v = 0;
    for (int i = 0; i < 12; ++i) {
        char c = f[i];
        if (c == '\0' || c == ' ') break;
        if (c >= '0' && c <= '7') v = v * 8 + (c - '0');
    }
    return v;
}

// Data is filled up to whole 512-byte blocks: 700 bytes need 324 more to reach 1024. The outer
// remainder turns 512 into 0 for sizes that already fit.
uint64_t padding_of(uint64_t n) { return (512 - n % 512) % 512; }

bool all_zero(const char* h) {
    for (int i = 0; i < 512; ++i)
        if (h[i]) return false;
    return true;
}

// pax records: "<len> <key>=<value>\n". Only path and size change what is
// extracted; linkpath only matters for links, which are never created.
bool parse_pax(std::string_view data, Tar_Stream* t) {
    while (!data.empty()) {
        if (data[0] == '\0') break;  // padding
        size_t sp = data.find(' ');
        if (sp == std::string_view::npos || sp == 0 || sp > 20) return false;
        uint64_t len = 0;
        for (size_t i = 0; i < sp; ++i) {
            if (data[i] < '0' || data[i] > '9') return false;
            len = len * 10 + static_cast<uint64_t>(data[i] - '0');
        }
        // The length counts its own digits, the space and the newline: "12 path=a/b\n" is 2 + 1 +
        // 8 + 1 = 12. Requiring at least sp + 2 keeps len - sp - 2 below from wrapping; here it
        // gives 8, the length of "path=a/b".
        if (len <= sp + 1 || len > data.size() || data[len - 1] != '\n') return false;
        std::string_view rec = data.substr(sp + 1, len - sp - 2);
        size_t eq = rec.find('=');
        if (eq == std::string_view::npos) return false;
        std::string_view key = rec.substr(0, eq), value = rec.substr(eq + 1);
        if (key == "path") {
            t->pending_path = std::string(value);
        } else if (key == "size") {
            // Eighteen decimal digits always fit in an int64_t, so the loop below cannot overflow.
            if (value.empty() || value.size() > 18) return false;
            int64_t v = 0;
            for (char c : value) {
                if (c < '0' || c > '9') return false;
                v = v * 10 + (c - '0');
            }
            t->pending_size = v;
        }
        data.remove_prefix(len);
    }
    return true;
}

void skip(Tar_Stream* t, uint64_t data_bytes) {
    t->remaining = data_bytes;
    t->padding = padding_of(data_bytes);
    t->state = data_bytes ? Tar_Stream::State::Skip_Data : Tar_Stream::State::Skip_Padding;
    if (!data_bytes) t->state = Tar_Stream::State::Header;
}

Update_Error process_header(Tar_Stream* t) {
    const char* h = t->header;
    // Reset before any return, so that the next header is gathered from its first byte.
    t->header_fill = 0;
    // One zero block is enough to end the archive; tar_stream_feed ignores whatever follows.
    if (all_zero(h)) {
        t->state = Tar_Stream::State::End;
        return Update_Error::None;
    }
    // Comparing five bytes accepts both the POSIX magic, which goes on with a NUL, and the GNU
    // one, which goes on with a space.
    if (std::memcmp(h + 257, "ustar", 5) != 0) return Update_Error::Bundle_Extract_Failed;
    int64_t size = header_size(h);
    char type = h[156];

    // "x" and "g" are pax records for one entry and for all later ones, "L" and "K" are GNU long
    // names and long link targets. All four are collected to keep the stream in step, but
    // finish_extension uses only "x" and "L".
    if (type == 'x' || type == 'g' || type == 'L' || type == 'K') {
        if (static_cast<uint64_t>(size) > k_max_extension_size) return Update_Error::Bundle_Extract_Failed;
        t->extension_type = type;
        t->extension.clear();
        t->remaining = static_cast<uint64_t>(size);
        t->padding = padding_of(t->remaining);
        t->state = size ? Tar_Stream::State::Extension : Tar_Stream::State::Header;
        return Update_Error::None;
    }
    if (type != '0' && type != '\0' && type != '5') {
        // Links, devices and FIFOs are never created, so their names cannot
        // place anything and are not checked.
        t->pending_path.reset();
        // Records that described this entry must not carry over to the next one.
        t->pending_size.reset();
        skip(t, static_cast<uint64_t>(size));
        return Update_Error::None;
    }

    Tar_Entry e;
    if (t->pending_path) {
        e.path = std::move(*t->pending_path);
    } else {
        std::string_view name = field(h, 0, 100), prefix = field(h, 345, 155);
        // ustar splits a long path in two: prefix "a/b" and name "c" give "a/b/c".
        if (!prefix.empty()) {
            e.path = prefix;
            e.path += '/';
        }
        e.path += name;
    }
    // A pax size wins over the header's octal field. Both pending values are then cleared, as they
    // describe this entry only.
    if (t->pending_size) size = *t->pending_size;
    t->pending_path.reset();
    t->pending_size.reset();
    if (!update_bundle_path_ok(e.path, type == '5')) {
        // A dot-only folder entry ("./") is the archive's own top folder.
        bool top_folder = type == '5' && e.path.find_first_not_of("./") == std::string::npos &&
                          e.path.find("..") == std::string::npos;
        // The top folder is neither counted nor given to the sink. Any other refused path stops
        // the stream and is kept for the caller to name.
        if (!top_folder) {
            t->refused_path = e.path;
            return Update_Error::Bundle_Verify_Failed;
        }
        t->state = Tar_Stream::State::Header;
        return Update_Error::None;
    }
    // Tested before counting, so the 500th entry is accepted and the 501st fails.
    if (t->accepted >= k_update_max_archive_entries) return Update_Error::Bundle_Too_Many_Files;
    ++t->accepted;
    if (type == '5') {
        // A size in a folder header is not skipped.
        e.type = '5';
        t->state = Tar_Stream::State::Header;
        return t->sink.entry_begin(t->sink.user, e);
    }
    // Checked before entry_begin, so the sink never starts a file that is over the cap.
    if (static_cast<uint64_t>(size) > t->max_entry_size) return Update_Error::Bundle_Extract_Failed;
    e.type = '0';
    e.size = size;
    Update_Error err = t->sink.entry_begin(t->sink.user, e);
    if (err != Update_Error::None) return err;
    t->remaining = static_cast<uint64_t>(size);
    t->padding = padding_of(t->remaining);
    // An empty file has no data to wait for: its end is reported at once and entry_data is not
    // called.
    if (size == 0) {
        t->state = Tar_Stream::State::Header;
        return t->sink.entry_end(t->sink.user);
    }
    t->state = Tar_Stream::State::File_Data;
    return Update_Error::None;
}

Update_Error finish_extension(Tar_Stream* t) {
    if (t->extension_type == 'x' && !parse_pax(t->extension, t)) return Update_Error::Bundle_Extract_Failed;
    // The name ends at its first NUL; without one, the whole record is the name.
    if (t->extension_type == 'L') t->pending_path = t->extension.substr(0, t->extension.find('\0'));
    return Update_Error::None;
}

}  // namespace

void tar_stream_init(Tar_Stream* t, uint64_t max_entry_size, Tar_Sink sink) {
    *t = Tar_Stream{};
    t->max_entry_size = max_entry_size;
    t->sink = sink;
}

// Chunks may be cut at any byte, since all progress is kept in the stream.
Update_Error tar_stream_feed(Tar_Stream* t, const char* data, size_t size) {
    using State = Tar_Stream::State;
    while (size > 0 && t->state != State::End) {
        size_t take = 0;
        Update_Error err = Update_Error::None;
        switch (t->state) {
        case State::Header:
            // Takes only what the header still lacks: with 300 bytes held, 212 come from this
            // chunk.
            take = std::min(size, sizeof t->header - t->header_fill);
            std::memcpy(t->header + t->header_fill, data, take);
            t->header_fill += take;
            if (t->header_fill == sizeof t->header) err = process_header(t);
            break;
        case State::Extension:
            take = static_cast<size_t>(std::min<uint64_t>(size, t->remaining));
            t->extension.append(data, take);
            t->remaining -= take;
            if (t->remaining == 0) {
                err = finish_extension(t);
                t->state = t->padding ? State::Skip_Padding : State::Header;
            }
            break;
        case State::File_Data:
            take = static_cast<size_t>(std::min<uint64_t>(size, t->remaining));
            err = t->sink.entry_data(t->sink.user, data, take);
            t->remaining -= take;
            // The end is reported only when the sink took the last piece, so a failed write is
            // never closed as a complete file.
            if (err == Update_Error::None && t->remaining == 0) {
                err = t->sink.entry_end(t->sink.user);
                t->state = t->padding ? State::Skip_Padding : State::Header;
            }
            break;
        case State::Skip_Data:
            take = static_cast<size_t>(std::min<uint64_t>(size, t->remaining));
            t->remaining -= take;
            if (t->remaining == 0) t->state = t->padding ? State::Skip_Padding : State::Header;
            break;
        case State::Skip_Padding:
            take = static_cast<size_t>(std::min<uint64_t>(size, t->padding));
            t->padding -= take;
            if (t->padding == 0) t->state = State::Header;
            break;
        case State::End: break;
        }
        if (err != Update_Error::None) return err;
        data += take;
        size -= take;
    }
    return Update_Error::None;
}

// The End state is not required, so an archive without its closing zero blocks also passes.
Update_Error tar_stream_finish(Tar_Stream* t) {
    using State = Tar_Stream::State;
    // Fewer than 512 bytes left for a header, or cut padding, end the archive
    // quietly; data promised by a header must be there.
    if (t->state == State::File_Data || t->state == State::Extension || t->state == State::Skip_Data)
        return Update_Error::Bundle_Extract_Failed;
    return Update_Error::None;
}

namespace {

struct Collect {
    std::vector<Tar_Entry>* out;
};

Update_Error collect_begin(void* user, const Tar_Entry& e) {
    static_cast<Collect*>(user)->out->push_back(e);
    return Update_Error::None;
}

Update_Error collect_data(void* user, const char* data, size_t size) {
    Tar_Entry& e = static_cast<Collect*>(user)->out->back();
    // One contiguous input: later chunks continue the first.
    e.data = e.data.empty() ? std::string_view(data, size) : std::string_view(e.data.data(), e.data.size() + size);
    return Update_Error::None;
}

Update_Error collect_end(void*) { return Update_Error::None; }

}  // namespace

Update_Error tar_parse(std::string_view archive, uint64_t max_entry_size, std::vector<Tar_Entry>* out) {
    out->clear();
    Collect c{out};
    Tar_Stream t;
    tar_stream_init(&t, max_entry_size, Tar_Sink{collect_begin, collect_data, collect_end, &c});
    Update_Error err = tar_stream_feed(&t, archive.data(), archive.size());
    if (err == Update_Error::None) err = tar_stream_finish(&t);
    // A caller never sees the entries read before an error.
    if (err != Update_Error::None) out->clear();
    return err;
}
