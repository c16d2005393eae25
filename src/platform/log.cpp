/*
 * Builds each log line in fixed buffers on the caller's stack, then hands it to the sink or to
 * standard error under one mutex, so lines from several threads do not mix. The minimum level is
 * an atomic read before any formatting, which keeps dropped lines cheap. Module names are a second
 * filter, asked by the trace macro before it logs at Info level. A trace therefore appears only
 * when its module is listed and the minimum level is Info or lower.
 */
#include "log.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<int> g_min_level{static_cast<int>(Log_Level::Info)};
std::mutex g_mutex;  // guards the module list, the sink and the console
std::vector<std::string> g_modules;  // lower case
// Mirrors g_modules.size(): traces sit on per-frame and per-page paths, and
// with no module switched on they must cost one load, not a lock.
std::atomic<size_t> g_module_count{0};
Log_Sink g_sink = nullptr;
void* g_sink_user = nullptr;

std::string lowercase_trimmed(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    // An item of nothing but spaces leaves b equal to e and gives an empty string, which
    // log_set_modules skips.
    std::string out(s.substr(b, e - b));
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

const char* level_colour(Log_Level level) {
    switch (level) {
    case Log_Level::Debug: return "\x1b[90m";
    case Log_Level::Info: return "\x1b[36m";
    case Log_Level::Warning: return "\x1b[33m";
    case Log_Level::Error: return "\x1b[31m";
    case Log_Level::Fatal: return "\x1b[1;31m";
    }
    return "";
}

// The file's path below src/ (or its base name), so lines stay short.
const char* short_path(const char* file) {
    std::string_view f(file);
    size_t at = f.rfind("/src/");
    // The last "/src/" counts, so "/src/app/src/pivot/a.cpp" gives "pivot/a.cpp". The result
    // points into `file` and lives as long as it does.
    if (at != std::string_view::npos) return file + at + 5;
    at = f.rfind('/');
    return at == std::string_view::npos ? file : file + at + 1;
}

}  // namespace

const char* log_level_name(Log_Level level) {
    switch (level) {
    case Log_Level::Debug: return "DEBUG";
    case Log_Level::Info: return "INFO";
    case Log_Level::Warning: return "WARN";
    case Log_Level::Error: return "ERROR";
    case Log_Level::Fatal: return "FATAL";
    }
    return "?";
}

void log_set_min_level(Log_Level level) { g_min_level.store(static_cast<int>(level)); }

Log_Level log_min_level() { return static_cast<Log_Level>(g_min_level.load()); }

void log_set_modules(std::string_view comma_list) {
    std::lock_guard lock(g_mutex);
    g_modules.clear();
    while (!comma_list.empty()) {
        size_t comma = comma_list.find(',');
        // Without a comma the count is npos, which takes the rest of the list. "a, B,,c" yields
        // "a", "b" and "c".
        std::string item = lowercase_trimmed(comma_list.substr(0, comma));
        if (!item.empty()) g_modules.push_back(std::move(item));
        if (comma == std::string_view::npos) break;
        comma_list.remove_prefix(comma + 1);
    }
    g_module_count.store(g_modules.size());
}

bool log_module_enabled(std::string_view module) {
    // A relaxed read may miss a list that another thread has just set, which costs no more than a
    // few traces.
    if (g_module_count.load(std::memory_order_relaxed) == 0) return false;
    auto same_ignoring_case = [module](const std::string& name) {
        // Only the asked name is lowered in the comparison, as the stored ones already are.
        if (name.size() != module.size()) return false;
        for (size_t i = 0; i < name.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(module[i])) != name[i]) return false;
        return true;
    };
    std::lock_guard lock(g_mutex);
    return std::find_if(g_modules.begin(), g_modules.end(), same_ignoring_case) != g_modules.end();
}

void log_set_sink(Log_Sink sink, void* user) {
    std::lock_guard lock(g_mutex);
    g_sink = sink;
    g_sink_user = user;
}

void log_write(Log_Level level, const char* file, int line, const char* func, const char* fmt, ...) {
    if (static_cast<int>(level) < g_min_level.load()) return;

    char message[2048];
    va_list args;
    va_start(args, fmt);
    // Text beyond 2047 bytes is cut, not written past the buffer.
    vsnprintf(message, sizeof message, fmt, args);
    va_end(args);

    timeval now{};
    gettimeofday(&now, nullptr);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char stamp[40];
    size_t n = strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    // strftime's count leaves out the NUL, so the milliseconds start on top of it.
    snprintf(stamp + n, sizeof stamp - n, ".%03d", static_cast<int>(now.tv_usec / 1000));

    // Leaves 352 bytes beyond the message buffer for level, time and position; a longer line loses
    // its end.
    char text[2400];
    snprintf(text, sizeof text, "[%-5s] %s [%s:%d:%s] %s", log_level_name(level), stamp, short_path(file), line,
             func, message);

    std::lock_guard lock(g_mutex);
    if (g_sink) {
        // The sink runs with the mutex held, so it must not log, change the sink or set modules:
        // std::mutex cannot be locked twice by one thread.
        g_sink(level, text, g_sink_user);
        return;
    }
    // Colour codes go only to a terminal, so redirected output stays plain text.
    if (isatty(STDERR_FILENO))
        fprintf(stderr, "%s%s\x1b[0m\n", level_colour(level), text);
    else
        fprintf(stderr, "%s\n", text);
}
