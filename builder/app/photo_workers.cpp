/*
 * Prepares photos on worker threads, each with its own folder, while Take hands them out by index.
 * Workers claim indices in order but stay within window_ of the last photo taken, which bounds the
 * finished photos held in slots_. Take and Work signal each other through wake_ and ready_, with
 * the shared counters under mutex_.
 */
#include "builder/app/photo_workers.h"

#include <algorithm>
#include <new>
#include <system_error>

#include "core/frame_buffer.h"

namespace slide::builder {

size_t PhotoWorkers::Start(const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
        try {
            threads_.emplace_back([this, folder] { Work(folder); });
        } catch (const std::system_error&) {
            break;  // fewer workers
        }
    }
    return threads_.size();
}

PreparedPhoto PhotoWorkers::Take(size_t index) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Blocks until a worker fills this slot, so workers must be running.
    ready_.wait(lock, [&] { return slots_[index].has_value(); });
    PreparedPhoto photo = std::move(*slots_[index]);
    slots_[index].reset();
    // Moves the window on, so photos are to be taken in rising order.
    taken_ = index + 1;
    lock.unlock();
    wake_.notify_all();
    return photo;
}

void PhotoWorkers::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
}

void PhotoWorkers::Work(const std::string& folder) {
    for (;;) {
        size_t index = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // With taken_ 2 and window_ 4, indices up to 5 may start; 6 waits for the next Take.
            // The other two conditions wake the worker to exit.
            wake_.wait(lock, [&] {
                return stopping_ || next_ >= slots_.size() || next_ < taken_ + window_;
            });
            if (stopping_ || next_ >= slots_.size()) return;
            index = next_++;
        }
        PreparedPhoto photo;
        try {
            photo = prepare_(index, folder);
        } catch (const std::bad_alloc&) {
            // The slot must be filled even on failure, or Take would wait for it forever.
            photo = PreparedPhoto{PreparedPhoto::Kind::Fail, {}, "not enough memory"};
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            slots_[index] = std::move(photo);
        }
        ready_.notify_all();
    }
}

size_t BuildWorkerCount(int32_t jobs, size_t photoCount, int32_t frameWidth, int32_t frameHeight) {
    uint64_t count = jobs < 1 ? 1 : uint64_t(jobs);
    // No more workers than photos: 8 jobs for 3 photos gives at most 3, and an empty list counts
    // as one.
    count = std::min<uint64_t>(count, std::max<size_t>(photoCount, 1));
    if (frameWidth > 0 && frameHeight > 0) {
        const uint64_t frameBytes = uint64_t(frameWidth) * uint64_t(frameHeight) * kBytesPerPixel;
        // A frame larger than the whole budget makes the quotient 0, which is raised to one
        // worker.
        count = std::min<uint64_t>(count, std::max<uint64_t>(1, kWorkerFrameBudgetBytes / frameBytes));
    }
    return static_cast<size_t>(count);
}

}  // namespace slide::builder
