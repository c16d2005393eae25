// Small readers for the process models: whole files under /proc (which
// report no size, so they are read in 4096-byte pieces to their end) and the
// process-wide uid-to-name map from the password file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The file's bytes; false when it cannot be opened, a read fails before any
// byte arrived, or it is empty. Bytes read before a later failure are kept.
bool read_proc_file(const char* path, std::string* out);

// Fills the uid map from `path` the first time it is asked (a failed read is
// not retried); later calls do nothing.
void load_uid_cache(const char* path = "/etc/passwd");
// The user name of `uid`, or nullptr when the map has none.
const std::string* uid_cache_find(uint32_t uid);

// Splits text at '\n' and drops one trailing '\r' per line; calls `line`
// for each, in order.
template <class F>
void for_each_line(std::string_view text, F&& line) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view l = text.substr(start, end - start);
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        line(l);
        if (end == text.size()) break;
        start = end + 1;
    }
}

// An unsigned decimal number filling the whole text; false otherwise.
bool parse_u64(std::string_view text, uint64_t* out);
