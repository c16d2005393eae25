// Runs a job split into shares on threads that live for one call.
#pragma once

#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

// Runs work(0 .. count-1), each share but the first on a thread of its own;
// a share whose thread cannot be started runs on the calling thread.
template <typename Work>
void run_shares(size_t count, const Work& work) {
    std::vector<std::thread> pool;
    for (size_t w = 1; w < count; w++) {
        try {
            pool.emplace_back(work, w);
        } catch (const std::system_error&) {
            work(w);
        }
    }
    if (count > 0) work(0);
    for (std::thread& th : pool) th.join();
}
