// A detached terminal model fed from strings, for the engine's tests.
#pragma once

#include <string>
#include <vector>

#include "fast_dump.h"
#include "fast_replay.h"

struct Term {
    Fast_Terminal* t = nullptr;
    std::vector<std::vector<uint8_t>> reply_list;

    explicit Term(int64_t rows = 24, int64_t cols = 80) {
        Fast_Terminal_Error e;
        t = fast_terminal_create_detached(rows, cols, fast_allocator_default(), &e);
    }
    ~Term() { fast_terminal_destroy(t); }
    // The destructor destroys t, so a copy would destroy the same terminal twice.
    Term(const Term&) = delete;
    Term& operator=(const Term&) = delete;

    Term& feed(const std::string& s) {
        // The length comes from the string, so zero bytes are fed too. Replies pile up in
        // reply_list over several feeds until replies() takes them.
        fast_replay_feed(t, reinterpret_cast<const uint8_t*>(s.data()), s.size(), &reply_list);
        return *this;
    }
    // All replies so far, concatenated, then forgotten.
    std::string replies() {
        std::string out;
        for (auto& r : reply_list) out.append(r.begin(), r.end());
        reply_list.clear();
        return out;
    }
    // Finds a row by counting newlines in the text dump: row 2 starts after the second one. Rows
    // count from 0 and must lie on the screen.
    std::string line(int64_t row) {
        std::string all = fast_dump_text(t);
        size_t pos = 0;
        for (int64_t i = 0; i < row; i++) pos = all.find('\n', pos) + 1;
        return all.substr(pos, all.find('\n', pos) - pos);
    }
    std::string text() { return fast_dump_text(t); }
    const Fast_Cell& cell(int64_t r, int64_t c) { return screen_row_read(&t->screen, r)[c]; }
    Fast_Parser& p() { return t->parser; }
    Fast_Screen& s() { return t->screen; }
    int64_t row() { return t->parser.cursor_row; }
    int64_t col() { return t->parser.cursor_col; }
};
