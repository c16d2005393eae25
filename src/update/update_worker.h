// One background thread that runs jobs in the order they were handed to it,
// so staging can hash while it decompresses and writes. When the thread
// cannot be started every job runs at once on the caller's thread: the
// result is the same, only slower.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class Update_Worker {
public:
    Update_Worker();
    // Finishes every job handed over, then stops the thread.
    ~Update_Worker();
    Update_Worker(const Update_Worker&) = delete;
    Update_Worker& operator=(const Update_Worker&) = delete;

    // Queues a job; the ticket names it for wait().
    uint64_t run(std::function<void()> job);
    // Returns once the job of the ticket (and every job before it) is done.
    void wait(uint64_t ticket);

private:
    void loop();

    std::mutex mutex_;
    std::condition_variable queued_, done_;
    std::deque<std::function<void()>> jobs_;
    uint64_t handed_ = 0, finished_ = 0;
    bool stopping_ = false;
    bool started_ = false;
    std::thread thread_;
};
