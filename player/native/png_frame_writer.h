#pragma once
// Writes the frames of a render as numbered PNG files on a pool of threads: frames are
// compressed side by side and their files written in the order they were handed over, so
// DIR/frame_00000.png, frame_00001.png, ... hold exactly the frames in turn. A write that fails
// ends the writing: no later frame is written.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/frame_buffer.h"

namespace slide::native {

class PngFrameWriter {
public:
    // Called on a writer thread, in frame order, after frame `index` is on the disk, with the
    // stamp it was handed over with.
    using WrittenCallback = std::function<void(uint32_t index, const std::string& path, uint32_t stamp)>;

    // The number of cores; 1 when the machine does not say.
    static int DefaultThreadCount();
    // How many frames of `frameBytes` bytes may wait or be in the works at once: twice the
    // threads, fewer where that would hold more than 512 MB, never less than one.
    static size_t FramesInFlight(int threads, size_t frameBytes);

    PngFrameWriter(std::filesystem::path dir, int threads = DefaultThreadCount(),
                   WrittenCallback written = nullptr);
    ~PngFrameWriter();  // Finish()
    PngFrameWriter(const PngFrameWriter&) = delete;
    PngFrameWriter& operator=(const PngFrameWriter&) = delete;

    // Hands over a copy of the frame as the next one, with a stamp for the callback (the
    // render's show time); waits while the pool has its fill of frames. Does nothing once a
    // write has failed.
    void Write(const FrameBuffer& frame, uint32_t stamp = 0);
    // Waits until every frame handed over is written (or dropped after a failure) and ends the
    // threads. True when every frame was written.
    bool Finish();

    // The file of frame `index`: DIR/frame_00000.png for frame 0.
    std::string PathOf(uint32_t index) const;
    bool Failed() const;
    std::string Error() const;  // why the first failed write failed
    uint32_t Written() const;   // the frames on the disk

private:
    struct Job {
        uint32_t index = 0;
        uint32_t stamp = 0;
        FrameBuffer frame;
    };
    void WorkerLoop();

    std::filesystem::path dir_;
    WrittenCallback written_;
    std::vector<std::thread> workers_;
    mutable std::mutex mutex_;
    std::condition_variable jobReady_;   // a job waits, or the end
    std::condition_variable slotFree_;   // a frame left the pool
    std::condition_variable turnTaken_;  // the next frame's turn to be written has come
    std::deque<Job> jobs_;
    size_t inFlight_ = 0;  // frames handed over and not yet written or dropped
    size_t maxInFlight_ = 0;
    uint32_t handedOver_ = 0;
    uint32_t nextToWrite_ = 0;  // the frame whose file is written next (or dropped)
    uint32_t writtenCount_ = 0;
    bool failed_ = false;
    bool stopping_ = false;
    std::string error_;
};

}  // namespace slide::native
