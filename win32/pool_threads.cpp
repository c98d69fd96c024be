// The step pool's threads, lock and wake-ups from the system: slim reader/writer locks,
// condition variables and threads started through the C runtime (compiled into the engine on
// Windows).
#include "player/engine/pool_threads.h"

#include <windows.h>
#include <process.h>

namespace slide {

static_assert(sizeof(SRWLOCK) == sizeof(void*) && sizeof(CONDITION_VARIABLE) == sizeof(void*),
              "a lock and a condition variable fit in a pointer, zero when new");

namespace {

PSRWLOCK AsLock(void** p) { return reinterpret_cast<PSRWLOCK>(p); }
PCONDITION_VARIABLE AsCondition(void** p) { return reinterpret_cast<PCONDITION_VARIABLE>(p); }

struct Start {
    void (*run)(void*);
    void* argument;
};

unsigned __stdcall ThreadMain(void* parameter) {
    const Start start = *static_cast<Start*>(parameter);
    delete static_cast<Start*>(parameter);
    start.run(start.argument);
    return 0;
}

}  // namespace

// The processors this process may run on (fewer than the machine's when its affinity is set).
unsigned PoolCoreCount() {
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        unsigned count = 0;
        for (; process != 0; process &= process - 1) ++count;
        return count;
    }
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors;
}

void PoolMutex::Lock() { AcquireSRWLockExclusive(AsLock(&lock_)); }
void PoolMutex::Unlock() { ReleaseSRWLockExclusive(AsLock(&lock_)); }

void PoolSignal::Wait(PoolMutex& held) {
    SleepConditionVariableSRW(AsCondition(&condition_), AsLock(&held.lock_), INFINITE, 0);
}
void PoolSignal::WakeOne() { WakeConditionVariable(AsCondition(&condition_)); }
void PoolSignal::WakeAll() { WakeAllConditionVariable(AsCondition(&condition_)); }

PoolThread::PoolThread(void (*run)(void*), void* argument) {
    Start* start = new Start{run, argument};
    // Through the C runtime, which sets up its own state for the thread.
    handle_ = reinterpret_cast<void*>(_beginthreadex(nullptr, 0, ThreadMain, start, 0, nullptr));
    if (handle_ == nullptr) delete start;
}
PoolThread::~PoolThread() { Join(); }
bool PoolThread::Started() const { return handle_ != nullptr; }
void PoolThread::Join() {
    if (handle_ == nullptr) return;
    WaitForSingleObject(handle_, INFINITE);
    CloseHandle(handle_);
    handle_ = nullptr;
}

}  // namespace slide
