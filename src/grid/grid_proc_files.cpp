/*
 * Reads small system files whole and turns their text into numbers and user names. The uid map is
 * filled once, by load_uid_cache through read_proc_file, for_each_line and parse_u64;
 * uid_cache_find only looks names up, so the load has to come first.
 */
#include "grid_proc_files.h"

#include <charconv>
#include <fcntl.h>
#include <unistd.h>
#include <unordered_map>

bool read_proc_file(const char* path, std::string* out) {
    out->clear();
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char chunk[4096];
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            ok = !out->empty();
            break;
        }
        if (n == 0) break;
        out->append(chunk, size_t(n));
    }
    ::close(fd);
    if (!ok || out->empty()) {
        out->clear();
        return false;
    }
    return true;
}

bool parse_u64(std::string_view text, uint64_t* out) {
    if (text.empty()) return false;
    uint64_t v = 0;
    // from_chars stops at the first character that is not a digit, so the pointer test rejects
    // "12a"; a failed parse leaves *out untouched.
    auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
    *out = v;
    return true;
}

namespace {

struct Uid_Cache {
    std::unordered_map<uint32_t, std::string> names;
    bool loaded = false;
};

// Lives until exit; rows of every process model borrow its names.
Uid_Cache& uid_cache() {
    static Uid_Cache* c = new Uid_Cache();
    return *c;
}

}  // namespace

void load_uid_cache(const char* path) {
    Uid_Cache& c = uid_cache();
    if (c.loaded) return;
    c.loaded = true;
    std::string text;
    if (!read_proc_file(path, &text)) return;
    for_each_line(text, [&](std::string_view line) {
        size_t a = line.find(':');
        if (a == std::string_view::npos) return;
        size_t b = line.find(':', a + 1);
        if (b == std::string_view::npos) return;
        size_t e = line.find(':', b + 1);
        // For "ann:x:1000:100" a is 3, b is 5 and e is 10, which gives "1000"; without a third
        // colon the field runs to the end of the line.
        std::string_view third = line.substr(b + 1, e == std::string_view::npos ? std::string_view::npos : e - b - 1);
        uint64_t uid = 0;
        if (!parse_u64(third, &uid)) return;
        c.names[uint32_t(uid)] = std::string(line.substr(0, a));
    });
}

const std::string* uid_cache_find(uint32_t uid) {
    auto& names = uid_cache().names;
    auto it = names.find(uid);
    // An unordered_map keeps its elements in place when it rehashes, so the pointer stays valid as
    // the map grows.
    return it == names.end() ? nullptr : &it->second;
}
