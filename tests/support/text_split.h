// Splitting the text a tool printed into lines and cells.
#pragma once

#include <string>
#include <vector>

// The parts of s between separators; n separators give n + 1 parts.
inline std::vector<std::string> text_split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = s.find(sep, start);
        parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}
