#pragma once
// The render loop's ports on Windows: the millisecond tick counter and Sleep, the calendar
// clock, the stop event and the frame-lock mutex.

#include <windows.h>

#include <ctime>

#include "player/engine/render_loop.h"

namespace slide::shell {

// Milliseconds from the performance counter, wrapping at 2^32 like GetTickCount. GetTickCount
// itself is not usable here: under Wine it only moves when the process talks to the Wine
// server, so a 10 ms Sleep between two readings usually measures 0 and a hold phase of a few
// seconds would last a minute.
class WinTickClock final : public TickClock {
public:
    WinTickClock() {
        LARGE_INTEGER f;
        frequency_ = QueryPerformanceFrequency(&f) && f.QuadPart > 0 ? uint64_t(f.QuadPart) : 0;
    }
    uint32_t TickCount() override {
        LARGE_INTEGER now;
        if (frequency_ == 0 || !QueryPerformanceCounter(&now)) return GetTickCount();
        const uint64_t q = uint64_t(now.QuadPart);
        return static_cast<uint32_t>(q / frequency_ * 1000 + q % frequency_ * 1000 / frequency_);
    }
    void Sleep(uint32_t milliseconds) override { ::Sleep(milliseconds); }

private:
    uint64_t frequency_ = 0;
};

class TimeCalendar final : public CalendarClock {
public:
    int64_t Seconds() override { return static_cast<int64_t>(std::time(nullptr)); }
};

// A manual-reset event, polled with a zero timeout. A missing event never reads as signalled,
// so the shell must not start a worker without one.
class EventStopSignal final : public StopSignal {
public:
    explicit EventStopSignal(HANDLE event) : event_(event) {}
    bool IsSignalled() override { return WaitForSingleObject(event_, 0) == WAIT_OBJECT_0; }

private:
    HANDLE event_;
};

// An unnamed, process-local mutex, not owned at creation.
class MutexFrameLock final : public FrameLock {
public:
    MutexFrameLock() : mutex_(CreateMutexW(nullptr, FALSE, nullptr)) {}
    ~MutexFrameLock() override {
        if (mutex_) CloseHandle(mutex_);
    }
    MutexFrameLock(const MutexFrameLock&) = delete;
    MutexFrameLock& operator=(const MutexFrameLock&) = delete;

    bool Lock() override {
        if (!mutex_) return false;
        const DWORD r = WaitForSingleObject(mutex_, INFINITE);
        return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
    }
    void Unlock() override { ReleaseMutex(mutex_); }

private:
    HANDLE mutex_;
};

}  // namespace slide::shell
