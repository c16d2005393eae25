// Collects what the code under test logs, as "LEVEL message" lines without
// the date and source position, so tests can compare exact texts.
#pragma once

#include "log.h"

#include <string>
#include <vector>

class Log_Capture {
public:
    explicit Log_Capture(Log_Level min_level = Log_Level::Info) {
        log_set_min_level(min_level);
        log_set_sink(&Log_Capture::sink, this);
    }
    ~Log_Capture() {
        log_set_sink(nullptr, nullptr);
        log_set_min_level(Log_Level::Info);
    }
    Log_Capture(const Log_Capture&) = delete;
    Log_Capture& operator=(const Log_Capture&) = delete;

    std::vector<std::string> lines;

    // Lines of one level only, message text alone.
    std::vector<std::string> messages(Log_Level level) const {
        std::vector<std::string> out;
        std::string tag = std::string(log_level_name(level)) + " ";
        for (const std::string& l : lines)
            if (l.rfind(tag, 0) == 0) out.push_back(l.substr(tag.size()));
        return out;
    }

    bool contains(const std::string& text) const {
        for (const std::string& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    void clear() { lines.clear(); }

private:
    static void sink(Log_Level level, std::string_view line, void* user) {
        // "[LEVEL] date time [file:line:func] message"
        size_t position = line.find('[', 1);
        size_t end = position == std::string_view::npos ? position : line.find("] ", position);
        std::string_view message = end == std::string_view::npos ? line : line.substr(end + 2);
        static_cast<Log_Capture*>(user)->lines.push_back(std::string(log_level_name(level)) + " " +
                                                         std::string(message));
    }
};
