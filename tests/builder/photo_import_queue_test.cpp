/*
 * Tests a queue that decodes photos on several worker threads yet hands them back in the order
 * given. The tests pass the queue callbacks into a shared Gates object, which blocks chosen
 * decodes and counts starts and reports under one mutex. Holding and releasing names fixes which
 * photos are finished at each check, without relying on thread timing.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "builder/app/photo_import_queue.h"

namespace slide::builder {
namespace {

// Decodes "photos" whose names are held until released; counts what started and finished.
class Gates {
public:
    // A name must be held before its decode starts; a decode already past its wait is not called
    // back.
    void Hold(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        held_.insert(name);
    }
    void Release(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        held_.erase(name);
        changed_.notify_all();
    }
    void ReleaseAll() {
        std::lock_guard<std::mutex> lock(mutex_);
        held_.clear();
        changed_.notify_all();
    }
    ImportedThumbnail Decode(const std::string& path) {
        {
            // The wait gives up the mutex, so other workers can pass through while this one is
            // held. The block ends the lock before the result is built.
            std::unique_lock<std::mutex> lock(mutex_);
            ++started_;
            changed_.notify_all();
            // After 30 seconds a held photo goes on anyway, so a failed test does not block its
            // workers for good.
            changed_.wait_for(lock, std::chrono::seconds(30), [&] { return held_.count(path) == 0; });
        }
        ImportedThumbnail photo;
        photo.fits = true;
        photo.thumbnail.width = photo.thumbnail.height = 1;
        // The path must be a number, which becomes the only pixel: "2" gives {2}. That ties a
        // result to its path, while the path field itself is left for the queue to fill.
        photo.thumbnail.argb = {static_cast<uint32_t>(std::stoul(path))};
        return photo;
    }
    // The queue's report that a photo is ready.
    void Ready() {
        std::lock_guard<std::mutex> lock(mutex_);
        ++ready_;
        changed_.notify_all();
    }
    // Waits (bounded) until `started` decodes have begun and `ready` photos were reported.
    bool WaitFor(int started, int ready) {
        std::unique_lock<std::mutex> lock(mutex_);
        // The counts only grow, so reaching or passing both is enough; false means 10 seconds went
        // by first.
        return changed_.wait_for(lock, std::chrono::seconds(10),
                                 [&] { return started_ >= started && ready_ >= ready; });
    }
    int Readied() {
        std::lock_guard<std::mutex> lock(mutex_);
        return ready_;
    }
    int Started() {
        std::lock_guard<std::mutex> lock(mutex_);
        return started_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::string> held_;
    int started_ = 0;
    int ready_ = 0;
};

std::vector<std::string> Names(int from, int to) {
    std::vector<std::string> names;
    for (int i = from; i < to; ++i) names.push_back(std::to_string(i));
    return names;
}

std::vector<std::string> PathsOf(const std::vector<ImportedThumbnail>& photos) {
    std::vector<std::string> paths;
    for (const auto& p : photos) paths.push_back(p.path);
    return paths;
}

TEST(PhotoImportQueue, HandsPhotosBackInTheGivenOrderOnceEachAndAllBeforeItAreReady) {
    Gates gates;
    gates.Hold("0");
    gates.Hold("3");
    // Three workers are needed: photos 0 and 3 block two of them, and the third decodes the rest.
    PhotoImportQueue queue(3, [&](const std::string& p) { return gates.Decode(p); }, [&] { gates.Ready(); });
    queue.Add(Names(0, 6));
    ASSERT_TRUE(gates.WaitFor(6, 4));  // 1, 2, 4 and 5 are done, 0 and 3 held
    EXPECT_TRUE(queue.TakeReady().empty());
    EXPECT_FALSE(queue.Finished());
    // Paths given meanwhile go behind the others.
    queue.Add(Names(6, 8));
    EXPECT_EQ(queue.Given(), 8u);
    gates.Release("0");
    // Only 3 is still held, so 7 of 8 are ready, but 4 to 7 must wait behind it and just 0 to 2
    // can be taken.
    ASSERT_TRUE(gates.WaitFor(8, 7));
    std::vector<ImportedThumbnail> first = queue.TakeReady();
    EXPECT_EQ(PathsOf(first), Names(0, 3));
    EXPECT_EQ(first[2].thumbnail.argb, std::vector<uint32_t>{2});  // each result with its own path
    EXPECT_EQ(queue.Taken(), 3u);
    gates.Release("3");
    ASSERT_TRUE(gates.WaitFor(8, 8));
    EXPECT_EQ(PathsOf(queue.TakeReady()), Names(3, 8));
    EXPECT_TRUE(queue.Finished());
    EXPECT_TRUE(queue.TakeReady().empty());
    queue.Stop();
    // WaitFor proves at least 8 reports; the exact count is checked after the stop.
    EXPECT_EQ(gates.Readied(), 8);  // once per photo
}

TEST(PhotoImportQueue, StartsNoMoreWorkersThanAskedOrThanThereArePhotos) {
    Gates gates;
    // The smaller of the two numbers wins, as in 8 workers for 3 photos giving 3 threads, but
    // asking for 0 still gives one.
    const struct {
        size_t workers;
        int photos;
        size_t threads;
    } cases[] = {{8, 3, 3}, {2, 5, 2}, {0, 4, 1}, {4, 4, 4}};
    for (const auto& c : cases) {
        PhotoImportQueue queue(c.workers, [&](const std::string& p) { return gates.Decode(p); }, {});
        queue.Add(Names(0, c.photos));
        EXPECT_EQ(queue.WorkerThreads(), c.threads) << c.workers << " workers, " << c.photos << " photos";
    }
}

TEST(PhotoImportQueue, AStopLetsThePhotosUnderWayEndAndStartsNoOther) {
    Gates gates;
    for (const std::string& name : Names(0, 6)) gates.Hold(name);
    PhotoImportQueue queue(2, [&](const std::string& p) { return gates.Decode(p); }, [&] { gates.Ready(); });
    queue.Add(Names(0, 6));
    // Every photo is held, so the two workers take one each and cannot reach a third.
    ASSERT_TRUE(gates.WaitFor(2, 0));
    queue.RequestStop();
    EXPECT_FALSE(queue.Idle());  // two photos under way
    queue.Add(Names(6, 8));      // ignored after the stop
    EXPECT_EQ(queue.Given(), 6u);
    // The gates open before Stop, or the two held decodes would keep their workers until the 30
    // seconds ran out.
    gates.ReleaseAll();
    queue.Stop();
    EXPECT_TRUE(queue.Idle());
    EXPECT_EQ(gates.Started(), 2);
    EXPECT_EQ(gates.Readied(), 2);  // the photos under way were still handed in
    EXPECT_EQ(queue.WorkerThreads(), 0u);
}

}  // namespace
}  // namespace slide::builder
