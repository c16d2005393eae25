// The debug shared-memory client: see the header.
#include "vx_debug_client.h"

#include "log.h"
#include "sdl3.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// g_region and g_active are set together by debug_client_init, after debug_shm_open has accepted
// the header, and cleared together by debug_client_shutdown. Between those calls the pointer is
// non-null exactly when the flag is true.
uint8_t* g_region = nullptr;
bool g_active = false;

template <class T>
void write_field(uint8_t* region, size_t offset, T value) {
    // Copying bytes avoids a cast to T*, so an offset needs no alignment and no aliasing rule is
    // broken. The value lands in the machine's own byte order.
    std::memcpy(region + offset, &value, sizeof value);
}

template <class T>
T read_field(const uint8_t* region, size_t offset) {
    T value;
    std::memcpy(&value, region + offset, sizeof value);
    return value;
}

}  // namespace

uint8_t* debug_shm_open(const std::string& path) {
    // The prefix has to start the path: "/vx_debug_7" goes to shm_open, "/tmp/vx_debug_7" is
    // opened as a file. Only the second call needs O_CLOEXEC, since shm_open sets close-on-exec
    // itself.
    const bool shm = path.size() >= 10 && path.compare(0, 10, "/vx_debug_") == 0;
    const int fd = shm ? ::shm_open(path.c_str(), O_RDWR, 0) : ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // A mapping past the end of a short file faults on first touch, and a
    // device or pipe has no size at all: only a regular file that holds at
    // least the client's fields is mapped.
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < static_cast<off_t>(DEBUG_SHM_MIN_FILE)) {
        ::close(fd);
        return nullptr;
    }
    // MAP_SHARED makes the client's writes visible to the tool. The mapping outlives the
    // descriptor, which is why it can be closed before the result is even checked.
    void* map = ::mmap(nullptr, DEBUG_SHM_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) return nullptr;
    auto* region = static_cast<uint8_t*>(map);
    // The magic sits at offset 0 and the version at 4. On a mismatch the region is unmapped here,
    // because the caller gets only nullptr and could not release it.
    if (read_field<uint32_t>(region, 0) != DEBUG_SHM_MAGIC || read_field<uint32_t>(region, 4) != DEBUG_SHM_VERSION) {
        ::munmap(map, DEBUG_SHM_SIZE);
        return nullptr;
    }
    return region;
}

namespace {

// The client's trace lines are for whoever debugs start-up: they show only
// at the debug log level.
void debug_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void debug_line(const char* format, ...) {
    if (log_min_level() > Log_Level::Debug) return;
    va_list list;
    va_start(list, format);
    std::vfprintf(stderr, format, list);
    va_end(list);
}

}  // namespace

void debug_client_init(const std::vector<std::string>& args) {
    debug_line("DEBUG: debug_client_init called with %d args\n", static_cast<int>(args.size()));
    const std::string* path = nullptr;
    for (size_t i = 0; i < args.size(); ++i) {
        debug_line("DEBUG:   arg[%d] = '%s'\n", static_cast<int>(i), args[i].c_str());
        // The first "--debug-shm" that has an argument after it wins. As the last argument it
        // names no path and counts as not given.
        if (args[i] == "--debug-shm" && i + 1 < args.size()) {
            path = &args[i + 1];
            break;
        }
    }
    if (path == nullptr) {
        debug_line("DEBUG: No --debug-shm argument found\n");
        return;
    }
    debug_line("DEBUG: Found --debug-shm path: %s\n", path->c_str());
    uint8_t* region = debug_shm_open(*path);
    if (region == nullptr) {
        debug_line("DEBUG: Failed to open shared memory: %s\n", path->c_str());
        return;
    }
    debug_line("DEBUG: Opened shared memory successfully\n");
    g_region = region;
    g_active = true;
    write_field<uint64_t>(region, DEBUG_SHM_OFFSET_FREQUENCY, SDL_GetPerformanceFrequency());
    write_field<uint64_t>(region, DEBUG_SHM_OFFSET_START, SDL_GetPerformanceCounter());
    debug_line("DEBUG: Client initialized with shm\n");
    // The state goes in after both clock fields, so the frequency and start counter are stored
    // before the client reports Running.
    write_field<uint32_t>(region, DEBUG_SHM_OFFSET_STATE, static_cast<uint32_t>(Debug_Client_State::Running));
    debug_line("DEBUG: Set state to Running\n");
}

bool debug_client_active() { return g_active; }
uint8_t* debug_client_region() { return g_region; }

void debug_client_shutdown() {
    g_active = false;
    g_region = nullptr;
}
