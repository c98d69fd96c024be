/*
 * Workers claim paths by index under mutex_, decode without the lock and store each result in the
 * slot of the same index. TakeReady empties the slots from the front, so order is kept however the
 * decodes finish. paths_ and slots_ grow together and taken_ never passes next_. threads_ is
 * changed outside the lock, so Add and Stop belong on one thread.
 */
#include "builder/app/photo_import_queue.h"

#include <system_error>

namespace slide::builder {

PhotoImportQueue::PhotoImportQueue(size_t workers, Decode decode, Ready ready)
    : workers_(workers == 0 ? 1 : workers), decode_(std::move(decode)), ready_(std::move(ready)) {}

PhotoImportQueue::~PhotoImportQueue() { Stop(); }

void PhotoImportQueue::Add(const std::vector<std::string>& paths) {
    size_t wanted = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
        paths_.insert(paths_.end(), paths.begin(), paths.end());
        slots_.resize(paths_.size());
        const size_t waiting = paths_.size() - next_;
        // With 8 workers allowed, 2 threads running and 3 paths waiting, the target is 5 threads.
        wanted = std::min(workers_, threads_.size() + waiting);
    }
    wake_.notify_all();
    while (threads_.size() < wanted) {
        try {
            threads_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            break;  // fewer workers
        }
    }
    if (threads_.empty()) {
        // Not even one thread: decode here rather than never.
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex_);
            if (next_ >= paths_.size()) break;
            const size_t i = next_++;
            const std::string path = paths_[i];
            lock.unlock();
            ImportedThumbnail photo = decode_(path);
            photo.path = path;
            lock.lock();
            slots_[i] = std::move(photo);
        }
        if (ready_) ready_();
    }
}

void PhotoImportQueue::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || next_ < paths_.size(); });
        if (stopping_) return;
        const size_t i = next_++;
        // Copied under the lock, because Add may reallocate paths_ during the decode.
        const std::string path = paths_[i];
        // Raised under the same lock as next_, so Idle cannot miss a path that was just claimed.
        ++busy_;
        lock.unlock();
        ImportedThumbnail photo = decode_(path);
        photo.path = path;
        lock.lock();
        slots_[i] = std::move(photo);
        lock.unlock();
        // Called without the lock, so the callback may itself use methods that lock mutex_.
        if (ready_) ready_();
        lock.lock();
        // Lowered only after ready_ returns, so Idle also covers the callback.
        --busy_;
    }
}

std::vector<ImportedThumbnail> PhotoImportQueue::TakeReady() {
    std::vector<ImportedThumbnail> ready;
    std::lock_guard<std::mutex> lock(mutex_);
    // If photos 0 and 2 are done but 1 is not, only 0 is returned; 2 waits in its slot.
    while (taken_ < slots_.size() && slots_[taken_].has_value()) {
        ready.push_back(std::move(*slots_[taken_]));
        slots_[taken_].reset();
        ++taken_;
    }
    return ready;
}

size_t PhotoImportQueue::Given() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return paths_.size();
}

size_t PhotoImportQueue::Taken() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return taken_;
}

bool PhotoImportQueue::Finished() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return taken_ == paths_.size();
}

void PhotoImportQueue::RequestStop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock so that a worker about to sleep cannot miss the wake-up.
        stopping_ = true;
    }
    wake_.notify_all();
}

bool PhotoImportQueue::Idle() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return busy_ == 0;
}

void PhotoImportQueue::Stop() {
    RequestStop();
    // Waits for the decode and callback at hand, so ready_ must not wait for this thread. Clearing
    // threads_ afterwards makes a second Stop harmless.
    for (std::thread& t : threads_) t.join();
    threads_.clear();
}

}  // namespace slide::builder
