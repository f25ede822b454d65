#pragma once
// A time bound on a block of a test that could hang (a FIFO opened for
// reading, a device read for ever): when the block has not finished in time,
// the whole test process is aborted with a message, so a hang fails the run
// instead of stalling it.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace brtest
{
class Watchdog
{
public:
    Watchdog(std::string what, std::chrono::milliseconds limit) : what_(std::move(what))
    {
        thread_ = std::thread([this, limit] {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!cv_.wait_for(lock, limit, [this] { return done_; }))
            {
                std::fprintf(stderr, "\nWATCHDOG: \"%s\" did not finish within %lld ms\n", what_.c_str(),
                             (long long)limit.count());
                std::fflush(stderr);
                std::abort();
            }
        });
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::string what_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;
};
} // namespace brtest
