#pragma once
// The threads, lock and wake-ups the step pool runs on. Elsewhere they are the C++ library's; on
// Windows the system's own (win32/pool_threads.cpp), since the C++ library's threads there come
// with a threads library of their own, which every screen saver would carry.

#include <cstdint>

#if !defined(_WIN32)
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

namespace slide {

// The number of processors this program may run on (0 when the system does not say). On
// Windows those of the process's affinity; elsewhere the C++ library's count.
unsigned PoolCoreCount();

class PoolMutex {
public:
    PoolMutex() = default;
    PoolMutex(const PoolMutex&) = delete;
    PoolMutex& operator=(const PoolMutex&) = delete;
    void Lock();
    void Unlock();

private:
    friend class PoolSignal;
#if defined(_WIN32)
    void* lock_ = nullptr;  // an SRWLOCK, unlocked when null
#else
    std::mutex mutex_;
#endif
};

// Holds a PoolMutex for as long as it lives.
class PoolHold {
public:
    explicit PoolHold(PoolMutex& mutex) : mutex_(mutex) { mutex_.Lock(); }
    ~PoolHold() { mutex_.Unlock(); }
    PoolHold(const PoolHold&) = delete;
    PoolHold& operator=(const PoolHold&) = delete;

private:
    PoolMutex& mutex_;
};

// Threads waiting for a change made under a PoolMutex.
class PoolSignal {
public:
    PoolSignal() = default;
    PoolSignal(const PoolSignal&) = delete;
    PoolSignal& operator=(const PoolSignal&) = delete;
    // With `held` locked by the caller: unlocks it, waits for a wake-up (or a spurious one) and
    // locks it again.
    void Wait(PoolMutex& held);
    // Waits with `held` locked until done() is true.
    template <typename Done>
    void WaitUntil(PoolMutex& held, Done done) {
        while (!done()) Wait(held);
    }
    void WakeOne();
    void WakeAll();

private:
#if defined(_WIN32)
    void* condition_ = nullptr;  // a CONDITION_VARIABLE, empty when null
#else
    std::condition_variable condition_;
#endif
};

// A thread that runs run(argument) from its start; Join waits for it to return.
class PoolThread {
public:
    PoolThread(void (*run)(void*), void* argument);
    ~PoolThread();  // joins a thread not joined yet
    PoolThread(const PoolThread&) = delete;
    PoolThread& operator=(const PoolThread&) = delete;
    // False when the system could not start the thread (then nothing runs).
    bool Started() const;
    void Join();

private:
#if defined(_WIN32)
    void* handle_ = nullptr;
#else
    std::thread thread_;
#endif
};

}  // namespace slide
