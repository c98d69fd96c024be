// The step pool's threads from the C++ library (the Windows build takes win32/pool_threads.cpp).
#include "player/engine/pool_threads.h"

namespace slide {

unsigned PoolCoreCount() { return std::thread::hardware_concurrency(); }

void PoolMutex::Lock() { mutex_.lock(); }
void PoolMutex::Unlock() { mutex_.unlock(); }

void PoolSignal::Wait(PoolMutex& held) {
    std::unique_lock<std::mutex> lock(held.mutex_, std::adopt_lock);
    condition_.wait(lock);
    lock.release();  // the caller keeps holding it
}
void PoolSignal::WakeOne() { condition_.notify_one(); }
void PoolSignal::WakeAll() { condition_.notify_all(); }

PoolThread::PoolThread(void (*run)(void*), void* argument) : thread_(run, argument) {}
PoolThread::~PoolThread() { Join(); }
bool PoolThread::Started() const { return thread_.joinable(); }
void PoolThread::Join() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace slide
