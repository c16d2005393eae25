// Console logger: date prefix, level tag, source position, and module traces
// that are switched on by name (the -log-mod list).
#pragma once

#include <string>
#include <string_view>

enum class Log_Level : int {
    Debug = 0,
    Info = 10,
    Warning = 20,
    Error = 30,
    Fatal = 40,
};

const char* log_level_name(Log_Level level);

// Lines below this level are dropped. Start-up shows only Error and Fatal.
void log_set_min_level(Log_Level level);
Log_Level log_min_level();

// Comma-separated module names; each item is trimmed and compared ignoring
// letter case. Replaces the earlier list.
void log_set_modules(std::string_view comma_list);
bool log_module_enabled(std::string_view module);

// A sink receives every line that passes the level filter, already
// formatted without colours. Tests use it to read what was logged; with no
// sink, lines go to standard error.
using Log_Sink = void (*)(Log_Level level, std::string_view line, void* user);
void log_set_sink(Log_Sink sink, void* user);

void log_write(Log_Level level, const char* file, int line, const char* func, const char* fmt, ...)
    __attribute__((format(printf, 5, 6)));

#define VX_LOG(level, ...) log_write((level), __FILE__, __LINE__, __func__, __VA_ARGS__)
#define VX_LOG_DEBUG(...) VX_LOG(Log_Level::Debug, __VA_ARGS__)
#define VX_LOG_INFO(...) VX_LOG(Log_Level::Info, __VA_ARGS__)
#define VX_LOG_WARN(...) VX_LOG(Log_Level::Warning, __VA_ARGS__)
#define VX_LOG_ERROR(...) VX_LOG(Log_Level::Error, __VA_ARGS__)
#define VX_LOG_FATAL(...) VX_LOG(Log_Level::Fatal, __VA_ARGS__)

// A module trace: logged at Info level, only when the module is switched on.
#define VX_TRACE(module, ...)                                     \
    do {                                                          \
        if (log_module_enabled(module)) VX_LOG_INFO(__VA_ARGS__); \
    } while (0)
