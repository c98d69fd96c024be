#pragma once
// The window's background import: photos decoded and made into thumbnails on worker threads,
// handed back to the window thread in the order they were given, each as soon as it and every
// photo before it are ready. Paths given while an import runs are queued behind the others.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "builder/app/photo_entry.h"

namespace slide::builder {

// A thumbnail as plain pixels, so that no imaging-library object crosses threads: width x
// height 32-bit values 0xAARRGGBB, top row first.
struct ThumbnailPixels {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> argb;
};

// What a worker makes of one path.
struct ImportedThumbnail {
    std::string path;
    bool fits = false;          // the path fits a photo record (else nothing else is set)
    PhotoEntry entry;           // with the full photo's width and height
    ThumbnailPixels thumbnail;  // empty when the photo cannot be decoded
    std::string failure;        // why it cannot be decoded, for the user
    bool Imported() const { return fits && !thumbnail.argb.empty(); }
};

class PhotoImportQueue {
public:
    // Runs on the workers, several at a time: each call must use objects of its own.
    using Decode = std::function<ImportedThumbnail(const std::string& path)>;
    // Runs on a worker after each photo is ready; it must not wait for the window thread.
    using Ready = std::function<void()>;

    PhotoImportQueue(size_t workers, Decode decode, Ready ready);
    ~PhotoImportQueue();  // Stop()
    PhotoImportQueue(const PhotoImportQueue&) = delete;
    PhotoImportQueue& operator=(const PhotoImportQueue&) = delete;

    // Queues `paths` behind the ones given before and starts workers as far as there is work
    // for them (never more than the count given at construction). Ignored after a stop.
    void Add(const std::vector<std::string>& paths);
    // The photos that are ready, in the given order, from the first not yet taken up to the
    // first that is not ready.
    std::vector<ImportedThumbnail> TakeReady();
    size_t Given() const;
    size_t Taken() const;
    // Every photo given has been taken.
    bool Finished() const;
    // The workers finish the photo at hand and start no other; returns at once.
    void RequestStop();
    // No worker is decoding a photo or reporting one (after RequestStop: none will again).
    bool Idle() const;
    // RequestStop, then waits for the workers' threads to end.
    void Stop();
    size_t WorkerThreads() const { return threads_.size(); }

private:
    void Work();

    const size_t workers_;
    Decode decode_;
    Ready ready_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;  // more work, or stop
    std::vector<std::string> paths_;
    std::vector<std::optional<ImportedThumbnail>> slots_;
    size_t next_ = 0;    // the next path a worker takes
    size_t taken_ = 0;   // handed back to the window
    size_t busy_ = 0;    // workers decoding or reporting a photo now
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace slide::builder
