#include "update_tar.h"

#include <cstring>
#include <optional>

#include "dist.h"

bool update_bundle_path_ok(std::string_view p) {
    if (p.empty()) return false;
    if (p == "..") return false;
    if (p.size() > 2 && (p.substr(0, 3) == "../" || p.substr(p.size() - 3) == "/..")) return false;
    if (p.find("/../") != std::string_view::npos) return false;
    if (p[0] == '/') return false;
    if (p.find('\0') != std::string_view::npos) return false;
    std::string clean = dist_path_clean(p);
    if (clean == "." || clean == "lock.json" || clean == ".update_in_progress" || clean == ".updater.lock")
        return false;
    std::string_view first(clean);
    first = first.substr(0, first.find('/'));
    if (first == "staging" || first == "rollback" || first == "cache" || first == "config") return false;
    return true;
}

namespace {

std::string_view field(const char* h, size_t off, size_t len) {
    const char* p = h + off;
    size_t n = strnlen(p, len);
    return std::string_view(p, n);
}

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

uint64_t round512(uint64_t n) { return (n + 511) / 512 * 512; }

struct Pending {
    std::optional<std::string> path;
    std::optional<int64_t> size;
};

// pax records: "<len> <key>=<value>\n". Only path and size change what is
// extracted; linkpath only matters for links, which are never created.
bool parse_pax(std::string_view data, Pending* pending) {
    while (!data.empty()) {
        if (data[0] == '\0') break;  // padding
        size_t sp = data.find(' ');
        if (sp == std::string_view::npos || sp == 0 || sp > 20) return false;
        uint64_t len = 0;
        for (size_t i = 0; i < sp; ++i) {
            if (data[i] < '0' || data[i] > '9') return false;
            len = len * 10 + static_cast<uint64_t>(data[i] - '0');
        }
        if (len <= sp + 1 || len > data.size() || data[len - 1] != '\n') return false;
        std::string_view rec = data.substr(sp + 1, len - sp - 2);
        size_t eq = rec.find('=');
        if (eq == std::string_view::npos) return false;
        std::string_view key = rec.substr(0, eq), value = rec.substr(eq + 1);
        if (key == "path") {
            pending->path = std::string(value);
        } else if (key == "size") {
            if (value.empty() || value.size() > 18) return false;
            int64_t v = 0;
            for (char c : value) {
                if (c < '0' || c > '9') return false;
                v = v * 10 + (c - '0');
            }
            pending->size = v;
        }
        data.remove_prefix(len);
    }
    return true;
}

bool all_zero(const char* h) {
    for (int i = 0; i < 512; ++i)
        if (h[i]) return false;
    return true;
}

}  // namespace

Update_Error tar_parse(std::string_view archive, uint64_t max_entry_size, std::vector<Tar_Entry>* out) {
    out->clear();
    const uint64_t total = archive.size();
    uint64_t pos = 0;
    Pending pending;
    auto fail = [&](Update_Error e) {
        out->clear();
        return e;
    };
    while (total - pos >= 512) {
        const char* h = archive.data() + pos;
        if (all_zero(h)) break;
        if (std::memcmp(h + 257, "ustar", 5) != 0) return fail(Update_Error::Bundle_Extract_Failed);
        const uint64_t data_start = pos + 512;
        int64_t size = header_size(h);
        char type = h[156];
        auto data_in_bounds = [&](int64_t n) { return n >= 0 && static_cast<uint64_t>(n) <= total - data_start; };

        if (type == 'x' || type == 'g' || type == 'L' || type == 'K') {
            if (!data_in_bounds(size)) return fail(Update_Error::Bundle_Extract_Failed);
            std::string_view data = archive.substr(data_start, static_cast<size_t>(size));
            if (type == 'x' && !parse_pax(data, &pending)) return fail(Update_Error::Bundle_Extract_Failed);
            if (type == 'L') pending.path = std::string(data.substr(0, data.find('\0')));
            pos = data_start + round512(static_cast<uint64_t>(size));
            continue;
        }

        if (type != '0' && type != '\0' && type != '5') {
            // Links, devices and FIFOs are never created, so their names
            // cannot place anything and are not checked.
            if (!data_in_bounds(size)) return fail(Update_Error::Bundle_Extract_Failed);
            pending = Pending{};
            pos = data_start + round512(static_cast<uint64_t>(size));
            continue;
        }
        std::string path;
        if (pending.path) {
            path = *pending.path;
        } else {
            std::string_view name = field(h, 0, 100), prefix = field(h, 345, 155);
            path = prefix.empty() ? std::string(name) : std::string(prefix) + "/" + std::string(name);
        }
        if (pending.size) size = *pending.size;
        pending = Pending{};
        if (!update_bundle_path_ok(path)) {
            // An unnamed or dot-only folder entry ("./") is the archive's own
            // top folder; it creates nothing.
            bool top_folder =
                type == '5' && !path.empty() && path.find_first_not_of("./") == std::string::npos &&
                path.find("..") == std::string::npos;
            if (!top_folder) return fail(Update_Error::Bundle_Verify_Failed);
            pos = data_start;
            continue;
        }
        if (type == '0' || type == '\0') {
            if (!data_in_bounds(size)) return fail(Update_Error::Bundle_Extract_Failed);
            if (static_cast<uint64_t>(size) > max_entry_size) return fail(Update_Error::Bundle_Extract_Failed);
            if (out->size() >= k_update_max_archive_entries) return fail(Update_Error::Bundle_Too_Many_Files);
            out->push_back(Tar_Entry{path, size, '0', archive.substr(data_start, static_cast<size_t>(size))});
            pos = data_start + round512(static_cast<uint64_t>(size));
        } else {
            if (out->size() >= k_update_max_archive_entries) return fail(Update_Error::Bundle_Too_Many_Files);
            out->push_back(Tar_Entry{path, 0, '5', {}});
            pos = data_start;
        }
    }
    return Update_Error::None;
}
