// Reading and parsing the start-up document on a thread of its own, so that
// a large file is ready by the time the device, the window and the markup
// are (which takes about a second on a software device). The start-up load
// then takes the result instead of reading and parsing on the frame's
// thread; messages and status lines are the same as without it.
#pragma once

#include <string>
#include <string_view>

struct MD_Document;

// The whole file into `out`, through the shared named-file reader: only a
// regular file of at most MD_MAX_DOCUMENT_BYTES, opened without blocking.
// Empty when it was read; otherwise why not, as a note for messages (empty
// for a file that does not exist, which the messages say on their own).
std::string markdown_read_whole_file(std::string_view path, std::string* out, bool* ok);

// Starts reading and parsing `path`. At most one at a time: a second call
// while one is held is ignored.
void markdown_preload_start(std::string_view path);

struct Markdown_Preloaded {
    bool read_ok = false;
    std::string read_problem;  // markdown_read_whole_file's note
    std::string text;
    MD_Document* document = nullptr;  // nil when the read or the parse failed
};

// When a preload of `path` was started and not yet taken: waits for it,
// moves its result into `out` and returns true. Otherwise false.
bool markdown_preload_take(std::string_view path, Markdown_Preloaded* out);

// Waits for a preload nobody took and frees its result (at exit).
void markdown_preload_discard();
