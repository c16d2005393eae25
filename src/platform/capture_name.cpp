/*
 * Walks the name one slash-separated component at a time and refuses it when a whole component
 * equals "..", so "a..b" passes while "a/../b" fails.
 */
#include "capture_name.h"

bool capture_name_is_safe(std::string_view name) {
    if (name.find('\0') != std::string_view::npos) return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}
