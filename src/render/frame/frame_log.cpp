// The frame log: see the header.
#include "frame_log.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// Opened at the first present and kept until exit; each run adds its lines
// after those of earlier runs, so one file can collect several runs.
std::FILE* log_file() {
    static std::FILE* const file = [] () -> std::FILE* {
        const char* path = std::getenv("QUORIN_FRAME_LOG");
        if (path == nullptr || *path == '\0') return nullptr;
        std::FILE* f = std::fopen(path, "ae");
        if (f == nullptr) std::fprintf(stderr, "Cannot write the frame log %s\n", path);
        return f;
    }();
    return file;
}

}  // namespace

void frame_log_presented(uint64_t total_frames, const Damage_Rect& drawn) {
    std::FILE* f = log_file();
    if (f == nullptr) return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long ns = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    std::fprintf(f, "frame %llu %lld %d %d %d %d\n", static_cast<unsigned long long>(total_frames), ns, drawn.x0,
                 drawn.y0, drawn.x1, drawn.y1);
    std::fflush(f);
}
