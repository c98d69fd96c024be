#pragma once
// The real-time ports of a show played on screen: a monotonic tick clock, the calendar, a stop
// flag set by another thread and the frame lock as a mutex.

#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>

#include "player/engine/render_loop.h"

namespace slide::native {

// Milliseconds of a monotonic clock, wrapping at 2^32 like a tick counter.
class SteadyTicks final : public TickClock {
public:
    uint32_t TickCount() override {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    }
    void Sleep(uint32_t milliseconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
};

class SystemCalendar final : public CalendarClock {
public:
    int64_t Seconds() override { return static_cast<int64_t>(std::time(nullptr)); }
};

class AtomicStop final : public StopSignal {
public:
    bool IsSignalled() override { return stop_.load(); }
    void Signal() { stop_.store(true); }

private:
    std::atomic<bool> stop_{false};
};

class MutexLock final : public FrameLock {
public:
    bool Lock() override {
        mutex_.lock();
        return true;
    }
    void Unlock() override { mutex_.unlock(); }
    std::mutex& Mutex() { return mutex_; }

private:
    std::mutex mutex_;
};

}  // namespace slide::native
