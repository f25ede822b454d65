#pragma once
// A time bound on a block of a test that could hang (a FIFO opened for
// reading, a device read for ever): when the block has not finished in time,
// the whole test process is aborted with a message, so a hang fails the run
// instead of stalling it.

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

namespace brtest
{
class Watchdog
{
public:
    // The message goes to stderr as it is now (a test may capture stderr later).
    Watchdog(std::string what, std::chrono::milliseconds limit) : what_(std::move(what)), errFd_(::dup(2))
    {
        thread_ = std::thread([this, limit] {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!cv_.wait_for(lock, limit, [this] { return done_; }))
            {
                const std::string text = "\nWATCHDOG: \"" + what_ + "\" did not finish within " +
                                         std::to_string((long long)limit.count()) + " ms\n";
                if (::write(errFd_ >= 0 ? errFd_ : 2, text.data(), text.size()) < 0)
                {
                }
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
        if (errFd_ >= 0)
            ::close(errFd_);
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::string what_;
    std::mutex mutex_;
    std::condition_variable cv_;
    int errFd_;
    bool done_ = false;
    std::thread thread_;
};
} // namespace brtest
