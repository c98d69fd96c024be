#pragma once
// The worker pool of a build: photos fitted and encoded ahead of the build on threads of their
// own, handed over in the photos' order.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace slide::builder {

// What the frames of all workers may take together.
inline constexpr uint64_t kWorkerFrameBudgetBytes = uint64_t(1) << 30;

// How many workers a build of `photoCount` photos at `frameWidth` x `frameHeight` uses when
// `jobs` are asked for: at least 1.
size_t BuildWorkerCount(int32_t jobs, size_t photoCount, int32_t frameWidth, int32_t frameHeight);

// What a build makes of one photo before it is stored.
struct PreparedPhoto {
    enum class Kind { Record, Skip, Fail };
    Kind kind = Kind::Fail;
    std::vector<uint8_t> bytes;  // the encoded photo, for a record
    std::string reason;          // why it is skipped, or why the build fails
};

// Prepares the photos ahead of the build on worker threads, each worker in a temporary folder
// of its own, and hands them over in the photos' order. A worker starts the next photo only
// while fewer than `window` photos, counted from the one the build waits for, are prepared or
// under way: memory is bounded by the workers, however many photos there are.
class PhotoWorkers {
public:
    using Prepare = std::function<PreparedPhoto(size_t index, const std::string& folder)>;

    PhotoWorkers(size_t photoCount, size_t window, Prepare prepare)
        : slots_(photoCount), window_(window), prepare_(std::move(prepare)) {}
    ~PhotoWorkers() { Stop(); }

    // One worker per folder as far as threads can be started; returns how many run.
    size_t Start(const std::vector<std::string>& folders);

    // Waits for photo `index`; the photos are taken in order.
    PreparedPhoto Take(size_t index);

    // Lets each worker finish the photo at hand, then waits for them.
    void Stop();

private:
    void Work(const std::string& folder);

    std::vector<std::optional<PreparedPhoto>> slots_;
    const size_t window_;
    Prepare prepare_;
    std::mutex mutex_;
    std::condition_variable wake_;   // for the workers: a photo was taken, or stop
    std::condition_variable ready_;  // for the build: a photo is prepared
    size_t next_ = 0;                // the next photo a worker takes
    size_t taken_ = 0;               // the photos the build has taken
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace slide::builder
