// Font files: finding the fonts folder, and the reference-counted byte
// cache. Files may sit in user-writable folders, so each is read only when
// it is a regular file of bounded size and is checked whole before use.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "font_registry.h"
#include "font_source.h"
#include "log.h"
#include "program_folder.h"

namespace {

// Locates the fonts folder and serves whole font files from memory, one cache slot per asset. The
// first request reads, checks and stores the file; later ones only raise a count, and the release
// by the last holder frees the bytes. One mutex guards the slots and stays held while a file is
// read. The limit here is 64 MiB, and a file of exactly that size still passes.
constexpr size_t max_font_file_bytes = 64u << 20;

// A size of zero marks an empty slot; otherwise refcount is the number of releases still owed.
struct Cache_Entry {
    uint8_t* data = nullptr;
    size_t size = 0;
    int32_t refcount = 0;
};

std::mutex g_cache_mutex;
Cache_Entry g_cache[FONT_ASSET_COUNT];
std::string g_program_path;
bool g_program_path_set = false;
// Atomic because font_file_check takes no lock.
std::atomic<uint64_t> g_check_count{0};

// Programs that do not pass their first argument still find the fonts
// beside their own executable.
std::string own_executable_path() {
    char buffer[4096];
    // readlink writes no terminator, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

bool is_directory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void check_bounds(Font_Asset asset) {
    const auto index = static_cast<int64_t>(asset);
    if (index < 0 || index >= FONT_ASSET_COUNT) text_fatal("font asset %lld out of bounds", (long long)index);
}

// Reads and checks a font file into 16-byte aligned memory; nil on failure.
// A file that passes stays open as the face's source for later texel reads.
uint8_t* read_font_file(Font_Asset asset, const std::string& path, size_t* out_size) {
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer. The type and size are
    // then taken from the open descriptor, so the file judged is the file read.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;  // missing: the callers report it their way
    struct stat st;
    uint8_t* data = nullptr;
    size_t size = 0;
    const char* problem = nullptr;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        problem = "not a regular file";
    } else if (st.st_size <= 0 || static_cast<uint64_t>(st.st_size) > max_font_file_bytes) {
        problem = "size out of range";
    } else {
        size = static_cast<size_t>(st.st_size);
        // The allocation is rounded up to a multiple of the alignment: 100 bytes reserve 112,
        // while size stays 100.
        data = static_cast<uint8_t*>(std::aligned_alloc(16, (size + 15) / 16 * 16));
        size_t got = 0;
        // read may return less than asked, so it is repeated; end of file or an error leaves got
        // below size, reported as a short read.
        while (data && got < size) {
            const ssize_t n = read(fd, data + got, size - got);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        if (!data) {
            problem = "out of memory";
        } else if (got != size) {
            problem = "short read";
        } else {
            const Slug_File_Status status = font_file_check(data, size);
            if (status != Slug_File_Ok) problem = slug_file_status_text(status);
        }
    }
    if (problem) {
        close(fd);
        VX_LOG_ERROR("font file %s refused: %s", path.c_str(), problem);
        std::free(data);
        return nullptr;
    }
    font_source_keep(asset, fd, data, size);
    *out_size = size;
    return data;
}

}  // namespace

void font_set_program_path(const char* argv0) {
    g_program_path = argv0 ? argv0 : "";
    g_program_path_set = true;
}

std::string get_fonts_dir() {
    if (!g_program_path_set) font_set_program_path(own_executable_path().c_str());
    // The first match counts: /opt/app/bin/tool gives /opt/app/resources/fonts.
    const size_t bin = g_program_path.find("/bin/");
    if (bin != std::string::npos) {
        const std::string dir = g_program_path.substr(0, bin) + "/resources/fonts";
        if (is_directory(dir)) return dir;
    }
    // A program started through a bare or relative name ("quorin_markdown"
    // from PATH, "./quorin_markdown" inside bin/) still finds the fonts
    // beside its own file.
    if (const std::string root = program_root(); !root.empty()) {
        const std::string dir = root + "/resources/fonts";
        if (is_directory(dir)) return dir;
    }
    // Unlike the two folders above, these fallbacks are returned without a look at the disk; a
    // missing folder shows only when a font fails to open.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg) return std::string(xdg) + "/quorin/resources/fonts";
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/.local/share/quorin/resources/fonts";
    return "";
}

Font_Bytes font_get_data(Font_Asset asset) {
    std::lock_guard<std::mutex> lock(g_cache_mutex);
    check_bounds(asset);
    Cache_Entry& entry = g_cache[static_cast<int64_t>(asset)];
    if (entry.size != 0) {
        ++entry.refcount;
        return {entry.data, entry.size};
    }
    // The lock is held from here through the read, so nothing called on this path may use a cache
    // function that locks the same mutex.
    const std::string dir = get_fonts_dir();
    if (dir.empty()) return {nullptr, 0};
    size_t size = 0;
    uint8_t* data = read_font_file(asset, dir + "/" + font_asset_file_name(asset), &size);
    // A failed load leaves the slot empty, so the next request tries the file again.
    if (!data) return {nullptr, 0};
    entry = {data, size, 1};
    return {data, size};
}

void font_release_data(Font_Asset asset) {
    std::lock_guard<std::mutex> lock(g_cache_mutex);
    check_bounds(asset);
    Cache_Entry& entry = g_cache[static_cast<int64_t>(asset)];
    // Releasing an empty slot is tolerated and keeps the count at zero.
    if (entry.size == 0) {
        entry.refcount = 0;
        return;
    }
    if (entry.refcount < 1) text_fatal("font_release_data: non-nil cache entry has zero refcount");
    if (entry.refcount > 1) {
        --entry.refcount;
        return;
    }
    std::free(entry.data);
    // Resetting the slot makes the next font_get_data read and check the file afresh.
    entry = {};
}

int32_t font_cache_refcount(Font_Asset asset) {
    std::lock_guard<std::mutex> lock(g_cache_mutex);
    check_bounds(asset);
    return g_cache[static_cast<int64_t>(asset)].refcount;
}

// Tests identity, not content: a copy of the same bytes at another address does not match.
bool font_cache_holds(Font_Asset asset, Font_Bytes bytes) {
    std::lock_guard<std::mutex> lock(g_cache_mutex);
    check_bounds(asset);
    const Cache_Entry& entry = g_cache[static_cast<int64_t>(asset)];
    return entry.size != 0 && entry.data == bytes.data && entry.size == bytes.size;
}

Slug_File_Status font_file_check(const uint8_t* data, size_t size) {
    g_check_count.fetch_add(1, std::memory_order_relaxed);
    return slug_validate_font_file(data, size);
}

uint64_t font_file_check_count() { return g_check_count.load(std::memory_order_relaxed); }

bool font_cache_copy(Font_Asset asset, uint64_t offset, uint64_t size, uint8_t* dst) {
    std::lock_guard<std::mutex> lock(g_cache_mutex);
    check_bounds(asset);
    const Cache_Entry& entry = g_cache[static_cast<int64_t>(asset)];
    // Subtracting avoids the overflow that offset + size could have. With 100 bytes cached, offset
    // 90 and size 10 pass, size 11 fails.
    if (entry.size == 0 || offset > entry.size || size > entry.size - offset) return false;
    // Copying under the lock keeps a release on another thread from freeing the bytes midway.
    std::memcpy(dst, entry.data + offset, static_cast<size_t>(size));
    return true;
}

void font_cache_clear() {
    font_source_clear();
    std::lock_guard<std::mutex> lock(g_cache_mutex);
    // Entries are freed whatever their counts, so pointers handed out earlier become invalid; free
    // accepts the null of an empty slot.
    for (Cache_Entry& entry : g_cache) {
        std::free(entry.data);
        entry = {};
    }
}
