#include "player/engine/step_pool.h"

#include <algorithm>

namespace slide {

namespace {

// Bands per thread: the effects' cost is uneven over the rows (a zoom's rectangle, a spin's
// corner), so a few bands each let the threads that finish early take more.
constexpr int32_t kBandsPerThread = 8;

// Units of `unit` rows that `rows` rows make, the last one possibly short.
int32_t UnitCount(int32_t rows, int32_t unit) {
    return rows / unit + (rows % unit != 0);
}

}  // namespace

int StepPool::DefaultThreadCount() {
    const unsigned cores = PoolCoreCount();
    if (cores <= 1) return 1;
    return static_cast<int>(std::min<unsigned>(cores, kMaxThreads));
}

StepPool::StepPool(int threadCount) {
    const int helpers = std::clamp(threadCount, 1, kMaxThreads) - 1;
    workers_.reserve(static_cast<size_t>(helpers));
    for (int i = 0; i < helpers; ++i) {
        auto worker = std::make_unique<PoolThread>(
            [](void* pool) { static_cast<StepPool*>(pool)->WorkerLoop(); }, this);
        if (worker->Started()) workers_.push_back(std::move(worker));
    }
}

StepPool::~StepPool() {
    {
        PoolHold hold(mutex_);
        stopping_ = true;
    }
    wake_.WakeAll();
    for (const std::unique_ptr<PoolThread>& worker : workers_) worker->Join();
}

int32_t StepPool::BandStart(int32_t rows, int32_t bands, int32_t index, int32_t unit) {
    const int32_t units = UnitCount(rows, unit);
    const int32_t base = units / bands;
    const int32_t extra = units % bands;
    const int64_t first = static_cast<int64_t>(index * base + std::min(index, extra)) * unit;
    return static_cast<int32_t>(std::min<int64_t>(first, rows));
}

int32_t StepPool::BandCount(int32_t rows, int32_t unit, int threads) {
    return std::min<int32_t>(UnitCount(rows, unit), threads * kBandsPerThread);
}

int32_t StepPool::TakeBands(uint64_t generation) {
    int32_t rendered = 0;
    for (;;) {
        Job job;
        int32_t band = 0;
        {
            // The band and the job it belongs to are taken together: a worker that wakes late
            // finds its job finished (or replaced) and takes nothing.
            PoolHold hold(mutex_);
            if (generation_ != generation || nextBand_ >= job_.bands) break;
            band = nextBand_++;
            job = job_;
        }
        ++rendered;
        if (job.tasks) {
            job.tasks->RunTask(band);
            continue;
        }
        const int32_t rows = job.step->GetHeight();
        job.step->RenderRows(job.oldFrame, job.newFrame, job.outFrame,
                             BandStart(rows, job.bands, band, job.unit),
                             BandStart(rows, job.bands, band + 1, job.unit));
    }
    return rendered;
}

void StepPool::WorkerLoop() {
    uint64_t seen = 0;
    for (;;) {
        {
            PoolHold hold(mutex_);
            wake_.WaitUntil(mutex_, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) return;
            seen = generation_;
        }
        const int32_t rendered = TakeBands(seen);
        if (rendered > 0) {
            {
                PoolHold hold(mutex_);
                bandsDone_ += rendered;
            }
            done_.WakeOne();
        }
    }
}

void StepPool::RenderStep(const TransitionEffect& step, const uint8_t* oldFrame,
                          const uint8_t* newFrame, uint8_t* outFrame) {
    const int32_t rows = step.GetHeight();
    // Bands need 3-byte pixels (the player's); anything else, or a frame too small to share,
    // is rendered here whole.
    if (workers_.empty() || step.bytesPerPixel != 3 || rows < 2) {
        step.RenderStep(oldFrame, newFrame, outFrame);
        return;
    }
    const int32_t unit = std::clamp(step.BandRows(), 1, rows);
    const int32_t bands = BandCount(rows, unit, ThreadCount());
    if (bands < 2) {
        step.RenderStep(oldFrame, newFrame, outFrame);
        return;
    }
    Job job;
    job.step = &step;
    job.oldFrame = oldFrame;
    job.newFrame = newFrame;
    job.outFrame = outFrame;
    job.bands = bands;
    job.unit = unit;
    RunJob(job);
    step.FinishStep();
}

void StepPool::RunTasks(int32_t count, PoolTasks& tasks) {
    if (count < 1) return;
    if (workers_.empty() || count == 1) {
        for (int32_t i = 0; i < count; ++i) tasks.RunTask(i);
        return;
    }
    Job job;
    job.tasks = &tasks;
    job.bands = count;
    RunJob(job);
}

void StepPool::RunJob(const Job& job) {
    uint64_t generation = 0;
    {
        PoolHold hold(mutex_);
        job_ = job;
        nextBand_ = 0;
        bandsDone_ = 0;
        generation = ++generation_;
    }
    wake_.WakeAll();
    const int32_t done = TakeBands(generation);
    PoolHold hold(mutex_);
    bandsDone_ += done;
    done_.WaitUntil(mutex_, [&] { return bandsDone_ == job.bands; });
}

}  // namespace slide
