// Feeds standard input to a terminal model without a pseudo-terminal and
// prints the screen, every cell, or the replies the model queued.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fast_dump.h"
#include "fast_replay.h"

// Shows what a terminal model holds after consuming a byte stream, with no child program involved.
// main checks the options, reads all of standard input into memory, feeds it to a detached model
// in one call and writes the chosen dump to standard output. Bad arguments end with exit code 2
// before any input is read; a model that cannot be created gives 1.
static void usage(FILE* f) {
    std::fprintf(f,
                 "usage: term_replay [--rows R --cols C] [--dump text|cells|replies]\n"
                 "Feeds standard input to a terminal model (default 24 x 80) and prints:\n"
                 "  text     the visible screen, one line per row, trailing spaces trimmed (default)\n"
                 "  cells    every cell, the cursor and the wrap flags\n"
                 "  replies  each reply the model queued, as lower-case hex byte pairs, one per line\n\n%s",
                 FAST_DUMP_CELLS_FORMAT);
}

int main(int argc, char** argv) {
    long rows = 24, cols = 80;
    std::string dump = "text";
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        }
        // An option in last place has no value, fails the index test and is reported as an unknown
        // argument.
        if ((a == "--rows" || a == "--cols" || a == "--dump") && i + 1 < argc) {
            std::string v = argv[++i];
            if (a == "--dump") {
                dump = v;
            } else {
                char* end = nullptr;
                long n = std::strtol(v.c_str(), &end, 10);
                // "24x" is refused because parsing stops at the x, and an empty value because it
                // yields 0. The upper bound also catches numbers that strtol clamps on overflow.
                if (!end || *end || n < 1 || n > 10000) {
                    std::fprintf(stderr, "term_replay: invalid %s value: %s\n", a.c_str(), v.c_str());
                    return 2;
                }
                (a == "--rows" ? rows : cols) = n;
            }
            continue;
        }
        std::fprintf(stderr, "term_replay: unknown argument: %s\n", a.c_str());
        usage(stderr);
        return 2;
    }
    // Checked before reading input, and it lets the final else of the dump selection stand for
    // replies without a test.
    if (dump != "text" && dump != "cells" && dump != "replies") {
        std::fprintf(stderr, "term_replay: unknown dump kind: %s\n", dump.c_str());
        return 2;
    }
    std::vector<uint8_t> input;
    uint8_t buf[65536];
    ssize_t n;
    while ((n = read(0, buf, sizeof(buf))) > 0) input.insert(input.end(), buf, buf + n);
    Fast_Terminal_Error err;
    Fast_Terminal* t = fast_terminal_create_detached(rows, cols, fast_allocator_default(), &err);
    if (!t) {
        std::fprintf(stderr, "term_replay: cannot create terminal: %s\n", fast_terminal_error_name(err));
        return 1;
    }
    std::vector<std::vector<uint8_t>> replies;
    fast_replay_feed(t, input.data(), input.size(), &replies);
    std::string out;
    if (dump == "text") out = fast_dump_text(t);
    else if (dump == "cells") out = fast_dump_cells(t);
    else out = fast_dump_replies(replies);
    std::fwrite(out.data(), 1, out.size(), stdout);
    fast_terminal_destroy(t);
    return 0;
}
