/*
 * Pushes bytes through the terminal one slice at a time, taking its mutex anew for each, and
 * copies out the replies before they are taken off the queue.
 */
#include "fast_replay.h"

void fast_replay_feed(Fast_Terminal* t, const uint8_t* bytes, size_t length, std::vector<std::vector<uint8_t>>* replies,
                      size_t chunk) {
    if (chunk == 0) chunk = 4096;
    for (size_t off = 0; off < length; off += chunk) {
        size_t n = length - off < chunk ? length - off : chunk;
        std::lock_guard<std::mutex> lock(t->mutex);
        fast_terminal_feed_locked(t, bytes + off, n);
        if (replies) {
            // Ends 3 and 7 give replies [0, 3) and [3, 7).
            size_t start = 0;
            for (size_t end : t->parser.response_ends) {
                replies->emplace_back(t->parser.response_bytes.begin() + long(start), t->parser.response_bytes.begin() + long(end));
                start = end;
            }
        }
        fast_terminal_take_responses_locked(t);
    }
}
