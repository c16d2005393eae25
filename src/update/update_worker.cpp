/*
 * Runs jobs one at a time on a background thread, with one mutex guarding the queue, the counters
 * and the stop flag. Tickets count up from 1 and jobs finish in the order they were queued, so a
 * ticket is done once finished_ has reached it. Without a thread, run() does the job itself and
 * wait() has nothing to wait for.
 */
#include "update_worker.h"

#include <system_error>

Update_Worker::Update_Worker() {
    try {
        thread_ = std::thread([this] { loop(); });
        started_ = true;
    } catch (const std::system_error&) {
        started_ = false;
    }
}

Update_Worker::~Update_Worker() {
    if (!started_) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    queued_.notify_one();
    thread_.join();
}

uint64_t Update_Worker::run(std::function<void()> job) {
    if (!started_) {
        job();
        return ++handed_;
    }
    uint64_t ticket;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
        ticket = ++handed_;
    }
    queued_.notify_one();
    return ticket;
}

void Update_Worker::wait(uint64_t ticket) {
    if (!started_) return;
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return finished_ >= ticket; });
}

void Update_Worker::loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        queued_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        // Jobs still queued at the stop are run: their owner waits on them
        // or owns memory they fill.
        if (jobs_.empty()) return;
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        // The job runs without the lock, so other threads can queue more meanwhile.
        lock.unlock();
        job();
        lock.lock();
        ++finished_;
        done_.notify_all();
    }
}
