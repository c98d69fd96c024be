/*
 * Encodes frames as PNG on several threads and writes the files in the order of their numbers.
 * Write takes a slot and a number, then queues a copy of the frame; each WorkerLoop encodes its
 * job without the lock and then waits for its turn to write. One mutex guards the queue, the
 * counters and the failure state. Finish lets the workers empty the queue before it joins them.
 */
#include "player/native/png_frame_writer.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "imaging/png_codec.h"

namespace slide::native {

namespace {

constexpr size_t kMaxBytesInFlight = size_t{512} << 20;

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        error = "cannot create " + path;
        return false;
    }
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so a full disk may show up only here; the stream is
    // therefore tested after it.
    out.close();
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace

int PngFrameWriter::DefaultThreadCount() {
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

size_t PngFrameWriter::FramesInFlight(int threads, size_t frameBytes) {
    const size_t wanted = 2 * static_cast<size_t>(std::max(threads, 1));
    // With 4 threads 8 frames are wanted, but at 100 MiB a frame 512 / 100 allows 5. At 600 MiB
    // the division gives 0, and the lower bound of 1 keeps Write from waiting forever.
    const size_t affordable = kMaxBytesInFlight / std::max<size_t>(frameBytes, 1);
    return std::max<size_t>(1, std::min(wanted, affordable));
}

PngFrameWriter::PngFrameWriter(std::filesystem::path dir, int threads, WrittenCallback written)
    : dir_(std::move(dir)), written_(std::move(written)) {
    threads = std::max(threads, 1);
    maxInFlight_ = 2 * static_cast<size_t>(threads);
    for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { WorkerLoop(); });
}

PngFrameWriter::~PngFrameWriter() { Finish(); }

std::string PngFrameWriter::PathOf(uint32_t index) const {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%05u.png", index);
    return (dir_ / name).string();
}

void PngFrameWriter::Write(const FrameBuffer& frame, uint32_t stamp) {
    std::unique_lock<std::mutex> lock(mutex_);
    const size_t limit = std::min(maxInFlight_, FramesInFlight(static_cast<int>(workers_.size()), frame.ByteSize()));
    // A failure also ends the wait, and the frame is then dropped.
    slotFree_.wait(lock, [&] { return failed_ || inFlight_ < limit; });
    if (failed_ || stopping_) return;
    Job job;
    // Number and slot are taken before the lock is released for the copy, so the limit already
    // counts this frame.
    job.index = handedOver_++;
    job.stamp = stamp;
    ++inFlight_;
    lock.unlock();
    job.frame = frame;  // the copy is made outside the lock, the pool works on meanwhile
    lock.lock();
    jobs_.push_back(std::move(job));
    jobReady_.notify_one();
}

void PngFrameWriter::WorkerLoop() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            jobReady_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;  // stopping, and nothing left
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        std::vector<uint8_t> bytes;
        std::string error;
        const bool encoded = EncodeFramePng(job.frame, PngSpeed::Fast, bytes, &error);
        job.frame.Release();

        // Files are written in frame order: wait for this frame's turn.
        std::unique_lock<std::mutex> lock(mutex_);
        // Frames handed over by one thread are queued by number, so the one whose turn it is has
        // already been taken by a worker and this wait ends.
        turnTaken_.wait(lock, [&] { return nextToWrite_ == job.index; });
        const std::string path = PathOf(job.index);
        if (!failed_) {
            if (!encoded || !WriteBytes(path, bytes, error)) {
                failed_ = true;
                error_ = encoded ? error : path + ": " + error;
            } else {
                ++writtenCount_;
                // Runs with mutex_ held: the callback must not call Write, Finish, Failed, Error
                // or Written, which lock it again.
                if (written_) written_(job.index, path, job.stamp);
            }
        }
        // The turn moves on after a failure too; otherwise the workers holding later frames would
        // wait forever.
        ++nextToWrite_;
        --inFlight_;
        turnTaken_.notify_all();
        slotFree_.notify_all();
    }
}

bool PngFrameWriter::Finish() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    jobReady_.notify_all();
    slotFree_.notify_all();
    for (std::thread& worker : workers_) {
        // Skipping joined threads lets the destructor call Finish again after an explicit call.
        if (worker.joinable()) worker.join();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return !failed_;
}

bool PngFrameWriter::Failed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failed_;
}

std::string PngFrameWriter::Error() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

uint32_t PngFrameWriter::Written() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return writtenCount_;
}

}  // namespace slide::native
